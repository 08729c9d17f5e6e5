// The login against the system catalogue's procedure LOGONUSERTEST: what a successful login sets, the
// refusals with their messages, the client settings checks, the notices of a failed connection and a
// failed procedure call.

#include "../support/DmSandbox.h"

#include "../support/LogonRequests.h"
#include "database/errors/ErrorLog.h"
#include "login/LogonCore.h"
#include "platform/IniFile.h"
#include "settings/LocalIni.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;
using test::queryText;
using test::runSql;

// Part of the message expected when the login procedure call fails.
constexpr const char* AppTitle = "連動ﾃﾞｰﾀの作成";

class Logon : public ::testing::Test {
protected:
    // SetUp writes both sections of the local file with empty host names and adds two operators of
    // group 10000. Operator 20 has both the MYNUMBER_ADM and JIMUSHO columns set to 1. Operator 30
    // has a password with inner and trailing spaces and sets neither column.
    void SetUp() override {
        Env().LocalIniFile = s.box.dir("tlvzaimu.ini");
        Env().PcName = "TESTPC";
        Env().AppTitleText = AppTitle;
        Env().OperatorCode = 0;
        // The local section gets the system folder the environment already holds. The server
        // section starts empty, so client mode has to fill it before it can connect.
        writeSection(LocalSection, "", Env().SysDir);
        writeSection(ServerSection, "", "");
        runSql(
            s.catalogue(),
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) VALUES "
            "(10000, 20, '山田', 1, 'yamada', 1, 1);"
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES "
            "(10000, 30, '佐藤', 2, 'Pass Word ');");
    }

    // Writes the same user and password into whichever section is named. updateFile puts them on
    // disk so that the next LogonRun reads them.
    void writeSection(const char* section, const std::string& host, const std::string& sysDir) {
        platform::IniFile ini(Env().LocalIniFile);
        ini.writeString(section, "HOSTNAME", host);
        ini.writeString(section, "SYSDIR", sysDir);
        ini.writeString(section, "USER", "tolvan");
        ini.writeString(section, "PASSWORD", "QOPZEL");
        ini.updateFile();
    }
    // LIST joins the rows of OPCODE@PCNAME with commas. The tests expect an empty text when there
    // is no entry.
    std::string logons() {
        return queryText(s.catalogue(), "SELECT LIST(OPCODE || '@' || PCNAME) FROM LOGONUSERLIST");
    }

    DmSandbox s;
};

TEST_F(Logon, CorrectPasswordSetsTheOperatorValuesAndRecordsTheLogin) {
    ASSERT_EQ(LogonRun(standAloneLogin("20", "yamada")), TLogonResult::LoggedIn);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_TRUE(s.dialogs.notices().empty());
    const TEnvironment& env = Env();
    // The stored code equals group 10000 times 10000 plus 20, which is 100000020, while LoginCode
    // keeps the 20 that was typed.
    EXPECT_EQ(env.OperatorCode, 100000020);
    EXPECT_EQ(env.LoginCode, 20);
    EXPECT_EQ(env.OperatorName, "山田");
    EXPECT_EQ(env.JobLevel, 1);
    EXPECT_EQ(env.ConnectMode, 0);
    EXPECT_EQ(env.DbUser, "TOLVAN");
    EXPECT_EQ(env.DbPassword, "qopzel");
    // These two flags follow the MYNUMBER_ADM and JIMUSHO columns: true for operator 20, and false
    // for operator 30, who sets neither.
    EXPECT_TRUE(LogonValues().MyNumberAdmin);
    EXPECT_TRUE(LogonValues().OfficeOperator);
    EXPECT_EQ(LogonValues().ServerWorkDir, "");
    EXPECT_EQ(ReadConnectKind(), 0);
    // After a login the database stays connected, but the default transaction is no longer active.
    EXPECT_TRUE(s.dm().IBDatabaseDEF.connected());
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
    EXPECT_EQ(logons(), "100000020@TESTPC");

    // The full code of the group is accepted as well; the password goes exactly as typed.
    s.dm().DeleteLogonInfo();
    EXPECT_EQ(logons(), "");
    // A code that already carries the group is accepted as well, and a password with spaces passes
    // only as typed.
    ASSERT_EQ(LogonRun(standAloneLogin("100000030", "Pass Word ")), TLogonResult::LoggedIn);
    EXPECT_EQ(Env().OperatorCode, 100000030);
    EXPECT_EQ(Env().OperatorName, "佐藤");
    EXPECT_FALSE(LogonValues().MyNumberAdmin);
    EXPECT_FALSE(LogonValues().OfficeOperator);
}

