// The demo installation as the program and the accounting product's catalogue see it: built once into a
// temporary folder, then read back through the catalogue, the status files, the registry lookup, the start-up
// environment and the log-on procedure.

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/uAccClasses.h"
#include "demo/DemoInstallation.h"
#include "demo/ServerDemo.h"
#include "export/ComDataExp.h"
#include "platform/ChildProcess.h"
#include "platform/NetworkDrives.h"
#include "platform/Paths.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// A minimal TComDataExport built only so its base constructor looks up the product named
// "morvik-rendo". WriteData does nothing because the test never writes. The test then reads
// FProgramName and FProgramVer.
class ProductLookup final : public TComDataExport {
public:
    ProductLookup() : TComDataExport("morvik-rendo", 0, "") {}
    void WriteData(TXmlSaveDoc&) override {}
};

// Uses the same default user and password as the other tests in this folder.
FbConnectParams params() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

// Read-committed, record-version and read-only: enough for the queries these tests run, and no
// change to the databases.
std::vector<FbTpbItem> readItems() {
    return {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::read};
}

// One open database with a read transaction, for a few queries.
struct Db {
    // Opens the file and begins a transaction at once, so query() can be called straight away.
    explicit Db(const std::string& file) {
        att.open(file, params());
        tx = std::make_unique<FbTransaction>(att, readItems());
        tx->begin();
    }
    // Returns the query already bound to this Db's transaction. The caller sets parameters, opens
    // it and steps through it.
    FbQuery query(const std::string& sql) {
        FbQuery q(*tx);
        q.setSql(sql);
        return q;
    }
    // att is declared before tx, so tx is destroyed first and the transaction ends before its
    // attachment.
    FbAttachment att;
    std::unique_ptr<FbTransaction> tx;
};

// Returns -1 when there is no row at all, so a missing result is told apart from a count of 0.
int countOf(Db& db, const std::string& sql) {
    FbQuery q = db.query(sql);
    q.open();
    return q.next() ? q.asInteger(0) : -1;
}

// Returns null when no data set has that number. Only top-level data sets are searched, not
// consolidated members.
const demo::DemoDataSet* byRec(const demo::DemoSummary& s, int rec) {
    for (const auto& ds : s.dataSets)
        if (ds.rec == rec) return &ds;
    return nullptr;
}

// Builds its own installation from a build folder made in the test, not from the real build
// output. This lets the tests check exactly which executables get copied.
class DemoInstallationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // A build folder with one of the program's executables.
        writeBytes(dir_->path() / "build" / "morvik-export", "#!/bin/sh\nexit 0\n");
        // owner_all gives the file its owner-execute bit, which the copy must keep later on.
        fs::permissions(dir_->path() / "build" / "morvik-export", fs::perms::owner_all);
        demo::DemoOptions o;
        o.folder = dir_->file("demo");
        o.binFrom = dir_->file("build");
        summary_ = new demo::DemoSummary(demo::BuildDemoInstallation(o));
    }
    static void TearDownTestSuite() {
        delete summary_;
        delete dir_;
        summary_ = nullptr;
        dir_ = nullptr;
    }
    const demo::DemoSummary& s() const { return *summary_; }

    // Suite-wide pointers, defined below, that SetUpTestSuite fills and TearDownTestSuite frees.
    static TempDir* dir_;
    static demo::DemoSummary* summary_;
};

TempDir* DemoInstallationTest::dir_ = nullptr;
demo::DemoSummary* DemoInstallationTest::summary_ = nullptr;

