#include "platform/NamedMutex.h"

#include "platform/Paths.h"
#include "platform/SpecialFolders.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

std::string NamedMutex::lockPath(const std::string& name) {
    std::string file = "morvik-mutex-";
    for (char c : name)
        file += (c == '/' || c == '\0') ? '_' : c;
    return joinPath(runtimeDir(), file);
}

bool NamedMutex::exists(const std::string& name) {
    int fd = ::open(lockPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false; // never created: nobody holds it
    // A shared lock is refused only while someone holds the exclusive one.
    bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops our shared lock, if we got it
    return busy;
}

NamedMutex::NamedMutex(const std::string& name) : name_(name) {
    std::string path = lockPath(name);
    forceDirectories(extractFileDir(path));
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); // a file another user created
    if (fd < 0) return;
    // exists() in another process takes a shared lock for a moment; a few short retries ride over that.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd);
}

NamedMutex::~NamedMutex() {
    release();
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : name_(std::move(other.name_)), fd_(other.fd_) {
    other.fd_ = -1;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void NamedMutex::release() {
    if (fd_ < 0) return;
    // The file stays: removing it could let two processes lock two different files of the same name.
    ::close(fd_);
    fd_ = -1;
}

} // namespace platform
