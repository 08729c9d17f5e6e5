#pragma once
// What the forms reach of the process-wide state: one small context object handed to each form, so that no
// form reads the globals itself.

#include "database/module/AppState.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

namespace morvik {

struct TFormContext {
    AppState& state;
    TEnvironment& env;
    TAppInfoRec& appInfo;
};

// The context over the process's application state.
inline TFormContext ProcessFormContext() {
    AppState& s = appState();
    return {s, s.env, s.appInfo};
}

} // namespace morvik