TEST_F(DemoInstallationTest, CatalogueHoldsTheHundredTwentyRowsAndRegistersEachDataSetWithItsStatusFile) {
    Db cat(s().catalogueFile);
    // Row numbers 1 to 120, all in group 10000, and no other rows. This matches the DataListCnt of
    // 120 read from AppInfo later.
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM DATALIST WHERE GROUPID = 10000 AND REC BETWEEN 1 AND 120"),
              120);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM DATALIST"), 120);
    // Rows without data keep the path the installer's procedure gave them.
    FbQuery empty = cat.query("SELECT PASNAME FROM DATALIST WHERE REC = 120");
    empty.open();
    ASSERT_TRUE(empty.next());
    // The row's path is SysDir followed by its row number in four digits, such as "0120".
    // fromStoredPath leaves the path unchanged.
    EXPECT_EQ(empty.asText(0), s().sysDir + "/0120");
    EXPECT_EQ(platform::fromStoredPath(empty.asText(0)), s().sysDir + "/0120");

    ASSERT_GE(s().dataSets.size(), 6u);
    std::set<int> kinds;
    for (const demo::DemoDataSet& ds : s().dataSets) {
        SCOPED_TRACE(ds.entText);
        FbQuery q =
            cat.query("SELECT ENTTEXT, PASNAME, NETDRIVE, GASSAN, DATATYPE, CODETYPE, VER_MAJOR, VER_MINOR1, "
                      "VER_MINOR2, NENDO, KISHU, KIMATU, VER_TEXT FROM DATALIST WHERE REC = :REC");
        q.setInteger("REC", ds.rec);
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.asText("ENTTEXT"), ds.entText);
        EXPECT_EQ(q.asText("PASNAME"), ds.storedPath);
        EXPECT_EQ(platform::fromStoredPath(q.asText("PASNAME")), ds.folder);
        EXPECT_EQ(q.asInteger("NETDRIVE"), ds.netDrive);
        EXPECT_EQ(q.asInteger("GASSAN"), ds.gassan);
        EXPECT_EQ(q.asInteger("DATATYPE"), ds.dataType);
        EXPECT_GT(q.asInteger("NENDO"), 0);
        EXPECT_LT(q.asDate("KISHU"), q.asDate("KIMATU"));
        EXPECT_FALSE(q.asText("VER_TEXT").empty());
        // Builds the version text from three columns; majors of 8, 9 and 9 give "8.9.9", which is
        // compared with the summary's text.
        const std::string version = std::to_string(q.asInteger("VER_MAJOR")) + "." +
                                    std::to_string(q.asInteger("VER_MINOR1")) + "." +
                                    std::to_string(q.asInteger("VER_MINOR2"));
        EXPECT_EQ(version, ds.version);
        // Encodes kind as dataType * 10 + codeType. A corporation of code type 1 gives 11, an
        // individual gives 21 and a medical corporation gives 31.
        kinds.insert(ds.dataType * 10 + ds.codeType);

        EXPECT_TRUE(fs::is_regular_file(fs::path(ds.folder) / "tlvacc.fdb"));
        TDataInfomationRec rec;
        // The status file of every data set must read free (Status 1 and ShareStatus 1) and must
        // repeat the catalogue row's name, type and version.
        TDataInfomation::ReadInformationFile(ds.folder, rec);
        EXPECT_EQ(rec.Status, 1);
        EXPECT_EQ(rec.ShareStatus, 1);
        EXPECT_EQ(rec.DataListName, ds.entText);
        EXPECT_EQ(rec.Shougou, ds.shougou);
        EXPECT_EQ(rec.DataType, ds.dataType);
        EXPECT_EQ(std::to_string(rec.VerMajor) + "." + std::to_string(rec.VerMinor1) + "." +
                      std::to_string(rec.VerMinor2),
                  ds.version);
        EXPECT_EQ(rec.VerText, q.asText("VER_TEXT"));

        // The data set's own basic settings agree with its catalogue row.
        Db company(ds.folder + "/tlvacc.fdb");
        FbQuery a = company.query("SELECT ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, KISHU, KIMATU FROM ACCDEF1");
        a.open();
        ASSERT_TRUE(a.next());
        EXPECT_EQ(a.asText("SHOUGOU"), ds.shougou);
        EXPECT_EQ(a.asInteger("DATATYPE"), ds.dataType);
        EXPECT_EQ(a.asDate("KISHU"), q.asDate("KISHU"));
        EXPECT_EQ(a.asDate("KIMATU"), q.asDate("KIMATU"));
        FbQuery v = company.query("SELECT MAJOR, MINOR1, MINOR2 FROM ACCVERSION WHERE REC = 1");
        v.open();
        ASSERT_TRUE(v.next());
        EXPECT_EQ(std::to_string(v.asInteger(0)) + "." + std::to_string(v.asInteger(1)) + "." +
                      std::to_string(v.asInteger(2)),
                  ds.version);
    }
    // A corporation, an individual and a medical corporation (code type 1), and a data set of data version 8.
    EXPECT_TRUE(kinds.count(11) && kinds.count(21) && kinds.count(31));
    bool old = false;
    for (const auto& ds : s().dataSets)
        old = old || ds.version == "8.9.9";
    EXPECT_TRUE(old);
}

