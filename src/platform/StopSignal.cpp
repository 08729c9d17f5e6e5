#include "platform/StopSignal.h"

#include <csignal>

#include <signal.h>

namespace platform {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int sig) {
    if (stopSignal != 0) {
        // Asked twice: the run did not stop in time, so the signal does what it does by default.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    stopSignal = sig;
}

} // namespace

void installStopSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocking call returns and the run looks at the request
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

bool stopRequested() {
    return stopSignal != 0;
}

void requestStop() {
    stopSignal = SIGTERM;
}

void clearStopRequest() {
    stopSignal = 0;
}

EStopRequested::EStopRequested() : std::runtime_error("終了の要求を受けたため、処理を中止しました。") {}

void throwIfStopRequested() {
    if (stopRequested()) throw EStopRequested();
}

} // namespace platform
