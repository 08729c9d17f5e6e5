// The database module's connections: names, parameters, the system catalogue, the company database with
// its in-use marking, release, attachment queries and dropping.

#include "../support/DmSandbox.h"

#include "platform/IniFile.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;

// One database-name case: the ConnectMode value, the server host, the data folder, whether the
// name is for dropping, and the expected name.
struct NameCase {
    const char* name;
    int mode;
    const char* host;
    const char* folder;
    bool drop;
    const char* expected;
};

class DatabaseNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(DatabaseNameRule, FollowsTheModeAndTheHost) {
    test::AppSandbox box;
    const NameCase& c = GetParam();
    // ConnectMode selects the form of the name: 0 is stand-alone, 1 is client.
    Env().ConnectMode = c.mode;
    EXPECT_EQ(TDM::databaseName(c.host, c.folder, "tlvacc.fdb", c.drop), c.expected);
}

// Stand-alone mode ignores the host, strips a trailing delimiter and turns backslashes into
// slashes. Client mode puts the host and a colon in front and keeps a Windows folder's
// backslashes, but joins the file with a slash. A loopback host gives the local form except when
// dropping.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseNameRule,
    ::testing::Values(NameCase{"standAloneIgnoresTheHost", 0, "dbserver", "/data/DATA/0001", false,
                               "/data/DATA/0001/tlvacc.fdb"},
                      NameCase{"standAloneTrailingDelimiter", 0, "", "/data/DATA/0001/", false,
                               "/data/DATA/0001/tlvacc.fdb"},
                      NameCase{"standAloneStoredWindowsForm", 0, "", "\\data\\DATA\\0001", false,
                               "/data/DATA/0001/tlvacc.fdb"},
                      NameCase{"clientHostForm", 1, "dbserver", "/srv/DATA/0001", false,
                               "dbserver:/srv/DATA/0001/tlvacc.fdb"},
                      NameCase{"clientWindowsServerFolder", 1, "dbserver", "C:\\Tolvan\\DATA\\0001\\", false,
                               "dbserver:C:\\Tolvan\\DATA\\0001/tlvacc.fdb"},
                      NameCase{"clientLoopbackIsLocal", 1, "127.0.0.1", "/srv/DATA/0001", false,
                               "/srv/DATA/0001/tlvacc.fdb"},
                      NameCase{"dropUsesTheHostFormAlsoForLoopback", 1, "127.0.0.1", "/srv/DATA/0001", true,
                               "127.0.0.1:/srv/DATA/0001/tlvacc.fdb"},
                      NameCase{"dropStandAloneIsLocal", 0, "dbserver", "/data/DATA/0001", true,
                               "/data/DATA/0001/tlvacc.fdb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TDMConnection, ParameterLinesAreUserPasswordCharacterSetAndRole) {
    DmSandbox s;
    Env().DbUser = "KAIKEI";
    Env().DbPassword = "himitsu";
    // The lines come in the order user, password, character set, role, and they are read from Env
    // at each call.
    EXPECT_EQ(TDM::connectionParams(),
              (std::vector<std::string>{"user_name=KAIKEI", "password=himitsu", "lc_ctype=SJIS_0208",
                                        "sql_role_name=MORVIK_APP"}));
    // Connecting the catalogue copies exactly these lines into the connection's Params.
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    EXPECT_EQ(s.dm().IBDatabaseDEF.Params, TDM::connectionParams());
    // Over the network the connection must be encrypted.
    Env().ConnectMode = 1;
    // In client mode a wire_crypt=required line is appended last; the service parameters require
    // it only when a host is given.
    EXPECT_EQ(TDM::connectionParams().back(), "wire_crypt=required");
    EXPECT_TRUE(TDM::serviceParams("dbserver").requireWireCrypt);
    EXPECT_FALSE(TDM::serviceParams("").requireWireCrypt);
}

TEST(TDMConnection, SystemCatalogueConnectsOnceWhateverHostIsPassed) {
    DmSandbox s;
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    // The catalogue name comes from SysDir, and the sandbox's catalogue() reports the same path.
    const std::string name = s.dm().IBDatabaseDEF.DatabaseName;
    EXPECT_EQ(name, s.catalogue());
    // Connected: true at once, not compared with the host or the folder.
    Env().ConnectMode = 1;
    Env().SysDir = "/nowhere";
    // Once the catalogue is connected, a further call returns true without reconnecting: another
    // host and a SysDir that does not exist change nothing and show no message.
    EXPECT_TRUE(s.dm().fnAccDefConnected("otherhost", true));
    EXPECT_EQ(s.dm().IBDatabaseDEF.DatabaseName, name);
    EXPECT_TRUE(s.dm().IBDatabaseDEF.connected());
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, SystemCatalogueFailureIsReportedOrPassedOn) {
    DmSandbox s;
    // Pointing SysDir at a folder that does not exist makes the catalogue connection fail.
    Env().SysDir = s.dbs.file("missing");
    EXPECT_FALSE(s.dm().fnAccDefConnected({}, true));
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    // A reported failure shows the message with a details section and writes the method and the
    // engine error code to the error log.
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(std::string(MsgAccDefConnect) + "\r\r[詳細情報]\r", 0), 0u);
    EXPECT_NE(
        platform::fromCp932(test::readBytes(errorLogFile())).find("Error=TDM.fnAccDefConnected [335544344]"),
        std::string::npos);

    // Without reporting, the login dialog gets the error itself.
    s.dialogs.clear();
    // With reporting off, the EDatabaseError reaches the caller, nothing is shown and the
    // catalogue stays disconnected.
    EXPECT_THROW(s.dm().fnAccDefConnected({}, false), EDatabaseError);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_FALSE(s.dm().IBDatabaseDEF.connected());
}

