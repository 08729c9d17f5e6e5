/*
 * Tests the startup checks. The first group reads the one launch argument into parent window,
 * notify message, notify wParam and target path. Others cover the text shown for each AppInfo.ini
 * result and the single-instance check against named mutexes. The mutex tests run inside an
 * AppSandbox, and MutexHolder forks a child that takes a named mutex and keeps it until a pipe is
 * closed, so the name is held by another process. The overload of checkSingleInstance that takes a
 * lookup function lets a test see which names are asked for and in what order.
 */
#include "../support/AppSandbox.h"
#include "app/Startup.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvik;
using morvik::test::AppSandbox;

TEST(LaunchArguments, NoArgumentIsAStandaloneRun) {
    TLaunchArgs a;
    // Set beforehand so the test shows that a standalone parse resets the fields to zero rather
    // than leaving them as they were.
    a.ParentWnd = 9;
    EXPECT_EQ(parseLaunchArguments({}, a), LaunchParse::Standalone);
    EXPECT_EQ(a.ParentWnd, 0);
    EXPECT_EQ(a.NotifyMsg, 0);
    EXPECT_EQ(a.NotifyWParam, 0);
    EXPECT_EQ(a.TargetPath, "");
}

TEST(LaunchArguments, OneArgumentGivesItsFourFields) {
    struct Case {
        const char* arg;
        std::int64_t wnd;
        std::int32_t msg, wparam;
        const char* path;
    };
    // The argument is four comma-separated fields, and the path ends at the next comma, so
    // "/home/u/a,b.xml" keeps only "/home/u/a". A missing or empty fourth field gives an empty
    // path, a negative wParam is accepted and blanks inside the path are kept.
    const Case cases[] = {
        {"1234,32769,5,/home/u/out/rendo.xml", 1234, 32769, 5, "/home/u/out/rendo.xml"},
        {"1234,32769,5,/home/u/a,b.xml", 1234, 32769, 5, "/home/u/a"},
        {"1,2,-3,", 1, 2, -3, ""},
        {"1,2,3", 1, 2, 3, ""},
        {"0,0,0,/tmp/x y.xml", 0, 0, 0, "/tmp/x y.xml"},
    };
    for (const auto& c : cases) {
        TLaunchArgs a;
        ASSERT_EQ(parseLaunchArguments({c.arg}, a), LaunchParse::Launched) << c.arg;
        EXPECT_EQ(a.ParentWnd, c.wnd) << c.arg;
        EXPECT_EQ(a.NotifyMsg, c.msg) << c.arg;
        EXPECT_EQ(a.NotifyWParam, c.wparam) << c.arg;
        EXPECT_EQ(a.TargetPath, c.path) << c.arg;
    }
}

