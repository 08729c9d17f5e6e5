#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Opens the lock file without following a link and without blocking on a FIFO; -1 with `error` set when it
// cannot be used.
int openLockFile(const std::string& path, bool create, std::string& error) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT && !create) return -1;
        error = err == ELOOP ? "the lock file is a symbolic link: " + path
                             : "the lock file cannot be opened: " + path + ": " + std::strerror(err);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the lock file is not a regular file: " + path;
        return -1;
    }
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    char buf[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
        if (text.size() > 4096) break; // an owner text is a line or two
    }
    return text;
}

bool tryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

std::optional<FileLock> FileLock::tryAcquire(const std::string& path, std::string* previousOwner,
                                             std::string* error) {
    std::string why;
    const int fd = openLockFile(path, true, why);
    if (error) *error = why;
    if (fd < 0) return std::nullopt;
    if (!tryLock(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    if (previousOwner) *previousOwner = readAll(fd);
    return FileLock(path, fd);
}

FileLock::FileLock(FileLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file releases the lock. The file stays: removing it could
    // let two processes lock two different files of one name.
    if (fd_ >= 0) ::close(fd_);
}

void FileLock::setOwner(const std::string& owner) {
    if (fd_ < 0) return;
    if (::ftruncate(fd_, 0) != 0) return;
    std::size_t done = 0;
    while (done < owner.size()) {
        const ssize_t n = ::pwrite(fd_, owner.data() + done, owner.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

FileLockState fileLockState(const std::string& path) {
    FileLockState state;
    std::string why;
    const int fd = openLockFile(path, false, why);
    if (fd < 0) {
        // A lock file that cannot be used counts as held: nothing may be concluded from it.
        state.exists = !why.empty();
        state.held = state.exists;
        return state;
    }
    state.exists = true;
    state.owner = readAll(fd);
    if (tryLock(fd)) {
        ::flock(fd, LOCK_UN);
    } else {
        state.held = true;
    }
    ::close(fd);
    return state;
}

} // namespace platform