TEST(TDMConnection, CompanyDatabaseConnectsAndReleases) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    // With marking off (third argument false), the call connects the file inside the given folder
    // and leaves the status file alone.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    EXPECT_EQ(s.dm().IBDatabaseDAT.DatabaseName, DmSandbox::companyFile(folder));
    EXPECT_TRUE(DmSandbox::isAttached(DmSandbox::companyFile(folder)));
    // Without marking nothing is written beside the database.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.ini"));

    // Release detaches the file, clears Params and shows nothing.
    EXPECT_TRUE(s.dm().AccDatRelease({}, false, false));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    EXPECT_TRUE(s.dm().IBDatabaseDAT.Params.empty());
    EXPECT_FALSE(DmSandbox::isAttached(DmSandbox::companyFile(folder)));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, ACompanyConnectionIsToTheFolderItIsGivenNeverToTheEnvironments) {
    DmSandbox s;
    const std::string connected = s.dataSet(1);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, connected, false));
    Env().DataPath = s.dataSet(2);
    // An empty folder does not fall back to Env().DataPath: the call fails with MsgAccDatConnect,
    // the earlier database name stays, and the environment folder gets no status file.
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, {}, true));
    ASSERT_EQ(s.dialogs.texts().size(), 1u);
    EXPECT_EQ(s.dialogs.texts()[0].rfind(MsgAccDatConnect, 0), 0u) << s.dialogs.texts()[0];
    EXPECT_EQ(s.dm().IBDatabaseDAT.DatabaseName, DmSandbox::companyFile(connected)) << "left as it was";
    EXPECT_FALSE(std::filesystem::exists(Env().DataPath + "/tlvacc.ini")) << "nothing marked in use";
}

TEST(TDMConnection, ConnectingACompanyDropsThePreviousConnection) {
    DmSandbox s;
    const std::string first = s.dataSet(1);
    const std::string second = s.dataSet(2);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, first, false));
    // After the second connection the first file is no longer attached.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, second, false));
    EXPECT_FALSE(DmSandbox::isAttached(DmSandbox::companyFile(first)));
    EXPECT_TRUE(DmSandbox::isAttached(DmSandbox::companyFile(second)));
    EXPECT_EQ(s.dm().IBDatabaseDAT.DatabaseName, DmSandbox::companyFile(second));
}

struct BadCompanyCase {
    const char* name;
    bool fileExists; // a file of text, or no file at all
    // Whether the data check hook is expected to run after the failure.
    bool dataCheckRuns;
};

class CompanyConnectionFailure : public ::testing::TestWithParam<BadCompanyCase> {};