TEST(LaunchArguments, TwoArgumentsOrANonNumberFieldAreInvalid) {
    // Each of these makes the parse Invalid: more than one argument, a field that is not a plain
    // decimal number (letters, hex, a fraction), a lone number without commas, or a message value
    // beyond the 32-bit range.
    const std::vector<std::vector<std::string>> cases = {
        {"1234,32769,5,/tmp/a", "b.xml"},
        {"abc,1,2,/tmp/a"},
        {"1,0x10,2,/tmp/a"},
        {"1,2,3.5,/tmp/a"},
        {"1234"},
        {"1,99999999999,2,/tmp/a"},
    };
    for (const auto& args : cases) {
        TLaunchArgs a;
        EXPECT_EQ(parseLaunchArguments(args, a), LaunchParse::Invalid) << args.front();
        EXPECT_FALSE(a.Launched());
    }
    // The invalid-argument text breaks its lines with two carriage returns.
    EXPECT_EQ(std::string(MsgInvalidArgument),
              "不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
}

// Result 1 means the settings file was read and needs no message. Results 0, -1 and -10 each get
// their own text, all ending with the same forced-exit line after one carriage return.
TEST(AppInfoResult, EachFailureHasItsText) {
    EXPECT_EQ(appInfoResultMessage(1), "");
    EXPECT_EQ(appInfoResultMessage(0), "アプリケーションの設定ファイル(AppInfo.ini)"
                                       "が見つかりませんでした。\rアプリケーションを強制終了します。");
    EXPECT_EQ(appInfoResultMessage(-1),
              "アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\r"
              "アプリケーションを強制終了します。");
    EXPECT_EQ(appInfoResultMessage(-10), "アプリケーションの設定ファイル(AppInfo.ini)"
                                         "を参照できませんでした。\rアプリケーションを強制終了します。");
}

namespace {

// Runs a child process that holds the named mutex until the returned pipe is closed.
struct MutexHolder {
    // Stays -1 when a pipe cannot be made or the child does not report holding the mutex, which
    // the tests catch with ASSERT_GT.
    pid_t pid = -1;
    // Write end of the hold pipe; closing it lets the child's blocking read return end-of-file.
    int release = -1;
    explicit MutexHolder(const std::string& name) {
        // ready carries one byte from child to parent telling whether the mutex was taken; hold
        // keeps the child waiting.
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        pid = ::fork();
        // In the child: close the unused ends, take the mutex, report '1' or '0', and block until
        // the parent closes the hold pipe. It then leaves with _exit, so no atexit handlers or
        // static destructors of the copied test process run.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            platform::NamedMutex m(name);
            char c = m.held() ? '1' : '0';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(hold[0], &c, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        release = hold[1];
        char c = '0';
        // The parent blocks here until the child has tried the mutex, so no check is made before
        // the name is held.
        if (::read(ready[0], &c, 1) != 1 || c != '1') pid = -1;
        ::close(ready[0]);
    }
    // The hold pipe is closed before waiting; waiting first would never return, as the child exits
    // only once its read ends.
    ~MutexHolder() {
        if (release >= 0) ::close(release);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

TEST(SingleInstance, NoNameHeldMeansNoConflict) {
    AppSandbox box;
    EXPECT_EQ(checkSingleInstance(), InstanceConflict::None);
    EXPECT_EQ(instanceConflictMessage(InstanceConflict::None), "");
}

TEST(SingleInstance, ANameHeldByAnotherProcessGivesItsMessage) {
    struct Case {
        const char* name;
        InstanceConflict conflict;
        const char* message;
    };
    const Case cases[] = {
        {"SORVANE000", InstanceConflict::Brevant,
         "Brevant財務が起動しています。同時に起動することは出来ません。"},
        {"SORVANE_TOOLS", InstanceConflict::BrevantTools,
         "Brevant財務ツールが起動しています。同時に起動することは出来ません。"},
        {"MORVIK_RENDO", InstanceConflict::AlreadyRunning, "アプリケーションは既に起動しています。"},
    };
    for (const auto& c : cases) {
        // A fresh sandbox and holder on each pass, so only one name is held at a time; the
        // holder's destructor at the end of the pass releases it.
        AppSandbox box;
        MutexHolder holder(c.name);
        ASSERT_GT(holder.pid, 0) << c.name;
        InstanceConflict got = checkSingleInstance();
        EXPECT_EQ(got, c.conflict) << c.name;
        EXPECT_EQ(instanceConflictMessage(got), c.message) << c.name;
    }
}

TEST(SingleInstance, TheProductsNameIsTestedBeforeOurOwn) {
    std::vector<std::string> asked;
    // The lookup reports both SORVANE000 and MORVIK_RENDO as held, so the order of the checks
    // decides the result.
    auto exists = [&asked](const std::string& name) {
        asked.push_back(name);
        return name == "SORVANE000" || name == "MORVIK_RENDO";
    };
    EXPECT_EQ(checkSingleInstance(exists), InstanceConflict::Brevant);
    // Only SORVANE000 is asked: it is checked first and the search stops at the first held name.
    EXPECT_EQ(asked, std::vector<std::string>{"SORVANE000"}) << "the MORVIK_RENDO test is not made";
}

TEST(SingleInstance, OurMutexHeldForTheRunBlocksASecondStart) {
    AppSandbox box;
    // Holding our own mutex in this same process also counts as AlreadyRunning; reset releases it
    // and no conflict is found again.
    auto mine = createInstanceMutex();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(checkSingleInstance(), InstanceConflict::AlreadyRunning);
    mine.reset();
    EXPECT_EQ(checkSingleInstance(), InstanceConflict::None);
}
