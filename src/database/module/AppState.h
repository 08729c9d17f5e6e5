#pragma once
// The one owner of the process-wide values: the environment, the application record, the dialog seam and
// the error log's state (its CoreState base, which the lower layers read), and the database module, the
// open company's information, the operator's settings, the era list, the login's values, the data
// check and the framework's hooks. Exactly one exists at a time. An entry creates it first thing with
// AppState::create(); the test runner makes a fresh one for every test with AppState::resetForTest(). Forms
// and the run receive it (or the parts they need) instead of reaching into globals; the accessors below are
// thin forwarders for the code that reads one value.

#include "database/module/DataCheck.h"
#include "database/module/DataModule.h"
#include "database/records/AccInfo.h"
#include "database/records/Gengo.h"
#include "database/records/SysRegSettings.h"
#include "settings/CoreState.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvik {

// Values of the operator besides those of the environment, set by a successful login.
struct TLogonValues {
    bool MyNumberAdmin = false;  // OPERATOR.MYNUMBER_ADM = 1
    bool OfficeOperator = false; // OPERATOR.JIMUSHO = 1
    std::string ServerWorkDir;   // client mode: the server temporary folder; empty in stand-alone mode
};

// The framework's hooks (empty until a host installs them): the process launcher, which starts a registered
// process by name (a modal process's answer lines, "name=value", go to `answer` when it is given), and the
// menu's callback.
using TProcessLaunchHook = std::function<int(const std::string& processName, int modal,
                                             const std::string& params, std::vector<std::string>* answer)>;
using TMenuCallbackHook = std::function<int(int command, const std::string& text)>;
struct TFrameworkHooks {
    TProcessLaunchHook ProcessLaunch;
    TMenuCallbackHook MenuCallback;
};

class AppState final : public CoreState {
public:
    // The state of a run; raises std::logic_error when one exists already.
    static AppState& create();
    // Frees the current state (its database module disconnects first) and creates a new one.
    static AppState& resetForTest();
    // Frees the current state, if any.
    static void destroy();

    ~AppState() override;

    TACCINF accInf;           // the open company's information (TDM::fnGetAccInfo)
    TSysDefSettings sysDef;   // the operator's settings (TDM::fnGetSysDef)
    TGengoList eraList;       // newest first (TDM::LoadEraList); the built-in list until then
    TLogonValues logonValues; // set by the login
    TDataCheckState dataCheck;
    TFrameworkHooks hooks;
    std::unique_ptr<TDM> dm; // created by CreateDM(), after the environment is built

private:
    AppState();
};

// The current state; raises std::logic_error when none exists.
AppState& appState();

TACCINF& AccInf();
TSysDefSettings& SysDef();
TGengoList& EraList();
TLogonValues& LogonValues();
// Replaces the era list; an empty `eras` installs the built-in list.
void SetEraList(TGengoList eras);

} // namespace morvik