TEST_F(DemoInstallationTest, ExecutablesAreCopiesBesideAppInfoAndEnvFileExportsTheFoldersAndTheLockFolder) {
    const fs::path exe = fs::path(s().binDir) / "morvik-export";
    // symlink_status checks the executable itself, so a link back into the build folder fails the
    // test.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exe)));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(fs::path(s().binDir) / "AppInfo.ini"));
    // Only morvik-export was in the build folder, so no morvik-rendo is copied. Later tests still
    // use that path, but only to find AppInfo.ini beside it.
    EXPECT_FALSE(fs::exists(fs::path(s().binDir) / "morvik-rendo")); // not in the build folder

    // env -i starts with an empty environment. The shell sources the env file, passed as $0, and
    // prints its environment, so only what the file sets shows up besides the shell's own
    // variables.
    const std::string cmd = "env -i /bin/sh -c '. \"$0\" && env' " + s().envFile;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_NE(out.find("MORVIK_COMMON_APPDATA=" + s().commonAppDataDir + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MORVIK_DOCUMENTS=" + s().documentsDir + "\n"), std::string::npos);
    EXPECT_NE(out.find("MORVIK_RUNTIME_DIR=" + s().runtimeDir + "\n"), std::string::npos);
    EXPECT_NE(out.find("MORVIK_REGISTRY=" + s().registryFile + "\n"), std::string::npos);
    EXPECT_NE(out.find("FIREBIRD_LOCK=" + s().lockDir + "\n"), std::string::npos);
    // The lock folder is the group's: set-group-id, no access for others.
    EXPECT_EQ(fs::status(s().lockDir).permissions(),
              fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid);
    // Nothing else is exported.
    int exports = 0;
    // Counts each "export " in the file; ++at moves the search one byte past the last match. The
    // five expected are the four MORVIK_ variables and FIREBIRD_LOCK.
    for (std::size_t at = 0; (at = readBytes(s().envFile).find("export ", at)) != std::string::npos; ++at)
        ++exports;
    EXPECT_EQ(exports, 5);
}

TEST_F(DemoInstallationTest, StartUpFindsTheInstallationAndTheRegistryGivesTheProductAtVersionNine) {
    ScopedEnv common("MORVIK_COMMON_APPDATA", s().commonAppDataDir);
    ScopedEnv docs("MORVIK_DOCUMENTS", s().documentsDir);
    ScopedEnv reg("MORVIK_REGISTRY", s().registryFile);
    const std::string exe = platform::joinPath(s().binDir, "morvik-rendo");
    TAppInfoRec info;
    // ReadAppInfo returns 1 when it found and read the AppInfo.ini beside the given executable
    // path.
    ASSERT_EQ(ReadAppInfo(exe, info), 1);
    EXPECT_EQ(info.AppTitle, "Brevant財務");
    EXPECT_EQ(info.DataDefFile, "tlvaccdef.fdb");
    EXPECT_EQ(info.DataFile, "tlvacc.fdb");
    EXPECT_EQ(info.DataListCnt, 120);

    // The record that AppInfo() returns is set to this info before the environment is built from
    // it.
    AppInfo() = info;
    TEnvironment env;
    applyAppInfo(info, env);
    BuildEnvironment(exe, env);
    EXPECT_EQ(env.DataDir, s().dataDir);
    EXPECT_EQ(env.LocalIniFile, s().localIniFile);
    EXPECT_EQ(env.SysDir, s().sysDir);
    EXPECT_EQ(env.DbUser, "TOLVAN");
    EXPECT_TRUE(fs::is_regular_file(platform::joinPath(env.SysDir, env.SystemDbFile)));

    {
        // In its own block, so the lookup object is gone before the registry and catalogue checks
        // below.
        ProductLookup lookup;
        EXPECT_EQ(lookup.FProgramName, "Brevant財務");
        EXPECT_EQ(lookup.FProgramVer, s().productVersion);
        // rfind with position 0 works as a starts-with test: the version must begin with "9.".
        EXPECT_EQ(lookup.FProgramVer.rfind("9.", 0), 0u);
    }
    // The edition label the catalogue rows carry is the one the product's registry entry names.
    TSeihinVersionList versions;
    versions.Build(false);
    Db cat(s().catalogueFile);
    FbQuery q = cat.query("SELECT VER_TEXT FROM DATALIST WHERE REC = 1");
    q.open();
    ASSERT_TRUE(q.next());
    // The edition label that the registry's version list gives for 9 and 3 must equal row 1's
    // VER_TEXT.
    EXPECT_EQ(versions.EditionLabel(9, 3), q.asText(0));
}

TEST_F(DemoInstallationTest, ConsolidatedDataSetHasItsTwoMembersBelowItsFolder) {
    const demo::DemoDataSet* parent = nullptr;
    for (const auto& ds : s().dataSets)
        if (ds.gassan == 1) parent = &ds;
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->members.size(), 2u);

    Db cat(s().catalogueFile);
    // Member rows come sorted by ROWNO, so the i-th row is checked against the i-th member in the
    // summary.
    FbQuery q = cat.query("SELECT ROWNO, ENTTEXT, PASNAME, GASSAN FROM CHILD_DATALIST WHERE REC = :REC AND "
                          "GROUPID = 10000 ORDER BY ROWNO");
    q.setInteger("REC", parent->rec);
    q.open();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(q.next());
        const demo::DemoDataSet& m = parent->members[static_cast<std::size_t>(i)];
        EXPECT_EQ(q.asInteger("ROWNO"), i + 1);
        // Members carry GASSAN 10, while their parent carries 1.
        EXPECT_EQ(q.asInteger("GASSAN"), 10);
        EXPECT_EQ(q.asText("ENTTEXT"), m.entText);
        EXPECT_EQ(q.asText("PASNAME").rfind(parent->storedPath + "/", 0), 0u);
        const std::string folder = platform::fromStoredPath(q.asText("PASNAME"));
        // Each member's folder sits directly inside the parent's folder, and its stored path
        // starts with the parent's path and a slash.
        EXPECT_EQ(platform::extractFileDir(folder), parent->folder);
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "tlvacc.fdb"));
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "tlvacc.ini"));
    }
    // No third member row.
    EXPECT_FALSE(q.next());

    Db company(parent->folder + "/tlvacc.fdb");
    // The parent's own database must also record the consolidated kind, as the text "1" under its
    // basic settings.
    FbQuery reg = company.query("SELECT ATEXT FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = :ACODE");
    reg.setText("ACODE", "合算データ区分");
    reg.open();
    ASSERT_TRUE(reg.next());
    EXPECT_EQ(reg.asText(0), "1");
    TDataInfomationRec rec;
    TDataInfomation::ReadInformationFile(parent->folder, rec);
    EXPECT_EQ(rec.GassanKbn, 1);
}

