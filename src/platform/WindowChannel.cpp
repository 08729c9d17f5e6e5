/*
 * Sends one-line text datagrams to the Unix socket named after a window handle, and binds that
 * socket on the receiving side. Each send opens its own non-blocking datagram socket, delivers the
 * whole text in one sendto and closes it, so nothing is kept between calls. The listener owns the
 * bound descriptor and the socket file. Binding first removes a stale socket file at the path.
 * close(), reached from the destructor and from move-assignment, closes the descriptor and then
 * unlinks the path. A moved-from listener holds descriptor -1, so its destructor touches neither.
 */
#include "platform/WindowChannel.h"

#include "platform/Paths.h"
#include "platform/SpecialFolders.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// Fills a socket address; false when the path does not fit.
bool makeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, which the copy below includes, so a
    // path of exactly sizeof sun_path bytes is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string windowSocketPath(WindowHandle handle) {
    return joinPath(runtimeDir(), "morvik-window-" + std::to_string(handle));
}

bool windowSend(WindowHandle handle, const std::string& text) {
    if (handle == 0) return false;
    sockaddr_un addr;
    if (!makeAddress(windowSocketPath(handle), addr)) return false;
    // With a non-blocking socket and MSG_DONTWAIT, a full receive queue makes sendto fail rather
    // than wait; with no listener bound, sendto fails and false is returned.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t n = ::sendto(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    // A datagram goes whole or not at all, so only the full length counts as delivered; sendto's
    // -1 compares unequal as well.
    return n == static_cast<ssize_t>(text.size());
}

bool windowEnable(WindowHandle handle, bool enable) {
    return windowSend(handle, enable ? "ENABLE 1" : "ENABLE 0");
}

bool windowForeground(WindowHandle handle) {
    return windowSend(handle, "FOREGROUND");
}

bool windowPost(WindowHandle handle, std::int64_t msg, std::int64_t wParam, std::int64_t lParam) {
    return windowSend(handle, "POST " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                                  std::to_string(lParam));
}

WindowChannelListener::WindowChannelListener(WindowHandle handle)
    : handle_(handle), path_(windowSocketPath(handle)) {
    sockaddr_un addr;
    if (!makeAddress(path_, addr)) throw std::runtime_error("socket path too long: " + path_);
    forceDirectories(extractFileDir(path_));
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("cannot create socket: ") + std::strerror(errno));
    // A socket file left by a listener that died is stale; anything else at that path is not ours to remove.
    struct stat st {};
    // lstat examines the path itself, so a symbolic link there is not a socket and is left alone.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path_.c_str());
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved first because close() may overwrite it.
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error("cannot bind " + path_ + ": " + std::strerror(err));
    }
}

WindowChannelListener::~WindowChannelListener() {
    close();
}

WindowChannelListener::WindowChannelListener(WindowChannelListener&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), fd_(other.fd_) {
    // With -1 in the source, its destructor neither closes the descriptor nor unlinks the path now
    // owned here.
    other.fd_ = -1;
}

WindowChannelListener& WindowChannelListener::operator=(WindowChannelListener&& other) noexcept {
    if (this != &other) {
        // This listener's own socket and file are released before it takes over the other's.
        close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void WindowChannelListener::close() {
    // Only a bound listener reaches the unlink below, since a failed bind leaves fd_ at -1.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
}

std::optional<std::string> WindowChannelListener::receive(int timeoutMs) {
    if (fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    // 0 is a timeout and a negative value a poll error; both give nothing.
    if (r <= 0) return std::nullopt;
    char buf[4096];
    // A datagram longer than the buffer is cut to its first 4096 bytes.
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace platform
