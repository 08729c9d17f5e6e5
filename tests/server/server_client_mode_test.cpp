// Client (server) mode through the local Firebird server: the login, a company database opened over TCP
// and its in-use marking, the server's list of attachments, validation, backup and restore with a host.

#include "ServerSandbox.h"

#include "../support/LogonRequests.h"
#include "database/errors/ErrorLog.h"
#include "database/module/GbakCommand.h"
#include "login/LogonCore.h"
#include "platform/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace morvik {
namespace {

using test::remote;
using test::ServerSandbox;

const std::vector<std::string> kServerDownCauses = {
    "ログイン処理に失敗しました。以下の理由が考えられます。",
    "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
    "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
    "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)"
    "が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"};

TEST(ServerLogin, ClientLoginThroughTheServerRecordsTheLogin) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    ASSERT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::LoggedIn);
    EXPECT_EQ(Env().ConnectMode, 1);
    EXPECT_EQ(Env().OperatorCode, 100000020);
    EXPECT_EQ(Env().OperatorName, "山田");
    EXPECT_EQ(s.dm().IBDatabaseDEF.DatabaseName, remote(s.sysDir + "/tlvaccdef.fdb"));
    EXPECT_EQ(ReadConnectKind(), 1);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT LIST(OPCODE || '@' || PCNAME) FROM LOGONUSERLIST"),
              "100000020@TESTPC");
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

TEST(ServerLogin, WrongPasswordIsRefused) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    EXPECT_EQ(LogonRun(clientLogin("20", "Yamada")), TLogonResult::WrongCode);
    ASSERT_EQ(s.s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.s.dialogs.messages()[0].text, MsgLogonWrongCode);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT COUNT(*) FROM LOGONUSERLIST"), "0");
}

TEST(ServerLogin, OperatorLoggedInOnALiveConnectionIsRefused) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    // Another client logs the operator in and stays connected.
    FbAttachment other;
    other.open(s.catalogue(), test::FbFixture::params());
    {
        FbTransaction t(other, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        q.setSql("SELECT NUM FROM LOGONUSERTEST('OTHERPC', 10000, 20, 2, 'yamada')");
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.asInteger(0), 0);
        q.close();
        t.commit();
    }
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::AlreadyLoggedIn);
    ASSERT_EQ(s.s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.s.dialogs.messages()[0].text, MsgLogonAlreadyLoggedIn);
    // Once that client is gone, its entry no longer holds the operator.
    other.detach();
    s.s.dialogs.clear();
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::LoggedIn);
}

TEST(ServerLogin, StoppedServerShowsTheFourCauses) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    // Nothing listens on this port: to the client it is a server that is not running.
    s.writeServerSection("localhost/3059", s.sysDir);
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::NotConnected);
    EXPECT_TRUE(s.s.dialogs.messages().empty());
    ASSERT_EQ(s.s.dialogs.notices().size(), 1u);
    const TMessage2InfoRec& n = s.s.dialogs.notices()[0];
    EXPECT_EQ(n.title, "情報");
    for (std::size_t i = 0; i < kServerDownCauses.size(); ++i)
        EXPECT_EQ(n.lines[i].text, kServerDownCauses[i]) << i;
    EXPECT_TRUE(n.lines[kServerDownCauses.size()].text.empty());
}

TEST(ServerLogin, WrongDatabaseUserGivesTheConnectionNotice) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    s.writeServerSection(test::ServerHostName, s.sysDir, "tolvan", "not-the-password");
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::NotConnected);
    ASSERT_EQ(s.s.dialogs.notices().size(), 1u);
    const TMessage2InfoRec& n = s.s.dialogs.notices()[0];
    EXPECT_EQ(n.lines[0].text, MsgLogonConnectFailed);
    EXPECT_EQ(n.lines[1].text, "[例外内容]");
    EXPECT_EQ(n.lines[2].text.rfind("(IBXエラーコード:335544472)", 0), 0u) << n.lines[2].text;
}