TEST_F(DemoInstallationTest, SharedDataSetLiesOnTheServerAndIsNotReceivedYet) {
    const demo::DemoDataSet* shared = nullptr;
    for (const auto& ds : s().dataSets)
        if (ds.netDrive == 1) shared = &ds;
    ASSERT_NE(shared, nullptr);
    // The shared data set lies under the installation's server folder.
    EXPECT_EQ(shared->folder.rfind(s().folder + "/server/", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(shared->folder) / "tlvacc.fdb"));
    TDataInfomationRec rec;
    TDataInfomation::ReadInformationFile(shared->folder, rec);
    EXPECT_EQ(rec.Status, 1);
    EXPECT_EQ(rec.ShareStatus, 1);
    // Its working folder, SysDir and the row number in four digits, does not exist until it is received.
    EXPECT_EQ(shared->workFolder, platform::joinPath(s().sysDir, "0006"));
    // The working folder is rebuilt by padding the row number to four digits. Row 6 gives 4 - 1 =
    // 3 zeros, so the folder ends in "0006".
    EXPECT_EQ(shared->workFolder,
              platform::joinPath(s().sysDir, std::string(4 - std::to_string(shared->rec).size(), '0') +
                                                 std::to_string(shared->rec)));
    EXPECT_FALSE(fs::exists(shared->workFolder));

    Db cat(s().catalogueFile);
    FbQuery q = cat.query("SELECT NETDRIVE, KYOYULOCK, PASNAME FROM DATALIST WHERE REC = :REC");
    q.setInteger("REC", shared->rec);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger("NETDRIVE"), 1);
    // KYOYULOCK 0 means the catalogue holds no share lock on it.
    EXPECT_EQ(q.asInteger("KYOYULOCK"), 0);
    EXPECT_EQ(platform::fromStoredPath(q.asText("PASNAME")), shared->folder);

    FbQuery sv =
        cat.query("SELECT DRIVELETTER, ENTTEXT FROM SERVERDATALIST WHERE GROUPID = 10000 AND PASNAME = :P");
    sv.setText("P", q.asText("PASNAME"));
    sv.open();
    ASSERT_TRUE(sv.next());
    EXPECT_EQ(sv.asText("ENTTEXT"), shared->entText);

    // The server folder is a mapped network drive: the data set lies on it, and its server list row is
    // filed under the drive's letter.
    const platform::DriveMap drives{platform::RegistryStore(s().registryFile)};
    const platform::MappedDrive* drive = drives.driveOf(shared->folder);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->mountPath, s().serverDir);
    // The network name is the drive's remote path, which starts with "//", followed by the data
    // set's folder under it.
    EXPECT_EQ(drives.universalName(shared->folder), drive->remotePath + "/sv0001");
    EXPECT_EQ(drive->remotePath.rfind("//", 0), 0u);
    EXPECT_EQ(sv.asText("DRIVELETTER"), std::string(1, drive->letter));
    // Neither the working folder nor SysDir lies on a mapped drive.
    EXPECT_FALSE(drives.isNetworkPath(shared->workFolder));
    EXPECT_FALSE(drives.isNetworkPath(s().sysDir));
}

