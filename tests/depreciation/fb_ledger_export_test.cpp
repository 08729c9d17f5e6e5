// Small fixed-asset ledgers in real company databases, exported through the Firebird query of the
// schedules and the Finish step: the values the schedules compute must survive the database road (CURRENCY
// columns, dates, Shift_JIS names, the optional TEIRITU columns, the date parameters of the small-amount
// selection), and the outcome of each run must be what the user is told and what lands on disk.

#include "../export/ExportFixture.h"
#include "../support/FbFixture.h"
#include "../support/RecordingDialogs.h"
#include "app/ExportRun.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/hj19.h"
#include "export/XMLSaveDoc.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Serial date of a calendar day, as the ledger and the exporter store it.
platform::SerialDate D(int y, int m, int d) {
    return platform::encodeDate(y, m, d);
}
// Yen to 1/10000 yen: Y(1000000) is 10,000,000,000.
Currency Y(std::int64_t yen) {
    return yen * 10000;
}

// One KS_SISAN row. Amounts in 1/10000 yen; a date of 0 is NULL; the optional columns are written only
// when set (and only exist in a database built with them).
struct LedgerAsset {
    int GSHOUHOU = 1;
    // Booked by default on account 1540, one of the accounts open() creates, so a default asset
    // has an account record.
    std::string KCODE = "1540";
    std::string MEISYOU = "旋盤";
    platform::SerialDate SYUTODATE = D(2020, 6, 15);
    Currency SYUTOKIN = Y(1000000);
    Currency KISOKIN = Y(1000000);
    int TAIYOUYY = 10;
    Currency SYOURITU = 1000; // 0.100
    int SYOUKIKANSTR = 1, SYOUKIKANEND = 12;
    Currency FUTUSYOUKIN = Y(100000);
    Currency WARISYOUKIN = 0;
    Currency SYOUKINKEI = Y(100000);
    Currency MATUMISYOUKIN = Y(500000);
    Currency KAITEISYUTOKUKAGAKU = 0;
    Currency KAITEISYUTOKUKAGAKU_INPUT = 0;
    int ISINPKAITEISYUTOKUKAGAKU = 0;
    Currency ZANKAHOSYOUGAKU = 0;
    // Left empty, the optional columns stay out of the INSERT unless another of them is set.
    std::optional<int> TEIRITU250, TEIRITU200;
    std::optional<Currency> SYUTOKUKAGAKUCHOSEI;
};

// A row under a table element of the written file.
struct FileRow {
    // The element name of the row, used in failure messages and to tell closing elements from
    // rows.
    std::string element;
    std::optional<std::string> line;
    // Keyed by item code, so a repeated code keeps the last text, while codes below lists every
    // occurrence in file order.
    std::map<std::string, std::string> items;
    std::vector<std::string> codes; // in file order
    // On a missing code, records a non-fatal failure and returns a marker so the test can report
    // more than one difference.
    std::string at(const std::string& code) const {
        auto it = items.find(code);
        if (it == items.end()) {
            ADD_FAILURE() << "no item " << code << " in " << element;
            return "<missing>";
        }
        return it->second;
    }
};

struct FileData {
    std::vector<std::string> tables;
    std::map<std::string, std::vector<FileRow>> rows;
    const std::vector<FileRow>& of(const std::string& table) const {
        // A static empty list lets an absent table be returned by reference like a present one.
        static const std::vector<FileRow> none;
        auto it = rows.find(table);
        return it == rows.end() ? none : it->second;
    }
};

std::string nameOf(xmlNodePtr n) {
    return reinterpret_cast<const char*>(n->name);
}

// The DATA node of a written file, read back with a real XML parser (texts come back once-escaped).
FileData readData(const std::string& bytes) {
    const std::string text = platform::fromCp932(bytes);
    // The text is already UTF-8 after conversion, so the first line is dropped and the rest parsed
    // as UTF-8; if there is no newline, npos + 1 wraps to 0 and nothing is dropped.
    const std::string body = text.substr(text.find('\n') + 1);
    FileData out;
    xmlDocPtr d = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", 0);
    if (!d) {
        ADD_FAILURE() << "the file is not well-formed";
        return out;
    }
    for (xmlNodePtr n = xmlDocGetRootElement(d)->children; n; n = n->next) {
        // Any other child of the root is skipped; text nodes are named "text" by libxml2 and so
        // never match.
        if (nameOf(n) != "DATA") continue;
        for (xmlNodePtr t = n->children; t; t = t->next) {
            // tables keeps the table names in file order; rows is keyed by name, so two tables of
            // the same name would share one row list.
            out.tables.push_back(nameOf(t));
            auto& rows = out.rows[nameOf(t)];
            for (xmlNodePtr r = t->children; r; r = r->next) {
                FileRow row;
                row.element = nameOf(r);
                if (xmlChar* line = xmlGetProp(r, reinterpret_cast<const xmlChar*>("line"))) {
                    row.line = reinterpret_cast<const char*>(line);
                    xmlFree(line);
                }
                for (xmlNodePtr item = r->children; item; item = item->next) {
                    xmlChar* c = xmlNodeGetContent(item);
                    row.items[nameOf(item)] = reinterpret_cast<const char*>(c);
                    row.codes.push_back(nameOf(item));
                    xmlFree(c);
                }
                rows.push_back(std::move(row));
            }
        }
    }
    xmlFreeDoc(d);
    return out;
}

const FbFixture& companyWithOptionalColumns() {
    // Built on first use from the schema scripts and kept for the rest of the run; each open()
    // takes its own copy of it.
    static const FbFixture f(
        {FbFixture::sqlScript("company.sql"), FbFixture::sqlScript("company_opt_teiritu.sql")});
    return f;
}
const FbFixture& companyWithoutOptionalColumns() {
    static const FbFixture f({FbFixture::sqlScript("company.sql")});
    return f;
}