TEST_P(CompanyConnectionFailure, IsReportedAndLeavesNoCompanyConnected) {
    DmSandbox s;
    const std::string good = s.dataSet(1);
    const std::string bad = s.dbs.file("DATA/0009");
    std::filesystem::create_directories(bad);
    // The folder holds either a 4096-byte file of text, which is no database, or no file at all.
    if (GetParam().fileExists) test::writeBytes(bad + "/tlvacc.fdb", std::string(4096, 'x'));
    std::vector<std::string> checks;
    // The hook records its arguments and reports the data as sound, so the test checks only its
    // calls.
    appState().dataCheck.hook = [&](const std::string& host, const std::string& path, bool quiet) {
        checks.push_back(host + "|" + path + "|" + (quiet ? "quiet" : "loud"));
        return true;
    };

    ASSERT_TRUE(s.dm().fnAccDatConnected({}, good, false));
    // The failed connection also drops the good one made before it, and it marks nothing in the
    // bad folder.
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, bad, true));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    EXPECT_FALSE(DmSandbox::isAttached(DmSandbox::companyFile(good)));
    EXPECT_FALSE(std::filesystem::exists(bad + "/tlvacc.ini"));

    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
    // The message begins with the connection text, a details heading and the label for the engine
    // error code.
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(
                  std::string(MsgAccDatConnect) + "\r\r[詳細情報]\rIBXエラーコード:", 0),
              0u)
        << s.dialogs.messages()[0].text;
    // The error log records the failing method together with its error code.
    EXPECT_NE(platform::fromCp932(test::readBytes(errorLogFile())).find("Error=TDM.fnAccDatConnected ["),
              std::string::npos);

    // A missing file (I/O error) is not damaged data; a file that is not a database may be.
    if (GetParam().dataCheckRuns)
        EXPECT_EQ(checks, std::vector<std::string>{"|" + bad + "|quiet"});
    else
        EXPECT_TRUE(checks.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyConnectionFailure,
                         ::testing::Values(BadCompanyCase{"missingFile", false, false},
                                           BadCompanyCase{"notADatabase", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A status file that cannot be used is no damaged database: the message names the folder and the file.
TEST(TDMConnection, AStatusFileThatIsNoFileIsReportedAsSuch) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    // A directory in place of the status file keeps the folder from being marked in use.
    std::filesystem::create_directories(folder + "/tlvacc.ini");
    int checks = 0;
    appState().dataCheck.hook = [&](const std::string&, const std::string&, bool) {
        ++checks;
        return true;
    };
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    const std::string& text = s.dialogs.messages()[0].text;
    // The message starts with MsgDataSetFiles and the folder and names the status file path; no
    // data check runs, and the directory is left in place.
    EXPECT_EQ(text.rfind(MsgDataSetFiles + folder, 0), 0u) << text;
    EXPECT_NE(text.find(folder + "/tlvacc.ini"), std::string::npos) << text;
    EXPECT_EQ(checks, 0) << "the database is not checked for damage";
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/tlvacc.ini"));
}

TEST(TDMConnection, DataCheckAfterAFailedConnectionFollowsTheSetting) {
    DmSandbox s;
    const std::string bad = s.dbs.file("DATA/0009");
    test::writeBytes(bad + "/tlvacc.fdb", std::string(4096, 'x'));
    int checks = 0;
    appState().dataCheck.hook = [&](const std::string&, const std::string&, bool) {
        ++checks;
        return true;
    };
    // With setting 0 no check runs after a failed unmarked connection; with setting 1 the check
    // runs once.
    appState().dataCheck.setting = 0;
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, bad, false));
    EXPECT_EQ(checks, 0);
    appState().dataCheck.setting = 1;
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, bad, false));
    EXPECT_EQ(checks, 1);
}

TEST(TDMConnection, MarkingInUseWritesStatusTwoAndReleaseWritesOne) {
    DmSandbox s;
    const std::string folder = s.dataSet(3);
    // Marking in use writes STATUS 2 with the operator, and copies the company details from the
    // database into DATAINFO.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "2");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPCODE"), std::to_string(test::TestOperatorCode));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPERATOR"), test::TestOperatorName);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "SHOUGOU"), "株式会社テスト商事");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "KISHU"), "2023/04/01");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "VERSION1"), "9.1.3");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "SIWAKE"), "42");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "SITENCNT"), "1");
    EXPECT_TRUE(s.dm().IBDatabaseDAT.connected());

    EXPECT_TRUE(s.dm().AccDatRelease(folder, true, false));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPCODE"), "<none>");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPERATOR"), "<none>");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "SHOUGOU"), "株式会社テスト商事");
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, MarkingInUseAndFreeKeepsTheSharedDataState) {
    DmSandbox s;
    const std::string folder = s.dataSet(3);
    // The data set was taken out to the shared server by operator 7; only the status file knows it.
    platform::IniFile ini(TDataInfomation::InformationFilePath(folder));
    // The SHARE_ keys are set only in the file; marking in use and then free must leave all three
    // untouched.
    ini.writeString("DATASTS", "SHARE_STATUS", "2");
    ini.writeString("DATASTS", "SHARE_OPCODE", "100007");
    ini.writeString("DATASTS", "SHARE_OPERATOR", "共有 太郎");

    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "2");
    EXPECT_TRUE(s.dm().AccDatRelease(folder, true, false));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "SHARE_OPCODE"), "100007");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "SHARE_OPERATOR"), "共有 太郎");
}

TEST(TDMConnection, ClientModeWritesNoStatusFile) {
    DmSandbox s;
    const std::string folder = s.dataSet(3);
    Env().ConnectMode = 1;
    // With the loopback server the name is the plain local path, and in client mode even marking
    // in use and free writes no status file.
    Env().ServerHost = LocalHostAddress;
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_EQ(s.dm().IBDatabaseDAT.DatabaseName, DmSandbox::companyFile(folder));
    s.dm().AccDatRelease(folder, true, false);
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.ini"));
}