TEST(ServerDatabase, CompanyOpenedOverTcpIsSeenInUseByAnotherClient) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string folder = s.dataSet(1);
    Env().OperatorCode = 100000010;
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_EQ(s.dm().IBDatabaseDAT.DatabaseName, remote(folder + "/tlvacc.fdb"));
    // Client mode keeps no information file: the server's attachment is the mark.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.ini"));

    // A second client (its own attachment, named with the address) reads the data set as in use ...
    FbAttachment second;
    second.open("127.0.0.1:" + folder + "/tlvacc.fdb", test::FbFixture::params());
    auto info = s.dm().NewDataInfomation();
    TDataInfomationRec rec;
    ASSERT_TRUE(info->ReadIniFile(test::ServerHostName, folder, rec));
    EXPECT_EQ(rec.Status, 2);
    EXPECT_EQ(rec.Shougou, "株式会社テスト商事");
    // ... and is still let in: in client mode the mark only informs.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    second.detach();
    s.dm().AccDatRelease(folder, true, false);
    ASSERT_TRUE(info->ReadIniFile(test::ServerHostName, folder, rec));
    EXPECT_EQ(rec.Status, 1);
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

TEST(ServerDatabase, AttachmentOfAnotherProcessIsSeen) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string folder = s.dataSet(1);
    EXPECT_FALSE(s.dm().AccDatInConnection(1, {}, false, folder));

    // isql of another process connects and waits for input.
    const std::string cmd = "ISC_USER=TOLVAN ISC_PASSWORD=qopzel isql-fb -q " +
                            remote(folder + "/tlvacc.fdb") + " >/dev/null 2>&1";
    FILE* isql = ::popen(cmd.c_str(), "w");
    ASSERT_NE(isql, nullptr);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = s.dm().AccDatInConnection(1, {}, false, folder);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(seen);
    std::fputs("QUIT;\n", isql);
    ::pclose(isql);
    EXPECT_FALSE(s.dm().AccDatInConnection(1, {}, false, folder));
    // The catalogue itself is attached while the module holds it.
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    EXPECT_TRUE(s.dm().AccDatInConnection(0, {}, true, s.sysDir));
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

// Fills the asset table so that it spans many pages, then overwrites the header of a data page in the
// middle of the file: the full validation reports it, while the database still opens.
void damage(const std::string& file) {
    test::runSql(file,
                 "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 3000) DO BEGIN "
                 "INSERT INTO KS_SISAN (REC, KANRI, MEISYOU) VALUES (:I, 'K' || :I, '資産' || :I); "
                 "I = I + 1; END END^\nSET TERM ; ^\n");
    constexpr std::size_t kPage = 8192;
    std::string bytes = test::readBytes(file);
    std::vector<std::size_t> dataPages;
    for (std::size_t p = 1; (p + 1) * kPage <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const unsigned char*>(bytes.data()) + p * kPage;
        if (page[0] == 5 && (page[20] | (page[21] << 8)) >= 128) dataPages.push_back(p);
    }
    ASSERT_GE(dataPages.size(), 10u);
    bytes.replace(dataPages[dataPages.size() / 2] * kPage + 16, 32, std::string(32, '\xFF'));
    test::writeBytes(file, bytes);
}

TEST(ServerDatabase, ValidationOverTcpTellsSoundFromDamaged) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string sound = s.dataSet(1);
    const std::string damaged = s.dataSet(2);
    damage(damaged + "/tlvacc.fdb"); // before the server has opened it
    EXPECT_TRUE(s.dm().ValidateFDB(TProtocol::TCP, test::ServerHostName, sound + "/tlvacc.fdb"));
    EXPECT_FALSE(s.dm().ValidateFDB(TProtocol::TCP, test::ServerHostName, damaged + "/tlvacc.fdb"));
    // The data check of the main form marks the damaged one in the catalogue of the logged-in client.
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    appState().dataCheck.hook = DefaultDataCheck;
    EXPECT_EQ(s.dm().RunDataCheck(test::ServerHostName, damaged, true, true), 0);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT DATA_STATUS FROM DATALIST WHERE REC = 2"), "1");
    EXPECT_EQ(s.dm().RunDataCheck(test::ServerHostName, sound, true, true), 1);
}

