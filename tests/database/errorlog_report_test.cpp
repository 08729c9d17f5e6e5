/*
 * Tests LogDbError, which appends an entry to the error log, keeps only the newest entry in the
 * last-error file, and shows a dialog built from the caller's message, the status code, the driver
 * text and the explanation. Each test makes a sandbox, fills the shared environment through
 * prepare, and records dialogs instead of showing them. Fatal status codes also request
 * termination once and set a flag; after that, later errors are neither logged nor shown. For that
 * reason the fatal test resets AppState for each case. ShowErrorDetail is checked separately for
 * how it adds a detail section.
 */
#include "../support/AppSandbox.h"
#include "../support/RecordingDialogs.h"
#include "database/errors/ErrorLog.h"
#include "database/module/AppState.h"

#include <gtest/gtest.h>
#include <regex>

using namespace morvik;
using morvik::test::AppSandbox;
using morvik::test::RecordingDialogs;

namespace {

// An environment with a log folder, a computer name and a server name.
void prepare(const AppSandbox& box) {
    // The last test in the file skips this step, to show that the dialog appears even with no log
    // folder.
    Env().LogDir = box.dir("log");
    std::filesystem::create_directories(Env().LogDir);
    Env().PcName = "TESTPC";
    Env().ServerHost = "dbhost";
    Env().OperatorCode = 7;
}

std::string logText() {
    // The log files are stored in CP932 and converted back before comparison.
    return platform::fromCp932(morvik::test::readBytes(errorLogFile()));
}
std::string lastText() {
    return platform::fromCp932(morvik::test::readBytes(errorLogLastFile()));
}

// Appended after the first part of every fatal message. The shared-server note follows it only
// when ConnectMode is 0.
const char* const FatalTail =
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセ"
    "ージが表示される場合があります）\rアプリケーションが終了しましたら再起動して下さい。\r";

} // namespace

TEST(LogDbError, WritesTheEntryAndShowsTheMessageWithDetails) {
    AppSandbox box;
    prepare(box);
    // Supplies the path that appears after ServerHost and a colon in the DBName field.
    SetErrorLogDbNameProvider([] { return std::string("/data/0001/tlvacc.fdb"); });
    RecordingDialogs dlg;
    LogDbError(EDatabaseError("I/O error during open", 335544344, -902), "TDM.fnAccDatConnected",
               "会社データに接続できませんでした。");

    const std::string entry = logText();
    std::smatch m;
    // An entry is two CRLF-ended lines. The first holds a timestamp, the PC name, the operator
    // code and the version fields. The second is the error line.
    ASSERT_TRUE(std::regex_match(entry, m,
                                 std::regex("(\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}),(.*)\r\n(.*)\r\n")))
        << entry;
    // Fields with no value in this environment stay empty but keep their names.
    EXPECT_EQ(m[2].str(), "TESTPC,7,Serial=,AppVer=,DBName=dbhost:/data/0001/tlvacc.fdb,DataVer=");
    EXPECT_EQ(m[3].str(),
              "Error=TDM.fnAccDatConnected [335544344] (-902) （ファイルの入出力エラーが発生しました）,"
              "I/O error during open");

    ASSERT_EQ(dlg.messages().size(), 1u);
    EXPECT_EQ(dlg.messages()[0].kind, MsgKind::Error);
    EXPECT_EQ(dlg.messages()[0].buttons, MsgButtons::Ok);
    // The caller's message comes first. A [詳細情報] section follows, holding the status code, the
    // driver text and the explanation on separate CR-ended lines.
    EXPECT_EQ(
        dlg.messages()[0].text,
        "会社データに接続できませんでした。\r\r[詳細情報]\rIBXエラーコード:335544344\rI/O error during open\r（ファイルの入出力エラーが発生しました）");
    // A status code that is not fatal leaves the flag clear.
    EXPECT_FALSE(FatalDbErrorReported());
}

