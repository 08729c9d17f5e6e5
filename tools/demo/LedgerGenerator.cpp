/*
 * Builds a repeatable fixed-asset ledger for a demo company database and writes it into KS_SISAN,
 * together with the chart of accounts (KAMOKUMST) and the role-to-account map (ACCDEF2).
 * LedgerGenerator draws each AssetEntry from a seeded SplitMix64 stream: one percentage roll picks
 * the depreciation method, and later draws pick the kind, acquisition date, life, price and flags.
 * KsSisanWriter holds one write transaction open across calls. It carries on REC and per-account
 * KANRI numbering from the rows already present, computes each asset's year figures with
 * ComputeAssetYear, and commits every commitEvery rows. GenerateLedger writes the accounts first
 * and then the rows. ReplaceLedger reads the fiscal year from ACCDEF1, empties KS_SISAN and
 * regenerates it, with forced writes off during the load.
 */
#include "demo/LedgerGenerator.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/Gengo.h"
#include "demo/DatabaseFiles.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace morvik::demo {

using platform::SerialDate;

// ---------------------------------------------------------------------------------------------------------
// Chart of accounts
// ---------------------------------------------------------------------------------------------------------

std::vector<AccountDef> ChartOfAccounts(int dataType) {
    // The rows every data type shares, as KCODE, USERCODE and name. For the acct:: constants the
    // KCODE comes from that namespace, while the user code shown is fixed here.
    std::vector<AccountDef> a = {
        {"1110", "1110", "現金"},
        {"1130", "1130", "普通預金"},
        {"1140", "1140", "受取手形"},
        {"1160", "1160", "売掛金"},
        {"1190", "1190", "仮払消費税"},
        {acct::Tatemono, "1510", "建物"},
        {acct::Fuzoku, "1520", "建物附属設備"},
        {acct::Kouchiku, "1530", "構築物"},
        {acct::Kikai, "1540", "機械装置"},
        {acct::Sharyou, "1550", "車両運搬具"},
        {acct::Kougu, "1560", "工具器具備品"},
        {"1570", "1570", "土地"},
        {acct::Lease, "1580", "リース資産"},
        {acct::Software, "1610", "ソフトウエア"},
        {"1620", "1620", "電話加入権"},
        {acct::Ikkatu, "1710", "一括償却資産"},
        {acct::ChoukiMaebarai, "1720", "長期前払費用"},
        // Exactly 16 Shift_JIS bytes: the longest name that still fits the schedules' name fields whole.
        {acct::Shougaku, "1730", "少額減価償却資産"},
        {acct::Kurinobe, "1810", "繰延資産"},
        {"2110", "2110", "支払手形"},
        {"2150", "2150", "割引手形"},
        {"2160", "2160", "裏書手形"},
        {"2190", "2190", "仮受消費税"},
        {"2310", "2310", "リース債務"},
        {"3310", "3310", "繰越利益剰余金"},
        {"5110", "5110", "売上高"},
        {"7410", "7410", "減価償却費"},
        {"7420", "7420", "支払リース料"},
        {"9990", "9990", "諸口"},
    };
    // Corporations and medical corporations get a capital account. Individuals get the owner's
    // drawing, owner's contribution and capital accounts instead.
    if (dataType == kCorporation || dataType == kMedical) a.push_back({"3110", "3110", "資本金"});
    if (dataType == kIndividual) {
        a.push_back({"1900", "1900", "事業主貸"});
        a.push_back({"2900", "2900", "事業主借"});
        a.push_back({"3100", "3100", "元入金"});
    }
    // Medical corporations add a brought-forward profit account and the personnel-cost accounts
    // that FixedRoleAccounts maps for them.
    if (dataType == kMedical) {
        a.push_back({"3320", "3320", "前期繰越利益"});
        a.push_back({"7110", "7110", "給料"});
        a.push_back({"7120", "7120", "賞与"});
        a.push_back({"7130", "7130", "賞与引当金繰入額"});
        a.push_back({"7140", "7140", "退職給付費用"});
    }
    return a;
}