TEST_F(Logon, WrongCodesAndPasswordsAreRefusedWithTheSameMessage) {
    struct Case {
        const char* code;
        const char* password;
        // False where the code is refused before a connection is opened; true where the procedure
        // itself refuses.
        bool reachesTheDatabase;
    };
    const Case cases[] = {
        {"9", "yamada", false},    {"abc", "yamada", false}, {"", "", false},
        {"20", "wrong", true},     {"20", "Yamada", true},   {"20", " yamada", true},
        {"30", "Pass Word", true}, {"40", "yamada", true},   {"10", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.password);
        // Closing first lets the connected() check tell whether this case opened the connection.
        s.dm().IBDatabaseDEF.closeQuietly();
        s.dialogs.clear();
        EXPECT_EQ(LogonRun(standAloneLogin(c.code, c.password)), TLogonResult::WrongCode);
        ASSERT_EQ(s.dialogs.messages().size(), 1u);
        EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(s.dialogs.messages()[0].text,
                  "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
        EXPECT_EQ(s.dm().IBDatabaseDEF.connected(), c.reachesTheDatabase);
        EXPECT_EQ(Env().OperatorCode, 0);
    }
    EXPECT_EQ(logons(), "");
}

TEST_F(Logon, OperatorLoggedInThroughALiveConnectionIsRefused) {
    // Another program holds the login of operator 20 through its own connection.
    FbAttachment other;
    // A separate attachment calls the procedure as OTHERPC and commits. Its answer 0 leaves an
    // entry for operator 20 that the login below meets.
    other.open(s.catalogue(), test::FbFixture::params());
    {
        FbTransaction t(other, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        q.setSql("SELECT NUM FROM LOGONUSERTEST('OTHERPC', 10000, 20, 2, 'yamada')");
        q.open();
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.asInteger(0), 0);
        q.close();
        t.commit();
    }
    EXPECT_EQ(LogonRun(standAloneLogin("20", "yamada")), TLogonResult::AlreadyLoggedIn);
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text,
              "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
    EXPECT_EQ(Env().OperatorCode, 0);
    EXPECT_EQ(logons(), "100000020@OTHERPC");

    // Once that program has ended without logging off, its entry is replaced.
    other.detach();
    s.dialogs.clear();
    EXPECT_EQ(LogonRun(standAloneLogin("20", "yamada")), TLogonResult::LoggedIn);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_EQ(logons(), "100000020@TESTPC");
}

TEST_F(Logon, OtherProcedureAnswersLeaveTheLoginOpenWithoutAMessage) {
    // The replacement procedure answers NUM 2. LogonRun then returns NotAnswered and shows no
    // message. OperatorCode and JobLevel stay 0, although the answer carries a job level of 9.
    runSql(s.catalogue(),
           "SET TERM ^ ;\nCREATE OR ALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(127), GROUPID INTEGER, "
           "OPCODE INTEGER, APPVERSION INTEGER, PASWORD VARCHAR(254)) RETURNS (NUM INTEGER, "
           "LOGINCODE INTEGER, JOBLEVEL INTEGER) AS BEGIN NUM = 2; LOGINCODE = 20; JOBLEVEL = 9; "
           "SUSPEND; END^\nSET TERM ; ^\n");
    EXPECT_EQ(LogonRun(standAloneLogin("20", "yamada")), TLogonResult::NotAnswered);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_EQ(Env().OperatorCode, 0);
    EXPECT_EQ(Env().JobLevel, 0);
}

TEST_F(Logon, FailedProcedureCallIsLoggedAndEndsTheProgram) {
    // Without the procedure the call fails. The error must reach the error log under the handler
    // name checked below, and no transaction may be left active.
    runSql(s.catalogue(), "DROP PROCEDURE LOGONUSERTEST;");
    EXPECT_EQ(LogonRun(standAloneLogin("20", "yamada")), TLogonResult::Failed);
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
    EXPECT_EQ(s.dialogs.messages()[0].text,
              std::string("ログイン処理に失敗しました。\r") + AppTitle + "を終了します。");
    EXPECT_NE(test::readBytes(errorLogLastFile()).find("Error=TLogonBox.OKBtnClick"), std::string::npos);
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
}

TEST_F(Logon, ClientModeNeedsTheServersNameAndDataPath) {
    // The empty server host from SetUp gives the first message. With a host but no data path, the
    // second call adds the second message.
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::SettingsMissing);
    writeSection(ServerSection, "dbserver", "");
    EXPECT_EQ(LogonRun(clientLogin("20", "yamada")), TLogonResult::SettingsMissing);
    EXPECT_EQ(s.dialogs.texts(),
              (std::vector<std::string>{"データサーバーのコンピュータ名が設定されていません。\r[サーバー設定]"
                                        "ボタンを押して正しい情報を入力して下さい。",
                                        "データサーバー上のデータパスが設定されていません。\r[サーバー設定]"
                                        "ボタンを押して正しい情報を入力して下さい。"}));
    // The call switches the mode to client even though it stops before connecting.
    EXPECT_EQ(Env().ConnectMode, 1);
    EXPECT_FALSE(s.dm().IBDatabaseDEF.connected());
}

