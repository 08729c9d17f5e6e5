#pragma once
// Fixed-asset ledgers for demo and benchmark company databases: the chart of accounts the assets are booked
// on, a deterministic generator of plausible assets across every depreciation method, and a writer that puts
// assets into KS_SISAN with their current-year figures (see LedgerModel.h) through one prepared statement.

#include "demo/LedgerModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvik {
struct FbConnectParams;
class FbAttachment;
class FbTransaction;
class FbQuery;
} // namespace morvik

namespace morvik::demo {

// Data kinds of ACCDEF1.DATATYPE.
inline constexpr int kCorporation = 1;
inline constexpr int kIndividual = 2;
inline constexpr int kMedical = 3;

struct AccountDef {
    std::string kcode;    // KAMOKUMST.KCODE (internal code)
    std::string usercode; // the code the user sees
    std::string kname;
};

// The accounts of a company of the given kind: the common balance-sheet and fixed-asset accounts plus the
// kind's own (individual: 事業主貸 ...; medical: 給料 ...).
std::vector<AccountDef> ChartOfAccounts(int dataType);
// The fixed-role accounts (ACCDEF2: role name -> account code) of a company of the given kind.
std::vector<std::pair<std::string, std::string>> FixedRoleAccounts(int dataType);
// Writes (inserts or updates) the kind's accounts into KAMOKUMST and its fixed roles into ACCDEF2, in the
// given active transaction.
void WriteChartOfAccounts(FbTransaction& tx, int dataType);

// Account codes used by the ledgers.
namespace acct {
inline constexpr const char* Tatemono = "1510";       // 建物
inline constexpr const char* Fuzoku = "1520";         // 建物附属設備
inline constexpr const char* Kouchiku = "1530";       // 構築物
inline constexpr const char* Kikai = "1540";          // 機械装置
inline constexpr const char* Sharyou = "1550";        // 車両運搬具
inline constexpr const char* Kougu = "1560";          // 工具器具備品
inline constexpr const char* Lease = "1580";          // リース資産
inline constexpr const char* Software = "1610";       // ソフトウエア
inline constexpr const char* Ikkatu = "1710";         // 一括償却資産
inline constexpr const char* ChoukiMaebarai = "1720"; // 長期前払費用
inline constexpr const char* Shougaku = "1730";       // 少額減価償却資産
inline constexpr const char* Kurinobe = "1810";       // 繰延資産
} // namespace acct

// One asset to be booked: its account, name and what is known of it at acquisition.
struct AssetEntry {
    std::string kcode;
    std::string name; // at most 40 Shift_JIS bytes
    AssetPlan plan;
};

struct LedgerSpec {
    std::int64_t count = 1000;
    std::uint64_t seed = 20250401;
    FiscalYear year;
    int dataType = kCorporation;
};

// Deterministic: the same spec gives the same assets in the same order on every run. Methods come in
// roughly these shares: straight line 48 %, declining balance 24 %, small amount 11 %, lump sum 7 %,
// lease 6 %, equal instalments 4 %; acquisition dates reach back about 35 years, more of them recent.
class LedgerGenerator {
public:
    explicit LedgerGenerator(const LedgerSpec& spec);
    AssetEntry next();

private:
    std::uint64_t nextRandom();
    double uniform();                                       // [0, 1)
    std::int64_t between(std::int64_t lo, std::int64_t hi); // [lo, hi]
    platform::SerialDate dateInYear(int yearOffset);
    std::int64_t price(std::int64_t lo, std::int64_t hi);
    std::string decorate(const std::string& base, int suffixKind);

    LedgerSpec spec_;
    std::uint64_t state_;
};

// Inserts assets into KS_SISAN of an open company database in a transaction of its own, committing every
// `commitEvery` rows and at finish(). REC continues after the highest one present; KANRI is the account code,
// "-" and a running number per account. The optional columns TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI
// are written when the table has them. Destroyed before finish(), the rows since the last commit are rolled
// back.
class KsSisanWriter {
public:
    KsSisanWriter(FbAttachment& company, const FiscalYear& year, int commitEvery = 5000);
    ~KsSisanWriter();
    KsSisanWriter(const KsSisanWriter&) = delete;
    KsSisanWriter& operator=(const KsSisanWriter&) = delete;

    // Computes the asset's current-year figures and inserts it; returns its REC.
    int add(const AssetEntry& asset);
    void finish();

    bool hasTeirituColumns() const { return teiritu_; }
    std::int64_t rows() const { return rows_; }
    // Rows written per method (index = GSHOUHOU 1 to 6).
    const std::array<std::int64_t, 7>& rowsPerMethod() const { return perMethod_; }

private:
    FiscalYear year_;
    int commitEvery_;
    std::unique_ptr<FbTransaction> tx_;
    std::unique_ptr<FbQuery> insert_;
    bool teiritu_ = false;
    int nextRec_ = 1;
    std::map<std::string, int> kanriSeq_;
    std::int64_t rows_ = 0;
    std::int64_t sinceCommit_ = 0;
    std::array<std::int64_t, 7> perMethod_{};
};

struct LedgerResult {
    std::int64_t rows = 0;
    std::array<std::int64_t, 7> perMethod{}; // index = GSHOUHOU
    bool teirituColumns = false;
};

// Writes the kind's chart of accounts, then `spec.count` generated assets.
LedgerResult GenerateLedger(FbAttachment& company, const LedgerSpec& spec, int commitEvery = 5000);

// Replaces the ledger of the company database `file` with `count` generated assets for the fiscal year,
// rounding and data kind of its ACCDEF1 (forced writes off while it writes).
void ReplaceLedger(const std::string& file, const FbConnectParams& params, long long count);

// Era name and year of a date ("令和", 7), for names such as "令和7年度取得".
std::string EraYearText(platform::SerialDate date);

} // namespace morvik::demo