// Each fixed role, named by its account name, maps to a KCODE that ChartOfAccounts creates for the
// same data type. For example, an individual gets 1900, 2900 and 3100 in both lists.
std::vector<std::pair<std::string, std::string>> FixedRoleAccounts(int dataType) {
    std::vector<std::pair<std::string, std::string>> r = {
        {"現金", "1110"},           {"仮払消費税", "1190"}, {"仮受消費税", "2190"},
        {"繰越利益剰余金", "3310"}, {"諸口", "9990"},
    };
    if (dataType == kCorporation) {
        r.push_back({"受取手形", "1140"});
        r.push_back({"割引手形", "2150"});
        r.push_back({"裏書手形", "2160"});
    } else if (dataType == kIndividual) {
        r.push_back({"事業主貸", "1900"});
        r.push_back({"事業主借", "2900"});
        r.push_back({"元入金", "3100"});
    } else if (dataType == kMedical) {
        r.push_back({"給料", "7110"});
        r.push_back({"賞与", "7120"});
        r.push_back({"賞与引当金繰入額", "7130"});
        r.push_back({"退職給付費用", "7140"});
        r.push_back({"前期繰越利益", "3320"});
    }
    return r;
}

// Both statements are upserts, so a second run on the same database rewrites names instead of
// failing on duplicate keys. ACCDEF2 matches on KNAME, so each role keeps exactly one code.
void WriteChartOfAccounts(FbTransaction& tx, int dataType) {
    FbQuery q(tx);
    q.setSql("UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES (:KCODE, :USERCODE, :KNAME) "
             "MATCHING (KCODE)");
    for (const AccountDef& a : ChartOfAccounts(dataType)) {
        q.setText("KCODE", a.kcode);
        q.setText("USERCODE", a.usercode);
        q.setText("KNAME", a.kname);
        q.execute();
    }
    FbQuery r(tx);
    r.setSql("UPDATE OR INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES (:KNAME, :KCODE) MATCHING (KNAME)");
    for (const auto& [role, code] : FixedRoleAccounts(dataType)) {
        r.setText("KNAME", role);
        r.setText("KCODE", code);
        r.execute();
    }
}

// The era name followed by the era year, with the first year written 元: year 1 gives Name+"元" and
// year 5 gives Name+"5".
std::string EraYearText(SerialDate date) {
    TWarekiRec w = ToWareki(date, BuiltInEraList());
    return w.Name + (w.Year == 1 ? std::string("元") : std::to_string(w.Year));
}

// ---------------------------------------------------------------------------------------------------------
// Generator
// ---------------------------------------------------------------------------------------------------------

