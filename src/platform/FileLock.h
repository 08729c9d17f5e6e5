#pragma once
// A lock file held with flock for as long as its object lives, with a short owner text in it (which
// computer and process took it). The lock goes with the process however it ends, so a lock file whose lock
// nobody holds tells that its last owner is gone. The file is opened without following a symbolic link and
// only a regular file is used.

#include <optional>
#include <string>

namespace platform {

class FileLock {
public:
    // Takes the lock of `path` (the file created when missing) without waiting. Nothing when another open of
    // the file holds it, or when the file cannot be used (a link, not a regular file, no permission); then
    // `error` (when given) says why, empty when the lock is simply held elsewhere. `previousOwner` receives
    // the owner text found in the file before it is taken.
    static std::optional<FileLock> tryAcquire(const std::string& path, std::string* previousOwner = nullptr,
                                              std::string* error = nullptr);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Replaces the owner text in the file.
    void setOwner(const std::string& owner);
    const std::string& path() const { return path_; }

private:
    FileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

// The state of a lock file: whether it exists, whether an open of it holds the lock now (this process's
// own FileLock included), and the owner text in it.
struct FileLockState {
    bool exists = false;
    bool held = false;
    std::string owner;
};
FileLockState fileLockState(const std::string& path);

} // namespace platform
