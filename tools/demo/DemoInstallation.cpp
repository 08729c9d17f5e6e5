/*
 * Builds a complete demo installation inside an empty folder and returns a DemoSummary that
 * FormatSummary turns into a printable report. BuildDemoInstallation first checks its inputs: the
 * folder, the schema scripts and the optional executables. It then lays out the folder tree and
 * writes the settings files: AppInfo.ini, the registry store, the local ini and env.sh. Next it
 * creates the system catalogue, with its operators and pre-created rows, and builds two company
 * database templates. Each CompanySetup is copied from a template and filled by writeCompany, then
 * linked into the catalogue in one transaction. That transaction commits only after every company
 * is written, and the templates are deleted at the end.
 */
#include "demo/DemoInstallation.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/uAccClasses.h"
#include "demo/DatabaseFiles.h"
#include "demo/LedgerGenerator.h"
#include "platform/NetworkDrives.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace morvik::demo {

using platform::SerialDate;

namespace {

// Group id written into every catalogue and company row, and the high part of each operator's full
// code: kGroupId * 10000 + 20 gives 100000020.
constexpr int kGroupId = 10000;
// Used both as the row count requested from SP_DATALIST_INSERT and as DataListCnt in AppInfo.ini.
constexpr int kListCount = 120;
constexpr const char* kShareDir = "TlvShare";
// The server folder is mapped as this network drive, the share of a file server by its own name.
constexpr char kShareDrive = 'S';
// Written as the drive map's RemotePath in the registry store and repeated in the summary.
constexpr const char* kShareRemoteName = "//tolvan-fs/TlvShare";
constexpr const char* kOldProductVersion = "8.9.0";
constexpr const char* kEditionLabel = "令和7年版";    // registry "Type" of the 9.3 product
constexpr const char* kOldEditionLabel = "令和6年版"; // ... and of the 8.9 product

// Shorthand for the serial dates used throughout the asset lists and data sets.
SerialDate d(int y, int m, int day) {
    return platform::encodeDate(y, m, day);
}

// Formats a serial date as zero-padded year/month/day with slashes, the form the status record's
// Kishu and Kimatu take; "YYYY/MM/DD" needs 11 bytes of the 16-byte buffer, and snprintf truncates
// rather than overruns on wider years.
std::string ymdText(SerialDate date) {
    int y = 0, m = 0, day = 0;
    platform::decodeDate(date, y, m, day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, day);
    return buf;
}

// "%.4d" pads to at least four digits, so rec 1 becomes "0001" and rec 12345 stays "12345"; these
// names are the per-row folders below the system folder.
std::string recFolderName(int rec) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", rec);
    return buf;
}

// Every attachment and database creation in this file connects with the default user and password.
FbConnectParams connectParams() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

// Firebird transaction parameters: concurrency (snapshot) isolation, read-write, and waiting on a
// lock conflict instead of failing at once.
std::vector<FbTpbItem> writeItems() {
    return {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait};
}

// Writes a text file the way the Windows programs write theirs: code page 932, CRLF line ends.
void writeWindowsText(const std::string& path, const std::string& utf8) {
    // Puts a CR before each LF; text that already holds "\r\n" would come out as "\r\r\n", so
    // callers pass bare LF line ends.
    std::string crlf;
    for (char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream state is checked after the write, so both a failed open and a failed write raise
    // the same error.
    out << platform::toCp932(crlf);
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Writes the bytes unchanged; used for env.sh, which a POSIX shell reads with LF line ends.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The error code is ignored and success is judged by the outcome: an existing folder passes, while
// a path taken by a file, or one that could not be created, throws.
void makeDir(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path)) throw std::runtime_error("cannot create the folder " + path);
}