// A company database of its own with one fiscal year and the accounts the assets are booked on.
class FbLedgerExport : public ExportInstallation {
protected:
    // The out folder exists from the start so exported() and the checks on an empty folder have
    // somewhere to look.
    FbLedgerExport() { fs::create_directories(tmp_.file("out")); }
    void SetUp() override { open(true); }
    void TearDown() override {
        // The transaction left by finish() is released before detaching, since it belongs to this
        // attachment.
        tx_.reset();
        db_.detach();
    }

    // A fresh database; `optionalColumns` gives KS_SISAN the TEIRITU250, TEIRITU200 and
    // SYUTOKUKAGAKUCHOSEI columns of the current edition.
    void open(bool optionalColumns) {
        // Released before detaching from the old file, so a test can call open() again after
        // finish().
        tx_.reset();
        db_.detach();
        const FbFixture& f = optionalColumns ? companyWithOptionalColumns() : companyWithoutOptionalColumns();
        // A new file name for each open: SetUp makes data1, and a loop that reopens per case goes
        // on with data2, data3 and so on, so no copy is reused.
        dbFile_ = f.freshCopy(tmp_, "data" + std::to_string(++databases_) + "/tlvacc.fdb");
        db_.open(dbFile_, FbFixture::params());
        // REC and the management numbers restart at 1 in every new database.
        nextRec_ = 1;
        // Every test database gets these four accounts; tests book their assets on them by KCODE.
        accounts(
            {{"1540", "機械装置"}, {"1550", "車両運搬具"}, {"1580", "リース資産"}, {"1710", "一括償却資産"}});
    }

    // ACCDEF1: fiscal year from `kishu` to `kimatu`, processed from its first month.
    void company(platform::SerialDate kishu, platform::SerialDate kimatu, int rounding = 1) {
        // Emptied first so ACCDEF1 holds exactly one company row after each call.
        write("DELETE FROM ACCDEF1", [](FbQuery&) {});
        // KAISI is bound to the same :KISHU parameter, so processing starts in the first month of
        // the year; NENDO and SIME are fixed.
        write("INSERT INTO ACCDEF1 (REC, SHOUGOU, NENDO, KISHU, KIMATU, KAISI, SIME, SDAI_HASUU1) "
              "VALUES (1, :SHOUGOU, 12, :KISHU, :KIMATU, :KISHU, 99, :HASUU)",
              [&](FbQuery& q) {
                  q.setText("SHOUGOU", "株式会社テスト");
                  q.setDate("KISHU", kishu);
                  q.setDate("KIMATU", kimatu);
                  q.setInteger("HASUU", rounding);
              });
        // Kept for finish(), which gives the exporter the same fiscal year as the database.
        kishu_ = kishu;
        kimatu_ = kimatu;
    }

    void accounts(const std::vector<std::pair<std::string, std::string>>& list) {
        for (const auto& [code, name] : list)
            write("UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES (:KCODE, :KCODE, :KNAME)",
                  [&](FbQuery& q) {
                      q.setText("KCODE", code);
                      q.setText("KNAME", name);
                  });
    }

    // Adds the assets in this order (their management numbers keep it).
    void add(const std::vector<LedgerAsset>& assets) {
        for (const LedgerAsset& a : assets) {
            // Taken before building the row, so REC and KANRI follow the order of the vector
            // across calls.
            const int rec = nextRec_++;
            std::string columns =
                "REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, KISOKIN, TAIYOUYY, "
                "SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, "
                "MATUMISYOUKIN, KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT, "
                "ISINPKAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU";
            std::string values =
                ":REC, :KANRI, :KCODE, :MEISYOU, :GSHOUHOU, :SYUTODATE, :SYUTOKIN, :KISOKIN, "
                ":TAIYOUYY, :SYOURITU, :STR, :END, :FUTU, :WARI, :KEI, :MATUMI, :KAITEI, :KAITEIIN, "
                ":ISINP, :ZANKA";
            // An optional holding 0 still counts as set: a case with flags at 0 writes all three
            // columns with zeros, while empty optionals keep them out of the INSERT.
            if (a.TEIRITU250 || a.TEIRITU200 || a.SYUTOKUKAGAKUCHOSEI) {
                columns += ", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI";
                values += ", :T250, :T200, :CHOSEI";
            }
            write("INSERT INTO KS_SISAN (" + columns + ") VALUES (" + values + ")", [&](FbQuery& q) {
                char kanri[16];
                // Zero-padded to five digits after K, e.g. rec 1 gives "K00001", so text order of
                // management numbers follows insertion order.
                std::snprintf(kanri, sizeof kanri, "K%05d", rec);
                q.setInteger("REC", rec);
                q.setText("KANRI", kanri);
                q.setText("KCODE", a.KCODE);
                q.setText("MEISYOU", a.MEISYOU);
                q.setInteger("GSHOUHOU", a.GSHOUHOU);
                // Bound only for a non-zero date; a date of 0 leaves the parameter unset.
                if (a.SYUTODATE != 0) q.setDate("SYUTODATE", a.SYUTODATE);
                q.setCurrency("SYUTOKIN", a.SYUTOKIN);
                q.setCurrency("KISOKIN", a.KISOKIN);
                q.setInteger("TAIYOUYY", a.TAIYOUYY);
                q.setCurrency("SYOURITU", a.SYOURITU);
                q.setInteger("STR", a.SYOUKIKANSTR);
                q.setInteger("END", a.SYOUKIKANEND);
                q.setCurrency("FUTU", a.FUTUSYOUKIN);
                q.setCurrency("WARI", a.WARISYOUKIN);
                q.setCurrency("KEI", a.SYOUKINKEI);
                q.setCurrency("MATUMI", a.MATUMISYOUKIN);
                q.setCurrency("KAITEI", a.KAITEISYUTOKUKAGAKU);
                q.setCurrency("KAITEIIN", a.KAITEISYUTOKUKAGAKU_INPUT);
                q.setInteger("ISINP", a.ISINPKAITEISYUTOKUKAGAKU);
                q.setCurrency("ZANKA", a.ZANKAHOSYOUGAKU);
                // The parameters exist only when the optional columns were added to the SQL; an
                // unset flag among them is written as 0.
                if (q.paramExists("T250")) {
                    q.setInteger("T250", a.TEIRITU250.value_or(0));
                    q.setInteger("T200", a.TEIRITU200.value_or(0));
                    q.setCurrency("CHOSEI", a.SYUTOKUKAGAKUCHOSEI.value_or(0));
                }
            });
        }
    }