namespace {

// How a numbered item of a kind is told apart: machines by unit number, vehicles by car number, the rest by
// section or inventory number.
enum class Suffix { Unit, Car, Other };

// Parameters of one asset kind. The life is drawn uniformly from lives, so a repeated value weighs
// more. The price is drawn log-uniformly between minPrice and maxPrice. intangible is copied into
// the plan, and suffix decides how decorate numbers the name.
struct Kind {
    const char* kcode;
    std::vector<int> lives;
    std::int64_t minPrice, maxPrice;
    bool intangible;
    std::vector<const char*> names;
    Suffix suffix = Suffix::Other;
};

const Kind kTatemono{acct::Tatemono,
                     {22, 24, 31, 34, 38, 41, 47, 50},
                     8'000'000,
                     250'000'000,
                     false,
                     {"本社社屋", "第2工場 建屋", "倉庫棟", "社員寮 ｻｸﾗ荘", "物流センター", "営業所（福岡）",
                      "研修センター", "車庫棟"}};
const Kind kFuzoku{acct::Fuzoku,
                   {6, 8, 10, 13, 15, 18},
                   300'000,
                   25'000'000,
                   false,
                   {"空調設備一式", "電気設備", "給排水設備", "LED照明工事", "エレベーター設備",
                    "防犯ｶﾒﾗ設備", "自動ドア", "間仕切り工事"}};
const Kind kKouchiku{
    acct::Kouchiku, {10, 15, 20, 30, 40},
    500'000,        20'000'000,
    false,          {"駐車場舗装", "フェンス工事", "屋外看板", "緑化設備", "門扉・塀", "貯水槽"}};
const Kind kKikai{acct::Kikai,
                  {7, 8, 9, 10, 12},
                  1'000'000,
                  80'000'000,
                  false,
                  {"NC旋盤", "マシニングセンタ", "プレス機 80t", "射出成形機", "包装機 ﾗｯﾋﾟﾝｸﾞ",
                   "R&D用 分析装置", "コンプレッサー", "溶接ロボット", "食品充填機"}};
const Kind kKikaiMedical{
    acct::Kikai,
    {4, 5, 6, 8},
    1'000'000,
    90'000'000,
    false,
    {"CT装置", "MRI装置", "X線撮影装置", "透析装置", "内視鏡システム", "生体情報モニタ", "滅菌器 ｵｰﾄｸﾚｰﾌﾞ"},
    Suffix::Unit};
const Kind kSharyou{
    acct::Sharyou,
    {3, 4, 5, 6},
    800'000,
    9'000'000,
    false,
    {"営業車 ﾊｲﾌﾞﾘｯﾄﾞ", "2tトラック", "フォークリフト", "社用車（役員）", "軽バン 配送用", "4tウイング車"},
    Suffix::Car};
const Kind kKougu{acct::Kougu,
                  {2, 3, 4, 5, 6, 8, 10, 15},
                  200'000,
                  6'000'000,
                  false,
                  {"ノートPC 15型", "複合機 ｶﾗｰ", "サーバー機器", "応接セット&テーブル", "金型 A-102",
                   "会議室プロジェクター", "測定器一式", "陳列棚", "耐火金庫", "電話交換機"}};
const Kind kKouguMedical{acct::Kougu,
                         {4, 5, 6, 8},
                         200'000,
                         12'000'000,
                         false,
                         {"超音波診断装置", "電子カルテ端末", "歯科用ユニット", "心電計", "診察台",
                          "医療用冷蔵庫", "車椅子 ﾘｸﾗｲﾆﾝｸﾞ"}};
const Kind kSoftware{acct::Software,
                     {3, 5},
                     300'000,
                     20'000'000,
                     true,
                     {"販売管理システム", "会計ソフト導入", "Webサイト制作", "CADソフト ﾗｲｾﾝｽ",
                      "生産管理システム", "勤怠管理システム"}};
const Kind kLease{acct::Lease,
                  {3, 4, 5, 6, 7},
                  600'000,
                  30'000'000,
                  false,
                  {"複合機リース", "NC旋盤リース", "POSレジ一式リース", "電話設備リース", "サーバーリース",
                   "社用車リース"}};
const Kind kLeaseMedical{
    acct::Lease, {5, 6, 7}, 2'000'000,
    80'000'000,  false,     {"CT装置リース", "MRI装置リース", "電子カルテリース", "透析装置リース"}};
// Life 5 appears three times, so three in five equal-instalment items get a five-year life.
const Kind kKintou{acct::ChoukiMaebarai,
                   {3, 5, 5, 5, 10},
                   200'000,
                   8'000'000,
                   true,
                   {"商店街アーケード負担金", "フランチャイズ加盟金", "建物賃借 権利金", "同業者団体 加入金",
                    "共同ソフト開発負担金", "ノウハウ頭金"}};
// Used by the small-amount branch for names and lives only. That branch draws the price with
// between and picks the KCODE itself, so only this kind's names and lives take effect there.
const Kind kShougaku{acct::Kougu,
                     {3, 4, 5},
                     100'000,
                     299'999,
                     false,
                     {"タブレット端末", "事務用椅子", "シュレッダー 業務用", "デジタルカメラ", "ﾃﾞｽｸﾄｯﾌﾟPC",
                      "冷蔵庫（給湯室）", "レーザープリンター", "エアコン（応接室）"}};

// Indexed with between(0, 5) in decorate and in the lump-sum branch, so adding a section means
// widening those bounds.
const char* const kSections[] = {"本社", "第2工場", "営業部", "物流課", "大阪支店", "総務課"};

} // namespace

// The state starts from spec.seed, so the same spec produces the same sequence of assets.
LedgerGenerator::LedgerGenerator(const LedgerSpec& spec) : spec_(spec), state_(spec.seed) {}

// The output depends only on the seed and the number of earlier calls. Adding, removing or
// reordering any draw anywhere in next() therefore changes every asset after it.
std::uint64_t LedgerGenerator::nextRandom() {
    // SplitMix64: small, fast and the same on every platform and library.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double LedgerGenerator::uniform() {
    // The top 53 bits scaled by 2^-53 give a double in [0, 1) that never reaches 1.0.
    return static_cast<double>(nextRandom() >> 11) * 0x1.0p-53;
}

// Inclusive at both ends: between(1, 12) gives 1 + r % 12. When hi <= lo it returns lo without
// drawing, so the stream does not advance.
std::int64_t LedgerGenerator::between(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(nextRandom() % span);
}

