// GUI entry of the wizard "連動ﾃﾞｰﾀの作成": the single-instance guard, the launch argument, AppInfo.ini and
// the application environment. The wizard itself is not part of this entry yet.
#include "app/Startup.h"
#include "controls/forms/QtDialogs.h"
#include "database/errors/ErrorLog.h"
#include "database/module/AppState.h"
#include "platform/NamedMutex.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowChannel.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include <QApplication>
#include <exception>
#include <string>
#include <vector>

using namespace morvik;

namespace {

// The launching window's side of the run: disabled while the wizard runs; at the end brought to the
// front, enabled and told the outcome (0 created, 1 cancelled, 2 failed).
class LaunchingWindow {
public:
    void attach(const TLaunchArgs& args) {
        args_ = args;
        platform::windowEnable(args_.ParentWnd, false);
    }
    void setResult(int code) { result_ = code; }
    ~LaunchingWindow() {
        platform::windowForeground(args_.ParentWnd);
        platform::windowEnable(args_.ParentWnd, true);
        if (args_.ParentWnd != 0)
            platform::windowPost(args_.ParentWnd, args_.NotifyMsg, args_.NotifyWParam, result_);
    }

private:
    TLaunchArgs args_;
    int result_ = 2;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QtDialogs qtDialogs;
    AppState& state = AppState::create();
    state.setDialogs(&qtDialogs);
    struct FreeState {
        ~FreeState() { AppState::destroy(); }
    } freeState;

    // Another program of the product, or this one, already running: say so and stop.
    const InstanceConflict conflict = checkSingleInstance();
    if (conflict != InstanceConflict::None) {
        showMessage(MsgKind::Information, instanceConflictMessage(conflict), MsgButtons::Ok);
        return 0;
    }
    const auto instanceMutex = createInstanceMutex();
    QApplication::setApplicationDisplayName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    SetTerminateRequestHook([] { QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection); });

    std::vector<std::string> args(argv + 1, argv + argc);
    TLaunchArgs launch;
    if (parseLaunchArguments(args, launch) == LaunchParse::Invalid) {
        showMessage(MsgKind::Error, MsgInvalidArgument, MsgButtons::Ok);
        return 1;
    }
    LaunchingWindow launcher;
    if (!args.empty()) launcher.attach(launch);

    const std::string exe = platform::exePath();
    const int appInfo = ReadAppInfo(exe, AppInfo());
    if (appInfo != 1) {
        showMessage(MsgKind::Error, appInfoResultMessage(appInfo), MsgButtons::Ok);
        return 1;
    }
    applyAppInfo(AppInfo());

    try {
        BuildEnvironment(exe);
    } catch (const EEnvironmentError& e) {
        showMessage(MsgKind::Error, e.what(), MsgButtons::Yes);
        return 1;
    } catch (const std::exception&) {
        showMessage(MsgKind::Error, formatStartupText(MsgInitFailed, Env().AppTitleText), MsgButtons::Yes);
        return 1;
    }
    return 0;
}