    // The Finish step on the database: the schedules read through the company query in a transaction of
    // the company-data kind (read committed, record versions, no wait).
    TFinishResult finish(const std::string& target) {
        THojinZeiGenkaDataExport exporter("", 0, "");
        exporter.FKomonsakiName = komonsaki;
        exporter.FKishu = kishu_;
        exporter.FKimatu = kimatu_;
        exporter.FExportFile = target;
        // Kept in a member so it outlives finish(): transactionLeftActive is read from it below
        // and TearDown or open() releases it.
        tx_ = std::make_unique<FbTransaction>(
            db_,
            std::vector<FbTpbItem>{FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        // The statement and the company query live only for this call; the exporter is local too,
        // so it never holds the query past its life.
        FbQuery statement(*tx_);
        AccQueryFb query(statement, *tx_);
        exporter.SetCompanyQuery(&query);
        TFinishResult r = FinishExport(exporter, false, progress);
        // Whether the run left the company-data transaction open, checked by exported() and the
        // failure tests.
        transactionLeftActive = tx_->active();
        return r;
    }

    // Finish into out.xml, which must be written; its DATA node.
    FileData exported() {
        const TFinishResult r = finish(out());
        // A successful run: written outcome, result code 0, no stored exception and exactly the
        // one success message.
        EXPECT_EQ(r.Outcome, kExportWritten);
        EXPECT_EQ(r.ResultCode, 0);
        EXPECT_FALSE(r.Error);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportWritten});
        EXPECT_FALSE(transactionLeftActive);
        // Cleared so a test that exports more than once checks only the messages of its later
        // runs.
        dialogs.clear();
        return readData(readBytes(out()));
    }

    // The only row of a table.
    FileRow only(const FileData& data, const std::string& table) {
        // The first row is returned; with no rows a failure is recorded and an empty row returned,
        // whose lookups then fail.
        const auto& rows = data.of(table);
        if (rows.empty()) {
            ADD_FAILURE() << "no rows in " << table;
            return {};
        }
        return rows[0];
    }

    std::string out() const { return tmp_.file("out/out.xml"); }

    RecordingDialogs dialogs;
    std::string komonsaki = "株式会社テスト";
    ProgressDialog* progress = nullptr;
    bool transactionLeftActive = false;

private:
    template <typename Bind> void write(const std::string& sql, Bind bind) {
        // Each write runs in its own write transaction and is committed before return, so the
        // export's read-committed transaction sees every row written before it.
        FbTransaction tx(db_, {FbTpbItem::write, FbTpbItem::concurrency, FbTpbItem::nowait});
        tx.begin();
        FbQuery q(tx);
        q.setSql(sql);
        bind(q);
        q.execute();
        tx.commit();
    }

    FbAttachment db_;
    std::unique_ptr<FbTransaction> tx_;
    std::string dbFile_;
    int databases_ = 0;
    int nextRec_ = 1;
    platform::SerialDate kishu_ = 0, kimatu_ = 0;
};

// Prefixes of the item codes of the straight-line and declining-balance rows; the tests add the
// four-digit code.
const std::string kTeigaku = "TEIGAKU_MEISAI_19_";
const std::string kTeiritu = "TEIRITU_MEISAI_19_";

// -----------------------------------------------------------------------------------------------------------
// Straight-line and declining-balance schedules

TEST_F(FbLedgerExport, OldMethodUpTo31March2007NewMethodFrom1April) {
    // Four assets on either side of 1 April 2007, two with GSHOUHOU 1 and two with 2; each table
    // gets its two rows in insertion order.
    company(D(2023, 4, 1), D(2024, 3, 31));
    LedgerAsset before, from, dbBefore, dbFrom;
    before.SYUTODATE = dbBefore.SYUTODATE = D(2007, 3, 31);
    from.SYUTODATE = dbFrom.SYUTODATE = D(2007, 4, 1);
    dbBefore.GSHOUHOU = dbFrom.GSHOUHOU = 2;
    add({before, from, dbBefore, dbFrom});
    const FileData data = exported();

    const auto& sl = data.of("HJK160119");
    ASSERT_EQ(sl.size(), 2u);
    // The acquisition date comes out as era name, era year, month and day, each number zero-padded
    // to two digits.
    EXPECT_EQ(sl[0].at(kTeigaku + "0410"), "平成");
    EXPECT_EQ(sl[0].at(kTeigaku + "0420"), "19");
    EXPECT_EQ(sl[0].at(kTeigaku + "0430"), "03");
    EXPECT_EQ(sl[0].at(kTeigaku + "0440"), "31");
    EXPECT_EQ(sl[0].at(kTeigaku + "1700"), "100000"); // old method: ten per cent of the price
    EXPECT_EQ(sl[0].at(kTeigaku + "2500"), "");
    EXPECT_EQ(sl[1].at(kTeigaku + "0440"), "01");
    EXPECT_EQ(sl[1].at(kTeigaku + "1700"), "");
    EXPECT_EQ(sl[1].at(kTeigaku + "2500"), "1000000"); // new method: the base amount
    // The line attribute counts rows within the table from 1.
    EXPECT_EQ(sl[1].line, "2");

    const auto& db = data.of("HJK160219");
    ASSERT_EQ(db.size(), 2u);
    EXPECT_EQ(db[0].at(kTeiritu + "1900"), "50000"); // old method: five per cent
    EXPECT_EQ(db[0].at(kTeiritu + "2700"), "");
    EXPECT_EQ(db[1].at(kTeiritu + "1900"), "");
    EXPECT_EQ(db[1].at(kTeiritu + "2700"), "0.04448"); // new method: the 250 % table's guarantee rate
}