TEST_F(DemoInstallationTest, EveryOperatorLogsInWithThePrintedPassword) {
    const std::string printed = demo::FormatSummary(s());
    ASSERT_GE(s().operators.size(), 2u);
    bool admin = false;
    for (const demo::DemoOperator& op : s().operators) {
        SCOPED_TRACE(op.name);
        // The printed summary must show each operator as "code / password".
        EXPECT_NE(printed.find(std::to_string(op.code) + " / " + op.password), std::string::npos);
        admin = admin || op.jobLevel == 9;

        FbAttachment att;
        att.open(s().catalogueFile, params());
        FbTransaction tx(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        tx.begin();
        FbQuery q(tx);
        q.setSql("SELECT NUM,LOGINCODE,JOBLEVEL FROM "
                 "LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)");
        q.setText("PCNAME", "TESTPC");
        q.setInteger("GROUPID", 10000);
        q.setInteger("OPCODE", op.code);
        q.setInteger("APPVERSION", 2);
        // A wrong password, the right one plus "x", must give NUM -1.
        q.setText("PASWORD", op.password + "x");
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.asInteger("NUM"), -1);
        q.close();
        q.setText("PASWORD", op.password);
        q.open();
        ASSERT_TRUE(q.next());
        // With the right password NUM is 0 or 1. The procedure also returns the operator's code
        // and job level.
        EXPECT_TRUE(q.asInteger("NUM") == 0 || q.asInteger("NUM") == 1) << q.asInteger("NUM");
        EXPECT_EQ(q.asInteger("LOGINCODE"), op.code);
        EXPECT_EQ(q.asInteger("JOBLEVEL"), op.jobLevel);
        q.close();
        // Rollback undoes whatever the procedure wrote in this transaction, so no test login stays
        // in the catalogue.
        tx.rollback();
    }
    EXPECT_TRUE(admin);
}

