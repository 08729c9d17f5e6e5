#pragma once
// Runs a check as an ordinary user: permissions do not bind the super-user (CI runs as root), so under
// root the check runs in a child that has dropped to the user "nobody" (65534); otherwise in this process.
// The check's result is its return value (0..125).

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace morvik::test {

inline int runUnprivileged(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 126) throw std::runtime_error("cannot drop privileges");
    return WEXITSTATUS(status);
}

} // namespace morvik::test
