#pragma once
// Builds schedules from a ledger (in memory or in a company database) and reads the DATA node back from the
// written bytes. A test of the schedules is written once and runs over both kinds of ledger.

#include "../export/ExportFixture.h"
#include "../support/RecordingDialogs.h"
#include "Ledger.h"
#include "app/ExportRun.h"
#include "depreciation/hj19.h"
#include "export/XMLSaveDoc.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvik::test {

// One element under a table element: a row (with its "line") or a closing element.
struct ParsedRow {
    std::string element;
    std::optional<std::string> line;
    std::vector<std::pair<std::string, std::string>> items; // item code -> text, in file order

    // The text under `code`; fails the test when the row has no such item.
    std::string operator[](const std::string& code) const;
    // The item codes, in file order.
    std::vector<std::string> codes() const;
};

struct ParsedTable {
    std::string name;
    std::vector<ParsedRow> rows;
};

struct ParsedData {
    bool hasData = false;
    std::vector<ParsedTable> tables;
    const ParsedTable* table(const std::string& name) const;
    // The rows of a table; none when the table is not there.
    const std::vector<ParsedRow>& rows(const std::string& table) const;
    std::vector<std::string> tableNames() const;
};

// The DATA node of a written document (code page 932 bytes), read back with a real XML parser (texts come
// back once-escaped).
ParsedData parseData(const std::string& bytes);

// A company's ledger for one test, with the Finish step and the builder over it. The company is the one
// below unless a test changes it before writing its assets.
class LedgerTest : public ExportInstallation {
protected:
    explicit LedgerTest(LedgerKind kind);
    ~LedgerTest() override;

    // An empty ledger of the test's kind, with nothing recorded of the query. `optionalColumns`: KS_SISAN
    // has TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI.
    void reset(bool optionalColumns = true);
    // Writes the company row and adds the assets.
    void give(const std::vector<Asset>& assets);
    // give, then MakeData on a fresh document with REPORT as its document element; `status` is its result.
    ParsedData make(const std::vector<Asset>& assets);
    // The Finish step into `target` over the ledger as it is.
    TFinishResult finish(const std::string& target);
    // give, then Finish into out.xml, which must be written with the one message of success and the reading
    // transaction ended: the file's DATA node.
    ParsedData exported(const std::vector<Asset>& assets);
    // The only row of a table.
    ParsedRow only(const ParsedData& data, const std::string& table);
    std::string out() const { return tmp_.file("out/out.xml"); }

    LedgerKind kind() const { return kind_; }
    Ledger& ledger() { return *ledger_; }

    // The company: fiscal year 1 April 2023 to 31 March 2024, processed from its first month.
    platform::SerialDate kishu = D(2023, 4, 1), kimatu = D(2024, 3, 31), kaisi = D(2023, 4, 1);
    int sime = 99, sdaiHasuu1 = 1;

    RecordingQuery q; // the query the builder gets, over the ledger's
    RecordingDialogs dialogs;
    int status = 0;
    std::string komonsaki = "株式会社テスト";
    ProgressDialog* progress = nullptr;
    bool transactionLeftActive = false;

private:
    LedgerKind kind_;
    bool optionalColumns_ = true;
    std::unique_ptr<Ledger> ledger_;
};

// The base of a suite whose test bodies run over the in-memory query and over a real company database:
//   class Suite : public OverBothLedgers {};
//   INSTANTIATE_TEST_SUITE_P(Ledgers, Suite, bothLedgers(), LedgerKindNames());
class OverBothLedgers : public LedgerTest, public ::testing::WithParamInterface<LedgerKind> {
protected:
    OverBothLedgers() : LedgerTest(GetParam()) {}
};
inline auto bothLedgers() {
    return ::testing::Values(LedgerKind::InMemory, LedgerKind::Firebird);
}

// Tests of what only an in-memory query can return (rows a database would not give).
class InMemorySchedules : public LedgerTest {
protected:
    InMemorySchedules() : LedgerTest(LedgerKind::InMemory) {}
    FakeAccQuery& fake() { return static_cast<InMemoryLedger&>(ledger()).fake(); }
};

// Names the instances of a test "InMemory" and "Firebird".
struct LedgerKindNames {
    std::string operator()(const ::testing::TestParamInfo<LedgerKind>& info) const {
        return ledgerKindName(info.param);
    }
};

} // namespace morvik::test