// Offset 0 is the current fiscal year, from kishu to kimatu. Any other offset is the whole year
// starting that many anniversaries from kishu; -1 is the year before. std::max keeps an end before
// the start from inverting the range.
SerialDate LedgerGenerator::dateInYear(int yearOffset) {
    const SerialDate start = AddYears(spec_.year.kishu, yearOffset);
    SerialDate end = AddYears(spec_.year.kishu, yearOffset + 1) - 1;
    if (yearOffset == 0) end = spec_.year.kimatu;
    return static_cast<SerialDate>(between(start, std::max(start, end)));
}

// Example with lo 200,000, hi 6,000,000 and u 0.5: exp of the mean log is about 1,095,445. That is
// at least a million, so with 60 % chance it becomes 1,095,000. The clamp catches floating-point
// overshoot at the ends.
std::int64_t LedgerGenerator::price(std::int64_t lo, std::int64_t hi) {
    // Log-uniform: many modest assets, a few large ones. Larger assets come in round thousands.
    const double v =
        std::exp(std::log(static_cast<double>(lo)) +
                 uniform() * (std::log(static_cast<double>(hi)) - std::log(static_cast<double>(lo))));
    std::int64_t p = std::llround(v);
    if (p >= 1'000'000 && uniform() < 0.6) p = p / 1000 * 1000;
    return std::clamp(p, lo, hi);
}

// suffixKind is a Suffix cast to int. Unit and Car kinds: 20 % get a numbered unit or car, 15 % a
// section and 15 % an inventory number. Other kinds skip the first branch, so they get a section
// 35 % of the time. If the result exceeds the width limit, the plain base name is used instead.
std::string LedgerGenerator::decorate(const std::string& base, int suffixKind) {
    std::string name = base;
    const double u = uniform();
    char buf[64];
    if (u < 0.2 && suffixKind != static_cast<int>(Suffix::Other)) {
        std::snprintf(buf, sizeof buf, suffixKind == static_cast<int>(Suffix::Unit) ? " %d号機" : " %d号車",
                      static_cast<int>(between(1, 12)));
        name += buf;
    } else if (u < 0.35) {
        name += std::string("（") + kSections[between(0, 5)] + "）";
    } else if (u < 0.5) {
        std::snprintf(buf, sizeof buf, " #%03d", static_cast<int>(between(1, 999)));
        name += buf;
    }
    // MEISYOU holds 40 Shift_JIS bytes.
    return platform::cp932Width(name) <= 40 ? name : base;
}

