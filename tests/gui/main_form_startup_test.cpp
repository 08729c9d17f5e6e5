// The main form's start-up as the user and the launching window see it: each start-up failure shows its own
// message and stops before the next check; a launched run disables the launching window, drops the
// output-file page, keeps the path up to a comma, and when it stops after reading its argument the window is
// enabled again and told 2; a refused argument posts nothing. Programs already running stop the start before
// any window exists.
#include "WizardSandbox.h"
#include "app/Startup.h"
#include "app/forms/RendoApplication.h"
#include "controls/forms/QtDialogs.h"
#include "database/records/Gengo.h"
#include "depreciation/hj19.h"
#include "platform/NamedMutex.h"
#include "platform/StopSignal.h"

#include <QMessageBox>

#include <filesystem>
#include <ostream>

namespace morvik::test {
namespace {

// This is the same value as the first field of kArgument, so a listener on this handle receives
// what a run launched with kArgument sends to its launching window.
constexpr platform::WindowHandle kWindow = 1234;
// Four comma-separated fields. MainFormLaunch below shows 32769 and 5 read into FNotifyMsg and
// FNotifyWParam, and the rest taken as the export path.
const std::string kArgument = "1234,32769,5,/srv/out/rc25.xml";

// One start-up scenario: its arguments, AppInfo.ini and installed version, with the single error
// message and the outcome expected from them.
struct StartCase {
    const char* name;
    std::vector<std::string> args;
    std::string appInfo; // "" = no AppInfo.ini, "unreadable" = a file whose reading fails
    std::string version; // installed product version
    std::string message; // "" = starts
    TFormCreateResult result;
    std::vector<std::string> launchingWindow; // what the launching window receives, to the form's end
};

// gtest finds this through argument-dependent lookup, so failures and parameter listings show the
// case name instead of the struct's raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class MainFormStartup : public ::testing::TestWithParam<StartCase> {};

TEST_P(MainFormStartup, FailuresShowTheirMessageAndStopInOrder) {
    const StartCase& c = GetParam();
    // The sandbox is built with the case's installed product version; an empty version gets the
    // same mismatch message as 8.9.9.
    WizardSandbox s(c.version);
    // An empty appInfo removes the file, and "unreadable" replaces it with a link to
    // /proc/self/mem, which exists but fails when read from its start. Anything else is written as
    // the file's content.
    if (c.appInfo.empty())
        std::filesystem::remove(s.db.box.dir("install/bin/AppInfo.ini"));
    else if (c.appInfo == "unreadable") {
        std::filesystem::remove(s.db.box.dir("install/bin/AppInfo.ini"));
        std::filesystem::create_symlink("/proc/self/mem", s.db.box.dir("install/bin/AppInfo.ini"));
    } else
        s.db.box.writeAppInfo(c.appInfo);
    // The listener is made before the form so that no message sent during construction is missed.
    platform::WindowChannelListener window(kWindow);

    WizardForm w(s, c.args);
    EXPECT_EQ(w.created, c.result);
    if (c.message.empty()) {
        // lastText() is printed only on failure, to show the unexpected message.
        EXPECT_TRUE(s.db.dialogs.messages().empty()) << s.db.dialogs.lastText();
    } else {
        // Exactly one message proves that no check after the first failure showed anything.
        ASSERT_EQ(s.db.dialogs.messages().size(), 1u) << "the first failure stops the start";
        EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(s.db.dialogs.messages()[0].text, c.message);
    }
    // The form is destroyed before the check, since launchingWindow lists what arrives up to the
    // form's end, including the re-enable and the post.
    w.destroy();
    EXPECT_EQ(received(window), c.launchingWindow);
}

// The window is disabled, brought to the front and enabled again, then sent a posted message with
// 32769 and 5 from kArgument followed by 2.
const std::string kPosted2[] = {"ENABLE 0", "FOREGROUND", "ENABLE 1", "POST 32769 5 2"};
std::vector<std::string> posted2() {
    return {std::begin(kPosted2), std::end(kPosted2)};
}

// The lambda names each instance after its case, e.g.
// Start/MainFormStartup.FailuresShowTheirMessageAndStopInOrder/NoAppInfo.
INSTANTIATE_TEST_SUITE_P(
    Start, MainFormStartup,
    ::testing::Values(
        StartCase{"StandAloneStarts", {}, sandboxAppInfo(), "9.3.1", "", TFormCreateResult::Created, {}},
        StartCase{"MinimumVersionStarts", {}, sandboxAppInfo(), "9.0.0", "", TFormCreateResult::Created, {}},
        StartCase{"NoAppInfo", {}, "", "9.3.1", MsgAppInfoNotFound, TFormCreateResult::Stop, {}},
        StartCase{
            "EmptyOem", {}, sandboxAppInfo(""), "9.3.1", MsgAppInfoNoValue, TFormCreateResult::Stop, {}},
        StartCase{"UnreadableAppInfo",
                  {},
                  "unreadable",
                  "9.3.1",
                  MsgAppInfoUnreadable,
                  TFormCreateResult::Stop,
                  {}},
        StartCase{"OldProduct",
                  {},
                  sandboxAppInfo(),
                  "8.9.9",
                  VersionMismatchMessage("Brevant財務", "9.0.0"),
                  TFormCreateResult::Stop,
                  {}},
        StartCase{"NoProductVersion",
                  {},
                  sandboxAppInfo(),
                  "",
                  VersionMismatchMessage("Brevant財務", "9.0.0"),
                  TFormCreateResult::Stop,
                  {}},
        // Launched: the argument is read first, so a later stop posts 2 and enables the window again.
        StartCase{"LaunchedWithoutAppInfo",
                  {kArgument},
                  "",
                  "9.3.1",
                  MsgAppInfoNotFound,
                  TFormCreateResult::Stop,
                  posted2()},
        StartCase{"LaunchedOldProduct",
                  {kArgument},
                  sandboxAppInfo(),
                  "8.9.9",
                  VersionMismatchMessage("Brevant財務", "9.0.0"),
                  TFormCreateResult::Stop,
                  posted2()},
        // Refused arguments: nothing of them is used, nothing is posted, AppInfo.ini is not even read.
        StartCase{"TwoArguments",
                  {"1234,32769,5,/srv/my", "file.xml"},
                  "",
                  "9.3.1",
                  MsgInvalidArgument,
                  TFormCreateResult::StopUnposted,
                  {}},
        StartCase{"FieldNotANumber",
                  {"1234,abc,5,/srv/out.xml"},
                  sandboxAppInfo(),
                  "9.3.1",
                  MsgInvalidArgument,
                  TFormCreateResult::StopUnposted,
                  {}}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

// The fourth field ends at the next comma, so "/srv/out/rc25,copy.xml" leaves "/srv/out/rc25" and
// ",copy.xml" is dropped.
TEST(MainFormLaunch, LaunchedRunDisablesTheWindowDropsPage4AndCutsThePathAtAComma) {
    WizardSandbox s;
    platform::WindowChannelListener window(kWindow);
    WizardForm w(s, {"1234,32769,5,/srv/out/rc25,copy.xml"});
    ASSERT_EQ(w.created, TFormCreateResult::Created);
    // While the form lives, the launching window has so far only been disabled.
    EXPECT_EQ(received(window), std::vector<std::string>{"ENABLE 0"});
    // Without page 4 the output-file edit is never made, so Edit4a is null.
    EXPECT_EQ(w.pages(),
              (QStringList{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page5")}));
    EXPECT_EQ(w.form->Edit4a, nullptr);
    EXPECT_EQ(w.core->exporter()->FExportFile, "/srv/out/rc25") << "the path ends at the comma";
    EXPECT_EQ(w.core->FNotifyMsg, 32769);
    EXPECT_EQ(w.core->FNotifyWParam, 5);
    EXPECT_EQ(w.form->windowTitle(),
              QStringLiteral("連結納税のMorvik（平成25年度版 以降） from Brevant財務（減価償却）"));
    EXPECT_EQ(
        w.form->Memo1a->toPlainText(),
        QStringLiteral("『Brevant財務』から『連結納税のMorvik（減価償却）』へデータの連動をおこないます。"));
    EXPECT_EQ(w.form->Memo1b->toPlainText(),
              QStringLiteral("『Brevant財務』が起動している場合は終了してください。\n\n\n\n\n\n"
                             "作成を始めるには[次へ]をクリックしてください。"));
    EXPECT_EQ(w.form->Label2a->text(),
              QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));
}

TEST(MainFormLaunch, StandAloneRunShowsFourPagesAndProposesTheLastFile) {
    WizardSandbox s;
    WizardForm w(s);
    ASSERT_EQ(w.created, TFormCreateResult::Created);
    EXPECT_EQ(w.pages(), (QStringList{QStringLiteral("page1"), QStringLiteral("page2"),
                                      QStringLiteral("page4"), QStringLiteral("page5")}));
    EXPECT_EQ(w.page(), QStringLiteral("page1"));
    EXPECT_EQ(w.form->Memo1a->toPlainText(),
              QStringLiteral("『Brevant財務』から『連結納税のMorvik（減価償却）』へデータを連動させるための\n"
                             "中間ファイルを作成します。"));
    EXPECT_EQ(
        w.form->Label4a->text(),
        QStringLiteral("連動先となる『連結納税のMorvik（減価償却）』で使用する中間ファイルを指定します。"));
    // A fresh sandbox holds no earlier output file, so the proposed name is empty.
    EXPECT_EQ(w.form->Edit4a->text(), QString()) << "no file used before";
    // The form's size and font are checked as fixed values, and Memo5b has a font family of its
    // own.
    EXPECT_EQ(w.form->size(), QSize(677, 439));
    EXPECT_EQ(w.form->Button2->text(), QStringLiteral("次へ(&N) >"));
    // Button1 is hidden on page 1, and the pages test shows it again on page 2.
    EXPECT_TRUE(w.form->Button1->isHidden());
    EXPECT_EQ(w.form->btnCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_EQ(QFontInfo(w.form->font()).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(w.form->Memo5b->font()).family(), QStringLiteral("IPAGothic"));
}

TEST(MainFormLaunch, ACancelledLoginEndsTheRunAndTheLaunchingWindowIsToldTwo) {
    WizardSandbox s;
    platform::WindowChannelListener window(kWindow);
    WizardForm w(s, {kArgument});
    ASSERT_EQ(w.created, TFormCreateResult::Created);
    // Login is replaced before show(), so the first showing runs a login that reports cancel.
    w.form->Login = [] { return false; };
    ASSERT_TRUE(w.show());
    EXPECT_TRUE(w.terminated) << "the program ends";
    EXPECT_FALSE(DM().IBDatabaseDEF.connected());
    // The application title is still set although the login was cancelled.
    EXPECT_EQ(Env().AppTitleText, "Morvik連動コンポーネント");
    // Only after destroy() is the launching window enabled again and sent the post.
    w.destroy();
    EXPECT_EQ(received(window),
              (std::vector<std::string>{"ENABLE 0", "FOREGROUND", "ENABLE 1", "POST 32769 5 2"}));
}

TEST(MainFormLaunch, ASuccessfulFirstShowingReadsTheOperatorsSettingsAndStays) {
    WizardSandbox s;
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    EXPECT_FALSE(w.terminated);
    EXPECT_TRUE(w.core->FLoggedIn);
    EXPECT_FALSE(EraList().empty()) << "the era list is loaded";
    EXPECT_EQ(w.page(), QStringLiteral("page1"));
    // The window's close box: cancelled, and the login entry goes with the connections.
    w.form->close();
    // Closing with the close box ends with Stopped, logs out and disconnects IBDatabaseDEF.
    EXPECT_EQ(w.core->FResultCode, TResultCode::Stopped);
    EXPECT_FALSE(w.core->FLoggedIn);
    EXPECT_FALSE(DM().IBDatabaseDEF.connected());
}

TEST(MainFormLaunch, AStopSignalClosesTheWizardAndRemovesTheLoginEntry) {
    WizardSandbox s;
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    // A login entry for this operator and PC is inserted, so the count of 0 at the end proves the
    // stop removed it.
    runSql(s.db.catalogue(), "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME) VALUES (" +
                                 std::to_string(Env().OperatorCode) + ", '" + Env().PcName + "');");
    // Stop signals are watched only from here on, after the form is shown.
    WatchStopSignals(*w.form);
    platform::requestStop();
    // waitFor polls until the form is no longer visible or gives up. The stop request is cleared
    // before any check, so later tests do not see it.
    const bool closed = waitFor([&] { return !w.form->isVisible(); });
    platform::clearStopRequest();
    EXPECT_TRUE(closed);
    EXPECT_EQ(w.core->FResultCode, TResultCode::Stopped);
    EXPECT_FALSE(w.core->FLoggedIn);
    EXPECT_FALSE(DM().IBDatabaseDEF.connected());
    EXPECT_EQ(queryText(s.db.catalogue(), "SELECT COUNT(*) FROM LOGONUSERLIST"), "0");
}

// The programs of the product that refuse a start, by their single-instance names; the first that exists
// decides, and no window is made.
TEST(RendoEntry, ARunningProductOrSecondInstanceStopsBeforeAnyWindow) {
    // Only an AppSandbox is needed here: RunRendo is called as the program's entry, with argc and
    // argv.
    AppSandbox box;
    struct Case {
        std::vector<const char*> held;
        const char* message;
    };
    // Every case also holds MutexRendo, so the first two prove a running product's name is checked
    // before the program's own; the last case holds only that one.
    const Case cases[] = {
        {{MutexBrevant, MutexRendo}, MsgBrevantRunning},
        {{MutexBrevantTools, MutexRendo}, MsgBrevantToolsRunning},
        {{MutexRendo}, MsgAlreadyRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The mutexes live in this vector, so they are released at the end of each iteration,
        // before the next case holds its names.
        std::vector<std::unique_ptr<platform::NamedMutex>> held;
        for (const char* name : c.held)
            held.push_back(std::make_unique<platform::NamedMutex>(name));
        QString text, title;
        bool windowShown = true;
        // The handler records the box's text and title and whether a TForm1 is visible, then
        // clicks the first button to let RunRendo go on.
        whenModalOpens([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            text = box->text();
            title = box->windowTitle();
            windowShown = visibleTopLevel<TForm1>() != nullptr;
            box->buttons().front()->click();
        });
        // argv needs writable char arrays and a trailing null, as for main.
        char name[] = "morvik-rendo";
        char* argv[] = {name, nullptr};
        // 2 is the return for each refused start here and for the invalid argument below.
        EXPECT_EQ(RunRendo(1, argv), 2);
        EXPECT_EQ(text, QString::fromUtf8(c.message));
        EXPECT_EQ(title, QStringLiteral("情報"));
        EXPECT_FALSE(windowShown);
    }
}

TEST(RendoEntry, TwoArgumentsStopWithTheInvalidArgumentMessage) {
    AppSandbox box;
    platform::WindowChannelListener window(kWindow);
    QString text;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        text = box->text();
        box->buttons().front()->click();
    });
    char name[] = "morvik-rendo";
    // Two arguments are refused before the window field 1234 is used, so the listener receives
    // nothing.
    char a1[] = "1234,32769,5,/srv/my";
    char a2[] = "file.xml";
    char* argv[] = {name, a1, a2, nullptr};
    EXPECT_EQ(RunRendo(3, argv), 2);
    EXPECT_EQ(text, QStringLiteral("不正な引数が渡されました。\n\nアプリケーションを強制終了します。"));
    EXPECT_TRUE(received(window).empty()) << "the window was never disabled";
    EXPECT_FALSE(platform::NamedMutex::exists(MutexRendo)) << "the instance name goes with the run";
}

} // namespace
} // namespace morvik::test