TEST_F(FbLedgerExport, FiveYearCaseAroundFivePerCentOfThePrice) {
    // R5 of 1,234,567 yen is 61,728 yen; the year's total plus the book value is compared with it.
    company(D(2023, 4, 1), D(2024, 3, 31));
    struct Case {
        const char* name;
        Currency matumi;
        bool fiveYear;
    } cases[] = {
        {"equal", Y(51728), true},
        {"one yen less", Y(51727), true},
        {"one yen more", Y(51729), false},
        {"a fraction more", Y(51728) + 1, false},
    };
    std::vector<LedgerAsset> assets;
    // One asset per case, added in case order, so rows[i] of the table belongs to cases[i].
    for (const Case& c : cases) {
        LedgerAsset a;
        a.SYUTODATE = D(2000, 5, 1);
        a.SYUTOKIN = Y(1234567);
        a.SYOURITU = 1000;
        a.FUTUSYOUKIN = Y(9000);
        a.WARISYOUKIN = Y(1000);
        a.SYOUKINKEI = Y(10000);
        a.MATUMISYOUKIN = c.matumi;
        assets.push_back(a);
    }
    add(assets);
    const FileData data = exported();
    const auto& rows = data.of("HJK160119");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const FileRow& row = rows[i];
        // Ten per cent of the price, 123,456.7 yen, shown as 123456; five per cent, 61,728.35 yen,
        // as 61728.
        EXPECT_EQ(row.at(kTeigaku + "1700"), "123456");
        EXPECT_EQ(row.at(kTeigaku + "1800"), "61728");
        // 51,728 + 10,000 = 61,728 equals the five per cent and 51,727 + 10,000 is below it, so
        // both are five-year cases; 51,729 yen or a 1/10000 yen over 51,728 goes above it.
        if (cases[i].fiveYear) {
            EXPECT_EQ(row.at(kTeigaku + "1900"), "");
            EXPECT_EQ(row.at(kTeigaku + "2320"), "");
            EXPECT_EQ(row.at(kTeigaku + "2400"), "10000");
        } else {
            // 1,234,567 − 123,456 = 1,111,111 yen.
            EXPECT_EQ(row.at(kTeigaku + "1900"), "1111111");
            EXPECT_EQ(row.at(kTeigaku + "2000"), "0.100");
            EXPECT_EQ(row.at(kTeigaku + "2310"), "(21)+(22)");
            EXPECT_EQ(row.at(kTeigaku + "2320"), "10000");
            EXPECT_EQ(row.at(kTeigaku + "2400"), "");
        }
        EXPECT_EQ(row.at(kTeigaku + "3000"), "10000");
    }
}

TEST_F(FbLedgerExport, FiveYearCaseNeedsAFiscalYearUnderTheNewRules) {
    // A fiscal year ending 31 March 2007; the book value of 0 plus the year's 10,000 yen is below
    // 61,728, yet the five-year column stays empty and the ordinary one is filled.
    company(D(2006, 4, 1), D(2007, 3, 31));
    LedgerAsset a;
    a.SYUTODATE = D(2000, 5, 1);
    a.SYUTOKIN = Y(1234567);
    a.SYOUKINKEI = Y(10000);
    a.MATUMISYOUKIN = 0;
    add({a});
    const FileRow row = only(exported(), "HJK160119");
    EXPECT_EQ(row.at(kTeigaku + "2320"), "10000");
    EXPECT_EQ(row.at(kTeigaku + "2400"), "");
}

TEST_F(FbLedgerExport, RateTableByTheTeirituFlagsWithAndWithoutTheOptionalColumns) {
    // Useful life 10: guarantee rate 0.04448 on the 250 % table, 0.06552 on the 200 % table.
    struct Case {
        const char* name;
        bool columns;
        platform::SerialDate acquired;
        std::optional<int> f250, f200;
        const char *guarantee, *column0450, *adjusted;
    } cases[] = {
        {"no columns, 31 March 2012", false, D(2012, 3, 31), {}, {}, "0.04448", "0", ""},
        {"no columns, 1 April 2012", false, D(2012, 4, 1), {}, {}, "0.06552", "0", ""},
        {"columns at 0, 1 April 2012", true, D(2012, 4, 1), 0, 0, "0.06552", "0", ""},
        {"1 April 2012, 250 % kept", true, D(2012, 4, 1), 1, 0, "0.04448", "1", ""},
        {"1 April 2012, both flags", true, D(2012, 4, 1), 1, 1, "0.06552", "1", "100000"},
        {"June 2010 moved to 200 %", true, D(2010, 6, 1), 0, 1, "0.06552", "0", "100000"},
        {"June 2010 kept on 250 %", true, D(2010, 6, 1), 0, 0, "0.04448", "0", ""},
    };
    // Each case opens its own database, with or without the optional columns, and so must write
    // the company row again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening also resets the REC counter, so each case's asset is K00001 in its own file.
        open(c.columns);
        company(D(2023, 4, 1), D(2024, 3, 31));
        LedgerAsset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = c.acquired;
        a.TAIYOUYY = 10;
        a.TEIRITU250 = c.f250;
        a.TEIRITU200 = c.f200;
        // The same has_value test as in add(): the cases with flags at 0 also get an adjustment
        // amount, while only the cases with TEIRITU200 at 1 fill 0910.
        if (c.f250 || c.f200) a.SYUTOKUKAGAKUCHOSEI = Y(900000);
        add({a});
        const FileRow row = only(exported(), "HJK160219");
        // Without the columns the date alone picks the table, 31 March 2012 the 250 % one and 1
        // April 2012 the 200 % one; with them, the flags can move an asset either way, and 0450
        // follows TEIRITU250.
        EXPECT_EQ(row.at(kTeiritu + "2700"), c.guarantee);
        EXPECT_EQ(row.at(kTeiritu + "0450"), c.column0450);
        EXPECT_EQ(row.at(kTeiritu + "0910"), c.adjusted);
    }
}