TEST_F(DemoInstallationTest, StaffOperatorHoldsRightsOnEveryCompanyButOne) {
    const demo::DemoOperator* staff = nullptr;
    for (const auto& op : s().operators)
        if (op.jobLevel != 9 && !staff) staff = &op;
    ASSERT_NE(staff, nullptr);
    // fullCode puts group 10000 in front of the code. A code of 20 would give 100000020.
    EXPECT_EQ(staff->fullCode, 10000 * 10000 + staff->code);

    // Consolidated members are checked as well, because the rights are held in each data set's own
    // database.
    std::vector<const demo::DemoDataSet*> all;
    for (const auto& ds : s().dataSets) {
        all.push_back(&ds);
        for (const auto& m : ds.members)
            all.push_back(&m);
    }
    int without = 0;
    for (const demo::DemoDataSet* ds : all) {
        SCOPED_TRACE(ds->entText);
        Db company(ds->folder + "/tlvacc.fdb");
        FbQuery q = company.query("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD INNER JOIN OPLICENSE OL ON "
                                  "(OD.OPCODE=OL.OPCODE) WHERE OD.OPCODE=:OPCODE");
        q.setInteger("OPCODE", staff->fullCode);
        q.open();
        // The operator has a right when a settings row and a license row both exist for its
        // fullCode.
        const bool right = q.next();
        EXPECT_EQ(right, ds->restrictedOperatorAllowed);
        if (!right) ++without;
    }
    // Exactly one data set, counting members, withholds the right. That is the one the refusal
    // test uses.
    EXPECT_EQ(without, 1);
}

