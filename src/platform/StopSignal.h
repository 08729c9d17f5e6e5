#pragma once
// The request to stop a batch run from outside (SIGTERM, SIGINT, SIGHUP): the handler only notes it; the
// run looks at the note between its steps and while it reads rows, and ends through its normal failure
// path, so that what it holds (the data set's mark, the login entry) is released before it exits.
//
// The note is the one value here that is not in the application state: a signal handler may touch nothing
// but a flag of type sig_atomic_t.

#include <stdexcept>

namespace platform {

// Installs the handler for SIGTERM, SIGINT and SIGHUP. A second signal while a stop is pending ends the
// process at once with the signal's default action.
void installStopSignalHandlers();
// Whether a stop was requested.
bool stopRequested();
// Requests a stop as a signal would (tests), or forgets a request.
void requestStop();
void clearStopRequest();

// Raised where a run notices a stop request.
class EStopRequested : public std::runtime_error {
public:
    EStopRequested();
};
// Raises EStopRequested when a stop was requested.
void throwIfStopRequested();

} // namespace platform
