#pragma once
// Starting another program without a shell: the program (searched on PATH when its name has no "/"), its
// arguments as a list, extra environment variables, optional text for its standard input and an optional
// working folder. The call waits for the program to end and returns its exit code with everything it wrote
// to standard output and standard error, in the order written. Secrets such as a password go through the
// environment or standard input, never the argument list that other users can see.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ChildOptions {
    // Added to (or replacing in) this process's environment.
    std::vector<std::pair<std::string, std::string>> env;
    // Written to the child's standard input, which is then closed; without it the input is empty.
    std::optional<std::string> input;
    // Working folder; empty for this process's.
    std::string workDir;
    // Milliseconds after which the child is killed (its result is then -1 and a message); 0 waits as long
    // as the child runs.
    int timeoutMs = 0;
    // Called about every 50 ms while the child runs (a window keeps answering meanwhile).
    std::function<void()> onPoll;
};

struct ChildResult {
    bool started = false;
    // The exit status; 128 + the signal number when a signal ended it; -1 when it could not be started or
    // was killed after the time-out.
    int exitCode = -1;
    std::string output; // standard output and standard error together
    std::string error;  // why it could not be started or did not end normally; empty otherwise
};

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

// The path under which runChild would find a program: the name itself when it holds a "/", else the first
// executable file of that name in a PATH folder; "" when there is none.
std::string findProgram(const std::string& program);

} // namespace platform
