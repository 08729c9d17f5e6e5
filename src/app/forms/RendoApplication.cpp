#include "app/forms/RendoApplication.h"

#include "database/module/AppState.h"
#include "dataselect/forms/DataSentakuBox.h"

#include "app/Startup.h"
#include "app/WizardCore.h"
#include "app/forms/MainForm.h"
#include "controls/forms/Fonts.h"
#include "controls/forms/Language.h"
#include "controls/forms/QtDialogs.h"
#include "database/errors/ErrorLog.h"
#include "database/fb/FbEnvironment.h"
#include "database/module/DataModule.h"
#include "platform/NamedMutex.h"
#include "platform/SpecialFolders.h"
#include "platform/StopSignal.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace morvik {

namespace {

// The run's application state, freed however the run ends; a caller that made one already (a test) keeps
// its own, which the run gives back as it found it.
class RunState {
public:
    explicit RunState(QtDialogs& d) : own_(!coreStateExists()) {
        AppState& s = own_ ? AppState::create() : appState();
        s.setDialogs(&d);
    }
    ~RunState() {
        if (own_) {
            AppState::destroy();
            return;
        }
        SetTerminateRequestHook({});
        if (DMExists()) FreeDM();
        setDialogs(nullptr);
    }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

private:
    bool own_;
};

constexpr int StoppedAtStart = 2;

} // namespace

void WatchStopSignals(TForm1& form) {
    platform::installStopSignalHandlers();
    auto* timer = new QTimer(&form);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, &form, [timer, &form] {
        if (!platform::stopRequested()) return;
        // Long work ends first (the export looks at the request itself); a dialog open over the wizard is
        // closed as its close box would, one at a time.
        if (form.Busy()) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &form) {
            modal->close();
            return;
        }
        timer->stop();
        form.close();
    });
    timer->start();
}

int RunRendo(int argc, char** argv, const TRendoHooks& hooks) {
    // The program's own application object; a caller that made one already (a test) keeps it.
    std::unique_ptr<QApplication> ownApp;
    if (!QApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
    QApplication& app = *qApp;
    InstallJapaneseFonts(12);
    InstallJapaneseTranslations(app);
    QtDialogs qtDialogs;
    RunState state(qtDialogs);

    // The accounting product, its tool program or this program already running: say so and stop before
    // any window exists.
    const InstanceConflict conflict = checkSingleInstance();
    if (conflict != InstanceConflict::None) {
        showMessage(MsgKind::Information, instanceConflictMessage(conflict), MsgButtons::Ok);
        return StoppedAtStart;
    }
    const auto instanceMutex = createInstanceMutex();
    // A stop signal closes the wizard through its close, so that the data set and the login entry are
    // released; the client library must not shut the connections down before.
    FbEnvironment::keepConnectionsOnStopSignals();
    // A fatal database failure ends the message loop.
    SetTerminateRequestHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(2); }, Qt::QueuedConnection);
    });

    const std::string exe = platform::exePath();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The data selection dialog; a stand-in registered earlier (a tool's) stays the one that is started.
    RegisterDataSentakuBox();
    TLinkWizard core;
    int result = StoppedAtStart;
    {
        TForm1 form(core);
        qtDialogs.setOwner(&form);
        const TFormCreateResult created = form.FormCreate(args, exe);
        if (created != TFormCreateResult::Created) {
            QCoreApplication::processEvents();
            return StoppedAtStart; // the form's destruction posts 2 when the argument was read
        }
        if (!core.StartupInitialise(exe)) {
            QCoreApplication::processEvents();
            return StoppedAtStart;
        }
        form.StartupDone();
        WatchStopSignals(form);
        if (hooks.mainFormReady) hooks.mainFormReady(form);
        QCoreApplication::processEvents();
        QApplication::restoreOverrideCursor();
        form.show();
        QApplication::exec();
        qtDialogs.setOwner(nullptr);
        // The form's destruction writes the link settings and posts the outcome.
    }
    result = static_cast<int>(core.FResultCode);
    return result;
}

} // namespace morvik