// The roll m chooses the method: [0,48) straight line, [48,72) declining balance, [72,83) small
// amount, [83,90) lump sum, [90,96) lease, and the rest equal instalment.
AssetEntry LedgerGenerator::next() {
    const bool medical = spec_.dataType == kMedical;
    AssetEntry e;
    AssetPlan& p = e.plan;
    const double m = uniform() * 100.0;
    auto pick = [this](const Kind& k) -> const char* { return k.names[between(0, k.names.size() - 1)]; };
    // Squaring u skews acquisitions toward recent years. With maxYears 36, u = 0.5 gives -9, and
    // the result stays within 0 to -35.
    auto yearsBack = [this](int maxYears) {
        return -static_cast<int>(std::floor(maxYears * std::pow(uniform(), 2.0)));
    };

    if (m < 72.0) {
        // Straight line or declining balance.
        const bool sl = m < 48.0;
        const int offset = yearsBack(36);
        const SerialDate acquired = dateInYear(offset);
        const SerialDate fuzokuSlOnly = platform::encodeDate(2016, 4, 1);
        const SerialDate buildingSlOnly = platform::encodeDate(1998, 4, 1);
        std::vector<std::pair<const Kind*, int>> kinds;
        // The weights are relative: straight line totals 90, declining balance 85 before the
        // additions below.
        if (sl) {
            kinds = {{&kTatemono, 8}, {&kFuzoku, 10},
                     {&kKouchiku, 6}, {medical ? &kKikaiMedical : &kKikai, 14},
                     {&kSharyou, 10}, {medical ? &kKouguMedical : &kKougu, 32},
                     {&kSoftware, 10}};
        } else {
            kinds = {{medical ? &kKikaiMedical : &kKikai, 30},
                     {&kSharyou, 25},
                     {medical ? &kKouguMedical : &kKougu, 30}};
            // Declining-balance draws include Fuzoku and Kouchiku only for acquisitions before
            // fuzokuSlOnly, and buildings only before buildingSlOnly. Later assets of those kinds
            // come only from the straight-line list.
            if (acquired < fuzokuSlOnly) {
                kinds.push_back({&kFuzoku, 10});
                kinds.push_back({&kKouchiku, 5});
            }
            if (acquired < buildingSlOnly) kinds.push_back({&kTatemono, 4});
        }
        int total = 0;
        for (const auto& k : kinds)
            total += k.second;
        // Weighted pick. Take roll 30 in the straight-line list: 30-8=22, 22-10=12, 12-6=6, and 6
        // < 14 selects the machine kind. Since roll < total, the loop always breaks before the
        // kinds.back() default is needed.
        int roll = static_cast<int>(between(0, total - 1));
        const Kind* kind = kinds.back().first;
        for (const auto& k : kinds) {
            if (roll < k.second) {
                kind = k.first;
                break;
            }
            roll -= k.second;
        }
        e.kcode = kind->kcode;
        e.name = decorate(pick(*kind), static_cast<int>(kind->suffix));
        p.method = sl ? Method::StraightLine : Method::DecliningBalance;
        p.acquired = acquired;
        p.life = kind->lives[between(0, kind->lives.size() - 1)];
        p.priceYen = price(kind->minPrice, kind->maxPrice);
        p.intangible = kind->intangible;
        // The 200 % flag is only ever set for declining balance acquired between NewMethodStart
        // and Table200Start, and then only 15 % of the time.
        if (!sl && acquired >= NewMethodStart() && acquired < Table200Start())
            p.teiritu200 = uniform() < 0.15;
        // The 250 % table may be kept for assets acquired from 2012-04-01 in a year that began before.
        const SerialDate yearStart = AddYears(spec_.year.kishu, offset);
        // yearStart is the fiscal year the acquisition date was drawn in, because it uses the same
        // offset.
        if (!sl && acquired >= Table200Start() && yearStart < Table200Start()) p.teiritu250 = uniform() < 0.5;
        // A 30 % special depreciation goes to recent tangible non-building assets. Because of
        // short-circuiting, uniform() is drawn only when every earlier condition holds.
        if (acquired >= NewMethodStart() && offset >= -5 && !p.intangible && e.kcode != acct::Tatemono &&
            uniform() < 0.04)
            p.specialPercent = 30;
        // The delta is 0 half the time; otherwise it is drawn from -5..5, which can also be 0.
        if (!sl && uniform() < 0.03) {
            p.revisedEntered = true;
            p.revisedEnteredDelta = uniform() < 0.5 ? 0 : between(-5, 5);
        }
    } else if (m < 83.0) {
        // Small amount: mostly this year's, some of the year before (not on this year's statement).
        e.kcode = uniform() < 0.7 ? acct::Kougu : acct::Shougaku;
        // Names come from kShougaku whichever of the two KCODEs was chosen above.
        e.name = decorate(pick(kShougaku), static_cast<int>(kShougaku.suffix));
        p.method = Method::SmallAmount;
        // 80 % this year, 20 % the year before.
        p.acquired = dateInYear(uniform() < 0.8 ? 0 : -1);
        p.life = kShougaku.lives[between(0, kShougaku.lives.size() - 1)];
        p.priceYen = between(100'000, 299'999);
    } else if (m < 90.0) {
        // Lump sum: the group of one of the last three years.
        const int offset = -static_cast<int>(between(0, 2));
        const SerialDate start = AddYears(spec_.year.kishu, offset);
        e.kcode = acct::Ikkatu;
        e.name = EraYearText(start) + "年度取得 一括償却（" + kSections[between(0, 5)] + "）";
        p.method = Method::LumpSum;
        p.acquired = start;
        p.life = 3;
        p.priceYen = price(300'000, 3'000'000);
    } else if (m < 96.0) {
        const Kind& kind = medical ? kLeaseMedical : kLease;
        p.method = Method::Lease;
        p.life = kind.lives[between(0, kind.lives.size() - 1)];
        // A lease still running in this year.
        p.acquired = dateInYear(-static_cast<int>(between(0, p.life - 1)));
        p.priceYen = price(kind.minPrice, kind.maxPrice);
        // A quarter of leases carry a residual of 5–10 % of the price, truncated. For example,
        // 1,234,567 at 7 % gives 86,419.
        if (uniform() < 0.25) p.residualYen = p.priceYen * between(5, 10) / 100;
        e.kcode = kind.kcode;
        e.name = decorate(pick(kind), static_cast<int>(kind.suffix));
    } else {
        p.method = Method::EqualInstalment;
        p.life = kKintou.lives[between(0, kKintou.lives.size() - 1)];
        // Same window as leases, so the instalment period still covers this year. The name is
        // taken without decoration.
        p.acquired = dateInYear(-static_cast<int>(between(0, p.life - 1)));
        p.priceYen = price(kKintou.minPrice, kKintou.maxPrice);
        p.intangible = true;
        e.kcode = uniform() < 0.7 ? acct::ChoukiMaebarai : acct::Kurinobe;
        e.name = pick(kKintou);
    }
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------------------

namespace {

// Looks the column up in the system table, so the writer can adapt to a schema that lacks the
// TEIRITU columns.
bool columnExists(FbTransaction& tx, const char* table, const char* column) {
    FbQuery q(tx);
    q.setSql("SELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS "
             "WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F");
    q.setText("T", table);
    q.setText("F", column);
    q.open();
    return q.next() && q.asInteger("N") > 0;
}

// Snapshot isolation, read-write, waiting on lock conflicts instead of failing at once.
std::vector<FbTpbItem> writeItems() {
    return {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait};
}

} // namespace

// commitEvery is raised to at least 1, so zero or negative values commit after every row. The
// transaction begun here stays open across add calls.
KsSisanWriter::KsSisanWriter(FbAttachment& company, const FiscalYear& year, int commitEvery)
    : year_(year), commitEvery_(std::max(1, commitEvery)) {
    tx_ = std::make_unique<FbTransaction>(company, writeItems());
    tx_->begin();
    teiritu_ = columnExists(*tx_, "KS_SISAN", "TEIRITU200");
    {
        FbQuery q(*tx_);
        // REC continues after the highest existing value, starting at 1 on an empty table. The
        // KANRI counter for each KCODE starts at its current row count, so new numbers follow on.
        q.setSql("SELECT COALESCE(MAX(REC), 0) AS M FROM KS_SISAN");
        q.open();
        if (q.next()) nextRec_ = q.asInteger("M") + 1;
        q.close();
        q.setSql("SELECT KCODE, COUNT(*) AS N FROM KS_SISAN GROUP BY KCODE");
        q.open();
        while (q.next())
            kanriSeq_[q.asText("KCODE")] = q.asInteger("N");
    }
    // The insert is prepared once and rebound for each row. The TEIRITU columns are appended only
    // when present, and add binds them under the same flag, so the two must change together.
    std::string sql =
        "INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, KISOKIN, "
        "TAIYOUYY, SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, "
        "MATUMISYOUKIN, KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT, ISINPKAITEISYUTOKUKAGAKU, "
        "ZANKAHOSYOUGAKU";
    std::string values =
        ") VALUES (:REC, :KANRI, :KCODE, :MEISYOU, :GSHOUHOU, :SYUTODATE, :SYUTOKIN, :KISOKIN, "
        ":TAIYOUYY, :SYOURITU, :SYOUKIKANSTR, :SYOUKIKANEND, :FUTUSYOUKIN, :WARISYOUKIN, "
        ":SYOUKINKEI, :MATUMISYOUKIN, :KAITEI, :KAITEI_INPUT, :ISINP, :ZANKA";
    if (teiritu_) {
        sql += ", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI";
        values += ", :TEIRITU250, :TEIRITU200, :CHOSEI";
    }
    insert_ = std::make_unique<FbQuery>(*tx_);
    insert_->setSql(sql + values + ")");
    insert_->prepare();
}

// Drops the prepared statement before the transaction member that it runs in is destroyed.
KsSisanWriter::~KsSisanWriter() {
    insert_.reset();
    // The transaction rolls back quietly when it is still active.
}

// Returns the REC given to the row. KANRI is the first four characters of the KCODE and a
// five-digit count per KCODE, so the third 1540 row becomes "1540-00003"; the count wraps at
// 100000.
int KsSisanWriter::add(const AssetEntry& asset) {
    const AssetYear y = ComputeAssetYear(asset.plan, year_);
    const int rec = nextRec_++;
    char kanri[16];
    std::snprintf(kanri, sizeof kanri, "%.4s-%05d", asset.kcode.c_str(), (++kanriSeq_[asset.kcode]) % 100000);

    FbQuery& q = *insert_;
    q.setInteger("REC", rec);
    q.setText("KANRI", kanri);
    q.setText("KCODE", asset.kcode);
    q.setText("MEISYOU", asset.name);
    q.setInteger("GSHOUHOU", static_cast<int>(asset.plan.method));
    q.setDate("SYUTODATE", asset.plan.acquired);
    q.setCurrency("SYUTOKIN", y.syutokin);
    q.setCurrency("KISOKIN", y.kisokin);
    q.setInteger("TAIYOUYY", y.taiyouyy);
    q.setCurrency("SYOURITU", y.syouritu);
    q.setInteger("SYOUKIKANSTR", y.syoukikanStr);
    q.setInteger("SYOUKIKANEND", y.syoukikanEnd);
    q.setCurrency("FUTUSYOUKIN", y.futusyoukin);
    q.setCurrency("WARISYOUKIN", y.warisyoukin);
    q.setCurrency("SYOUKINKEI", y.syoukinkei);
    q.setCurrency("MATUMISYOUKIN", y.matumisyoukin);
    q.setCurrency("KAITEI", y.kaitei);
    q.setCurrency("KAITEI_INPUT", y.kaiteiInput);
    q.setInteger("ISINP", y.isInpKaitei);
    q.setCurrency("ZANKA", y.zanka);
    if (teiritu_) {
        q.setInteger("TEIRITU250", y.teiritu250);
        q.setInteger("TEIRITU200", y.teiritu200);
        q.setCurrency("CHOSEI", y.syutokuKagakuChosei);
    }
    q.execute();

    ++rows_;
    ++perMethod_[static_cast<int>(asset.plan.method)];
    // Committing in batches keeps transactions short. The same transaction object is restarted, so
    // the prepared insert keeps running in it. If a later add throws, only the current uncommitted
    // batch is lost.
    if (++sinceCommit_ >= commitEvery_) {
        tx_->commit();
        tx_->begin();
        sinceCommit_ = 0;
    }
    return rec;
}

// Commits the last partial batch. Without this call, the destructor leaves those rows to roll
// back.
void KsSisanWriter::finish() {
    if (tx_->active()) tx_->commit();
}

// The chart is written and committed in its own transaction before the writer opens its own.
LedgerResult GenerateLedger(FbAttachment& company, const LedgerSpec& spec, int commitEvery) {
    {
        FbTransaction tx(company, writeItems());
        tx.begin();
        WriteChartOfAccounts(tx, spec.dataType);
        tx.commit();
    }
    KsSisanWriter writer(company, spec.year, commitEvery);
    LedgerGenerator gen(spec);
    // A zero or negative count writes no rows but still leaves the chart of accounts in place.
    for (std::int64_t i = 0; i < spec.count; ++i)
        writer.add(gen.next());
    writer.finish();
    LedgerResult r;
    r.rows = writer.rows();
    r.perMethod = writer.rowsPerMethod();
    r.teirituColumns = writer.hasTeirituColumns();
    return r;
}

// Forced writes are turned off for the bulk load and back on after detaching. The fiscal year,
// rounding and data type are read from ACCDEF1 row 1; the seed stays at LedgerSpec's default, so
// the same count gives the same ledger.
void ReplaceLedger(const std::string& file, const FbConnectParams& params, long long count) {
    SetForcedWrites(file, params, false);
    FbAttachment db;
    db.open(file, params);
    LedgerSpec spec;
    spec.count = count;
    {
        FbTransaction tx(db, {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait});
        tx.begin();
        FbQuery q(tx);
        q.setSql("SELECT KISHU, KIMATU, SDAI_HASUU1, DATATYPE FROM ACCDEF1 WHERE REC = 1");
        q.open();
        if (!q.next()) throw std::runtime_error("no ACCDEF1 row in " + file);
        spec.year.kishu = q.asDate("KISHU");
        spec.year.kimatu = q.asDate("KIMATU");
        spec.year.rounding = q.asInteger("SDAI_HASUU1");
        spec.dataType = q.asInteger("DATATYPE");
        q.close();
        // The delete is committed before generation, so the writer sees an empty table and
        // restarts REC at 1 and each KANRI count at 00001.
        q.setSql("DELETE FROM KS_SISAN");
        q.execute();
        tx.commit();
    }
    GenerateLedger(db, spec);
    db.detach();
    SetForcedWrites(file, params, true);
}

} // namespace morvik::demo
