/*
 * Keeps the single AppState in a function-local static unique_ptr and provides the free accessors
 * that reach it. create refuses a second instance and destroy frees it. Every accessor goes
 * through appState(), which raises std::logic_error while none exists. The database module is
 * created on demand by CreateDM.
 */
#include "database/module/AppState.h"

#include <stdexcept>

namespace morvik {
namespace {

std::unique_ptr<AppState>& current() {
    static std::unique_ptr<AppState> state;
    return state;
}

} // namespace

AppState::AppState() : eraList(BuiltInEraList()) {}

AppState::~AppState() {
    // The module goes first: disconnecting may still write the error log, which reads the base's values.
    dm.reset();
}

AppState& AppState::create() {
    if (current()) throw std::logic_error("An application state exists already");
    // The constructor is private, so make_unique cannot reach it.
    current().reset(new AppState());
    return *current();
}

AppState& AppState::resetForTest() {
    destroy();
    return create();
}

void AppState::destroy() {
    current().reset();
}

AppState& appState() {
    if (!current()) throw std::logic_error("No application state: the program has not created its AppState");
    return *current();
}

TACCINF& AccInf() {
    return appState().accInf;
}

TSysDefSettings& SysDef() {
    return appState().sysDef;
}

TGengoList& EraList() {
    return appState().eraList;
}

TLogonValues& LogonValues() {
    return appState().logonValues;
}

void SetEraList(TGengoList eras) {
    EraList() = eras.empty() ? BuiltInEraList() : std::move(eras);
}

TDM& DM() {
    AppState& s = appState();
    if (!s.dm) throw std::logic_error("The database module has not been created");
    return *s.dm;
}

bool DMExists() {
    // coreStateExists is checked first so this answers false instead of throwing when no state
    // exists.
    return coreStateExists() && appState().dm != nullptr;
}

TDM& CreateDM() {
    AppState& s = appState();
    // A second call returns the existing module.
    if (!s.dm) s.dm = std::make_unique<TDM>();
    return *s.dm;
}

void FreeDM() {
    if (coreStateExists()) appState().dm.reset();
}

} // namespace morvik