// A value for a POSIX shell, in single quotes.
std::string shellQuote(const std::string& s) {
    // Each embedded single quote closes the quoted run, adds an escaped quote and reopens it, so
    // a'b becomes 'a'\''b'.
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The stored paths must fit the catalogue's path columns (127 bytes of Shift_JIS).
void checkStoredPath(const std::string& path) {
    // A conversion failure is rethrown as a runtime_error naming the folder; the limit is checked
    // on the converted bytes, so a double-byte character counts as two.
    std::string bytes;
    try {
        bytes = platform::toCp932(path);
    } catch (const platform::EncodingError&) {
        throw std::runtime_error("the folder name cannot be written in Shift_JIS: " + path);
    }
    if (bytes.size() > 127)
        throw std::runtime_error("the folder is too deep for the catalogue's 127-byte paths: " + path);
}

// ------------------------------------------------------------------------------------------------------
// The company data sets
// ------------------------------------------------------------------------------------------------------

struct CompanySetup {
    // Catalogue row number; it also names the data folder through recFolderName. Members of a
    // consolidated set keep the parent's rec.
    int rec = 0;
    int rowNo = 0;          // member number below a consolidated parent
    std::string memberName; // member folder name
    std::string entText, shougou, kana, code;
    // Defaults describe a current-edition corporation that the staff operator may use; the
    // data-set blocks override only what differs.
    int dataType = kCorporation;
    int codeType = 1;
    int nendo = 1;
    // First and last day of the fiscal year as serial dates; they also give FiscalYear its range
    // and the two earlier year starts in ACCDEF1.
    SerialDate kishu = 0, kimatu = 0;
    // Written to ACCDEF1's rounding column and passed to FiscalYear.
    int rounding = 0;
    // Written to ACCVERSION and the catalogue; 9.3 and 8.9 select the edition labels in
    // editionLabel.
    int verMajor = 9, verMinor1 = 3, verMinor2 = 1;
    bool currentEdition = true; // with the optional columns of the current edition
    int gassanKind = 0;         // ACCREG 合算データ区分 (1 consolidated parent)
    int gassanCount = 0;
    // Operator code written to TANTOU in the company header, catalogue and status record.
    int tanto = 0;
    // When set, adds a second branch row and marks Siten with a branch count of 2.
    bool branches = false;
    bool restrictedAllowed = true; // the staff operator holds rights on it
    bool officeAllowed = false;    // the office operator holds rights on it
    std::string post, add1, add2, tel, yakumei;
    // Hand-written asset rows, written before the generated ones.
    std::vector<AssetEntry> hand;
    // Number of extra rows drawn from LedgerGenerator with the given seed.
    std::int64_t generated = 0;
    std::uint64_t seed = 1;
    // Places the database in the server folder, sets NETDRIVE to 1 and adds a SERVERDATALIST row.
    bool shared = false;
};

// Builds one ledger entry; the asset counts as intangible when it is paid off in equal instalments
// or booked to the Software account.
AssetEntry asset(const char* kcode, const char* name, Method m, SerialDate acquired, std::int64_t price,
                 int life) {
    AssetEntry e;
    e.kcode = kcode;
    e.name = name;
    e.plan.method = m;
    e.plan.acquired = acquired;
    e.plan.priceYen = price;
    e.plan.life = life;
    e.plan.intangible = m == Method::EqualInstalment || std::string(kcode) == acct::Software;
    return e;
}

// Takes the entry by value, lets the function change its plan and returns the copy; captureless
// lambdas convert to the function pointer this expects.
AssetEntry with(AssetEntry e, void (*change)(AssetPlan&)) {
    change(e.plan);
    return e;
}

constexpr Method SL = Method::StraightLine;
constexpr Method DB = Method::DecliningBalance;
constexpr Method KINTOU = Method::EqualInstalment;
constexpr Method IKKATU = Method::LumpSum;
constexpr Method SHOUGAKU = Method::SmallAmount;
constexpr Method LEASE = Method::Lease;

// The corporation's ledger: every method, both sides of 2007-04-01 and 2012-04-01, the 250 % to 200 %
// transition, revised prices computed and entered, special depreciation, small-amount assets on both ends of
// the year and one outside it, names with half-width katakana, "&", a double-byte character cut at byte 16
// and one longer than 32 bytes.
std::vector<AssetEntry> corporationAssets() {
    using namespace acct;
    // Entries reach KsSisanWriter in this order, ahead of the generated rows.
    return {
        asset(Tatemono, "本社社屋", SL, d(1996, 6, 15), 185'000'000, 50),
        asset(Tatemono, "第2工場 建屋", SL, d(2009, 10, 1), 98'500'000, 38),
        asset(Fuzoku, "空調設備一式", DB, d(2003, 8, 20), 12'600'000, 15),
        asset(Kouchiku, "駐車場舗装", SL, d(1999, 3, 10), 8'400'000, 10),
        asset(Kikai, "旧型旋盤（償却済）", SL, d(2007, 3, 31), 4'560'000, 10),
        asset(Kikai, "検査装置", SL, d(2007, 4, 1), 5'250'000, 10),
        with(asset(Fuzoku, "空調設備（工場）", DB, d(2010, 6, 1), 13'500'000, 15),
             [](AssetPlan& p) { p.teiritu200 = true; }),
        asset(Fuzoku, "受変電設備", DB, d(2012, 3, 30), 9'870'000, 15),
        asset(Fuzoku, "給排水設備", DB, d(2012, 4, 2), 6'240'000, 15),
        asset(Kikai, "マシニングセンタ", DB, d(2010, 6, 1), 36'000'000, 10),
        asset(Kikai, "プレス機 80t", DB, d(2019, 9, 1), 18'700'000, 10),
        with(asset(Kikai, "溶接ロボット", DB, d(2017, 10, 1), 23'500'000, 10),
             [](AssetPlan& p) {
                 p.revisedEntered = true;
                 p.revisedEnteredDelta = -3;
             }),
        with(asset(Kikai, "包装機 ﾗｯﾋﾟﾝｸﾞ", DB, d(2025, 7, 15), 7'480'000, 10),
             [](AssetPlan& p) { p.specialPercent = 30; }),
        asset(Kikai, "R&D用 分析装置", SL, d(2022, 2, 1), 12'345'678, 7),
        asset(Sharyou, "営業車 ﾊｲﾌﾞﾘｯﾄﾞ", DB, d(2023, 5, 20), 3'280'000, 6),
        asset(Sharyou, "2tトラック", DB, d(2020, 11, 1), 5'600'000, 5),
        asset(Sharyou, "社用車（役員）", SL, d(2006, 12, 1), 6'800'000, 6),
        asset(Kougu, "3F会議室 プロジェクター", SL, d(2024, 6, 10), 680'000, 5),
        asset(Kougu, "応接セット&テーブル", DB, d(2021, 3, 15), 420'000, 8),
        asset(Kougu, "サーバー機器 一式", DB, d(2022, 10, 1), 2'980'000, 5),
        asset(Kougu, "金型 A-102", DB, d(2005, 2, 1), 1'200'000, 2),
        asset(Kougu, "複合機 ｶﾗｰ", SL, d(2021, 8, 1), 1'150'000, 5),
        asset(Software, "販売管理システム", SL, d(2023, 4, 1), 8'800'000, 5),
        asset(Software, "Webサイト制作", SL, d(2025, 10, 1), 1'650'000, 5),
        asset(ChoukiMaebarai, "商店街アーケード負担金", KINTOU, d(2022, 7, 1), 1'500'000, 5),
        asset(Kurinobe, "フランチャイズ加盟金", KINTOU, d(2024, 4, 1), 3'000'000, 5),
        asset(Ikkatu, "令和5年度取得 一括償却資産", IKKATU, d(2023, 4, 1), 1'287'000, 3),
        asset(Ikkatu, "令和6年度取得 一括償却資産", IKKATU, d(2024, 4, 1), 876'500, 3),
        asset(Ikkatu, "令和7年度取得 一括償却資産", IKKATU, d(2025, 4, 1), 1'534'200, 3),
        asset(Kougu, "タブレット端末", SHOUGAKU, d(2025, 5, 12), 148'000, 4),
        asset(Shougaku, "事務用椅子 10脚", SHOUGAKU, d(2025, 9, 1), 289'000, 8),
        asset(Kougu, "デジタルカメラ", SHOUGAKU, d(2025, 4, 1), 128'000, 5),
        asset(Kougu, "シュレッダー 業務用", SHOUGAKU, d(2026, 3, 31), 199'800, 5),
        asset(Kougu, "冷蔵庫（給湯室）", SHOUGAKU, d(2025, 3, 31), 265'000, 6),
        asset(Kougu, "ノートPC 14型 営業部 山田用 2025年度", SHOUGAKU, d(2025, 11, 20), 236'500, 4),
        asset(Lease, "複合機リース", LEASE, d(2021, 10, 1), 2'400'000, 5),
        with(asset(Lease, "NC旋盤リース", LEASE, d(2023, 1, 1), 18'000'000, 7),
             [](AssetPlan& p) { p.residualYen = 1'800'000; }),
        asset(Lease, "電話設備リース", LEASE, d(2025, 6, 1), 1'320'000, 6),
    };
}

// A medical corporation's smaller ledger, with one asset of each main method.
std::vector<AssetEntry> medicalAssets() {
    using namespace acct;
    return {
        asset(Tatemono, "クリニック棟", SL, d(2012, 9, 1), 156'000'000, 39),
        asset(Fuzoku, "院内LAN工事", SL, d(2017, 5, 1), 3'400'000, 15),
        asset(Kougu, "MRI装置", DB, d(2019, 4, 1), 120'000'000, 6),
        asset(Kougu, "超音波診断装置", SL, d(2022, 8, 1), 8'900'000, 6),
        asset(Kougu, "内視鏡システム", DB, d(2024, 11, 1), 15'800'000, 5),
        asset(Software, "電子カルテシステム", SL, d(2021, 4, 1), 12'000'000, 5),
        asset(Lease, "CT装置リース", LEASE, d(2022, 4, 1), 45'000'000, 7),
        asset(Kougu, "診察台", SHOUGAKU, d(2025, 6, 15), 245'000, 6),
        asset(Ikkatu, "令和7年度取得 一括償却資産", IKKATU, d(2025, 4, 1), 980'000, 3),
        asset(ChoukiMaebarai, "医師会 入会金", KINTOU, d(2023, 10, 1), 800'000, 5),
    };
}

// A sole proprietor's ledger on a calendar year; no declining-balance or lease entries.
std::vector<AssetEntry> individualAssets() {
    using namespace acct;
    return {
        asset(Tatemono, "事務所（自宅兼用）", SL, d(2004, 6, 1), 18'000'000, 22),
        asset(Sharyou, "業務用車 ﾜｺﾞﾝ", SL, d(2022, 3, 1), 2'650'000, 6),
        asset(Kougu, "デザイン用PC", SL, d(2024, 2, 10), 420'000, 4),
        asset(Software, "画像編集ソフト", SL, d(2023, 7, 1), 360'000, 5),
        asset(Kougu, "大判プリンター", SHOUGAKU, d(2025, 8, 8), 278'000, 5),
        asset(Ikkatu, "令和6年 一括償却資産", IKKATU, d(2024, 1, 1), 540'000, 3),
    };
}

// A calendar-year company: its year 2012 began before 2012-04-01, so the 250 % table may be kept.
std::vector<AssetEntry> transportAssets() {
    using namespace acct;
    // Only the first truck requests the 250 % transition; its twin, bought the same day, does not,
    // so the two can be compared side by side.
    return {
        with(asset(Sharyou, "4tウイング車 1号車", DB, d(2012, 5, 15), 7'800'000, 5),
             [](AssetPlan& p) { p.teiritu250 = true; }),
        asset(Sharyou, "4tウイング車 2号車", DB, d(2012, 5, 15), 7'800'000, 5),
        with(asset(Sharyou, "フォークリフト", DB, d(2009, 6, 1), 2'850'000, 4),
             [](AssetPlan& p) { p.teiritu200 = true; }),
        asset(Sharyou, "保冷車 ﾊﾞﾝ", DB, d(2024, 3, 1), 6'900'000, 4),
        asset(Kouchiku, "車庫 舗装&照明", SL, d(2018, 7, 1), 4'200'000, 15),
    };
}

// Individual data with code type 1 gets the general label, other individual code types the plain
// one; any type other than individual or medical is labelled a corporation.
std::string kindName(int dataType, int codeType) {
    if (dataType == kIndividual) return codeType == 1 ? "個人／一般" : "個人";
    if (dataType == kMedical) return "医療法人";
    return "法人";
}

// Dotted version for the summary, e.g. "9.3.1".
std::string versionText(const CompanySetup& c) {
    return std::to_string(c.verMajor) + "." + std::to_string(c.verMinor1) + "." + std::to_string(c.verMinor2);
}

// Versions 9.3 and 8.9 map to the edition labels used as the registry's Type; any other falls back
// to "major.minor", so 9.4.0 gives "9.4".
std::string editionLabel(const CompanySetup& c) {
    if (c.verMajor == 9 && c.verMinor1 == 3) return kEditionLabel;
    if (c.verMajor == 8 && c.verMinor1 == 9) return kOldEditionLabel;
    return std::to_string(c.verMajor) + "." + std::to_string(c.verMinor1);
}

// ------------------------------------------------------------------------------------------------------
// Writing one company database
// ------------------------------------------------------------------------------------------------------

struct Operators {
    int staffFull = 0;
    int officeFull = 0;
};

// Fills a freshly copied template database. One transaction writes the header, version, settings,
// total names, branches, rights and chart of accounts, and is committed before KsSisanWriter adds
// asset rows through the same attachment. The number of rows the writer reports is returned
// through assetCount.
void writeCompany(const std::string& dbFile, const CompanySetup& c, const Operators& ops, int& assetCount) {
    FbAttachment att;
    att.open(dbFile, connectParams());
    // Built from the setup before the transaction so that KsSisanWriter gets the same year range
    // and rounding.
    const FiscalYear fy{c.kishu, c.kimatu, c.rounding};
    {
        FbTransaction tx(att, writeItems());
        tx.begin();
        FbQuery q(tx);
        // ACCDEF1 holds a single header row with REC 1; the literal values are fixed for every
        // demo company, and only the named parameters vary.
        q.setSql(
            "INSERT INTO ACCDEF1 (REC, GROUPID, ENTTEXT, SERIAL, TANTOU, GYOUSHU, DATATYPE, CODETYPE, "
            "SCODE1, "
            "SCODE2, SKANA, SHOUGOU, POST, ADD1, ADD2, TEL, AO_SIMEI, AO_GYOUSHU, AO_YAGO, AO_TEL, zzKISHU, "
            "zKISHU, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, GENGOU_FLG, YAKUMEI1, OLD_TAX_RATE1, "
            "NEW_TAX_RATE1, CHG_DAYS1, TAXDEFUH, GENKAPRINT, SDAI_HASUU1, SDAI_HASUU2, SITEN, BUMON, "
            "DATALOCK, FUMEI_KCODE, GENKA_USE, GENKA_HWORD1, GENKA_HWORD2) "
            "VALUES (1, :GROUPID, :ENTTEXT, :SERIAL, :TANTOU, :GYOUSHU, :DATATYPE, :CODETYPE, :SCODE1, '', "
            ":SKANA, :SHOUGOU, :POST, :ADD1, :ADD2, :TEL, :AO_SIMEI, :AO_GYOUSHU, :AO_YAGO, :AO_TEL, "
            ":ZZKISHU, "
            ":ZKISHU, :NENDO, :KISHU, :KIMATU, :KAISI, 99, 1, 1, :YAKUMEI1, 8, 10, :CHG_DAYS1, 1, 1, "
            ":SDAI_HASUU1, :SDAI_HASUU1, :SITEN, 0, 0, '9990', 1, '製造原価', '販売費')");
        q.setInteger("GROUPID", kGroupId);
        q.setText("ENTTEXT", c.entText);
        // The serial is derived from the company code, e.g. code 1001 gives "DEMO-1001".
        q.setText("SERIAL", "DEMO-" + c.code);
        q.setInteger("TANTOU", c.tanto);
        q.setInteger("GYOUSHU", c.dataType == kMedical ? 83 : 29);
        q.setInteger("DATATYPE", c.dataType);
        q.setInteger("CODETYPE", c.codeType);
        q.setText("SCODE1", c.code);
        q.setText("SKANA", c.kana);
        q.setText("SHOUGOU", c.shougou);
        q.setText("POST", c.post);
        q.setText("ADD1", c.add1);
        q.setText("ADD2", c.add2);
        q.setText("TEL", c.tel);
        // The blue-return owner fields are filled only for individual data; every other type gets
        // empty strings.
        const bool individual = c.dataType == kIndividual;
        q.setText("AO_SIMEI", individual ? "山本 太郎" : "");
        q.setText("AO_GYOUSHU", individual ? "デザイン業" : "");
        q.setText("AO_YAGO", individual ? c.shougou : "");
        q.setText("AO_TEL", individual ? c.tel : "");
        // The two earlier year starts are the start moved back two years and one year.
        q.setDate("ZZKISHU", AddYears(c.kishu, -2));
        q.setDate("ZKISHU", AddYears(c.kishu, -1));
        q.setInteger("NENDO", c.nendo);
        q.setDate("KISHU", c.kishu);
        q.setDate("KIMATU", c.kimatu);
        q.setDate("KAISI", c.kishu);
        q.setText("YAKUMEI1", c.yakumei);
        q.setDate("CHG_DAYS1", d(2019, 10, 1));
        q.setInteger("SDAI_HASUU1", c.rounding);
        q.setInteger("SITEN", c.branches ? 1 : 0);
        q.execute();

        q.setSql("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, :MAJOR, :MINOR1, :MINOR2)");
        q.setInteger("MAJOR", c.verMajor);
        q.setInteger("MINOR1", c.verMinor1);
        q.setInteger("MINOR2", c.verMinor2);
        q.execute();

        q.setSql("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES (:AGROUP, :ACODE, '整数', :ATEXT)");
        // A transition flag is set when any hand-written asset requests it; generated entries are
        // not consulted.
        bool has200 = false, has250 = false;
        for (const AssetEntry& e : c.hand) {
            has200 = has200 || e.plan.teiritu200;
            has250 = has250 || e.plan.teiritu250;
        }
        const std::pair<const char*, const char*> settings[] = {
            {"基本設定", "合算データ区分"},
            {"基本設定", "合算データ数"},
            {"基本設定", "過去明細取り込み"},
            {"減価償却設定", "250%定率法で償却する経過措置"},
            {"減価償却設定", "200%定率法で償却する経過措置"}};
        // Parallel to settings by index; the loop bound of 5 equals the length of both arrays.
        const int values[] = {c.gassanKind, c.gassanCount, 0, has250 ? 1 : 0, has200 ? 1 : 0};
        for (int i = 0; i < 5; ++i) {
            q.setText("AGROUP", settings[i].first);
            q.setText("ACODE", settings[i].second);
            q.setText("ATEXT", std::to_string(values[i]));
            q.execute();
        }

        q.setSql("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES (:KGROUP, :PLUSNAME)");
        const std::pair<const char*, const char*> totals[] = {
            {"5580", "売上総利益"},
            {"5680", "営業利益"},
            {"5688", "経常利益"},
            {"5780", "税引前当期純利益"},
            {"5880", individual ? "青色申告特別控除前の所得" : "当期純利益"}};
        for (const auto& [group, name] : totals) {
            q.setText("KGROUP", group);
            q.setText("PLUSNAME", name);
            q.execute();
        }

        q.setSql("INSERT INTO SISETUMST (SCODE, SNAME) VALUES (:SCODE, :SNAME)");
        // Branch 001 always exists; 002 is added only for companies with branches, and the rights
        // loop below reuses this list.
        std::vector<std::pair<std::string, std::string>> branches = {{"001", "本社"}};
        if (c.branches) branches.push_back({"002", "大阪支店"});
        for (const auto& [code, name] : branches) {
            q.setText("SCODE", code);
            q.setText("SNAME", name);
            q.execute();
        }

        // Rights: the branches each operator may work on, and the operators licensed for this data.
        std::vector<int> allowed;
        // With both flags false the list is empty and no rights rows are written, as for the
        // medical set; the administrator is never listed here.
        if (c.restrictedAllowed) allowed.push_back(ops.staffFull);
        if (c.officeAllowed) allowed.push_back(ops.officeFull);
        // A second statement on the same transaction, because q is reprepared for OPDEFSISETU.
        // Each allowed operator gets one row per branch there, plus a single license row for
        // branch 001.
        FbQuery lic(tx);
        lic.setSql("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)");
        q.setSql("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)");
        for (int op : allowed) {
            for (const auto& [code, name] : branches) {
                q.setInteger("OPCODE", op);
                q.setText("SCODE", code);
                q.execute();
            }
            lic.setInteger("OPCODE", op);
            lic.setText("SCODE", "001");
            lic.execute();
        }

        // Written in the same transaction, so a failure here also rolls back the header rows
        // above.
        WriteChartOfAccounts(tx, c.dataType);
        tx.commit();
    }

    // Runs after the commit, on the same attachment; rows are written in order, hand entries
    // first.
    KsSisanWriter writer(att, fy);
    for (const AssetEntry& e : c.hand)
        writer.add(e);
    // The generator is built from the count, the seed, the fiscal year and the data type; its
    // output follows the hand entries.
    LedgerSpec spec;
    spec.count = c.generated;
    spec.seed = c.seed;
    spec.year = fy;
    spec.dataType = c.dataType;
    LedgerGenerator gen(spec);
    for (std::int64_t i = 0; i < spec.count; ++i)
        writer.add(gen.next());
    writer.finish();
    // The writer's row count is narrowed to int for the summary.
    assetCount = static_cast<int>(writer.rows());
    att.detach();
}

// Contents of the status ini that TDataInfomation writes into each data folder; SitenCnt is 2
// exactly when the two branch rows exist.
TDataInfomationRec statusRecord(const CompanySetup& c) {
    TDataInfomationRec r;
    r.Status = 1;
    r.ShareStatus = 1;
    r.DataListName = c.entText;
    r.Code = c.code;
    r.DataType = c.dataType;
    r.CodeType = c.codeType;
    r.Shougou = c.shougou;
    r.Kana = c.kana;
    r.Nendo = c.nendo;
    r.Kishu = ymdText(c.kishu);
    r.Kimatu = ymdText(c.kimatu);
    r.Tanto = c.tanto;
    r.Siten = c.branches ? 1 : 0;
    r.SitenCnt = c.branches ? 2 : 0;
    r.VerMajor = c.verMajor;
    r.VerMinor1 = c.verMinor1;
    r.VerMinor2 = c.verMinor2;
    r.VerText = editionLabel(c);
    r.GassanKbn = c.gassanKind;
    return r;
}

// The catalogue columns a data set fills, bound to `q` (a statement naming them all).
void bindCatalogueColumns(FbQuery& q, const CompanySetup& c) {
    q.setText("ENTTEXT", c.entText);
    q.setText("SHOUGOU", c.shougou);
    q.setInteger("DATATYPE", c.dataType);
    q.setInteger("CODETYPE", c.codeType);
    q.setInteger("NENDO", c.nendo);
    q.setDate("KISHU", c.kishu);
    q.setDate("KIMATU", c.kimatu);
    q.setInteger("TANTOU", c.tanto);
    q.setInteger("VER_MAJOR", c.verMajor);
    q.setInteger("VER_MINOR1", c.verMinor1);
    q.setInteger("VER_MINOR2", c.verMinor2);
    q.setText("VER_TEXT", editionLabel(c));
    q.setText("DATACODE", c.code);
}

} // namespace

// Builds the ini text with LF line ends and lets writeWindowsText convert it; ServerDir and
// ServerTempDir are backslash-prefixed paths under the home folder name, and DataListCnt comes
// from kListCount.
void WriteAppInfo(const std::string& file) {
    writeWindowsText(
        file,
        "; Installation settings of the accounting product (demo installation).\n"
        "[Application]\nOEM=Tolvan\nSince=2003\nRegKey=" +
            std::string(kDemoRegKeyBase) +
            "\nVerMajorDiff=0\nVerMinorDiff=0\nVerRevDiff=0\nVerTest=\n"
            "[Company]\nName=トルヴァン株式会社\nPostCode=105-0023\nAddress=東京都港区芝浦1-2-3\nTel=03-5555-0100\nFax=03-5555-0101\nMail=support@tolvan.example\nUrl=https://tolvan.example/\n"
            "[Zaimu]\nAppName=" +
            kDemoAppName + "\nAppTitle=" + kDemoProductName + "\nAppTitle_CL=" + kDemoProductName +
            " CL\nRegKey=" + kDemoZaimuRegKey + "\nHomeDir=" + kDemoHomeDir + "\nShareDir=" + kShareDir +
            "\nServerDir=\\" + kDemoHomeDir + "\\data\nServerTempDir=\\" + kDemoHomeDir +
            "\\temp\nDataDefFile=" + kDemoCatalogueFile + "\nDataFile=" + kDemoCompanyFile +
            "\nDataBackupFile=tlvacc.fbk\nDataInitFile=acc%d.gbk\nDataIniFile=tlvaccset.ini\nDataListCnt=" +
            std::to_string(kListCount) +
            "\n[EChobo]\nAppTitle=Brevant電子帳簿\nDataDir=echobo\nWriteDirFmt=%s_%.4d\n"
            "[Suitocho]\nAppTitle=Brevant出納帳\nRegKey=TlvSuito\nDataDir=suitocho\nDataBackupFile=suitocho.fbk\n"
            "[Menu]\nDataCon=データ通信\nDataCon01=データの送信\nDataCon02=データの受信\nDataCon03="
            "通信履歴\n");
}

// Prefers <exe folder>/../share/morvik/sql when catalogue.sql is there; otherwise it uses the
// compile-time source folder's sql, or else "sql" relative to the current directory.
std::string DefaultSqlDir() {
    // An installed builder finds the scripts installed beside it (<prefix>/share/morvik/sql); one run from
    // its build folder finds the repository's.
    const fs::path installed = fs::path(platform::exeDir()).parent_path() / "share" / "morvik" / "sql";
    if (fs::is_regular_file(installed / "catalogue.sql")) return installed.string();
#ifdef MORVIK_SOURCE_DIR
    return std::string(MORVIK_SOURCE_DIR) + "/sql";
#else
    return "sql";
#endif
}

DemoSummary BuildDemoInstallation(const DemoOptions& options) {
    // Every input is checked before anything is created, so a bad argument leaves no partial
    // installation.
    if (options.folder.empty()) throw std::runtime_error("no folder given");
    const std::string sqlDir = options.sqlDir.empty() ? DefaultSqlDir() : options.sqlDir;
    for (const char* f : {"catalogue.sql", "catalogue_seed.sql", "company.sql"})
        if (!fs::exists(fs::path(sqlDir) / f))
            throw std::runtime_error("schema script missing: " + sqlDir + "/" + f);

    std::vector<fs::path> executables;
    // Executables are optional, but a given bin folder must hold at least one of the two programs.
    if (!options.binFrom.empty()) {
        for (const char* exe : {"morvik-export", "morvik-rendo"})
            if (fs::is_regular_file(fs::path(options.binFrom) / exe))
                executables.push_back(fs::path(options.binFrom) / exe);
        if (executables.empty())
            throw std::runtime_error("neither morvik-export nor morvik-rendo found in " + options.binFrom);
    }

    DemoSummary s;
    // Made absolute, then canonical where the path exists; the folder may be missing or an empty
    // directory. A file at that path, or an error while checking emptiness (which counts as not
    // empty), is refused.
    const fs::path root = fs::weakly_canonical(fs::absolute(options.folder));
    {
        std::error_code ec;
        if (fs::exists(root) && (!fs::is_directory(root) || !fs::is_empty(root, ec)))
            throw std::runtime_error("the folder exists and is not empty: " + root.string());
    }
    s.folder = root.string();
    s.binDir = (root / "bin").string();
    s.appInfoFile = (root / "bin" / "AppInfo.ini").string();
    s.registryFile = (root / "registry.ini").string();
    s.commonAppDataDir = (root / "common").string();
    s.documentsDir = (root / "documents").string();
    s.runtimeDir = (root / "run").string();
    s.dataDir = platform::joinPath(s.commonAppDataDir, kDemoHomeDir);
    s.sysDir = platform::joinPath(s.dataDir, "data");
    s.catalogueFile = platform::joinPath(s.sysDir, kDemoCatalogueFile);
    s.localIniFile = platform::joinPath(s.dataDir, std::string(kDemoAppName) + ".ini");
    s.serverDir = (root / "server" / kShareDir).string();
    s.envFile = (root / "env.sh").string();
    s.lockDir = (root / "firebird-lock").string();
    s.productVersion = kDemoProductVersion;
    // Checks the two deepest stored paths, a member folder under row 0000 and a server folder,
    // before any folder is made, so a root that is too deep fails early.
    checkStoredPath(s.sysDir + "/0000/BUNSAN00");
    checkStoredPath(s.serverDir + "/sv0000");

    for (const std::string& dir :
         {s.binDir, s.commonAppDataDir, s.dataDir, s.sysDir, s.documentsDir,
          platform::joinPath(s.documentsDir, kDemoHomeDir), s.runtimeDir, s.serverDir})
        makeDir(dir);
    // Working subfolders of the data folder; demo-templates is created later below temp.
    for (const char* sub : {"ini", "log", "temp"})
        makeDir(platform::joinPath(s.dataDir, sub));
    // Every process that opens the installation's databases must meet in one lock folder: the group of the
    // installation may use it, and its set-group-id bit hands that group to the lock files the engine makes.
    makeDir(s.lockDir);
    // Replaces the mode: full rights for owner and group, none for others, plus set-group-id.
    fs::permissions(s.lockDir, fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid,
                    fs::perm_options::replace);

    // --- The executable folder.
    WriteAppInfo(s.appInfoFile);
    for (const fs::path& from : executables) {
        // A copy, not a link: the program looks for AppInfo.ini beside its real path.
        const fs::path to = fs::path(s.binDir) / from.filename();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        s.copiedExecutables.push_back(to.string());
    }
    // The progress clip the wizard plays, made by the build beside the executables.
    if (!options.binFrom.empty() && fs::is_regular_file(fs::path(options.binFrom) / "progress.gif"))
        fs::copy_file(fs::path(options.binFrom) / "progress.gif", fs::path(s.binDir) / "progress.gif",
                      fs::copy_options::overwrite_existing);

    // --- The registry store: the installed accounting product, this generation and the one before.
    writeWindowsText(s.registryFile,
                     "[" + std::string(kDemoRegKeyBase) + "\\" + kDemoZaimuRegKey +
                         "08]\nProduct=" + kDemoProductName + "\nVersion=" + kOldProductVersion +
                         "\nType=" + kOldEditionLabel + "\n[" + kDemoRegKeyBase + "\\" + kDemoZaimuRegKey +
                         "09]\nProduct=" + kDemoProductName + "\nVersion=" + kDemoProductVersion +
                         "\nType=" + kEditionLabel + "\n" +
                         // The drive map: the server folder is where this computer mounts the share.
                         "[" + platform::kDriveMapKey + "\\" + kShareDrive + "]\nMountPath=" + s.serverDir +
                         "\nRemotePath=" + kShareRemoteName + "\n");

    // --- The local settings file, by the project's own writer, as the start-up would write its defaults.
    {
        // ConnectMode 0, with the data and system folders and credentials this installation uses.
        TEnvironment env;
        env.ConnectMode = 0;
        env.DataDir = s.dataDir;
        env.SysDir = s.sysDir;
        env.LocalIniFile = s.localIniFile;
        env.DbUser = DefaultDbUser;
        env.DbPassword = DefaultDbPassword;
        WriteLocalIni(true, env);
    }

    // The first line tells how to source the file; each exported value is single-quoted so paths
    // with spaces or quotes survive.
    writeText(s.envFile, "# Makes the demo installation in this folder the active one: . " + s.envFile +
                             "\n" + "export MORVIK_COMMON_APPDATA=" + shellQuote(s.commonAppDataDir) + "\n" +
                             "export MORVIK_DOCUMENTS=" + shellQuote(s.documentsDir) + "\n" +
                             "export MORVIK_RUNTIME_DIR=" + shellQuote(s.runtimeDir) + "\n" +
                             "export MORVIK_REGISTRY=" + shellQuote(s.registryFile) + "\n" +
                             "export FIREBIRD_LOCK=" + shellQuote(s.lockDir) + "\n");

    // --- Operators.
    s.operators = {
        {10, kGroupId * 10000 + 10, "管理者", "kanri-2025", 9, "すべてのデータ（ジョブレベル9）"},
        {20, kGroupId * 10000 + 20, "山田 花子", "yamada", 1, "医療法人社団 青葉会 以外のすべてのデータ"},
        {30, kGroupId * 10000 + 30, "ｼﾞﾑｼｮ 佐藤", "sato", 1, "山本デザイン事務所のみ"},
    };
    // Entries 1 and 2 are the staff and office operators; entry 0 is not passed on, so it gets no
    // per-data rights rows.
    const Operators ops{s.operators[1].fullCode, s.operators[2].fullCode};

    // --- The system catalogue.
    CreateDatabaseQuickly(s.catalogueFile, {sqlDir + "/catalogue.sql", sqlDir + "/catalogue_seed.sql"},
                          connectParams());
    FbAttachment cat;
    cat.open(s.catalogueFile, connectParams());
    {
        FbTransaction tx(cat, writeItems());
        tx.begin();
        FbQuery q(tx);
        q.setSql("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, OKINIIRI, "
                 "MYNUMBER_ADM) "
                 "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, :JIMUSHO, 0, :MYNUMBER_ADM)");
        for (const DemoOperator& op : s.operators) {
            q.setInteger("GROUPID", kGroupId);
            q.setInteger("OPCODE", op.code);
            q.setText("OPNAME", op.name);
            q.setInteger("JOBLEVEL", op.jobLevel);
            // Written as typed: the catalogue's trigger stores only its salted hash.
            q.setText("PASWORD", op.password);
            // Only operator 30 is marked as the office operator, and only job level 9 gets the
            // administrator flag in the last column.
            q.setInteger("JIMUSHO", op.code == 30 ? 1 : 0);
            q.setInteger("MYNUMBER_ADM", op.jobLevel == 9 ? 1 : 0);
            q.execute();
        }
        // Matching on REC means an existing row 10 from the seed script is overwritten rather than
        // duplicated.
        q.setSql("UPDATE OR INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE3, SSTR) "
                 "VALUES (10, 0, 0, 0, :SSTR) MATCHING (REC)");
        q.setText("SSTR", "NAME=みなと会計事務所\r\nJYUSHO=東京都港区芝浦3-1-1\r\nTEL=03-5555-0123");
        q.execute();
        q.setSql("EXECUTE PROCEDURE SP_DATAPLACEMAN_INIT(:SYSDIR)");
        q.setText("SYSDIR", s.sysDir);
        q.execute();
        // The pre-created catalogue rows, the way the installer makes them.
        q.setSql("SELECT REC FROM SP_DATALIST_INSERT(:REC, :PATH, :MAXCNT)");
        q.setInteger("REC", 0);
        q.setText("PATH", s.sysDir);
        q.setInteger("MAXCNT", kListCount);
        q.open();
        while (q.next()) {
        }
        q.close();
        tx.commit();
    }

    // --- Company database templates: the current edition with every optional column, and an older one
    // without them. Each data set starts as a copy.
    const std::string templates = platform::joinPath(platform::joinPath(s.dataDir, "temp"), "demo-templates");
    makeDir(templates);
    const std::string currentTemplate = platform::joinPath(templates, "current.fdb");
    const std::string oldTemplate = platform::joinPath(templates, "old.fdb");
    {
        std::vector<std::string> scripts = {sqlDir + "/company.sql"};
        // Optional column scripts are appended only when present; the older template gets the base
        // script alone.
        for (const char* opt : {"teiritu", "kikan", "sdai", "genka", "web", "kurikosi"}) {
            const std::string f = sqlDir + "/company_opt_" + opt + ".sql";
            if (fs::exists(f)) scripts.push_back(f);
        }
        CreateDatabaseQuickly(currentTemplate, scripts, connectParams());
        CreateDatabaseQuickly(oldTemplate, {sqlDir + "/company.sql"}, connectParams());
    }

    // --- The data sets.
    const SerialDate fyFrom = d(2025, 4, 1), fyTo = d(2026, 3, 31);
    // Members must follow their parent directly, because the loop appends each member to the last
    // top-level data set.
    std::vector<CompanySetup> sets;
    {
        CompanySetup c;
        c.rec = 1;
        c.entText = "みなと精機 第32期";
        c.shougou = "株式会社みなと精機";
        c.kana = "ﾐﾅﾄｾｲｷ";
        c.code = "1001";
        c.nendo = 32;
        c.kishu = fyFrom;
        c.kimatu = fyTo;
        c.tanto = 20;
        c.branches = true;
        c.post = "143-0006";
        c.add1 = "東京都大田区平和島2-4-8";
        c.tel = "03-5555-2101";
        c.yakumei = "代表取締役";
        c.hand = corporationAssets();
        c.generated = 160;
        c.seed = 1001;
        sets.push_back(c);
    }
    {
        CompanySetup c;
        c.rec = 2;
        c.entText = "青葉会 令和7年度";
        c.shougou = "医療法人社団　青葉会";
        c.kana = "ｱｵﾊﾞｶｲ";
        c.code = "2001";
        c.dataType = kMedical;
        c.codeType = 1;
        c.nendo = 18;
        c.kishu = fyFrom;
        c.kimatu = fyTo;
        c.rounding = 1;
        c.tanto = 10;
        c.restrictedAllowed = false;
        c.post = "225-0011";
        c.add1 = "神奈川県横浜市青葉区あざみ野1-1";
        c.tel = "045-555-0321";
        c.yakumei = "理事長";
        c.hand = medicalAssets();
        c.generated = 40;
        c.seed = 2001;
        sets.push_back(c);
    }
    {
        CompanySetup c;
        c.rec = 3;
        c.entText = "山本デザイン 令和7年";
        c.shougou = "山本デザイン事務所";
        c.kana = "ﾔﾏﾓﾄﾃﾞｻﾞｲﾝ";
        c.code = "3001";
        c.dataType = kIndividual;
        c.codeType = 1;
        c.nendo = 12;
        c.kishu = d(2025, 1, 1);
        c.kimatu = d(2025, 12, 31);
        c.tanto = 20;
        c.officeAllowed = true;
        c.post = "181-0013";
        c.add1 = "東京都三鷹市下連雀3-3-3";
        c.tel = "0422-55-0789";
        c.hand = individualAssets();
        c.generated = 15;
        c.seed = 3001;
        sets.push_back(c);
    }
    {
        // The previous period of the first company, on the older edition and template, with
        // generated rows only.
        CompanySetup c;
        c.rec = 4;
        c.entText = "みなと精機 第31期";
        c.shougou = "株式会社みなと精機";
        c.kana = "ﾐﾅﾄｾｲｷ";
        c.code = "1001";
        c.nendo = 31;
        c.kishu = d(2024, 4, 1);
        c.kimatu = d(2025, 3, 31);
        c.verMajor = 8;
        c.verMinor1 = 9;
        c.verMinor2 = 9;
        c.currentEdition = false;
        c.tanto = 20;
        c.post = "143-0006";
        c.add1 = "東京都大田区平和島2-4-8";
        c.tel = "03-5555-2101";
        c.yakumei = "代表取締役";
        c.generated = 40;
        c.seed = 4001;
        sets.push_back(c);
    }
    {
        CompanySetup c;
        c.rec = 5;
        c.entText = "さくら食品 合算";
        c.shougou = "さくら食品株式会社";
        c.kana = "ｻｸﾗｼｮｸﾋﾝ";
        c.code = "5001";
        c.nendo = 45;
        c.kishu = fyFrom;
        c.kimatu = fyTo;
        c.gassanKind = 1;
        c.gassanCount = 2;
        c.tanto = 20;
        c.post = "420-0857";
        c.add1 = "静岡県静岡市葵区御幸町9-9";
        c.tel = "054-555-0505";
        c.yakumei = "代表取締役社長";
        c.generated = 30;
        c.seed = 5001;
        sets.push_back(c);
        const char* memberNames[] = {"さくら食品 本社", "さくら食品 静岡工場"};
        // Each member copies the parent and keeps its rec, so its folder lies under the parent's.
        // rowNo runs 1 to 2, the folders are BUNSAN01 and BUNSAN02, and the codes are "500" plus 2
        // or 3, giving 5002 and 5003.
        for (int i = 0; i < 2; ++i) {
            CompanySetup m = c;
            m.rowNo = i + 1;
            m.memberName = "BUNSAN0" + std::to_string(i + 1);
            m.entText = memberNames[i];
            m.code = "500" + std::to_string(i + 2);
            m.gassanKind = 0;
            m.gassanCount = 0;
            m.generated = 25;
            m.seed = 5011 + static_cast<std::uint64_t>(i);
            sets.push_back(m);
        }
    }
    {
        CompanySetup c;
        c.rec = 6;
        c.entText = "ひかり運輸（共有）";
        c.shougou = "有限会社ひかり運輸";
        c.kana = "ﾋｶﾘｳﾝﾕ";
        c.code = "6001";
        c.nendo = 21;
        c.kishu = d(2025, 1, 1);
        c.kimatu = d(2025, 12, 31);
        c.tanto = 20;
        c.shared = true;
        c.post = "330-0854";
        c.add1 = "埼玉県さいたま市大宮区桜木町4-4";
        c.tel = "048-555-0606";
        c.yakumei = "代表取締役";
        c.hand = transportAssets();
        c.generated = 30;
        c.seed = 6001;
        sets.push_back(c);
    }

    // One transaction for all catalogue changes; it commits only after every company database has
    // been written.
    FbTransaction tx(cat, writeItems());
    tx.begin();
    FbQuery upd(tx);
    // Fills a pre-created row rather than inserting one; the row is matched by rec and group id.
    upd.setSql(
        "UPDATE DATALIST SET ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, PASNAME=:PASNAME, NETDRIVE=:NETDRIVE, "
        "DATATYPE=:DATATYPE, CODETYPE=:CODETYPE, NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, DATALOCK=0, "
        "TANTOU=:TANTOU, VER_MAJOR=:VER_MAJOR, VER_MINOR1=:VER_MINOR1, VER_MINOR2=:VER_MINOR2, "
        "VER_TEXT=:VER_TEXT, KYOYULOCK=0, UPDATE_LOCK=0, GASSAN=:GASSAN, DATACODE=:DATACODE, DATA_STATUS=0 "
        "WHERE REC=:REC AND GROUPID=:GROUPID");
    FbQuery child(tx);
    // Members are inserted, with NETDRIVE 0 and GASSAN 10 as literals.
    child.setSql(
        "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, "
        "CODETYPE, NENDO, KISHU, KIMATU, DATALOCK, TANTOU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, "
        "KYOYULOCK, UPDATE_LOCK, GASSAN, DATACODE, DATA_STATUS) "
        "VALUES (:REC, :ROWNO, :GROUPID, :ENTTEXT, :SHOUGOU, :PASNAME, 0, :DATATYPE, :CODETYPE, :NENDO, "
        ":KISHU, :KIMATU, 0, :TANTOU, :VER_MAJOR, :VER_MINOR1, :VER_MINOR2, :VER_TEXT, 0, 0, 10, "
        ":DATACODE, 0)");
    FbQuery server(tx);
    // The server row always uses REC 1; only the shared set reaches this statement.
    server.setSql(
        "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, "
        "CODETYPE, NENDO, KISHU, KIMATU, DATALOCK, TANTOU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, "
        "UPDATE_LOCK, GASSAN, DATACODE, DATA_STATUS) "
        "VALUES (:GROUPID, :DRIVELETTER, 1, :ENTTEXT, :SHOUGOU, :PASNAME, :DATATYPE, :CODETYPE, :NENDO, "
        ":KISHU, :KIMATU, 0, :TANTOU, :VER_MAJOR, :VER_MINOR1, :VER_MINOR2, :VER_TEXT, 0, 0, :DATACODE, 0)");

    TDataInfomation info;
    info.Mode = 0;
    for (const CompanySetup& c : sets) {
        DemoDataSet ds;
        ds.rec = c.rec;
        ds.rowNo = c.rowNo;
        ds.entText = c.entText;
        ds.shougou = c.shougou;
        // Suffix for a consolidated parent (gassanKind 1) or a member (rowNo above 0); plain sets
        // get none.
        ds.kind = kindName(c.dataType, c.codeType) + (c.gassanKind == 1 ? "（合算）"
                                                      : c.rowNo > 0     ? "（分散）"
                                                                        : "");
        ds.dataType = c.dataType;
        ds.codeType = c.codeType;
        // Members get 10, matching the literal GASSAN in their CHILD_DATALIST row; parents get
        // their own kind.
        ds.gassan = c.rowNo > 0 ? 10 : c.gassanKind;
        ds.netDrive = c.shared ? 1 : 0;
        ds.version = versionText(c);
        ds.restrictedOperatorAllowed = c.restrictedAllowed;
        // Catalogue rows are registered under the path the installer gave them; members lie below the parent.
        const std::string parentStored = platform::joinPath(s.sysDir, recFolderName(c.rec));
        const std::string parentFolder = platform::joinPath(s.sysDir, recFolderName(c.rec));
        // A shared set lives on the server as sv0001, and its working folder is the local row
        // folder, which is not created.
        if (c.shared) {
            ds.folder = platform::joinPath(s.serverDir, "sv0001");
            ds.storedPath = ds.folder;
            ds.workFolder = parentFolder; // not received yet: it does not exist
        } else if (c.rowNo > 0) {
            ds.folder = platform::joinPath(parentFolder, c.memberName);
            ds.storedPath = platform::joinPath(parentStored, c.memberName);
            ds.workFolder = ds.folder;
        } else {
            ds.folder = parentFolder;
            ds.storedPath = parentStored;
            ds.workFolder = ds.folder;
        }
        makeDir(ds.folder);
        const std::string dbFile = platform::joinPath(ds.folder, kDemoCompanyFile);
        // copy_file without overwrite throws if the target exists; the folder is new, so each copy
        // lands fresh.
        fs::copy_file(c.currentEdition ? currentTemplate : oldTemplate, dbFile);
        writeCompany(dbFile, c, ops, ds.assets);
        // Forced writes are switched on only after the bulk load.
        SetForcedWrites(dbFile, connectParams(), true);
        info.WriteIniFile(ds.folder, "", statusRecord(c));

        // Members get a child row and join the last top-level data set; continue skips the
        // DATALIST update.
        if (c.rowNo > 0) {
            child.setInteger("REC", c.rec);
            child.setInteger("ROWNO", c.rowNo);
            child.setInteger("GROUPID", kGroupId);
            child.setText("PASNAME", ds.storedPath);
            bindCatalogueColumns(child, c);
            child.execute();
            s.dataSets.back().members.push_back(ds);
            continue;
        }
        upd.setInteger("REC", c.rec);
        upd.setInteger("GROUPID", kGroupId);
        upd.setText("PASNAME", ds.storedPath);
        upd.setInteger("NETDRIVE", ds.netDrive);
        upd.setInteger("GASSAN", c.gassanKind);
        bindCatalogueColumns(upd, c);
        // execute returns the affected row count; anything other than one means no pre-created row
        // matched this rec and group.
        if (upd.execute() != 1)
            throw std::runtime_error("catalogue row " + std::to_string(c.rec) + " missing");
        if (c.shared) {
            server.setInteger("GROUPID", kGroupId);
            server.setText("DRIVELETTER", std::string(1, kShareDrive));
            server.setText("PASNAME", ds.storedPath);
            bindCatalogueColumns(server, c);
            server.execute();
        }
        s.dataSets.push_back(ds);
    }
    // Detached before forced writes are set on the catalogue file.
    tx.commit();
    cat.detach();
    SetForcedWrites(s.catalogueFile, connectParams(), true);

    // Template removal errors are ignored; the installation itself is already complete.
    std::error_code ec;
    fs::remove_all(templates, ec);
    return s;
}

// Lists the paths, then each data set with its members indented beneath it, then the operators and
// how to activate the installation.
std::string FormatSummary(const DemoSummary& s) {
    std::ostringstream o;
    o << "Demo installation: " << s.folder << "\n"
      << "  executables      " << s.binDir << " (AppInfo.ini";
    for (const std::string& e : s.copiedExecutables)
        o << ", " << fs::path(e).filename().string();
    o << ")\n"
      << "  registry store   " << s.registryFile << " (" << kDemoProductName << " " << s.productVersion
      << ")\n"
      << "  data folder      " << s.dataDir << "\n"
      << "  local settings   " << s.localIniFile << "\n"
      << "  catalogue        " << s.catalogueFile << "\n"
      << "  file server      " << s.serverDir << " (network drive " << kShareDrive << ": " << kShareRemoteName
      << ")\n"
      << "  Documents        " << s.documentsDir << "\n"
      << "  runtime          " << s.runtimeDir << "\n\n"
      << "Data sets (catalogue row, name, kind, version, assets, folder):\n";
    // Large enough for any int in these formats: "  %4d  " needs at most 15 bytes with the
    // terminator.
    char buf[32];
    for (const DemoDataSet& ds : s.dataSets) {
        std::snprintf(buf, sizeof buf, "  %4d  ", ds.rec);
        o << buf << ds.entText << "  " << ds.kind << "  " << ds.version << "  " << ds.assets << "件\n"
          << "        " << ds.folder << "\n";
        // Shared sets also show their local working folder, which has not been created.
        if (ds.netDrive == 1)
            o << "        shared data on the file server; working folder " << ds.workFolder
              << " (not received yet)\n";
        for (const DemoDataSet& m : ds.members) {
            std::snprintf(buf, sizeof buf, "        %d. ", m.rowNo);
            o << buf << m.entText << "  " << m.assets << "件  " << m.folder << "\n";
        }
    }
    o << "\nOperators (code / password, job level, rights):\n";
    for (const DemoOperator& op : s.operators) {
        std::snprintf(buf, sizeof buf, "  %4d", op.code);
        o << buf << " / " << op.password << "   " << op.name << "   level " << op.jobLevel << "   "
          << op.rights << "\n";
    }
    o << "\nTo use it: . " << s.envFile << "\n";
    // The hint to run programs appears only when executables were copied.
    if (!s.copiedExecutables.empty()) o << "then run the programs in " << s.binDir << "\n";
    return o.str();
}

} // namespace morvik::demo