TEST_F(FbLedgerExport, RevisedColumnsOnlyWhenTheGuaranteeAmountIsLarger) {
    // 1,000,000 yen on the 200 % table, life 10: guarantee amount 65,520 yen. The amount before adjustment
    // is the base amount times the rate 0.200: 327,600 yen gives exactly 65,520; half a 1/10000 yen less
    // of base amount leaves it a fraction below.
    company(D(2023, 4, 1), D(2024, 3, 31));
    struct Case {
        // All cases are 1,000,000 yen, life 10 and rate 0.200, so the guarantee amount stays
        // 65,520 and only the base amount and the entered flag change.
        const char* name;
        Currency kisokin;
        int entered;
        const char *before, *revisedPrice, *revisedRate, *ordinary;
    } cases[] = {
        {"equal", Y(327600), 0, "65520", "", "", ""},
        {"larger by a fraction", Y(327600) - 5, 0, "65519", "800000", "0.250", "60000"},
        {"entered revised price", Y(327600) - 5, 1, "65519", "790000", "0.250", "60000"},
        {"smaller", Y(400000), 0, "80000", "", "", ""},
    };
    std::vector<LedgerAsset> assets;
    for (const Case& c : cases) {
        LedgerAsset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = D(2013, 5, 1);
        a.SYUTOKIN = Y(1000000);
        a.KISOKIN = c.kisokin;
        a.SYOURITU = 2000;
        a.TAIYOUYY = 10;
        a.FUTUSYOUKIN = Y(60000);
        a.KAITEISYUTOKUKAGAKU = Y(800000);
        a.KAITEISYUTOKUKAGAKU_INPUT = Y(790000);
        // With the entered flag set, the revised price shown is KAITEISYUTOKUKAGAKU_INPUT,
        // 790,000, instead of KAITEISYUTOKUKAGAKU, 800,000.
        a.ISINPKAITEISYUTOKUKAGAKU = c.entered;
        assets.push_back(a);
    }
    add(assets);
    const FileData data = exported();
    const auto& rows = data.of("HJK160219");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i].at(kTeiritu + "2500"), "0.200");
        EXPECT_EQ(rows[i].at(kTeiritu + "2600"), cases[i].before);
        EXPECT_EQ(rows[i].at(kTeiritu + "2800"), "65520");
        EXPECT_EQ(rows[i].at(kTeiritu + "2900"), cases[i].revisedPrice);
        EXPECT_EQ(rows[i].at(kTeiritu + "3000"), cases[i].revisedRate);
        // The ordinary amount shown in the revised cases is FUTUSYOUKIN, 60,000 yen.
        EXPECT_EQ(rows[i].at(kTeiritu + "3100"), cases[i].ordinary);
    }
}

// -----------------------------------------------------------------------------------------------------------
// Lump-sum, small-amount and lease schedules

