/*
 * Replaces a file by writing the new content to a temporary file in the target's folder and
 * renaming it over the target. writeFileAtomically first resolves the target with
 * atomicWriteTarget and checks the folder and any existing file. It then tries an unnamed
 * O_TMPFILE file, which linkat names through /proc/self/fd just before the rename. Otherwise it
 * uses a named one from temporaryName, after clearing named temporaries left by dead processes.
 * Once the caller's write callback returns, it copies the old owner and mode, fsyncs, renames and
 * fsyncs the folder; any failure before the rename closes and unlinks the temporary.
 */
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Builds "<what>: <path>", adding strerror's text only when err is nonzero, so checks that carry
// no errno (err 0) read as plain statements.
std::string describe(const std::string& what, const std::string& path, int err) {
    std::string s = what + ": " + path;
    if (err != 0) s += ": " + std::string(std::strerror(err));
    return s;
}

// Every failure in this file goes through here, so each AtomicFileError carries the kind, the
// path, the errno value and the composed message.
[[noreturn]] void fail(AtomicFileError::Kind kind, const std::string& path, int err,
                       const std::string& what) {
    throw AtomicFileError(kind, path, err, describe(what, path, err));
}

// Named temporary files are ".<name>.~<pid>.<n>.tmp", so that a later writer can tell whose they are.
constexpr std::string_view kTempMark = ".~";
constexpr std::string_view kTempEnd = ".tmp";

// For target "a.txt" in process 1234 with the counter at 0 this gives ".a.txt.~1234.0.tmp". The
// atomic process-wide counter keeps names distinct between threads, and the pid lets
// isStaleTemporaryName ask whether the maker still lives.
std::string temporaryName(const std::string& targetName) {
    static std::atomic<unsigned> counter{0};
    return "." + targetName + std::string(kTempMark) + std::to_string(::getpid()) + "." +
           std::to_string(counter++) + std::string(kTempEnd);
}

// Removes the named temporary files of processes that are gone from `dir` (files of this user's processes
// or any the process may remove); nothing else is touched.
void removeStaleTemporaries(const fs::path& dir) {
    // An unreadable folder is skipped silently; the clean-up is best effort and the write goes on.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (!isStaleTemporaryName(name)) continue;
        struct stat st {};
        const std::string full = (dir / std::string(name)).string();
        // lstat rather than stat, so a symbolic link with a temporary-looking name is left alone.
        // Only regular files are unlinked, and an unlink failure, for example on another user's
        // file, is ignored.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
    ::closedir(d);
}

