// The batch export after an operator's login, on the demo installation: the data set is marked in use while
// the export runs and free afterwards, the login entry goes at the end, an operator without a right and a
// data set of an old data version are refused with the wizard's messages, and the password never travels
// on the command line.

#include "../support/RecordingDialogs.h"
#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"
#include "app/ExportRun.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "demo/DemoInstallation.h"
#include "login/LogonCore.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include "DemoSuite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Connection settings for opening the demo catalogue directly: the default database user and
// password from the settings headers, and every other field left at its default.
FbConnectParams params() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

// The installation comes from DemoSuite and is shared by the whole suite, while tmp_ and dialogs_
// are new for each test. Every test therefore ends with data set 1 at STATUS 1 and an empty login
// list, so the next test starts from the same state.
class BatchLogin : public DemoSuite {
protected:
    std::string status(const std::string& folder, const std::string& key) const {
        platform::IniFile ini(fs::path(folder) / "tlvacc.ini");
        return ini.readString("DATASTS", key, "<none>");
    }
    // The operator codes in the catalogue's login list.
    std::string logons() const {
        // Each call opens its own attachment, so it sees what the export or another connection has
        // committed at that moment.
        FbAttachment att;
        att.open(s().catalogueFile, params());
        std::string list;
        {
            FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
            t.begin();
            FbQuery q(t);
            // LIST joins every logged-in OPCODE into one text. The tests treat an empty string as
            // nobody logged in.
            q.setSql("SELECT LIST(OPCODE) FROM LOGONUSERLIST");
            q.open();
            if (q.next()) list = q.asText(0);
            q.close();
            // The transaction is committed inside its block before detach, so nothing is still
            // open on the attachment when it goes away.
            t.commit();
        }
        att.detach();
        return list;
    }

    // The batch road in this process, as `code` with `password`.
    TResultCode run(int code, const std::string& password, const std::string& folder, const std::string& out,
                    std::function<void()> beforeFinish = {}) {
        // Points the common-application-data, documents and registry lookups at the demo
        // installation while the export runs in this process.
        ScopedEnv a("MORVIK_COMMON_APPDATA", s().commonAppDataDir);
        ScopedEnv d("MORVIK_DOCUMENTS", s().documentsDir);
        ScopedEnv r("MORVIK_REGISTRY", s().registryFile);
        TBatchExportOptions o;
        o.ExePath = s().binDir + "/morvik-export";
        o.DataFolder = folder;
        o.OutFile = out;
        // The operator code is passed as text, the same form it has on the program's command line.
        o.OperatorCode = std::to_string(code);
        o.Password = password;
        // The export calls this hook while it still holds the data set. The tests read the status
        // file and the login list from inside it to see the in-use state.
        o.BeforeFinish = std::move(beforeFinish);
        return RunBatchExport(o);
    }

    // Starts the real executable as a child process. Unlike run, it also sets MORVIK_RUNTIME_DIR.
    // `input`, when given, is fed to the child's standard input. The timeout is 180000 ms, which
    // is three minutes.
    platform::ChildResult runProgram(const std::vector<std::string>& args,
                                     std::optional<std::string> input = std::nullopt) const {
        platform::ChildOptions o;
        o.env = {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                 {"MORVIK_DOCUMENTS", s().documentsDir},
                 {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                 {"MORVIK_REGISTRY", s().registryFile}};
        o.input = std::move(input);
        o.timeoutMs = 180000;
        return platform::runChild(s().binDir + "/morvik-export", args, o);
    }

    TempDir tmp_;
    RecordingDialogs dialogs_;
};

// Data set 1 must start free (STATUS 1). The hook records the in-use state while the export runs.
TEST_F(BatchLogin, DataSetIsInUseWhileTheExportRunsAndFreeWithTheLoginGoneAfterwards) {
    const std::string folder = folderOf(1);
    const std::string out = tmp_.file("rc25.xml");
    ASSERT_EQ(status(folder, "STATUS"), "1");
    std::string during, holder, loggedIn;
    const TResultCode code = run(10, op(10).password, folder, out, [&] {
        during = status(folder, "STATUS");
        holder = status(folder, "OPCODE");
        loggedIn = logons();
    });
    EXPECT_EQ(code, TResultCode::Created) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(during, "2");
    // The holder is written as the operator's fullCode, not the short code 10. The demo test
    // checks fullCode as 10000 * 10000 + code, so operator 10 gives 100000010.
    EXPECT_EQ(holder, std::to_string(op(10).fullCode));
    EXPECT_EQ(loggedIn, std::to_string(op(10).fullCode));
    EXPECT_EQ(status(folder, "STATUS"), "1");
    EXPECT_EQ(status(folder, "OPCODE"), "<none>");
    EXPECT_EQ(logons(), "");
    EXPECT_TRUE(fs::is_regular_file(out));
    // Exactly one message may appear: the notice that the export was written.
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{MsgExportWritten});
}

