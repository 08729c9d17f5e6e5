/*
 * Runs a program to its end and collects its combined output. runChild resolves the program with
 * findProgram and builds argv and an environment with overrides. It ties standard output and error
 * to one pipe and standard input to a socket pair or /dev/null, then starts the child with
 * posix_spawn and signals reset. One poll loop drains output, feeds input, checks for exit without
 * blocking, enforces the timeout with SIGKILL and calls onPoll about every 50 ms. Failures to
 * start are reported in ChildResult::error with started false, not thrown.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

bool isExecutableFile(const std::string& p) {
    struct stat st {};
    // stat follows links, so a link to an executable regular file counts; access checks the real
    // ids.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Closes a descriptor once; -1 means closed.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// This process's environment with the given variables added or replaced, as "NAME=value" texts.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    // Variables named in extra are dropped from the inherited set and appended at the end: PATH=/x
    // in extra replaces the inherited PATH. An entry without '=' is taken whole as its name.
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : extra)
            replaced = replaced || n == name;
        if (!replaced) out.push_back(std::move(entry));
    }
    for (const auto& [n, v] : extra)
        out.push_back(n + "=" + v);
    return out;
}

// The pointers point into texts, which must stay alive and unchanged until the spawn; the final
// null ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

std::string findProgram(const std::string& program) {
    if (program.empty()) return {};
    // A name with a slash is used as given, without a check; posix_spawn reports a missing file.
    if (program.find('/') != std::string::npos) return program;
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    for (;;) {
        std::size_t colon = path.find(':', pos);
        std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        // An empty PATH element means the current folder: "/bin::/usr/bin" searches "." second.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) return {};
        pos = colon + 1;
    }
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
    ChildResult r;
    std::string path = findProgram(program);
    if (path.empty()) {
        r.error = "cannot start " + (program.empty() ? std::string("(no program)") : program) +
                  ": program not found";
        return r;
    }
    if (!options.workDir.empty()) {
        struct stat st {};
        if (::stat(options.workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            r.error = "cannot start " + program + ": working folder " + options.workDir + " does not exist";
            return r;
        }
    }

    // argv[0] is the name as given, not the resolved path.
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argTexts);
    std::vector<std::string> envTexts = childEnvironment(options.env);
    std::vector<char*> envp = pointers(envTexts);

    // Output: one pipe for standard output and standard error. Input: a socket pair, so that writing to a
    // child that stopped reading gives an error instead of SIGPIPE; without input text, /dev/null.
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        r.error = std::string("cannot start ") + program + ": " + std::strerror(errno);
        return r;
    }
    if (options.input) {
        // On failure both ends become -1, so the check below reports it with errno.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) in[0] = in[1] = -1;
    } else {
        // Only the child's end is set; in[0] stays -1, so no input is ever sent.
        in[1] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (in[1] < 0) {
        r.error = std::string("cannot start ") + program + ": " + std::strerror(errno);
        closeFd(out[0]);
        closeFd(out[1]);
        return r;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the new 0, 1 and 2, so the O_CLOEXEC ends reach the child only
    // as its standard streams.
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // The chdir runs in the child before exec, leaving this process's folder unchanged; the folder
    // was checked earlier for a clearer message.
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors opened without close-on-exec (database files, locks) must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask and default handling for all signals, so signals this process blocks or
    // ignores are not carried into the child.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copies of the child's ends are closed, so the pipe reports end of output once
    // the child's copies close.
    closeFd(in[1]);
    closeFd(out[1]);
    if (rc != 0) {
        closeFd(in[0]);
        closeFd(out[0]);
        r.error = "cannot start " + program + ": " + std::strerror(rc);
        return r;
    }
    r.started = true;

    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    const std::string input = options.input.value_or(std::string());
    // With empty input the child sees end of input at once.
    if (in[0] >= 0 && input.empty()) {
        ::shutdown(in[0], SHUT_WR);
        closeFd(in[0]);
    }
    // Reads until no data waits or an error other than EINTR (false) or the end of output (true).
    auto drain = [&] {
        char buf[8192];
        for (;;) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) {
                r.output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n == 0; // true at the end of the output
        }
    };

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastPoll = start;
    int status = 0;
    bool exited = false, outputDone = false;
    while (!exited) {
        pollfd fds[2];
        nfds_t n = 0;
        if (!outputDone) fds[n++] = {out[0], POLLIN, 0};
        if (in[0] >= 0) fds[n++] = {in[0], POLLOUT, 0};
        ::poll(fds, n, outputDone ? 5 : 50); // after the end of the output only the exit is awaited
        if (!outputDone) outputDone = drain();
        if (in[0] >= 0) {
            // MSG_NOSIGNAL keeps a child that closed its input from raising SIGPIPE here;
            // MSG_DONTWAIT never blocks the loop.
            ssize_t w =
                ::send(in[0], input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) written += static_cast<std::size_t>(w);
            // Input is closed once fully sent or on a real error such as EPIPE; EAGAIN waits for
            // the next round.
            if (written == input.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) {
                ::shutdown(in[0], SHUT_WR);
                closeFd(in[0]);
            }
        }
        pid_t w;
        do
            w = ::waitpid(pid, &status, WNOHANG);
        while (w < 0 && errno == EINTR);
        // A waitpid error also ends the loop.
        if (w == pid || w < 0) exited = true;
        auto now = Clock::now();
        // A timeout of 0 or less means no limit; the check runs once per round, so the limit may
        // be passed by up to one poll interval.
        if (!exited && options.timeoutMs > 0 && now - start >= std::chrono::milliseconds(options.timeoutMs)) {
            ::kill(pid, SIGKILL);
            // The blocking wait reaps the killed child so it leaves no zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            drain();
            closeFd(in[0]);
            closeFd(out[0]);
            r.exitCode = -1;
            r.error =
                program + " did not end within " + std::to_string(options.timeoutMs) + " ms and was stopped";
            return r;
        }
        // onPoll is limited to once per 50 ms of steady clock, whatever the poll intervals.
        if (options.onPoll && now - lastPoll >= std::chrono::milliseconds(50)) {
            lastPoll = now;
            options.onPoll();
        }
    }
    // What the child wrote before it ended; a grandchild that keeps the pipe open is not waited for.
    drain();
    closeFd(in[0]);
    closeFd(out[0]);
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // The shell's convention: ended by signal 9 gives 137.
        r.exitCode = 128 + WTERMSIG(status);
        r.error = program + " was ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        r.exitCode = -1;
        r.error = "cannot wait for " + program;
    }
    return r;
}

} // namespace platform
