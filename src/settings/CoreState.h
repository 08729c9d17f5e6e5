#pragma once
// The part of the application state that the lowest layers of the core read: the environment, the
// application record, the dialog seam and the error log's state. It is the base of AppState (the database
// module's layer), which holds the rest of the process-wide values; there is exactly one at a time,
// created by the entry for a run and afresh by the test runner for every test.

#include "settings/AppInfo.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <functional>
#include <string>

namespace morvik {

struct ErrorLogState {
    // Set when a fatal database failure has been reported; from then on the error log does nothing.
    bool fatal = false;
    // Database errors reported so far (a run compares it before and after, so no error goes unnoticed).
    unsigned long reported = 0;
    // The name of the company database for the log entry's "DBName=" (installed by the database module).
    std::function<std::string()> dbNameProvider;
    // Called once after a fatal failure: the GUI ends its message loop, the batch entry stops.
    std::function<void()> terminateRequest;
};

class CoreState {
public:
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;

    TEnvironment env;
    TAppInfoRec appInfo;
    ErrorLogState errorLog;

    // The installed seam, or the text implementation when none is installed.
    Dialogs& dialogs() const;
    // Installs `d` (not owned); nullptr restores the text implementation.
    void setDialogs(Dialogs* d) { dialogs_ = d; }

protected:
    CoreState();
    virtual ~CoreState();

private:
    Dialogs* dialogs_ = nullptr;
};

// The current state; raises std::logic_error when none exists (a program must create its AppState first).
CoreState& coreState();
bool coreStateExists();

} // namespace morvik
