#pragma once
// The whole run of the wizard "連動ﾃﾞｰﾀの作成", from the single-instance guard to the last message posted
// to the launching window. morvik-rendo's main is this function; tools that drive the real wizard call it
// with their hooks.

#include <functional>

namespace morvik {

class TForm1;

struct TRendoHooks {
    // Called once the main form exists and the start-up succeeded, before the form shows.
    std::function<void(TForm1&)> mainFormReady;
};

// SIGTERM, SIGINT and SIGHUP close the wizard as its close box does (outcome 1): once long work has ended
// and any dialog open over it is closed, the data set is released and the operator's login entry removed.
// A second signal ends the process at once.
void WatchStopSignals(TForm1& form);

// Runs the program with its command line (an application object that exists already is used). Returns the
// exit status: the outcome code of the run (0 file created, 1 cancelled, 2 failed or stopped at start-up).
int RunRendo(int argc, char** argv, const TRendoHooks& hooks = {});

} // namespace morvik