TEST(ServerDatabase, BackupAndRestoreThroughTheServerWithAHost) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string folder = s.dataSet(1);
    test::runSql(remote(folder + "/tlvacc.fdb"),
                 "INSERT INTO OPINF (OPCODE, PCNAME) VALUES (100000010, 'PC1');"
                 "INSERT INTO KS_SISAN (REC, KANRI, MEISYOU) VALUES (1, 'A-1', '営業車');");
    const std::string backup = s.area.file("backup/tlvacc.fbk");
    ASSERT_TRUE(s.dm().MkDir(s.area.file("backup"), 1));
    ASSERT_TRUE(
        s.dm().BackupFDB(TProtocol::TCP, test::ServerHostName, false, backup, folder + "/tlvacc.fdb"));
    EXPECT_TRUE(s.dm().FExist(backup, 1));
    EXPECT_FALSE(s.dm().FExist(folder + "/tlvacc.fb_", 1)); // the scratch file was moved onto the backup

    const std::string restored = s.area.file("DATA/0002");
    ASSERT_TRUE(s.dm().MkDir(restored, 1));
    ASSERT_TRUE(
        s.dm().RestoreFDB(TProtocol::TCP, test::ServerHostName, true, backup, restored + "/tlvacc.fdb"));
    EXPECT_EQ(test::queryText(remote(restored + "/tlvacc.fdb"), "SELECT MEISYOU FROM KS_SISAN"), "営業車");
    // Nobody works on a freshly restored copy.
    EXPECT_EQ(test::queryText(remote(restored + "/tlvacc.fdb"), "SELECT COUNT(*) FROM OPINF"), "0");
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());

    // gbak of the database product, with the host in the database name.
    Env().ExeDir = s.s.box.dir("install/bin");
    const std::string toolBackup = s.area.file("backup/tool.fbk");
    ASSERT_TRUE(s.dm().BackupFDBTool(test::ServerHostName, true, toolBackup, folder + "/tlvacc.fdb"));
    const std::string toolRestored = s.area.file("DATA/0003");
    ASSERT_TRUE(s.dm().MkDir(toolRestored, 1));
    test::giveToServer(toolBackup);
    ASSERT_TRUE(s.dm().RestoreFDBTool(test::ServerHostName, false, toolBackup, toolRestored + "/tlvacc.fdb"));
    EXPECT_EQ(test::queryText(remote(toolRestored + "/tlvacc.fdb"), "SELECT KANRI FROM KS_SISAN"), "A-1");
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

TEST(ServerDatabase, BackupOntoAReadOnlyFolderFailsAndKeepsThePreviousBackup) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string folder = s.dataSet(1);
    const std::string shelf = s.area.file("shelf");
    ASSERT_TRUE(s.dm().MkDir(shelf, 1));
    const std::string backup = shelf + "/tlvacc.fbk";
    ASSERT_TRUE(s.dm().BackupFDB(TProtocol::TCP, test::ServerHostName, true, backup, folder + "/tlvacc.fdb"));
    const std::string before = test::readBytes(backup);
    ::chmod(shelf.c_str(), 0555); // the server's user may no longer write there
    ::chmod(folder.c_str(), 0555);

    EXPECT_FALSE(
        s.dm().BackupFDB(TProtocol::TCP, test::ServerHostName, false, backup, folder + "/tlvacc.fdb"));
    EXPECT_FALSE(s.dm().BackupFDB(TProtocol::TCP, test::ServerHostName, true, shelf + "/new.fbk",
                                  folder + "/tlvacc.fdb"));
    ::chmod(shelf.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(test::readBytes(backup), before);
    EXPECT_FALSE(std::filesystem::exists(shelf + "/new.fbk"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.fb_"));
    ASSERT_EQ(s.s.dialogs.messages().size(), 2u);
    EXPECT_EQ(s.s.dialogs.messages()[0].text.rfind(MsgBackupFailed, 0), 0u);
}

} // namespace
} // namespace morvik
