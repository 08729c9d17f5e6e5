#include "app/ProcessRegistry.h"

#include "database/module/AppState.h"

#include "database/module/DataCheck.h"
#include "database/module/DataModule.h"
#include "database/records/SysRegSettings.h"
#include "dataselect/z5DataSentaku.h"
#include "settings/Dialogs.h"

#include <algorithm>

namespace morvik {

namespace {

// The two parallel lists of the registry: classes and process names, same index.
struct Registry {
    std::vector<TProcessClass> classes;
    std::vector<std::string> names;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Set while a launch is prepared (the hourglass of the original host stands for it): a second launch
// meanwhile is refused. Once the form runs, a launch from within it (the new-data command of the data
// selection) goes ahead and, when its process is missing, says so.
bool launching = false;

class LaunchGuard {
public:
    LaunchGuard() {
        launching = true;
        dialogs().setBusyCursor(true);
    }
    ~LaunchGuard() {
        restoreCursor();
        launching = false;
    }
    LaunchGuard(const LaunchGuard&) = delete;
    LaunchGuard& operator=(const LaunchGuard&) = delete;
    // The hourglass goes before a form shows itself, so that the pointer over the form is an arrow.
    void restoreCursor() {
        if (busy_) dialogs().setBusyCursor(false);
        busy_ = false;
        launching = false;
    }

private:
    bool busy_ = true;
};

} // namespace

void RegisterProcessClass(const TProcessClass& cls, const std::string& processName) {
    Registry& r = registry();
    const bool known = std::any_of(r.classes.begin(), r.classes.end(),
                                   [&cls](const TProcessClass& c) { return c.Id == cls.Id; });
    if (known) return;
    r.classes.push_back(cls);
    r.names.push_back(processName);
}

std::unique_ptr<TProcessInstance> CreateProcessForm(const std::string& processName) {
    const Registry& r = registry();
    for (std::size_t i = 0; i < r.names.size(); ++i)
        if (r.names[i] == processName) return r.classes[i].Create ? r.classes[i].Create() : nullptr;
    return nullptr;
}

void ClearProcessRegistry() {
    registry() = Registry{};
}

std::vector<std::string> SplitParamLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int LaunchProcess(const std::string& processName, int modal, const std::string& params,
                  std::vector<std::string>* answer) {
    if (processName.empty()) return -1;
    if (launching || dialogs().busyCursor()) return -1;

    LaunchGuard guard;
    std::unique_ptr<TProcessInstance> instance = CreateProcessForm(processName);
    auto* form = dynamic_cast<IProcessForm*>(instance.get());
    if (!form) {
        instance.reset();
        guard.restoreCursor();
        showMessage(MsgKind::Error, MsgNoProcessInterface, MsgButtons::Ok);
        return -1;
    }
    std::vector<std::string> lines = SplitParamLines(params);
    if (modal == 1 || modal == 0) lines.push_back(std::string(FormStyleKey) + "=" + (modal == 1 ? "2" : "0"));
    form->SetParams(lines);
    guard.restoreCursor();
    const int result = form->Execute(modal == 1);
    if (answer && modal == 1) *answer = form->Answer();
    // A modeless form that showed lives on and frees itself when it closes.
    if (modal != 1 && result == 1) (void)instance.release();
    return result;
}

int AnswerMenuCallback(int, const std::string&) {
    return 0;
}

void InstallFrameworkHooks() {
    AppState& s = appState();
    s.hooks.ProcessLaunch = LaunchProcess;
    s.hooks.MenuCallback = AnswerMenuCallback;
    s.dataCheck.hook = DefaultDataCheck;
}

void RemoveFrameworkHooks() {
    AppState& s = appState();
    s.hooks.ProcessLaunch = nullptr;
    s.hooks.MenuCallback = nullptr;
    s.dataCheck.hook = nullptr;
}

void InstallModuleHooks(TDM& dm) {
    dm.LaunchProcess = [](const std::string& name, int mode, const std::string& params) {
        const TProcessLaunchHook& launch = appState().hooks.ProcessLaunch;
        return launch ? launch(name, mode, params, nullptr) : -1;
    };
    InstallCatalogueRefresh(dm, [] { return SysDef().ServerDataPlace(); });
}

} // namespace morvik
