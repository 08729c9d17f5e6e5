/*
 * Provides the company ledgers that the depreciation tests read through an AccQuery, in two kinds
 * that makeLedger chooses between. FirebirdLedger writes the company, accounts and assets into its
 * own copy of a schema-built database and gives the program's query over it. InMemoryLedger keeps
 * the same inputs and, through give(), turns them into FakeAccQuery results keyed by SQL text. It
 * calls give() after every change, so a query always sees the current ledger. Both number assets
 * from 1 in the order they were added and give them KANRI codes from kanriOf. RecordingQuery wraps
 * either kind: it logs the SQL, date parameters, opens, starts and commits, and can make chosen
 * opens fail before it forwards them.
 */
#include "Ledger.h"

#include "../support/FbFixture.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "depreciation/AccQueryFb.h"

#include <cstdio>
#include <utility>

namespace morvik::test {
namespace {

// Gives "K" followed by the record number padded to five digits; for example 42 gives "K00042".
// Both ledgers use it, so their KANRI values agree.
std::string kanriOf(int rec) {
    char kanri[16];
    std::snprintf(kanri, sizeof kanri, "K%05d", rec);
    return kanri;
}

// Changes only ASCII letters, so the recorded parameter names are kept in upper case whatever case
// the builder passes.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A company database of its own, built from the schema scripts; the schedules read it through the query
// they get in the program, on a transaction of the company-data kind (read committed, record versions, no
// wait). The ledger is written in transactions of its own, committed at once.
class FirebirdLedger final : public Ledger {
public:
    // The static counter gives each ledger its own file in dir, "ledger1/tlvacc.fdb",
    // "ledger2/tlvacc.fdb" and so on. The fixture with the optional TEIRITU columns is used only
    // when asked for.
    FirebirdLedger(const TempDir& dir, bool optionalColumns) {
        static int databases = 0;
        const FbFixture& fixture = optionalColumns ? withOptionalColumns() : companyFixture();
        db_.open(fixture.freshCopy(dir, "ledger" + std::to_string(++databases) + "/tlvacc.fdb"),
                 FbFixture::params());
        // Built in this order because the statement uses the transaction and the query uses both.
        // The members are declared in the same order, so they are destroyed in reverse.
        tx_ = std::make_unique<FbTransaction>(
            db_,
            std::vector<FbTpbItem>{FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        statement_ = std::make_unique<FbQuery>(*tx_);
        query_ = std::make_unique<AccQueryFb>(*statement_, *tx_);
    }

    void company(const Company& c) override {
        // Emptied first, so the table holds exactly one company row, REC 1, with a fixed name and
        // NENDO 12.
        write("DELETE FROM ACCDEF1", [](FbQuery&) {});
        write("INSERT INTO ACCDEF1 (REC, SHOUGOU, NENDO, KISHU, KIMATU, KAISI, SIME, SDAI_HASUU1) "
              "VALUES (1, :SHOUGOU, 12, :KISHU, :KIMATU, :KAISI, :SIME, :HASUU)",
              [&](FbQuery& q) {
                  q.setText("SHOUGOU", "株式会社テスト");
                  q.setDate("KISHU", c.KISHU);
                  q.setDate("KIMATU", c.KIMATU);
                  q.setDate("KAISI", c.KAISI);
                  q.setInteger("SIME", c.SIME);
                  q.setInteger("HASUU", c.SDAI_HASUU1);
              });
    }

    void add(const std::vector<Asset>& assets) override {
        // The accounts first, each in its own transaction; then the assets in one, as a ledger of
        // thousands is written in moments.
        for (const Asset& a : assets)
            if (a.accountRecord) account(a.KNAME);
        FbTransaction batch(db_, {FbTpbItem::write, FbTpbItem::concurrency, FbTpbItem::nowait});
        batch.begin();
        for (const Asset& a : assets) {
            // nextRec_ is only reset by clear, so record numbers continue across add calls, as the
            // in-memory ledger's index into assets_ does.
            const int rec = nextRec_++;
            std::string columns =
                "REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, KISOKIN, TAIYOUYY, "
                "SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, "
                "MATUMISYOUKIN, KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT, "
                "ISINPKAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU";
            std::string values =
                ":REC, :KANRI, :KCODE, :MEISYOU, :GSHOUHOU, :SYUTODATE, :SYUTOKIN, :KISOKIN, "
                ":TAIYOUYY, :SYOURITU, :STR, :END, :FUTU, :WARI, :KEI, :MATUMI, :KAITEI, "
                ":KAITEIIN, :ISINP, :ZANKA";
            // The optional columns are named only for an asset that sets one of them, so a
            // database built without those columns still takes the other assets.
            if (a.TEIRITU250 || a.TEIRITU200 || a.SYUTOKUKAGAKUCHOSEI) {
                columns += ", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI";
                values += ", :T250, :T200, :CHOSEI";
            }
            // The second call to account returns the code recorded in the loop above. Account
            // codes are numbers from 1000, so "ZZZZZZ" matches no KAMOKUMST row.
            const std::string kcode = a.accountRecord ? account(a.KNAME) : "ZZZZZZ";
            writeIn(batch, "INSERT INTO KS_SISAN (" + columns + ") VALUES (" + values + ")", [&](FbQuery& q) {
                q.setInteger("REC", rec);
                q.setText("KANRI", kanriOf(rec));
                q.setText("KCODE", kcode);
                q.setText("MEISYOU", a.MEISYOU);
                q.setInteger("GSHOUHOU", a.GSHOUHOU);
                // A zero date is not bound. The in-memory ledger gives such an asset a null
                // SYUTODATE.
                if (a.SYUTODATE != 0) q.setDate("SYUTODATE", a.SYUTODATE);
                q.setCurrency("SYUTOKIN", a.SYUTOKIN);
                q.setCurrency("KISOKIN", a.KISOKIN);
                q.setInt64("TAIYOUYY", a.TAIYOUYY);
                q.setCurrency("SYOURITU", a.SYOURITU);
                q.setInt64("STR", a.SYOUKIKANSTR);
                q.setInt64("END", a.SYOUKIKANEND);
                q.setCurrency("FUTU", a.FUTUSYOUKIN);
                q.setCurrency("WARI", a.WARISYOUKIN);
                q.setCurrency("KEI", a.SYOUKINKEI);
                q.setCurrency("MATUMI", a.MATUMISYOUKIN);
                q.setCurrency("KAITEI", a.KAITEISYUTOKUKAGAKU);
                q.setCurrency("KAITEIIN", a.KAITEISYUTOKUKAGAKU_INPUT);
                q.setInt64("ISINP", a.ISINPKAITEISYUTOKUKAGAKU);
                q.setCurrency("ZANKA", a.ZANKAHOSYOUGAKU);
                // True only when the optional columns were added to the SQL above.
                if (q.paramExists("T250")) {
                    q.setInt64("T250", a.TEIRITU250.value_or(0));
                    q.setInt64("T200", a.TEIRITU200.value_or(0));
                    q.setCurrency("CHOSEI", a.SYUTOKUKAGAKUCHOSEI.value_or(0));
                }
            });
        }
        // One commit for the whole list of assets.
        batch.commit();
    }

    AccQuery& query() override { return *query_; }

    // The reading query is closed and its transaction rolled back before the tables are emptied in
    // their own transactions.
    void clear() override {
        query_->close();
        if (tx_->active()) tx_->rollback();
        for (const char* table : {"KS_SISAN", "KAMOKUMST", "ACCDEF1"})
            write(std::string("DELETE FROM ") + table, [](FbQuery&) {});
        accounts_.clear();
        nextRec_ = 1;
    }

private:
    // Built once from both scripts and then shared by every ledger that asks for the optional
    // columns.
    static const FbFixture& withOptionalColumns() {
        static const FbFixture f(
            {FbFixture::sqlScript("company.sql"), FbFixture::sqlScript("company_opt_teiritu.sql")});
        return f;
    }

    // The code of the account of that name, recorded when first named.
    std::string account(const std::string& name) {
        // The size is read before the name is added, so the first name gets "1000" and the second
        // "1001". A name seen before keeps its code and is not inserted again.
        auto [it, added] = accounts_.try_emplace(name, std::to_string(1000 + accounts_.size()));
        if (added)
            write("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES (:KCODE, :KCODE, :KNAME)",
                  [&](FbQuery& q) {
                      q.setText("KCODE", it->second);
                      q.setText("KNAME", name);
                  });
        return it->second;
    }

    // Runs each statement in its own write transaction, committed straight away.
    template <typename Bind> void write(const std::string& sql, Bind bind) {
        FbTransaction tx(db_, {FbTpbItem::write, FbTpbItem::concurrency, FbTpbItem::nowait});
        tx.begin();
        writeIn(tx, sql, bind);
        tx.commit();
    }
    // Binds after setSql, so the binder can see the statement's parameters, as the paramExists
    // check in add does.
    template <typename Bind> static void writeIn(FbTransaction& tx, const std::string& sql, Bind bind) {
        FbQuery q(tx);
        q.setSql(sql);
        bind(q);
        q.execute();
    }

    FbAttachment db_;
    std::unique_ptr<FbTransaction> tx_;
    std::unique_ptr<FbQuery> statement_;
    std::unique_ptr<AccQueryFb> query_;
    std::map<std::string, std::string> accounts_;
    int nextRec_ = 1;
};

} // namespace

std::string ledgerKindName(LedgerKind kind) {
    return kind == LedgerKind::InMemory ? "InMemory" : "Firebird";
}

// ---------------------------------------------------------------------------------------------------------
// In memory

void InMemoryLedger::company(const Company& c) {
    // Each change rebuilds the fake's results through give, so the next open sees it.
    company_ = c;
    give();
}

void InMemoryLedger::add(const std::vector<Asset>& assets) {
    assets_.insert(assets_.end(), assets.begin(), assets.end());
    give();
}

void InMemoryLedger::clear() {
    company_.reset();
    assets_.clear();
    // A fresh fake also forgets its SQL and parameters and resets evaluateDateRanges to true.
    fake_ = FakeAccQuery();
    give();
}

void InMemoryLedger::give() {
    // Earlier results are dropped, because the fake answers with the first registered part the SQL
    // contains.
    fake_.clearResults();
    if (company_)
        fake_.on("FROM ACCDEF1", {{{"KISHU", FakeValue::date(company_->KISHU)},
                                   {"KIMATU", FakeValue::date(company_->KIMATU)},
                                   {"KAISI", FakeValue::date(company_->KAISI)},
                                   {"SIME", FakeValue::integer(company_->SIME)},
                                   {"SDAI_HASUU1", FakeValue::integer(company_->SDAI_HASUU1)}}});
    // Uses the same column names as the Firebird table. Every asset with an account gets KCODE
    // "1000", and KNAME goes last.
    auto rowOf = [&](const Asset& a, int rec) {
        FakeRow r = {
            {"REC", FakeValue::integer(rec)},
            {"KANRI", FakeValue::str(kanriOf(rec))},
            {"KCODE", FakeValue::str(a.accountRecord ? "1000" : "ZZZZZZ")},
            {"MEISYOU", FakeValue::str(a.MEISYOU)},
            {"GSHOUHOU", FakeValue::integer(a.GSHOUHOU)},
            {"SYUTODATE", a.SYUTODATE == 0 ? FakeValue::null() : FakeValue::date(a.SYUTODATE)},
            {"SYUTOKIN", FakeValue::curr(a.SYUTOKIN)},
            {"KISOKIN", FakeValue::curr(a.KISOKIN)},
            {"TAIYOUYY", FakeValue::integer(a.TAIYOUYY)},
            {"SYOURITU", FakeValue::curr(a.SYOURITU)},
            {"SYOUKIKANSTR", FakeValue::integer(a.SYOUKIKANSTR)},
            {"SYOUKIKANEND", FakeValue::integer(a.SYOUKIKANEND)},
            {"FUTUSYOUKIN", FakeValue::curr(a.FUTUSYOUKIN)},
            {"WARISYOUKIN", FakeValue::curr(a.WARISYOUKIN)},
            {"SYOUKINKEI", FakeValue::curr(a.SYOUKINKEI)},
            {"MATUMISYOUKIN", FakeValue::curr(a.MATUMISYOUKIN)},
            {"KAITEISYUTOKUKAGAKU", FakeValue::curr(a.KAITEISYUTOKUKAGAKU)},
            {"KAITEISYUTOKUKAGAKU_INPUT", FakeValue::curr(a.KAITEISYUTOKUKAGAKU_INPUT)},
            {"ISINPKAITEISYUTOKUKAGAKU", FakeValue::integer(a.ISINPKAITEISYUTOKUKAGAKU)},
            {"ZANKAHOSYOUGAKU", FakeValue::curr(a.ZANKAHOSYOUGAKU)},
        };
        if (optionalColumns_) {
            r.emplace_back("TEIRITU250", FakeValue::integer(a.TEIRITU250.value_or(0)));
            r.emplace_back("TEIRITU200", FakeValue::integer(a.TEIRITU200.value_or(0)));
            r.emplace_back("SYUTOKUKAGAKUCHOSEI", FakeValue::curr(a.SYUTOKUKAGAKUCHOSEI.value_or(0)));
        }
        r.emplace_back("KNAME", FakeValue::str(a.KNAME));
        return r;
    };
    // Taken from a default asset, so a method with no assets still reports its columns.
    std::vector<std::string> columns; // the result's columns, also when it has no row
    for (const auto& [name, value] : rowOf(Asset{}, 0))
        columns.push_back(name);
    // One result per depreciation method from 1 to 6, keyed by "GSHOUHOU=n". REC is the asset's
    // 1-based position in assets_.
    for (int method = 1; method <= 6; ++method) {
        std::vector<FakeRow> rows;
        for (std::size_t i = 0; i < assets_.size(); ++i)
            // The inner join with the accounts leaves out an asset whose account has no record.
            if (assets_[i].GSHOUHOU == method && assets_[i].accountRecord)
                rows.push_back(rowOf(assets_[i], static_cast<int>(i) + 1));
        fake_.on("GSHOUHOU=" + std::to_string(method), std::move(rows), columns);
    }
}

std::unique_ptr<Ledger> makeLedger(LedgerKind kind, const TempDir& dir, bool optionalColumns) {
    // Only InMemory gives the in-memory ledger; every other kind gets a Firebird database in dir.
    if (kind == LedgerKind::InMemory) return std::make_unique<InMemoryLedger>(optionalColumns);
    return std::make_unique<FirebirdLedger>(dir, optionalColumns);
}

// ---------------------------------------------------------------------------------------------------------
// Recording

void RecordingQuery::attach(AccQuery& inner) {
    // Attaching to another query clears everything recorded so far, including the failures.
    inner_ = &inner;
    sql_.clear();
    failures_.clear();
    opened.clear();
    params.clear();
    starts = commits = 0;
}

// Failures are checked in the order given, and the first part found in the SQL is rethrown.
void RecordingQuery::failOn(std::string sqlPart, std::exception_ptr error) {
    failures_.emplace_back(std::move(sqlPart), std::move(error));
}

void RecordingQuery::clearSql() {
    sql_.clear();
    inner_->clearSql();
}

void RecordingQuery::addSql(std::string_view line) {
    if (!sql_.empty()) sql_ += "\n";
    sql_ += line;
    inner_->addSql(line);
}

void RecordingQuery::setDateParam(std::string_view name, platform::SerialDate value) {
    params[upper(std::string(name))] = value;
    inner_->setDateParam(name, value);
}

void RecordingQuery::open() {
    // The SQL is recorded before the failure check, so an open that fails still counts as an open.
    opened.push_back(sql_);
    for (const auto& [part, error] : failures_)
        if (sql_.find(part) != std::string::npos) std::rethrow_exception(error);
    inner_->open();
}

void RecordingQuery::startTransaction() {
    // Counted before forwarding, so a start that fails in the inner query is still counted.
    ++starts;
    inner_->startTransaction();
}

void RecordingQuery::commit() {
    ++commits;
    inner_->commit();
}

} // namespace morvik::test
