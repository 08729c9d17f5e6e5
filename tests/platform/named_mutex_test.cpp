/*
 * Tests a named lock shared between processes. A forked HolderProcess takes the mutex in a child
 * and reports over a pipe whether it got it, so the parent can call exists() and held() while
 * another process holds the lock. Each test first points MORVIK_RUNTIME_DIR at a temporary folder,
 * and lockPath() shows that the lock file is named inside that folder.
 */
#include "platform/NamedMutex.h"

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using morvik::test::ScopedEnv;
using morvik::test::TempDir;
using platform::NamedMutex;

namespace {

// A second process that creates the mutex, reports whether it holds it, and waits until told to end (or
// is killed).
class HolderProcess {
public:
    // The constructor blocks until the child writes one byte on ready_, so held() is settled
    // before it returns. A failed read, such as when the child died early, counts as not held.
    explicit HolderProcess(const std::string& name) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child keeps m alive until it reads from go_, so the lock lasts until end()
            // writes or kills the child. _exit ends the child without running the static
            // destructors or atexit handlers it inherited from the parent.
            NamedMutex m(name);
            char held = m.held() ? '1' : '0';
            (void)!::write(ready_[1], &held, 1);
            char c;
            (void)!::read(go_[0], &c, 1);
            ::_exit(0);
        }
        char held = 0;
        if (::read(ready_[0], &held, 1) != 1) held = 0;
        held_ = held == '1';
    }
    ~HolderProcess() { end(); }
    bool held() const { return held_; }
    // Calling end() again does nothing, because pid_ is -1 after the wait; this lets the
    // destructor follow an explicit end().
    void end(bool kill = false) {
        if (pid_ <= 0) return;
        if (kill)
            ::kill(pid_, SIGKILL);
        else
            (void)!::write(go_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            ::close(fd);
    }

private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    bool held_ = false;
};

} // namespace

TEST(NamedMutex, HeldByAnotherProcessExistsUntilThatProcessEnds) {
    TempDir dir;
    ScopedEnv env("MORVIK_RUNTIME_DIR", dir.str() + "/run");
    EXPECT_FALSE(NamedMutex::exists("SORVANE000"));
    // Both passes use the same name. The first ends the holder normally and the second with
    // SIGKILL, and in each case the lock must be free and takeable afterwards.
    for (bool killed : {false, true}) {
        HolderProcess other("SORVANE000");
        ASSERT_TRUE(other.held());
        EXPECT_TRUE(NamedMutex::exists("SORVANE000"));
        EXPECT_FALSE(NamedMutex::exists("SORVANE_TOOLS"));
        EXPECT_FALSE(NamedMutex("SORVANE000").held());
        other.end(killed); // a killed holder leaves the mutex free, like an abandoned one
        EXPECT_FALSE(NamedMutex::exists("SORVANE000")) << "killed=" << killed;
        EXPECT_TRUE(NamedMutex("SORVANE000").held());
    }
}

TEST(NamedMutex, ObjectHoldsTheMutexForItsLifetime) {
    TempDir dir;
    ScopedEnv env("MORVIK_RUNTIME_DIR", dir.str());
    {
        NamedMutex a("MORVIK_RENDO");
        ASSERT_TRUE(a.held());
        EXPECT_EQ(a.name(), "MORVIK_RENDO");
        EXPECT_TRUE(NamedMutex::exists("MORVIK_RENDO"));
        // After the move, a no longer holds the lock and b does. The lock stays taken throughout,
        // so the child below fails to get it.
        NamedMutex b(std::move(a));
        EXPECT_FALSE(a.held());
        EXPECT_TRUE(b.held());
        EXPECT_TRUE(NamedMutex::exists("MORVIK_RENDO"));
        HolderProcess other("MORVIK_RENDO");
        EXPECT_FALSE(other.held());
    }
    EXPECT_FALSE(NamedMutex::exists("MORVIK_RENDO"));
    // A slash in the name becomes an underscore in the lock file name, e.g. "Global/x" gives
    // "morvik-mutex-Global_x".
    EXPECT_EQ(NamedMutex::lockPath("Global/x"), dir.str() + "/morvik-mutex-Global_x");
}