TEST_F(FbLedgerExport, LumpSumThirdUnderTheCompanysRoundingSetting) {
    // The third is taken of each ledger's total: 300 yen always gives 100, while 100 yen gives 33
    // under 0 and 1 and 34 under 2, and 200 yen gives 66 under 0 and 67 under 1 and 2.
    struct Case {
        std::vector<std::int64_t> yen;
        int rounding;
        const char *total, *third;
    } cases[] = {
        {{100, 200}, 0, "300", "100"}, {{100, 200}, 1, "300", "100"}, {{100, 200}, 2, "300", "100"},
        {{300}, 0, "300", "100"},      {{300}, 2, "300", "100"},      {{100}, 0, "100", "33"},
        {{100}, 1, "100", "33"},       {{100}, 2, "100", "34"},       {{200}, 0, "200", "66"},
        {{200}, 1, "200", "67"},       {{200}, 2, "200", "67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " yen, rounding " + std::to_string(c.rounding));
        open(true);
        // A fresh database per case, since the rounding setting is part of the company row and the
        // assets of the previous case must not count.
        company(D(2023, 4, 1), D(2024, 3, 31), c.rounding);
        std::vector<LedgerAsset> assets;
        for (std::int64_t y : c.yen) {
            LedgerAsset a;
            a.GSHOUHOU = 4;
            a.KCODE = "1710";
            a.SYUTODATE = 0; // the lump-sum schedule does not need it
            a.KISOKIN = Y(y);
            // Integer division in whole yen, e.g. 100 / 3 = 33, before conversion to 1/10000 yen.
            a.SYOUKINKEI = Y(y / 3);
            assets.push_back(a);
        }
        add(assets);
        const FileData data = exported();
        const auto& rows = data.of("HJK160819");
        // One row per asset plus the closing IKKATU_TOUKI element, which comes last.
        ASSERT_EQ(rows.size(), c.yen.size() + 1);
        const FileRow& touki = rows.back();
        EXPECT_EQ(touki.element, "IKKATU_TOUKI");
        EXPECT_EQ(touki.at("IKKATU_TOUKI_0200"), c.total);
        // 0300 is 12 in every case of this fiscal year of twelve months.
        EXPECT_EQ(touki.at("IKKATU_TOUKI_0300"), "12");
        EXPECT_EQ(touki.at("IKKATU_TOUKI_0400"), c.third);
        EXPECT_EQ(touki.at("IKKATU_TOUKI_0500"), c.third);
    }
}

TEST_F(FbLedgerExport, SmallAmountSelectionByTheFiscalYearReachesTheDatabase) {
    // The day before the year, its first day, its last day and the day after; only the two inside
    // the year come out, so the fiscal-year dates bound as parameters reached the database.
    company(D(2023, 4, 1), D(2024, 3, 31));
    std::vector<LedgerAsset> assets;
    for (auto [name, date] :
         std::vector<std::pair<std::string, platform::SerialDate>>{{"前日", D(2023, 3, 31)},
                                                                   {"期首", D(2023, 4, 1)},
                                                                   {"期末", D(2024, 3, 31)},
                                                                   {"翌日", D(2024, 4, 1)}}) {
        LedgerAsset a;
        a.GSHOUHOU = 5;
        a.MEISYOU = name;
        a.SYUTODATE = date;
        a.SYUTOKIN = Y(250000);
        assets.push_back(a);
    }
    add(assets);
    const FileData data = exported();
    const auto& rows = data.of("HJK160719");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("SHOUGAKU_MEISAI_0310"), "期首");
    // Year and month as two digits, the year counted in the era: April 2023 gives 05 and 04, March
    // 2024 gives 06 and 03.
    EXPECT_EQ(rows[0].at("SHOUGAKU_MEISAI_0420"), "05");
    EXPECT_EQ(rows[0].at("SHOUGAKU_MEISAI_0430"), "04");
    EXPECT_EQ(rows[0].at("SHOUGAKU_MEISAI_0500"), "250000");
    EXPECT_EQ(rows[1].at("SHOUGAKU_MEISAI_0310"), "期末");
    EXPECT_EQ(rows[1].at("SHOUGAKU_MEISAI_0420"), "06");
    EXPECT_EQ(rows[1].at("SHOUGAKU_MEISAI_0430"), "03");
}

TEST_F(FbLedgerExport, SmallAmountOutsideTheYearOnlyIsNoAsset) {
    // The only asset is acquired the day after the year ends, so the selection is empty and the
    // run stops without writing.
    company(D(2023, 4, 1), D(2024, 3, 31));
    LedgerAsset a;
    a.GSHOUHOU = 5;
    a.SYUTODATE = D(2024, 4, 1);
    add({a});
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, kExportStopped);
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(FbLedgerExport, NamesAreFittedAndSplitOnTheirShiftJisBytes) {
    // The names are fitted to 16 bytes of Shift_JIS: eight full-width characters fill them
    // exactly, and a ninth byte of a 17-byte name is cut.
    struct Case {
        const char* name;
        std::string kname;
        std::string fitted, first, second;
    } cases[] = {
        {"16 bytes", "あいうえおかきく", "あいうえおかきく", "あいうえおかきく", ""},
        {"17 bytes", "あいうえおかきくA", "あいうえおかきく", "あいうえおかきく", "A"},
        {"16th byte a lead byte", "Aあいうえおかきくけ", "Aあいうえおかき ", "Aあいうえおかき", "くけ"},
        {"half-width katakana", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 12", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 1", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 1", "2"},
        {"short", "器具", "器具            ", "器具", ""},
    };
    company(D(2023, 4, 1), D(2024, 3, 31));
    std::vector<LedgerAsset> assets;
    // Each case gets its own account code from 2000 up, so account name and asset name can both
    // hold the case's text.
    int code = 2000;
    for (const Case& c : cases) {
        const std::string kcode = std::to_string(code++);
        accounts({{kcode, c.kname}});
        // One straight-line and one small-amount asset per case, so each table's rows[i] belongs
        // to cases[i].
        for (int method : {1, 5}) {
            LedgerAsset a;
            a.GSHOUHOU = method;
            a.KCODE = kcode;
            a.MEISYOU = c.kname;
            a.SYUTODATE = D(2023, 4, 1);
            assets.push_back(a);
        }
    }
    add(assets);
    const FileData data = exported();
    const auto& sl = data.of("HJK160119");
    const auto& sa = data.of("HJK160719");
    ASSERT_EQ(sl.size(), std::size(cases));
    ASSERT_EQ(sa.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sl[i].at(kTeigaku + "0100"), cases[i].fitted);
        EXPECT_EQ(sl[i].at(kTeigaku + "0300"), cases[i].fitted);
        EXPECT_EQ(sa[i].at("SHOUGAKU_MEISAI_0110"), cases[i].first);
        EXPECT_EQ(sa[i].at("SHOUGAKU_MEISAI_0120"), cases[i].second);
        EXPECT_EQ(sa[i].at("SHOUGAKU_MEISAI_0310"), cases[i].first);
        EXPECT_EQ(sa[i].at("SHOUGAKU_MEISAI_0320"), cases[i].second);
    }
}