TEST_F(DemoInstallationTest, CorporationLedgerCoversEveryMethodAndBothSidesOfTheRateTableChanges) {
    const demo::DemoDataSet* corp = byRec(s(), 1);
    ASSERT_NE(corp, nullptr);
    ASSERT_EQ(corp->dataType, 1);
    Db company(corp->folder + "/tlvacc.fdb");
    // Six different depreciation methods appear among the corporation's assets.
    EXPECT_EQ(countOf(company, "SELECT COUNT(DISTINCT GSHOUHOU) FROM KS_SISAN"), 6);
    EXPECT_EQ(countOf(company, "SELECT COUNT(*) FROM KS_SISAN"), corp->assets);
    // Every asset has its account (the schedules join on it).
    EXPECT_EQ(
        countOf(company, "SELECT COUNT(*) FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)"),
        corp->assets);
    // Each query counts how many sides of a cut-off date hold assets of one method. A result of 2
    // means both sides do, such as straight-line assets before and after 2007-04-01.
    const std::map<std::string, std::string> present = {
        {"old and new straight line", "SELECT COUNT(DISTINCT CASE WHEN SYUTODATE < '2007-04-01' THEN 0 ELSE "
                                      "1 END) FROM KS_SISAN WHERE GSHOUHOU=1"},
        {"old and new declining balance", "SELECT COUNT(DISTINCT CASE WHEN SYUTODATE < '2007-04-01' THEN 0 "
                                          "ELSE 1 END) FROM KS_SISAN WHERE GSHOUHOU=2"},
        {"both declining-balance tables",
         "SELECT COUNT(DISTINCT CASE WHEN SYUTODATE < '2012-04-01' THEN 0 ELSE 1 END) FROM KS_SISAN "
         "WHERE GSHOUHOU=2 AND SYUTODATE >= '2007-04-01' AND SYUTODATE BETWEEN '2011-04-01' AND "
         "'2013-03-31'"},
    };
    // Every query in the map must find both sides of its cut-off date.
    for (const auto& [what, sql] : present)
        EXPECT_EQ(countOf(company, sql), 2) << what;
    EXPECT_GT(countOf(company, "SELECT COUNT(*) FROM KS_SISAN WHERE GSHOUHOU=2 AND TEIRITU200=1 AND "
                               "SYUTOKUKAGAKUCHOSEI > 0"),
              0);
    EXPECT_GT(
        countOf(company, "SELECT COUNT(*) FROM KS_SISAN WHERE GSHOUHOU=2 AND ISINPKAITEISYUTOKUKAGAKU=1"), 0);
    EXPECT_GT(countOf(company, "SELECT COUNT(*) FROM KS_SISAN WHERE WARISYOUKIN > 0"), 0);
    EXPECT_GT(countOf(company, "SELECT COUNT(*) FROM KS_SISAN WHERE GSHOUHOU=6 AND ZANKAHOSYOUGAKU > 0"), 0);
    // Small-amount assets on the year's first and last day, and one acquired the day before the year.
    EXPECT_EQ(countOf(company,
                      "SELECT COUNT(DISTINCT SYUTODATE) FROM KS_SISAN WHERE GSHOUHOU=5 AND SYUTODATE IN "
                      "('2025-04-01','2026-03-31','2025-03-31')"),
              3);
    // At least one asset name contains '&', which XML output has to escape.
    EXPECT_GT(countOf(company, "SELECT COUNT(*) FROM KS_SISAN WHERE MEISYOU LIKE '%&%'"), 0);
    // The transition rule that keeps the 250 % table is present where the year allows it.
    Db shared(s().dataSets.back().folder + "/tlvacc.fdb");
    EXPECT_GT(
        countOf(shared, "SELECT COUNT(*) FROM KS_SISAN WHERE TEIRITU250=1 AND SYUTODATE >= '2012-04-01'"), 0);
}

// The tool itself, as scripts/demo.sh runs it: the in-process builds above do not show that the program sets
// up what the library needs.
TEST(DemoProgram, BuildsAnInstallationAndPrintsItsSummary) {
    TempDir tmp;
    platform::ChildOptions o;
    o.timeoutMs = 120000;
    const platform::ChildResult r =
        platform::runChild(std::string(MORVIK_BINARY_DIR) + "/tools/demo/morvik-demo",
                           {tmp.file("demo"), "--bin-from", MORVIK_BINARY_DIR}, o);
    // started only says the child was launched. The exit code is checked on its own line.
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(tmp.file("demo/env.sh")));
    EXPECT_NE(r.output.find("Operators (code / password, job level, rights):"), std::string::npos)
        << r.output;
}

// The client-mode variant writes the password the office's server was set up with, never a built-in one;
// without it nothing is built.
TEST(DemoProgram, TheServerVariantNeedsTheServersPassword) {
    TempDir tmp;
    platform::ChildOptions o;
    o.timeoutMs = 120000;
    // MORVIK_DB_PASSWORD is set to empty, so the server variant has no password to write.
    o.env = {{"MORVIK_DB_PASSWORD", ""}};
    const platform::ChildResult r =
        platform::runChild(std::string(MORVIK_BINARY_DIR) + "/tools/demo/morvik-demo",
                           {tmp.file("demo"), "--server", "--server-dir", tmp.file("server")}, o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("MORVIK_DB_PASSWORD"), std::string::npos) << r.output;
    // The refusal comes before anything is written: no demo folder exists afterwards.
    EXPECT_FALSE(fs::exists(tmp.file("demo")));
    demo::ServerDemoOptions so;
    so.serverDir = tmp.file("server");
    // The library call refuses as well, with an empty summary and no password.
    EXPECT_THROW(demo::AddServerCopy(demo::DemoSummary{}, so), std::runtime_error);
}

} // namespace
} // namespace morvik::test
