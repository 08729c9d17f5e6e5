/*
 * Exercises runChild, which starts a program without a shell and returns a ChildResult holding
 * started, the exit code, standard output and error merged into one text, and an error message.
 * The tests cover exit codes and signals, the argument, environment, input and working-folder
 * options, programs that cannot start, and the time-out and poll callback that keep a call from
 * hanging.
 */
#include "platform/ChildProcess.h"

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace platform;
using morvik::test::TempDir;
using morvik::test::writeBytes;

namespace {
using Clock = std::chrono::steady_clock;
}

TEST(ChildProcess, ExitCodeAndOutputOfBothStreams) {
    struct Case {
        std::string script;
        int exitCode;
        std::string output;
    };
    // Both streams go into one output in the order they were written; a child killed by signal 9
    // reports 128 + 9, as a shell does.
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", 3, "out\nerr\n"},
        {"printf 'ERROR: none'", 0, "ERROR: none"},
        {"kill -9 $$", 128 + 9, ""},
    };
    for (const Case& c : cases) {
        ChildResult r = runChild("sh", {"-c", c.script});
        EXPECT_TRUE(r.started) << c.script;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(r.output, c.output) << c.script;
    }
}

TEST(ChildProcess, ArgumentsEnvironmentInputAndWorkingFolder) {
    TempDir dir;
    // Arguments reach the program as they are: no shell expands them.
    EXPECT_EQ(runChild("printf", {"%s|", "a b", "$HOME", "*", ""}).output, "a b|$HOME|*||");

    ChildOptions options;
    options.env = {{"ISC_USER", "TOLVAN"}, {"ISC_PASSWORD", "qopzel"}, {"HOME", "/nowhere"}};
    EXPECT_EQ(
        runChild("sh", {"-c", "printf '%s %s %s' \"$ISC_USER\" \"$ISC_PASSWORD\" \"$HOME\""}, options).output,
        "TOLVAN qopzel /nowhere");

    ChildOptions input;
    input.input = "qopzel\nsecond line\n";
    ChildResult r = runChild("sh", {"-c", "read p; echo \"got $p\"; cat"}, input);
    EXPECT_EQ(r.output, "got qopzel\nsecond line\n");
    EXPECT_EQ(runChild("cat", {}).output, ""); // no input text: an empty standard input, no waiting

    // 2 << 20 is 2097152 bytes, so wc -c prints that count first and find returns 0.
    input.input = std::string(2 << 20, 'x'); // more than any pipe holds, read while it is written
    EXPECT_EQ(runChild("wc", {"-c"}, input).output.find("2097152"), 0u);
    // true exits without reading, so the unread input must neither stop runChild nor change the
    // exit code.
    input.input = std::string(2 << 20, 'y'); // a child that reads nothing: no SIGPIPE, no hang
    EXPECT_EQ(runChild("true", {}, input).exitCode, 0);

    ChildOptions folder;
    folder.workDir = dir.str();
    // pwd's output is compared with the canonical form of the folder path.
    EXPECT_EQ(runChild("pwd", {}, folder).output, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ChildProcess, ProgramThatCannotStartGivesMinusOneAndAMessage) {
    TempDir dir;
    writeBytes(dir.file("not-executable"), "#!/bin/sh\nexit 0\n");
    ChildOptions badFolder;
    badFolder.workDir = dir.file("missing");
    struct Case {
        std::string program;
        ChildOptions options;
    };
    const Case cases[] = {
        {"morvik-no-such-program", {}},
        {dir.file("missing-tool"), {}},
        {dir.file("not-executable"), {}},
        {"", {}},
        {"true", badFolder},
    };
    // Every case must fail within two seconds with started false, exit code -1 and an error
    // containing "cannot start"; this includes an empty program name and a missing working folder.
    for (const Case& c : cases) {
        const auto start = Clock::now();
        ChildResult r = runChild(c.program, {"-b"}, c.options);
        EXPECT_FALSE(r.started) << c.program;
        EXPECT_EQ(r.exitCode, -1) << c.program;
        EXPECT_NE(r.error.find("cannot start"), std::string::npos) << r.error;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    }
    EXPECT_EQ(findProgram("sh").empty(), false);
    EXPECT_EQ(findProgram("morvik-no-such-program"), "");
}

TEST(ChildProcess, NeverHangs) {
    // A grandchild that keeps the output open does not hold up the result.
    auto start = Clock::now();
    // The background sleep inherits the output pipe and keeps it open; the result must still come
    // back with done within three seconds.
    ChildResult r = runChild("sh", {"-c", "sleep 5 & echo done"});
    EXPECT_EQ(r.output, "done\n");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

    // A child that runs too long is stopped after the time-out; the poll callback runs meanwhile.
    int polls = 0;
    ChildOptions options;
    // With a 300 ms time-out the sleep is stopped: started stays true, the exit code is -1, the
    // error is set, and onPoll must have run at least twice.
    options.timeoutMs = 300;
    options.onPoll = [&] { ++polls; };
    start = Clock::now();
    r = runChild("sleep", {"10"}, options);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(r.error.empty());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_GE(polls, 2);
}