TEST_F(Logon, UnreachableCatalogueShowsTheLikelyCauses) {
    const std::string missing = s.dbs.file("nowhere");
    const std::string broken = s.dbs.file("broken");
    std::filesystem::create_directories(broken);
    // A file of filler bytes under the catalogue's name makes the connection fail for a reason
    // other than a missing file. This gives the third case its exception text.
    test::writeBytes(broken + "/tlvaccdef.fdb", std::string(32768, 'x'));
    struct Case {
        int kind;
        std::string sysDir;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {0,
         missing,
         {"ログイン処理に失敗しました。以下の理由が考えられます。", "１）データファイルが見つからない。",
          "２）別のプロセスがデータファイルを使用中。"}},
        {1,
         missing,
         {"ログイン処理に失敗しました。以下の理由が考えられます。",
          "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
          "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
          "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)"
          "が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"}},
        {0,
         broken,
         {"財務システムデータベースの接続処理に失敗しました。", "[例外内容]", "(IBXエラーコード:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        writeSection(LocalSection, "", c.sysDir);
        // Both sections get the same folder, and the server section gets the local host address,
        // so each case can run in the mode its kind selects.
        writeSection(ServerSection, LocalHostAddress, c.sysDir);
        s.dialogs.clear();
        EXPECT_EQ(LogonRun(login(ConnectModeOf(c.kind), "20", "yamada")), TLogonResult::NotConnected);
        EXPECT_TRUE(s.dialogs.messages().empty());
        ASSERT_EQ(s.dialogs.notices().size(), 1u);
        const TMessage2InfoRec& n = s.dialogs.notices()[0];
        EXPECT_EQ(n.title, "情報");
        EXPECT_EQ(n.kind, 2);
        // Each line is compared only by its start, so the exception text after the prefix may
        // vary. The line after the last expected one must be empty.
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(n.lines[i].text.substr(0, c.lines[i].size()), c.lines[i]) << i;
        EXPECT_TRUE(n.lines[c.lines.size()].text.empty());
    }
}

} // namespace
} // namespace morvik