bool procFdAvailable() {
    // Checked once per process: linking an O_TMPFILE descriptor needs its /proc/self/fd path, so
    // without it the unnamed form is not attempted.
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Best effort: an unopenable folder or an fsync error is ignored, since the rename has already
// happened when this runs.
void syncFolder(const fs::path& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

// Loops because write may store fewer bytes than asked. EINTR retries from the same position; any
// other error stops with errno left for the caller.
bool writeAllBytes(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Accepts only the shape temporaryName makes: a leading dot, the last ".~" after position 0, a
// decimal pid, a dot, decimal digits and ".tmp". Example: ".a.~1234.7.tmp" gives rest "1234.7" and
// pid 1234.
bool isStaleTemporaryName(std::string_view name) {
    if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTempEnd)) return false;
    // rfind, so a target name that itself contains ".~" still parses from the last mark.
    const std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::string_view rest = name.substr(mark + kTempMark.size());
    rest.remove_suffix(kTempEnd.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    long long pid = 0;
    for (char c : rest.substr(0, dot)) {
        // The bound is checked before each multiply, so pid stays far inside long long; a longer
        // digit string is rejected rather than wrapped.
        if (c < '0' || c > '9' || pid > 4194304) return false;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dot + 1))
        if (c < '0' || c > '9') return false;
    if (pid <= 0) return false;
    // Signal 0 only probes existence, and ESRCH means no such process. EPERM, a live process of
    // another user, counts as alive, so its in-progress temporary is kept.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string atomicWriteTarget(const std::string& path, LinkPolicy links) {
    fs::path target(path);
    struct stat st {};
    // A chain of links is followed to its end, each relative link read from its own folder.
    for (int depth = 0; ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++depth) {
        // Under Refuse only the first link is met, since the check runs before any link is read.
        if (links == LinkPolicy::Refuse)
            fail(AtomicFileError::Kind::IsLink, target.string(), 0, "a symbolic link is not written through");
        // A chain of more than 33 links is treated as a loop and reported as ELOOP against the
        // original path.
        if (depth > 32) fail(AtomicFileError::Kind::Io, path, ELOOP, "cannot write");
        std::error_code ec;
        fs::path next = fs::read_symlink(target, ec);
        if (ec) fail(AtomicFileError::Kind::Io, target.string(), ec.value(), "cannot read the link");
        // A relative link resolves against the link's own folder, e.g. /a/b pointing to ../c
        // becomes /a/../c, which lexically_normal turns into /c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.lexically_normal().string();
}

void writeFileAtomically(const std::string& path, const std::function<void(int fd)>& write,
                         const AtomicFileOptions& options) {
    // Everything below works on the resolved file, so the temporary lands beside the file the link
    // names and the rename replaces that file, leaving the link in place.
    const fs::path target(atomicWriteTarget(path, options.links));
    fs::path dir = target.parent_path();
    // A bare file name has an empty parent_path, which open and stat would reject; it means the
    // current folder.
    if (dir.empty()) dir = ".";

    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(AtomicFileError::Kind::MissingFolder, dir.string(), errno, "the folder does not exist");
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            fail(AtomicFileError::Kind::IsFolder, target.string(), 0, "a folder of that name exists");
        if (!S_ISREG(old.st_mode))
            fail(AtomicFileError::Kind::NotRegular, target.string(), 0,
                 "not a regular file (a device, FIFO or socket)");
        // AT_EACCESS checks with the effective ids, as open would, rather than the real ids plain
        // access uses.
        if (options.refuseReadOnlyFile && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            fail(AtomicFileError::Kind::ReadOnlyFile, target.string(), errno, "the file may not be written");
    }

    // Only permission bits of a caller's mode are kept. Without createMode, 0666 given to open is
    // reduced by the umask; with it, fchmod later applies the exact mode, which the umask does not
    // touch.
    const mode_t createMode = options.createMode ? (*options.createMode & 07777) : 0666;
    int fd = -1;
    std::string tmpName; // set for a named temporary file
    if (options.unnamedTemporary && procFdAvailable()) {
        // A replacement starts at 0600, so others cannot read the new content until the old file's
        // mode is copied onto it.
        fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : createMode);
        // Permission errors mean no file can be created here. Other errors leave fd at -1 and fall
        // through to the named form.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            const int err = errno;
            if (!(exists && options.inPlaceWhenFolderIsReadOnly))
                fail(AtomicFileError::Kind::FolderNotWritable, dir.string(), err,
                     "no file can be created in the folder");
        }
    }
    if (fd < 0) {
        removeStaleTemporaries(dir);
        int err = 0;
        // O_EXCL makes a taken name fail with EEXIST, which moves on to the next counter value;
        // any other error ends the attempts at once.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tmpName = temporaryName(target.filename().string());
            fd = ::open((dir / tmpName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        exists ? 0600 : createMode);
            err = fd < 0 ? errno : 0;
            if (fd < 0 && err != EEXIST) break;
        }
        if (fd < 0) {
            if (exists && options.inPlaceWhenFolderIsReadOnly && (err == EACCES || err == EPERM)) {
                // O_TRUNC empties the existing file before write runs; O_NOFOLLOW refuses a link
                // put there since the lstat.
                const int inPlace = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
                if (inPlace < 0)
                    fail(AtomicFileError::Kind::ReadOnlyFile, target.string(), errno, "cannot write");
                try {
                    write(inPlace);
                } catch (...) {
                    ::close(inPlace);
                    throw;
                }
                if (::close(inPlace) != 0)
                    fail(AtomicFileError::Kind::Io, target.string(), errno, "cannot write");
                return;
            }
            if (err == EACCES || err == EPERM || err == EROFS)
                fail(AtomicFileError::Kind::FolderNotWritable, dir.string(), err,
                     "no file can be created in the folder");
            fail(AtomicFileError::Kind::Io, target.string(), err, "cannot write");
        }
    }

    // Empty for an unnamed file, so discard then only closes the descriptor.
    const std::string tmpPath = tmpName.empty() ? std::string() : (dir / tmpName).string();
    auto discard = [&] {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!tmpPath.empty()) ::unlink(tmpPath.c_str());
    };
    try {
        write(fd);
        if (exists) {
            // Only root may give the file back to its owner; otherwise it becomes ours, with the old mode.
            [[maybe_unused]] const int chowned = ::fchown(fd, old.st_uid, old.st_gid);
            // The mode is set after fchown, because a chown may clear set-user-id and set-group-id
            // bits; a failure here aborts the replacement.
            if (::fchmod(fd, old.st_mode & 07777) != 0)
                fail(AtomicFileError::Kind::Io, target.string(), errno, "cannot write");
        } else if (options.createMode && ::fchmod(fd, createMode) != 0) {
            fail(AtomicFileError::Kind::Io, target.string(), errno, "cannot write");
        }
        // The data must be on disk before the rename publishes it, or a crash could leave the
        // target name on an empty or partial file.
        if (::fsync(fd) != 0) fail(AtomicFileError::Kind::Io, target.string(), errno, "cannot write");
        std::string linked = tmpPath;
        if (linked.empty()) {
            // The unnamed file gets a name only now, for the moment between the link and the rename.
            linked = (dir / temporaryName(target.filename().string())).string();
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file itself,
            // giving the anonymous inode a name.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) != 0)
                fail(AtomicFileError::Kind::Io, target.string(), errno, "cannot write");
        }
        const int rc = ::close(fd);
        // errno is saved at once because the unlink below may change it; fd is cleared so discard
        // does not close it again.
        const int closeErr = errno;
        fd = -1;
        if (rc != 0) {
            ::unlink(linked.c_str());
            fail(AtomicFileError::Kind::Io, target.string(), closeErr, "cannot write");
        }
        // Within one folder the rename replaces the target in one step: readers see either the old
        // file or the new one.
        if (::rename(linked.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(linked.c_str());
            fail(AtomicFileError::Kind::Io, target.string(), err, "cannot write");
        }
    } catch (...) {
        // For a named temporary discard unlinks tmpPath; a linked unnamed file is unlinked by the
        // failure branches above.
        discard();
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing that was reported as written.
    syncFolder(dir);
}

void writeFileAtomically(const std::string& path, std::string_view content,
                         const AtomicFileOptions& options) {
    writeFileAtomically(
        path,
        [&](int fd) {
            // The content overload's callback; errno from writeAllBytes becomes the error's system
            // code.
            if (!writeAllBytes(fd, content)) fail(AtomicFileError::Kind::Io, path, errno, "cannot write");
        },
        options);
}

} // namespace platform
