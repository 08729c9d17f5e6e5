#pragma once
// Named mutexes between processes: a lock file per name in the runtime folder (see runtimeDir), held with
// flock. "The mutex exists" means that another open of the file holds the lock. The lock goes with the
// process that holds it, however it ends, like an abandoned Windows mutex; it is not inherited by child
// processes.

#include <string>

namespace platform {

class NamedMutex {
public:
    // Path of the lock file for a name ("/" in a name is written as "_").
    static std::string lockPath(const std::string& name);
    // True when some process (this one included, through another NamedMutex) holds the mutex.
    static bool exists(const std::string& name);

    // Creates the mutex and holds it for the object's lifetime; held() is false when another process holds
    // it already or the lock file cannot be made.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // Releases the mutex early (the destructor does it otherwise).
    void release();

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace platform