TEST(LogDbError, TwoErrorsAppendTwoEntriesAndKeepTheLastAlone) {
    AppSandbox box;
    prepare(box);
    RecordingDialogs dlg;
    LogDbError(EDatabaseError("first", 335544345, -901), "TDM.A", "");
    LogDbError(EDatabaseError("second", 335544336, -913), "TDM.B", "");
    const std::string log = logText();
    EXPECT_NE(log.find("Error=TDM.A [335544345]"), std::string::npos);
    EXPECT_NE(log.find("Error=TDM.B [335544336]"), std::string::npos);
    EXPECT_LT(log.find("TDM.A"), log.find("TDM.B"));
    const std::string last = lastText();
    // The last-error file holds only the newest entry, not the whole log.
    EXPECT_EQ(last.find("TDM.A"), std::string::npos);
    EXPECT_NE(last.find("Error=TDM.B [335544336] (-913) （デッドロック：変更できません。）,second\r\n"),
              std::string::npos);
    // With an empty caller message the error is still logged, but no dialog is shown.
    EXPECT_TRUE(dlg.messages().empty()) << "an empty message logs but shows nothing";
}

TEST(LogDbError, UnknownStatusCodeExplainsAsOneBlank) {
    AppSandbox box;
    prepare(box);
    RecordingDialogs dlg;
    LogDbError(EDatabaseError("odd", 123, -1), "TDM.X", "");
    // There are two spaces between (-1) and the comma: one from the format and the single blank
    // returned for an unknown code.
    EXPECT_NE(lastText().find("Error=TDM.X [123] (-1)  ,odd\r\n"), std::string::npos) << lastText();
}

TEST(LogDbError, FatalCodesEndTheProgramAndSilenceLaterErrors) {
    struct Case {
        std::int64_t code;
        int connectMode;
        std::string message;
    };
    const std::string network =
        "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が"
        "切断されました。";
    const std::string note = "\r※注意 共有サーバーのデータ利用時は自動保管されません。\r";
    // The connection-loss code shows its own message in place of an explanation, while 335544333
    // shows its table text. Only ConnectMode 0 adds the shared-server note.
    const Case cases[] = {
        {335544721, 0, network + FatalTail + note},
        {335544721, 1, network + FatalTail},
        {335544333, 0, std::string("（isc 内部のソフトウェア一貫性チェック）") + FatalTail + note},
    };
    for (const auto& c : cases) {
        AppState::resetForTest(); // a fatal failure silences the log for the rest of the state's life
        AppSandbox box;
        prepare(box);
        Env().ConnectMode = c.connectMode;
        int terminations = 0;
        // Counts termination requests instead of ending the test program.
        SetTerminateRequestHook([&terminations] { ++terminations; });
        RecordingDialogs dlg;
        LogDbError(EDatabaseError("lost", c.code, -902), "TDM.fnSysDatConnected", "");
        EXPECT_TRUE(FatalDbErrorReported());
        EXPECT_EQ(terminations, 1);
        ASSERT_EQ(dlg.messages().size(), 1u);
        EXPECT_EQ(dlg.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(dlg.messages()[0].text, c.message) << c.code;

        const std::string logBefore = logText();
        // A later error must leave the log and the dialogs unchanged and request no further
        // termination.
        LogDbError(EDatabaseError("later", 335544344, -902), "TDM.Later", "later message");
        EXPECT_EQ(logText(), logBefore) << "nothing more is logged";
        EXPECT_EQ(dlg.messages().size(), 1u) << "nothing more is shown";
        EXPECT_EQ(terminations, 1);
    }
}

TEST(LogDbError, WithoutALogFolderStillShowsTheMessage) {
    AppSandbox box;
    RecordingDialogs dlg;
    // No LogDir is set here, yet the dialog still appears.
    LogDbError(EDatabaseError("x", 335544344, -902), "TDM.X", "message");
    EXPECT_EQ(dlg.messages().size(), 1u);
}

TEST(ShowErrorDetail, AppendsTheDetailSection) {
    RecordingDialogs dlg;
    // Empty text shows no dialog at all.
    ShowErrorDetail("", "", MsgKind::Error);
    EXPECT_TRUE(dlg.messages().empty());
    ShowErrorDetail("text", "", MsgKind::Warning);
    // The detail section is added only when detail is non-empty, and the kind passed in is kept.
    ShowErrorDetail("text", "detail", MsgKind::Information);
    ASSERT_EQ(dlg.messages().size(), 2u);
    EXPECT_EQ(dlg.messages()[0].text, "text");
    EXPECT_EQ(dlg.messages()[0].kind, MsgKind::Warning);
    EXPECT_EQ(dlg.messages()[1].text, "text\r\r[詳細情報]\rdetail");
    EXPECT_EQ(dlg.messages()[1].kind, MsgKind::Information);
}
