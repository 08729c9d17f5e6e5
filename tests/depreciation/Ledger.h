#pragma once
// A company's fixed-asset ledger as the schedules read it (ACCDEF1, KAMOKUMST and KS_SISAN), kept either in
// memory behind the in-memory query or in a real company database built from the schema scripts, so that
// one test body runs over both. The query the builder gets records what it was asked.

#include "FakeAccQuery.h"
#include "depreciation/AccQuery.h"
#include "platform/DateUtil.h"

#include "../support/TempDir.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvik::test {

inline platform::SerialDate D(int y, int m, int d) {
    return platform::encodeDate(y, m, d);
}
inline Currency Y(std::int64_t yen) {
    return yen * 10000;
}

// One asset of KS_SISAN with the name of its account. Amounts in 1/10000 yen; a date of 0 is NULL.
struct Asset {
    int GSHOUHOU = 1;
    std::string KNAME = "車両運搬具"; // the account's name (KAMOKUMST)
    bool accountRecord = true;        // false: booked on an account code without an account record
    std::string MEISYOU = "営業車";
    platform::SerialDate SYUTODATE = D(2020, 6, 15);
    Currency SYUTOKIN = Y(1000000);
    Currency KISOKIN = Y(1000000);
    std::int64_t TAIYOUYY = 10;
    Currency SYOURITU = 1000; // 0.100: a rate in a CURRENCY column
    std::int64_t SYOUKIKANSTR = 1, SYOUKIKANEND = 12;
    Currency FUTUSYOUKIN = Y(100000);
    Currency WARISYOUKIN = 0;
    Currency SYOUKINKEI = Y(100000);
    Currency MATUMISYOUKIN = Y(500000);
    Currency KAITEISYUTOKUKAGAKU = 0;
    Currency KAITEISYUTOKUKAGAKU_INPUT = 0;
    std::int64_t ISINPKAITEISYUTOKUKAGAKU = 0;
    Currency ZANKAHOSYOUGAKU = 0;
    // The optional columns; unset, a ledger that has them holds their default 0.
    std::optional<std::int64_t> TEIRITU250, TEIRITU200;
    std::optional<Currency> SYUTOKUKAGAKUCHOSEI;
};

// The company row of ACCDEF1 the schedules read.
struct Company {
    platform::SerialDate KISHU = 0, KIMATU = 0, KAISI = 0;
    int SIME = 99;
    int SDAI_HASUU1 = 1;
};

enum class LedgerKind { InMemory, Firebird };
std::string ledgerKindName(LedgerKind kind);
// How GoogleTest shows the kind in a failure.
inline void PrintTo(LedgerKind kind, std::ostream* os) {
    *os << ledgerKindName(kind);
}

class Ledger {
public:
    virtual ~Ledger() = default;
    // Replaces the company row.
    virtual void company(const Company& c) = 0;
    // Adds assets after those already there, in this order (their management numbers keep it).
    virtual void add(const std::vector<Asset>& assets) = 0;
    // The company query the schedules read through, in a transaction of the company-data kind.
    virtual AccQuery& query() = 0;
    // Empties the ledger (no company row, no asset, no account) and ends a reading left running.
    virtual void clear() = 0;
};

// A ledger held in memory behind FakeAccQuery. It returns what a database would: the assets of each method's
// selection, left out when their account has no record, with the optional columns when it has them.
class InMemoryLedger final : public Ledger {
public:
    explicit InMemoryLedger(bool optionalColumns) : optionalColumns_(optionalColumns) {}
    void company(const Company& c) override;
    void add(const std::vector<Asset>& assets) override;
    AccQuery& query() override { return fake_; }
    void clear() override;
    // The query itself, for what only an in-memory query can return.
    FakeAccQuery& fake() { return fake_; }

private:
    void give();
    bool optionalColumns_;
    std::optional<Company> company_;
    std::vector<Asset> assets_;
    FakeAccQuery fake_;
};

// An empty ledger (no company row, no asset) with files, if any, in `dir`. `optionalColumns`: KS_SISAN has
// the TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI columns of the current edition.
std::unique_ptr<Ledger> makeLedger(LedgerKind kind, const TempDir& dir, bool optionalColumns);

// Forwards to a ledger's query and records what the builder asked of it: the statements opened, the date
// parameters and the transactions it started and committed. Opening a statement can be made to fail.
class RecordingQuery final : public AccQuery {
public:
    // Forwards to `inner` from now on, with nothing recorded.
    void attach(AccQuery& inner);
    // Opening SQL that contains `sqlPart` raises `error`.
    void failOn(std::string sqlPart, std::exception_ptr error);
    // Starts the transaction as a caller that already runs one (not counted).
    void startOutside() { inner_->startTransaction(); }

    std::vector<std::string> opened;                    // SQL texts opened, lines joined with "\n"
    std::map<std::string, platform::SerialDate> params; // date parameters as last set, names in capitals
    int starts = 0, commits = 0;

    void clearSql() override;
    void addSql(std::string_view line) override;
    void setDateParam(std::string_view name, platform::SerialDate value) override;
    void open() override;
    bool isOpen() const override { return inner_->isOpen(); }
    bool eof() const override { return inner_->eof(); }
    void next() override { inner_->next(); }
    void close() override { inner_->close(); }
    int fieldIndex(std::string_view name) const override { return inner_->fieldIndex(name); }
    bool isNull(int field) const override { return inner_->isNull(field); }
    std::string asText(int field) const override { return inner_->asText(field); }
    std::int64_t asInteger(int field) const override { return inner_->asInteger(field); }
    platform::SerialDate asDate(int field) const override { return inner_->asDate(field); }
    Currency asCurrency(int field) const override { return inner_->asCurrency(field); }
    double asFloat(int field) const override { return inner_->asFloat(field); }
    bool transactionActive() const override { return inner_->transactionActive(); }
    void startTransaction() override;
    void commit() override;

private:
    AccQuery* inner_ = nullptr;
    std::string sql_;
    std::vector<std::pair<std::string, std::exception_ptr>> failures_;
};

} // namespace morvik::test
