/*
 * Tests the functions that name fixed folders and report the machine and user names. Most read
 * environment variables in a fixed order, with MORVIK_ variables taking precedence over XDG or
 * system ones. ScopedEnv sets each variable per check, and std::nullopt removes it. Several
 * answers also depend on whether the named folder exists.
 */
#include "platform/SpecialFolders.h"
#include "platform/SystemNames.h"

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace platform;
using morvik::test::ScopedEnv;
using morvik::test::TempDir;
using morvik::test::writeBytes;
namespace fs = std::filesystem;

TEST(SpecialFolders, ExecutableAndFixedValues) {
    // The file name matches the test binary, so exePath reports the running executable.
    EXPECT_EQ(fs::path(exePath()).filename(), "test_platform");
    EXPECT_EQ(exeDir(), fs::path(exePath()).parent_path().string());
    EXPECT_EQ(systemDir(), "/usr");
    EXPECT_EQ(windowsMajorVersion(), 10);
}

TEST(SpecialFolders, ApplicationDataFolders) {
    TempDir dir;
    ScopedEnv env;
    env.set("HOME", dir.str())
        .set("XDG_DATA_HOME", std::nullopt)
        .set("MORVIK_COMMON_APPDATA", dir.str() + "/common/");
    // The trailing slash on MORVIK_COMMON_APPDATA is dropped.
    EXPECT_EQ(commonAppDataDir(), dir.str() + "/common");
    // With XDG_DATA_HOME unset, the user folder is $HOME/.local/share.
    EXPECT_EQ(userAppDataDir(), dir.str() + "/.local/share");
    env.set("XDG_DATA_HOME", dir.str() + "/data");
    EXPECT_EQ(userAppDataDir(), dir.str() + "/data");
    env.set("MORVIK_COMMON_APPDATA", std::nullopt);
    // Without the override, the common folder is /var/lib if this process can write there;
    // otherwise it is the user data folder set just above.
    EXPECT_EQ(commonAppDataDir(), ::access("/var/lib", W_OK) == 0 ? "/var/lib" : dir.str() + "/data");
}

TEST(SpecialFolders, DocumentsFolder) {
    TempDir dir;
    ScopedEnv env;
    env.set("HOME", dir.str())
        .set("XDG_CONFIG_HOME", std::nullopt)
        .set("MORVIK_DOCUMENTS", dir.str() + "/mine");
    EXPECT_EQ(documentsDir(), dir.str() + "/mine"); // taken as given
    env.set("MORVIK_DOCUMENTS", std::nullopt);
    // With no override, no user-dirs.dirs and no Documents folder, documentsDir falls back to the
    // executable's folder.
    EXPECT_EQ(documentsDir(), exeDir()); // no XDG folder and no ~/Documents
    fs::create_directory(dir.path() / "Documents");
    EXPECT_EQ(documentsDir(), dir.str() + "/Documents");
    // XDG_CONFIG_HOME is unset, so the file is read from $HOME/.config, and $HOME inside the
    // quoted value is expanded.
    writeBytes(dir.path() / ".config/user-dirs.dirs",
               "# xdg\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(documentsDir(), dir.str() + "/Documents"); // the named folder does not exist
    fs::create_directory(dir.path() / "Dokumente");
    // Once Dokumente exists, the user-dirs entry wins over ~/Documents.
    EXPECT_EQ(documentsDir(), dir.str() + "/Dokumente");
}

TEST(SpecialFolders, TempFolderOnlyWhenItExists) {
    TempDir dir;
    fs::create_directory(dir.path() / "t");
    struct Case {
        std::optional<std::string> temp, tmpdir;
        std::string expected;
    };
    // TEMP is tried before TMPDIR, and a trailing slash is dropped. A variable that names a
    // missing folder gives "" rather than the next choice, and /tmp is returned only when both are
    // unset.
    const Case cases[] = {
        {dir.str() + "/t/", std::nullopt, dir.str() + "/t"},
        {dir.str() + "/missing", dir.str() + "/t", ""}, // TEMP names a missing folder: empty, no fallback
        {std::nullopt, dir.str() + "/t", dir.str() + "/t"},
        {std::nullopt, dir.str() + "/missing", ""},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        // Each case sets or removes both variables, so no value carries over from the previous
        // case.
        ScopedEnv env;
        env.set("TEMP", c.temp).set("TMPDIR", c.tmpdir);
        EXPECT_EQ(tempDir(), c.expected) << c.temp.value_or("-") << " " << c.tmpdir.value_or("-");
    }
}

TEST(SpecialFolders, RuntimeFolder) {
    TempDir dir;
    ScopedEnv env;
    env.set("MORVIK_RUNTIME_DIR", dir.str() + "/run")
        .set("XDG_RUNTIME_DIR", dir.str() + "/xdg")
        .set("TEMP", dir.str());
    // The order is MORVIK_RUNTIME_DIR, then XDG_RUNTIME_DIR, then the temp folder from TEMP.
    EXPECT_EQ(runtimeDir(), dir.str() + "/run");
    env.set("MORVIK_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(runtimeDir(), dir.str() + "/xdg");
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(runtimeDir(), dir.str());
}

TEST(SystemNames, OverridesAndSystemAnswers) {
    ScopedEnv env;
    env.set("MORVIK_COMPUTERNAME", "PC-TEST").set("MORVIK_USERNAME", "tolvan");
    EXPECT_EQ(computerName(), "PC-TEST");
    EXPECT_EQ(userName(), "tolvan");
    env.set("MORVIK_COMPUTERNAME", "").set("MORVIK_USERNAME", ""); // an empty override stands for a failure
    EXPECT_EQ(computerName(), "");
    EXPECT_EQ(userName(), "");

    env.set("MORVIK_COMPUTERNAME", std::nullopt).set("MORVIK_USERNAME", std::nullopt);
    char host[256] = {};
    // host starts zeroed and gethostname gets one byte less, so the name always ends in a
    // terminating zero.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The expected name is cut at its first dot, e.g. "host.local" gives "host".
    EXPECT_EQ(computerName(), std::string(host).substr(0, std::string(host).find('.')));
    const passwd* pw = ::getpwuid(::geteuid());
    // If getpwuid finds no entry for the effective user, userName is expected to return "".
    EXPECT_EQ(userName(), pw ? pw->pw_name : "");
}
