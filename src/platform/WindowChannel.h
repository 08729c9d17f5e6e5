#pragma once
// The launching-window channel, the Linux form of PostMessage, EnableWindow and SetForegroundWindow on the
// window of the program that started this one. The decimal window handle names a Unix datagram socket
// "morvik-window-<handle>" in the runtime folder (see runtimeDir); the launching program listens there and
// receives one text datagram per call: "ENABLE 0", "ENABLE 1", "FOREGROUND", "POST <msg> <wParam> <lParam>"
// (decimal, signed). Handle 0 sends nothing; a missing listener is ignored; a send never waits.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using WindowHandle = std::int64_t;

// Path of the socket for a handle.
std::string windowSocketPath(WindowHandle handle);

// Each returns whether the datagram was delivered (callers may ignore it, as Windows callers do).
bool windowEnable(WindowHandle handle, bool enable);
bool windowForeground(WindowHandle handle);
bool windowPost(WindowHandle handle, std::int64_t msg, std::int64_t wParam, std::int64_t lParam);
// Sends one text datagram; the functions above use it.
bool windowSend(WindowHandle handle, const std::string& text);

// The receiving side, for tests and for a tool that plays the launching program: binds the socket of a
// handle (replacing a stale socket file) and removes it again on destruction.
class WindowChannelListener {
public:
    // Throws std::runtime_error when the socket cannot be bound.
    explicit WindowChannelListener(WindowHandle handle);
    ~WindowChannelListener();
    WindowChannelListener(WindowChannelListener&& other) noexcept;
    WindowChannelListener& operator=(WindowChannelListener&& other) noexcept;
    WindowChannelListener(const WindowChannelListener&) = delete;
    WindowChannelListener& operator=(const WindowChannelListener&) = delete;

    WindowHandle handle() const { return handle_; }
    const std::string& path() const { return path_; }
    // The next datagram, waiting at most timeoutMs milliseconds (0: only what has arrived; negative: no
    // limit); nothing when none came.
    std::optional<std::string> receive(int timeoutMs);

private:
    void close();
    WindowHandle handle_ = 0;
    std::string path_;
    int fd_ = -1;
};

} // namespace platform
