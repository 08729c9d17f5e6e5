/*
 * Keeps at most one CoreState through the pointer `current`: the constructor registers itself, the
 * destructor unregisters, and the free accessors reach it through coreState(), which throws when
 * none exists. Dialogs fall back to a TextDialogs created on first use.
 */
#include "settings/CoreState.h"

#include <stdexcept>

namespace morvik {
namespace {

CoreState* current = nullptr;

TextDialogs& textDialogs() {
    static TextDialogs d;
    return d;
}

} // namespace

CoreState::CoreState() {
    // A second state throws before it replaces the first.
    if (current) throw std::logic_error("An application state exists already");
    current = this;
}

CoreState::~CoreState() {
    // Clears the pointer only when this object is the registered one.
    if (current == this) current = nullptr;
}

Dialogs& CoreState::dialogs() const {
    return dialogs_ ? *dialogs_ : textDialogs();
}

CoreState& coreState() {
    if (!current) throw std::logic_error("No application state: the program has not created its AppState");
    return *current;
}

bool coreStateExists() {
    return current != nullptr;
}

TEnvironment& Env() {
    return coreState().env;
}

TAppInfoRec& AppInfo() {
    return coreState().appInfo;
}

Dialogs& dialogs() {
    return coreState().dialogs();
}

void setDialogs(Dialogs* d) {
    coreState().setDialogs(d);
}

} // namespace morvik