TEST(TDMConnection, ReleaseHandsTheFreeRecordToTheCatalogueRefresh) {
    DmSandbox s;
    const std::string folder = s.dataSet(4);
    std::vector<TDataInfomationRec> refreshed;
    std::string refreshedFolder;
    // The refresh callback receives the folder and the record written as free: status 1, no
    // operator, and the company details from the database.
    s.dm().RefreshCatalogueRow = [&](const std::string& f, const TDataInfomationRec& rec) {
        refreshedFolder = f;
        refreshed.push_back(rec);
    };
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    // With refresh on and marking off, the callback runs once and no status file is written.
    EXPECT_TRUE(s.dm().AccDatRelease(folder, false, true));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshedFolder, folder);
    EXPECT_EQ(refreshed[0].Status, 1);
    EXPECT_EQ(refreshed[0].OpCode, 0);
    EXPECT_EQ(refreshed[0].Shougou, "株式会社テスト商事");
    EXPECT_EQ(refreshed[0].Nendo, 12);
    // Only marking free writes the information file.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.ini"));
}

TEST(TDMConnection, ReleaseOfAClosedDatabaseOnlyClearsTheParameters) {
    DmSandbox s;
    // Params are set on a database that was never connected; release still succeeds and empties
    // them.
    s.dm().IBDatabaseDAT.Params = TDM::connectionParams();
    EXPECT_TRUE(s.dm().AccDatRelease("/nowhere", false, false));
    EXPECT_TRUE(s.dm().IBDatabaseDAT.Params.empty());
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, AttachmentQueryFindsTheOpenCompanyDatabase) {
    DmSandbox s;
    const std::string folder = s.dataSet(5);
    // The arguments are the database kind (1 company, 0 catalogue), the host, whether the module
    // keeps its own connection, and the folder; before connecting, nothing is attached.
    EXPECT_FALSE(s.dm().AccDatInConnection(1, {}, true, folder));
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    EXPECT_TRUE(s.dm().AccDatInConnection(1, {}, true, folder));
    // Without keeping its own connection the module closes it for the question and opens it again.
    EXPECT_FALSE(s.dm().AccDatInConnection(1, {}, false, folder));
    EXPECT_TRUE(s.dm().IBDatabaseDAT.connected());
    // A blank folder answers false.
    EXPECT_FALSE(s.dm().AccDatInConnection(1, {}, true, "  "));

    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    // Kind 0 asks about the catalogue in SysDir once the catalogue is connected.
    EXPECT_TRUE(s.dm().AccDatInConnection(0, {}, true, Env().SysDir));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, DropDeletesTheCompanyDatabase) {
    DmSandbox s;
    const std::string folder = s.dataSet(6);
    // A blank folder returns false and shows no message.
    EXPECT_FALSE(s.dm().AccDatDropDatabase({}, " "));
    EXPECT_TRUE(s.dm().AccDatDropDatabase({}, folder));
    EXPECT_FALSE(std::filesystem::exists(DmSandbox::companyFile(folder)));
    EXPECT_TRUE(s.dialogs.messages().empty());

    // Dropping a file that is already gone fails and shows MsgDropDatabase with a details section.
    EXPECT_FALSE(s.dm().AccDatDropDatabase({}, folder));
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(std::string(MsgDropDatabase) + "\r\r[詳細情報]", 0), 0u);
}

TEST(TDMConnection, FileManagerDatabaseConnectsOnlyWhenItsFileExists) {
    DmSandbox s;
    EXPECT_FALSE(s.dm().fnFileManConnected({}));
    EXPECT_FALSE(s.dm().IBFileMan.connected());
    // Copying the template database into SysDir under FileManDbFile is enough for the file-manager
    // connection to succeed.
    std::filesystem::copy_file(test::companyFixture().templateFile(),
                               platform::joinPath(Env().SysDir, FileManDbFile));
    EXPECT_TRUE(s.dm().fnFileManConnected({}));
    EXPECT_EQ(s.dm().IBFileMan.DatabaseName, platform::joinPath(Env().SysDir, FileManDbFile));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(TDMConnection, ErrorLogNamesTheCompanyDatabase) {
    DmSandbox s;
    const std::string folder = s.dataSet(7);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    // The logged DBName is the host, empty here, then a colon and the connected company file.
    LogDbError(EDatabaseError("lock conflict", 335544345, -913), "TDM.Test", {});
    EXPECT_NE(platform::fromCp932(test::readBytes(errorLogFile()))
                  .find("DBName=:" + DmSandbox::companyFile(folder)),
              std::string::npos);
}

} // namespace
} // namespace morvik