TEST_F(FbLedgerExport, MarkupCharactersAndHalfWidthKatakanaReachTheFileAsTheImporterReadsThem) {
    company(D(2023, 4, 1), D(2024, 3, 31));
    // Both the advisor name and the asset name carry every character that must be escaped in XML.
    komonsaki = "株式会社<A&B>";
    LedgerAsset a;
    a.MEISYOU = "A&B<C>\"D'E ｶﾅ";
    add({a});
    exported();
    const std::string file = platform::fromCp932(readBytes(out()));
    // Escaped by the writer and once more by the serialiser: the importer's parser returns "&amp;".
    EXPECT_NE(file.find("<KOMONSAKINAME>株式会社&amp;lt;A&amp;amp;B&amp;gt;</KOMONSAKINAME>"),
              std::string::npos);
    // The asset name is 13 bytes with ｶﾅ as one byte each, so three spaces pad it to 16.
    EXPECT_NE(file.find("<TEIGAKU_MEISAI_19_0300>A&amp;amp;B&amp;lt;C&amp;gt;&amp;quot;D&amp;apos;E ｶﾅ   "
                        "</TEIGAKU_MEISAI_19_0300>"),
              std::string::npos);
    // Half-width katakana are single bytes of code page 932 in the file.
    EXPECT_NE(readBytes(out()).find("E \xB6\xC5   </TEIGAKU"), std::string::npos);
}

TEST_F(FbLedgerExport, LeaseWithoutGuaranteedResidualValue) {
    // Both leases cost 600,000 yen over 5 years; only the guaranteed residual value differs.
    company(D(2023, 4, 1), D(2024, 3, 31));
    LedgerAsset zero, guaranteed;
    for (LedgerAsset* a : {&zero, &guaranteed}) {
        a->GSHOUHOU = 6;
        a->KCODE = "1580";
        a->SYUTOKIN = Y(600000);
        a->TAIYOUYY = 5;
        a->FUTUSYOUKIN = Y(120000);
    }
    guaranteed.ZANKAHOSYOUGAKU = Y(100000);
    add({zero, guaranteed});
    const FileData data = exported();
    const auto& rows = data.of("HJK160419");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("LEASE_MEISAI_1700"), "600000");
    EXPECT_EQ(rows[0].at("LEASE_MEISAI_1800"), "");
    // With no residual value, 1800 is empty and 1900 is the whole 600,000 yen; with 100,000
    // guaranteed, 1900 is 600,000 − 100,000 = 500,000.
    EXPECT_EQ(rows[0].at("LEASE_MEISAI_1900"), "600000");
    EXPECT_EQ(rows[0].at("LEASE_MEISAI_2420"), "5");
    EXPECT_EQ(rows[1].at("LEASE_MEISAI_1800"), "100000");
    EXPECT_EQ(rows[1].at("LEASE_MEISAI_1900"), "500000");
    // After the asset rows comes a LEASE_OTHER element holding only the two note items.
    EXPECT_EQ(rows[2].element, "LEASE_OTHER");
    EXPECT_EQ(rows[2].codes, (std::vector<std::string>{"LEASE_BIKOU_UP", "LEASE_BIKOU_DW"}));
}

TEST_F(FbLedgerExport, AssetWithoutAccountRecordIsLeftOut) {
    // Account 9999 has no KAMOKUMST row, so both orphans are left out and no lease table is
    // written.
    company(D(2023, 4, 1), D(2024, 3, 31));
    LedgerAsset booked, orphan, orphanLease;
    booked.MEISYOU = "計上済み";
    orphan.KCODE = orphanLease.KCODE = "9999";
    orphan.MEISYOU = "科目なし";
    orphanLease.GSHOUHOU = 6;
    add({orphan, booked, orphanLease});
    const FileData data = exported();
    EXPECT_EQ(data.tables, std::vector<std::string>{"HJK160119"});
    ASSERT_EQ(data.of("HJK160119").size(), 1u);
    // 8 bytes of name padded with 8 spaces to 16.
    EXPECT_EQ(data.of("HJK160119")[0].at(kTeigaku + "0300"), "計上済み        ");
    EXPECT_EQ(data.of("HJK160119")[0].line, "1");
}

// -----------------------------------------------------------------------------------------------------------
// Outcomes of the Finish step

TEST_F(FbLedgerExport, EveryScheduleInItsOrderWithItsItemCodes) {
    company(D(2023, 4, 1), D(2024, 3, 31));
    std::vector<LedgerAsset> assets;
    // Added in reverse method order; the tables still come out in their fixed order.
    for (int method : {6, 5, 4, 3, 2, 1}) {
        LedgerAsset a;
        a.GSHOUHOU = method;
        a.SYUTODATE = D(2023, 6, 1);
        assets.push_back(a);
    }
    add(assets);
    const FileData data = exported();
    EXPECT_EQ(data.tables, (std::vector<std::string>{"HJK160119", "HJK160219", "HJK160419", "HJK160619",
                                                     "HJK160719", "HJK160819"}));
    // Turns a code table into a vector of strings so it compares with the codes read from the
    // file.
    auto codesOf = [](const auto& table) { return std::vector<std::string>(table.begin(), table.end()); };
    EXPECT_EQ(data.of("HJK160119")[0].codes, codesOf(TeigakuCodes()));
    EXPECT_EQ(data.of("HJK160219")[0].codes, codesOf(TeirituCodes()));
    EXPECT_EQ(data.of("HJK160419")[0].codes, codesOf(LeaseCodes()));
    EXPECT_EQ(data.of("HJK160619")[0].codes, codesOf(KintouCodes()));
    EXPECT_EQ(data.of("HJK160719")[0].codes, codesOf(ShougakuCodes()));
    EXPECT_EQ(data.of("HJK160819")[0].codes, codesOf(IkkatuCodes()));
}

TEST_F(FbLedgerExport, NoAssetAtAllStopsWithInformationAndNoFile) {
    // A company row and no asset at all: the run stops with one information message, writes
    // nothing in the out folder and leaves no transaction open.
    company(D(2023, 4, 1), D(2024, 3, 31));
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, kExportStopped);
    EXPECT_EQ(r.ResultCode, 1);
    EXPECT_FALSE(r.CloseForm);
    EXPECT_FALSE(r.Error);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_EQ(dialogs.messages()[0].text, "対象の減価償却資産が登録されていません。\r\r");
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_TRUE(fs::is_empty(tmp_.file("out")));
    EXPECT_FALSE(transactionLeftActive);
}

