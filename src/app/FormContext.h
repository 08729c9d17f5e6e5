#pragma once
// What the forms reach of the process-wide state: one small context object handed to each form, so that no
// form reads the globals itself.

#include "app/AppInfo.h"
#include "app/Environment.h"

namespace morvik {

struct TFormContext {
    TEnvironment& env;
    TAppInfoRec& appInfo;
};

// The context over the process's own state.
inline TFormContext ProcessFormContext() {
    return {Env(), AppInfo()};
}

} // namespace morvik
