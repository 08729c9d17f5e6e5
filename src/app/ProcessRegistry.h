#pragma once
// The process registry and the framework hooks. A screen ("process") registers its form class under a
// process name; a caller starts a process by name with a parameter text through ProcessLaunchHook, without
// knowing the class. This program is the host: the main form installs the three hooks when it is created
// and removes them when it is destroyed, and both entries install the data check and the catalogue refresh
// of the database module.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvik {

class TDM;

// Whatever a registered class makes. A screen that can be started also implements IProcessForm.
class TProcessInstance {
public:
    virtual ~TProcessInstance() = default;
};

// The launch interface of a process form ({42B77FEA-D7D9-48D1-A3A2-095AB52ACC8A}).
class IProcessForm {
public:
    static constexpr const char* Guid = "{42B77FEA-D7D9-48D1-A3A2-095AB52ACC8A}";
    virtual ~IProcessForm() = default;
    // Modal: shows the form modally and returns its modal result (1 = OK); the form is closed when this
    // returns. Modeless: shows it and returns 1; the form then owns itself and is freed when it closes (the
    // launcher gives up its ownership). A form may return -1 without showing; it is then freed.
    virtual int Execute(bool modal) = 0;
    // The parameter lines, each "name=value".
    virtual void SetParams(const std::vector<std::string>& lines) = 0;
    // What a modal run hands back to its caller, as lines "name=value" (the data selection: the chosen
    // folder). Read after Execute; none by default.
    virtual std::vector<std::string> Answer() const { return {}; }
};

// A registered form class: its identity and how an instance is made.
struct TProcessClass {
    const void* Id = nullptr;
    std::function<std::unique_ptr<TProcessInstance>()> Create;
};

// The class T (default-constructible, derived from TProcessInstance) as a registry entry.
template <class T> TProcessClass ProcessClassOf() {
    static const char id = 0;
    return {&id, [] { return std::unique_ptr<TProcessInstance>(std::make_unique<T>()); }};
}

// Appends the class under `processName` unless the class is registered already (the first name stays).
void RegisterProcessClass(const TProcessClass& cls, const std::string& processName);
template <class T> void RegisterProcessClass(const std::string& processName) {
    RegisterProcessClass(ProcessClassOf<T>(), processName);
}
// An instance of the class registered under `processName` (first match, exact comparison); null when the
// name is not registered.
std::unique_ptr<TProcessInstance> CreateProcessForm(const std::string& processName);
// Empties the registry (tests).
void ClearProcessRegistry();

// The parameter line every process understands: 0 child of the host's frame, 1 the frame itself, 2 normal
// window, other values stay-on-top window.
inline constexpr const char* FormStyleKey = "FormStyle";

inline constexpr const char* MsgNoProcessInterface = "処理を起動するためのインターフェースが実装されていませ"
                                                     "ん。\rライブラリのロードに失敗した可能性があります。";

// The parameter text split into lines: "\r\n", "\r" and "\n" each end a line; a text ending with a line
// break has no empty last line.
std::vector<std::string> SplitParamLines(const std::string& text);

// The host's launcher, installed as ProcessLaunchHook: -1 for an empty name, or while another launch is in
// progress (the hourglass is up), or when the name is not registered or its class lacks IProcessForm (that
// error is shown); otherwise SetParams with the parameter lines plus "FormStyle=2" (modal 1) or
// "FormStyle=0" (modal 0) and the result of Execute(modal = 1). After a modal run the form's Answer goes to
// `answer` when it is given.
int LaunchProcess(const std::string& processName, int modal, const std::string& params,
                  std::vector<std::string>* answer = nullptr);

// Commands callers send to MenuCallbackHook.
inline constexpr int MenuOpenProcessCount = 10; // processes open besides the menu
inline constexpr int MenuProgramName = 11;
// This host has no menu and nothing else open: every command is answered 0.
int AnswerMenuCallback(int command, const std::string& text);

// Installs the three hooks of the application state: the process launcher (LaunchProcess), the menu's
// callback (AnswerMenuCallback) and the data check (DefaultDataCheck). RemoveFrameworkHooks empties them.
void InstallFrameworkHooks();
void RemoveFrameworkHooks();

// The database module's seams of this host: its process start (TimerSyoriKidou) through ProcessLaunchHook,
// and the catalogue refresh of AccDatRelease, in the data place of the operator's settings.
void InstallModuleHooks(TDM& dm);

} // namespace morvik
