/*
 * Tests the channel that carries window commands to a listener picked by a number.
 * WindowChannelListener owns a socket file in the runtime folder named from that number.
 * windowEnable, windowForeground and windowPost each send one text message there and return
 * whether it was delivered.
 */
#include "platform/WindowChannel.h"

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace platform;
using morvik::test::ScopedEnv;
using morvik::test::TempDir;

TEST(WindowChannel, DeliversEachCallAsOneTextDatagram) {
    TempDir dir;
    ScopedEnv env("MORVIK_RUNTIME_DIR", dir.str());
    WindowChannelListener parent(1234);
    EXPECT_EQ(parent.path(), dir.str() + "/morvik-window-1234");

    EXPECT_TRUE(windowEnable(1234, false));
    EXPECT_TRUE(windowForeground(1234));
    EXPECT_TRUE(windowEnable(1234, true));
    EXPECT_TRUE(windowPost(1234, 32769, 5, 0));
    EXPECT_TRUE(windowPost(1234, 32769, -1, 2));
    // Messages arrive one per call, in send order and in the text form shown. Once all have been
    // read, receive(0) returns nothing.
    for (const char* expected : {"ENABLE 0", "FOREGROUND", "ENABLE 1", "POST 32769 5 0", "POST 32769 -1 2"})
        EXPECT_EQ(parent.receive(1000).value_or("<none>"), expected);
    EXPECT_FALSE(parent.receive(0).has_value());
}

TEST(WindowChannel, WithoutListenerNothingFailsOrWaits) {
    TempDir dir;
    ScopedEnv env("MORVIK_RUNTIME_DIR", dir.str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(windowPost(777, 32769, 5, 1));
    EXPECT_FALSE(windowEnable(777, true));
    EXPECT_FALSE(windowForeground(777));
    {
        WindowChannelListener gone(778); // its socket file is removed with it
    }
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/morvik-window-778"));
    EXPECT_FALSE(windowPost(778, 1, 2, 3));
    // All the failed sends together must take under a second, so the sender does not wait for a
    // missing listener.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(WindowChannel, HandleZeroSendsNothing) {
    TempDir dir;
    ScopedEnv env("MORVIK_RUNTIME_DIR", dir.str());
    WindowChannelListener zero(0);
    // Handle 0 is refused even though a listener for 0 exists, and nothing reaches that listener.
    EXPECT_FALSE(windowPost(0, 32769, 5, 0));
    EXPECT_FALSE(windowEnable(0, true));
    EXPECT_FALSE(windowForeground(0));
    EXPECT_FALSE(zero.receive(100).has_value());
}