// Records when the progress animation stopped and when the dialog closed, counted in messages shown.
class WatchedProgress final : public ProgressDialog {
public:
    explicit WatchedProgress(const RecordingDialogs& d) : d_(d) {}
    void setCaption(const std::string&) override {}
    void setInfoLabel(const std::string&) override {}
    void setAviFile(const std::string&) override {}
    void setCancelBtnShow(bool) override {}
    void show() override {}
    // Only the stop of the animation is recorded, as the number of messages shown so far; -1 means
    // it never happened.
    void setAnimeActive(bool active) override {
        if (!active) stoppedAfter = static_cast<int>(d_.messages().size());
    }
    bool cancelled() const override { return false; }
    // Same count at the moment the dialog closes, so the test can place it between two messages.
    void close() override { closedAfter = static_cast<int>(d_.messages().size()); }
    int stoppedAfter = -1, closedAfter = -1;

private:
    const RecordingDialogs& d_;
};

TEST_F(FbLedgerExport, AssetWithoutAcquisitionDateFailsWithThreeMessagesAndKeepsTheOldFile) {
    // The dated asset comes first and the undated second, so the failure happens while rows are
    // being read and an older file is already on disk.
    company(D(2023, 4, 1), D(2024, 3, 31));
    writeBytes(out(), "previous file");
    LedgerAsset dated, undated;
    undated.SYUTODATE = 0;
    undated.MEISYOU = "日付なし";
    add({dated, undated});
    WatchedProgress watched(dialogs);
    progress = &watched;
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, kExportFailed);
    EXPECT_EQ(r.ResultCode, 2);
    EXPECT_TRUE(r.CloseForm);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{"例外エラー\r取得年月が設定されていません。\r\r",
                                        "減価償却資産の取得に失敗しました。\r\r", MsgExportFailed}));
    EXPECT_EQ(dialogs.messages()[1].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.messages()[2].kind, MsgKind::Error);
    // The animation stops before the exporter's error; the dialog closes before the failure box.
    EXPECT_EQ(watched.stoppedAfter, 1);
    EXPECT_EQ(watched.closedAfter, 2);
    EXPECT_EQ(readBytes(out()), "previous file");
    // out.xml is the only entry in the folder, so the failed run left no other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
    EXPECT_FALSE(transactionLeftActive);
}

TEST_F(FbLedgerExport, TargetThatCannotBeWrittenFailsAndLeavesNothing) {
    company(D(2023, 4, 1), D(2024, 3, 31));
    add({LedgerAsset{}});
    // The owner may only read and enter this folder.
    const std::string readOnly = tmp_.file("readonly");
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into any folder; the read-only case only says something for other users.
    const bool readOnlyHolds = ::access(readOnly.c_str(), W_OK) != 0;
    // A folder at the target path itself, and below a plain file whose name is used as a folder in
    // a target.
    fs::create_directories(tmp_.file("out/taken.xml"));
    writeBytes(tmp_.file("out/plain"), "a file");
    struct Case {
        const char* name;
        std::string target;
        bool applies;
    } cases[] = {
        {"missing folder", tmp_.file("missing/out.xml"), true},
        {"folder is a file", tmp_.file("out/plain/out.xml"), true},
        {"a folder of that name", tmp_.file("out/taken.xml"), true},
        {"read-only folder", readOnly + "/out.xml", readOnlyHolds},
    };
    for (const Case& c : cases) {
        // The read-only case is skipped when the process can write into the folder anyway.
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        dialogs.clear();
        const TFinishResult r = finish(c.target);
        EXPECT_EQ(r.Outcome, kExportFailed);
        EXPECT_EQ(r.ResultCode, 2);
        ASSERT_TRUE(r.Error);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportFailed});
        // The stored exception is the XML save error, and only the failure message is shown to the
        // user.
        EXPECT_THROW(std::rethrow_exception(r.Error), EXmlSaveError);
        // No file may be left at the target, whatever the path's problem.
        EXPECT_FALSE(fs::is_regular_file(c.target));
    }
    EXPECT_TRUE(fs::is_empty(readOnly));
    EXPECT_TRUE(fs::is_directory(tmp_.file("out/taken.xml")));
    EXPECT_EQ(readBytes(tmp_.file("out/plain")), "a file");
    // Owner permissions on the read-only folder are given back after the checks.
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(FbLedgerExport, FailedSaveKeepsTheExistingFile) {
    // A company name without a Shift_JIS form cannot be saved; the previous file must stay whole.
    company(D(2023, 4, 1), D(2024, 3, 31));
    add({LedgerAsset{}});
    writeBytes(out(), "previous file");
    // Each name runs a Finish that cannot save; the previous file and a single entry in the out
    // folder must survive both.
    for (const char* name : {"株式会社\xF0\x9F\x98\x80", "Café ｶﾌｪ"}) {
        SCOPED_TRACE(name);
        dialogs.clear();
        komonsaki = name;
        const TFinishResult r = finish(out());
        EXPECT_EQ(r.Outcome, kExportFailed);
        ASSERT_TRUE(r.Error);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportFailed});
        EXPECT_EQ(readBytes(out()), "previous file");
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
    }

    // With a name that converts, the same ledger exports normally, so the failed saves left
    // nothing in the way of a later run.
    komonsaki = "株式会社テスト";
    dialogs.clear();
    const FileData data = exported();
    EXPECT_EQ(data.tables, std::vector<std::string>{"HJK160119"});
}

} // namespace
} // namespace morvik::test
