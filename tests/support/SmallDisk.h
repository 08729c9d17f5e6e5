#pragma once
// A full disk for a test: the check runs in a child process with a mount namespace of its own, in which
// `folder` is a tmpfs of `bytes` bytes; nothing outside the child sees the mount, and it ends with the
// child. Where the namespaces are not available (no user namespaces for an ordinary user) the result is
// SmallDiskUnavailable and the test is skipped. The check's result is its return value (0..124).

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace morvik::test {

inline constexpr int SmallDiskUnavailable = 125;

inline int runOnSmallDisk(const std::string& folder, std::size_t bytes, const std::function<int()>& check) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
        if (::unshare(flags) != 0) ::_exit(SmallDiskUnavailable);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(SmallDiskUnavailable);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) ::_exit(SmallDiskUnavailable);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) throw std::runtime_error("the small-disk check did not end normally");
    return WEXITSTATUS(status);
}

} // namespace morvik::test