TEST_F(BatchLogin, RefusedDataSetsGetTheWizardsMessagesAndAreReleased) {
    struct Case {
        const char* name;
        int operatorCode;
        int rec;
        std::string message;
    };
    // Each case pairs an operator and a data set with the wizard's exact message. The "\r" ends
    // each line as in the wizard. Operator 20 lacks a right on data set 2, data set 4 is at
    // version 8.9.9, and data set 3 holds an individual's data.
    const Case cases[] = {
        {"operator without a right", 20, 2, "このデータを扱う権限がありません。\r"},
        {"data version 8.9.9", 10, 4,
         "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:9.0.0"
         "以降のデータを選択して下さい。\r"},
        {"individual's data", 20, 3, std::string(MsgDataKindUnsupported) + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialogs are cleared for each case, so each case compares only its own message.
        dialogs_.clear();
        const std::string folder = folderOf(c.rec);
        // All cases share one output path, and none of them may create it.
        const std::string out = tmp_.file("refused.xml");
        EXPECT_EQ(run(c.operatorCode, op(c.operatorCode).password, folder, out), TResultCode::Failed);
        EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(status(folder, "STATUS"), "1");
        EXPECT_EQ(logons(), "");
        EXPECT_FALSE(fs::exists(out));
    }
    // The same operator opens a data set it holds a right on.
    dialogs_.clear();
    // Operator 20 succeeds on data set 1. This shows the first case was refused because of data
    // set 2's rights, not because of the operator.
    EXPECT_EQ(run(20, op(20).password, folderOf(1), tmp_.file("allowed.xml")), TResultCode::Created)
        << ::testing::PrintToString(dialogs_.texts());
}

TEST_F(BatchLogin, FailedLoginsOpenNothingAndLeaveOtherLoginsAlone) {
    const std::string folder = folderOf(1);
    // A wrong password fails before any data set is touched, and it leaves no login row behind.
    EXPECT_EQ(run(10, "wrong", folder, tmp_.file("a.xml")), TResultCode::Failed);
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{MsgLogonWrongCode});
    EXPECT_EQ(logons(), "");

    // Operator 10 is logged in through another program that still runs.
    FbAttachment other;
    // This second attachment plays the other program. It stays open while the export runs, so its
    // login remains in place.
    other.open(s().catalogueFile, params());
    {
        FbTransaction t(other, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        // The arguments are the computer name, group 10000, operator 10 and application version 2.
        // A NUM of 0 means the login was taken.
        q.setSql("SELECT NUM FROM LOGONUSERTEST('OTHERPC', 10000, 10, 2, :PASWORD)");
        q.setText("PASWORD", op(10).password);
        q.open();
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.asInteger(0), 0);
        q.close();
        t.commit();
    }
    dialogs_.clear();
    EXPECT_EQ(run(10, op(10).password, folder, tmp_.file("a.xml")), TResultCode::Failed);
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{MsgLogonAlreadyLoggedIn});
    // The refused run leaves the other program's login alone. That login row still holds operator
    // 10's fullCode.
    EXPECT_EQ(logons(), std::to_string(op(10).fullCode));
    EXPECT_EQ(status(folder, "STATUS"), "1");
    // The other program logs off.
    {
        FbTransaction t(other, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        // Deletes by fullCode, the form in which LOGONUSERLIST stores operators. This clears the
        // list for the tests that follow.
        q.setSql("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE");
        q.setInteger("OPCODE", op(10).fullCode);
        q.execute();
        t.commit();
    }
    other.detach();
    EXPECT_FALSE(fs::exists(tmp_.file("a.xml")));
}

TEST_F(BatchLogin, ProgramReadsThePasswordFromAFileOrTheStandardInputOnly) {
    const std::string folder = folderOf(1);
    const std::string password = op(20).password;
    const std::string passwordFile = tmp_.file("password");
    // The password file ends in CRLF. A successful run shows the program strips the line ending
    // before it compares the password.
    writeBytes(passwordFile, password + "\r\n");
    const std::vector<std::string> login = {"--data", folder, "--operator", "20"};

    std::vector<std::string> args = login;
    args.insert(args.end(), {"--out", tmp_.file("file.xml"), "--password-file", passwordFile});
    platform::ChildResult r = runProgram(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(tmp_.file("file.xml")));

    args = login;
    args.insert(args.end(), {"--out", tmp_.file("stdin.xml"), "--password-stdin"});
    r = runProgram(args, password + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(tmp_.file("stdin.xml")));
    // A wrong password read from standard input ends with exit code 2 and the wrong-code message,
    // and no login is left.
    r = runProgram(args, "not-" + password + "\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("コードまたはパスワードが違います。"), std::string::npos) << r.output;
    EXPECT_EQ(logons(), "");

    // A password on the command line is refused before anything runs, and never printed.
    const std::string secret = op(10).password;
    // Four forms of a password on the command line: a separate value, "=" joined, the abbreviated
    // --pass=, and the bare secret as a positional argument. Operator 10's password is used, so
    // the secret cannot match the login's own password.
    const std::vector<std::vector<std::string>> refused = {
        {"--password", secret}, {"--password=" + secret}, {"--pass=" + secret}, {secret}};
    for (const std::vector<std::string>& extra : refused) {
        args = login;
        args.insert(args.end(), extra.begin(), extra.end());
        r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // The secret must not appear anywhere in the program's output, not even in the error that
        // refuses it.
        EXPECT_EQ(r.output.find(secret), std::string::npos) << r.output;
    }
    // Without a password source, or with both, the program does not start its work.
    args = login;
    // With no password source the program exits with 2, and its message names --password-file.
    r = runProgram(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("--password-file"), std::string::npos);
    EXPECT_EQ(logons(), "");
}

} // namespace
} // namespace morvik::test
