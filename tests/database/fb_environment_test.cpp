// The program's own Firebird root (SuperClassic) and two processes sharing one database file.

#include "../support/ScopedEnv.h"
#include "../support/Unprivileged.h"
#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbEnvironment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX environment array, from which the spawned child's environment is built.
extern char** environ;

namespace fs = std::filesystem;

namespace morvik {
namespace {

using test::FbFixture;
using test::ScopedEnv;
using test::TempDir;

// Returns true only when some line begins exactly with this text. An indented or commented-out
// line does not count, and the last line needs no newline.
bool hasActiveSuperClassicLine(const std::string& conf) {
    std::size_t pos = 0;
    while (pos < conf.size()) {
        std::size_t end = conf.find('\n', pos);
        // Passing npos as the length takes the rest of the text when the last line has no newline.
        std::string line = conf.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind("ServerMode = SuperClassic", 0) == 0) return true;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return false;
}

// Asserts the shape every prepared root must have. It needs its own SuperClassic configuration,
// links back to the installed home for plugins, messages and plugin list, and a real intl folder
// with a full copy of the module. The root itself must have no group or other write permission.
void expectCompleteRoot(const fs::path& root) {
    const fs::path home = FbEnvironment::installedHome();
    EXPECT_TRUE(hasActiveSuperClassicLine(test::readBytes(root / "firebird.conf")));
    for (const char* name : {"plugins", "firebird.msg", "plugins.conf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_symlink(root / name));
        EXPECT_EQ(fs::read_symlink(root / name), home / name);
    }
    ASSERT_TRUE(fs::is_directory(root / "intl"));
    EXPECT_FALSE(fs::is_symlink(root / "intl"));
    // The intl module is a real copy: loaded through a link the engine treats its character sets as absent.
    EXPECT_FALSE(fs::is_symlink(root / "intl/libfbintl.so"));
    // The copy must match the installed module's size.
    EXPECT_EQ(fs::file_size(root / "intl/libfbintl.so"), fs::file_size(home / "intl/libfbintl.so"));
    EXPECT_TRUE(fs::exists(root / "intl/fbintl.conf"));
    struct stat st {};
    // lstat checks the root entry itself, not a link's target.
    ASSERT_EQ(lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
}

TEST(FbEnvironment, PrepareRootBuildsASuperClassicRootOverTheInstalledFirebird) {
    TempDir dir;
    fs::path root = dir.path() / "runtime/morvik-firebird-test";
    FbEnvironment::prepareRoot(root.string(), FbEnvironment::installedHome());
    expectCompleteRoot(root);
    // No scratch entries are left beside or inside it.
    for (const auto& e : fs::directory_iterator(root.parent_path()))
        EXPECT_EQ(e.path(), root);
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(FbEnvironment, ProcessesStartingTogetherAllGetTheSameCompleteRoot) {
    TempDir dir;
    fs::path root = dir.path() / "morvik-firebird-race";
    // Eight threads call prepareRoot on the same folder at once.
    constexpr int kStarters = 8;
    std::latch start(kStarters);
    std::vector<std::string> errors(kStarters);
    std::vector<std::thread> starters;
    for (int i = 0; i < kStarters; ++i)
        starters.emplace_back([&, i] {
            // The latch holds every thread until all eight have arrived, so the calls overlap as
            // closely as possible.
            start.arrive_and_wait();
            try {
                FbEnvironment::prepareRoot(root.string(), FbEnvironment::installedHome());
            } catch (const std::exception& e) {
                // Each thread writes only its own slot, and the slots are read only after join.
                errors[static_cast<std::size_t>(i)] = e.what();
            }
        });
    for (std::thread& t : starters)
        t.join();
    for (const std::string& e : errors)
        EXPECT_EQ(e, "");
    expectCompleteRoot(root);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // The temporary folder holds exactly one entry, the root, so no thread left a scratch entry
    // behind.
    EXPECT_EQ(entries, 1u);
}

TEST(FbEnvironment, AnExistingRootKeepsItsOwnersSettingsAndGetsItsLinksRepaired) {
    TempDir dir;
    fs::path root = dir.path() / "root";
    fs::create_directories(root);
    // Owner-only permissions make the existing root acceptable to prepareRoot.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    const std::string ownConf = "ServerMode = SuperClassic\nTempCacheLimit = 64M\n";
    test::writeBytes(root / "firebird.conf", ownConf);
    // A dangling link that prepareRoot must replace with a working one.
    fs::create_symlink("/nonexistent/plugins", root / "plugins");
    FbEnvironment::prepareRoot(root.string(), FbEnvironment::installedHome());
    // A configuration already in SuperClassic mode is kept byte for byte, with its extra setting.
    EXPECT_EQ(test::readBytes(root / "firebird.conf"), ownConf);
    expectCompleteRoot(root);

    // A configuration that asks for another mode is replaced.
    test::writeBytes(root / "firebird.conf", "ServerMode = Super\n");
    FbEnvironment::prepareRoot(root.string(), FbEnvironment::installedHome());
    expectCompleteRoot(root);
}

TEST(FbEnvironment, ARootOthersMayWriteIsRefused) {
    TempDir dir;
    fs::path root = dir.path() / "shared";
    fs::create_directories(root);
    // perms::all gives group and others write access. prepareRoot refuses this before writing
    // anything, so no configuration appears.
    fs::permissions(root, fs::perms::all, fs::perm_options::replace);
    EXPECT_THROW(FbEnvironment::prepareRoot(root.string(), FbEnvironment::installedHome()), EDatabaseError);
    EXPECT_FALSE(fs::exists(root / "firebird.conf"));
    // A home with no Firebird installation also throws.
    EXPECT_THROW(
        FbEnvironment::prepareRoot((dir.path() / "r").string(), (dir.path() / "no-firebird").string()),
        EDatabaseError);
}

TEST(FbEnvironment, RootFolderFollowsTheEnvironment) {
    TempDir dir;
    {
        ScopedEnv root("MORVIK_FIREBIRD_ROOT", dir.file("chosen"));
        // When MORVIK_FIREBIRD_ROOT is set, it is used as given.
        EXPECT_EQ(FbEnvironment::rootFolder(), dir.file("chosen"));
    }
    ScopedEnv root("MORVIK_FIREBIRD_ROOT", std::nullopt);
    // Without it, the root is morvik-firebird- plus the effective user id inside
    // MORVIK_RUNTIME_DIR, and the trailing slash is not doubled. For euid 1000 this gives
    // <dir>/morvik-firebird-1000.
    ScopedEnv runtime("MORVIK_RUNTIME_DIR", (dir.str() + "/"));
    EXPECT_EQ(FbEnvironment::rootFolder(), dir.str() + "/morvik-firebird-" + std::to_string(geteuid()));
    // A runtime folder that does not exist is passed over in favour of XDG_RUNTIME_DIR.
    ScopedEnv missing("MORVIK_RUNTIME_DIR", dir.file("missing"));
    ScopedEnv xdg("XDG_RUNTIME_DIR", dir.str());
    EXPECT_EQ(FbEnvironment::rootFolder(), dir.str() + "/morvik-firebird-" + std::to_string(geteuid()));
}

// A second user of the data meets the lock folder the first user's engine made: the engine then refuses
// every attachment with a bare operating-system error, so the folder is checked and named first.
TEST(FbEnvironment, LockFolderMustBeUsableByThisUser) {
    // Handing files to another owner or group with chown needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs to give files to another user";
    TempDir dir;
    // Others need execute permission on the temporary folder to reach the cases while running
    // unprivileged.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    const gid_t nogroup = 65534;
    auto folder = [&](const std::string& name, mode_t mode, gid_t group) {
        const std::string path = dir.file(name);
        fs::create_directories(path);
        EXPECT_EQ(chown(path.c_str(), 0, group), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    auto lockFile = [&](const std::string& path, mode_t mode) {
        test::writeBytes(path, "");
        EXPECT_EQ(chown(path.c_str(), 0, nogroup), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
    };
    const std::string privateFolder = folder("private", 0770, 0); // made by the first user alone
    // The setgid bit 02000 makes entries created inside inherit the folder's group.
    const std::string shared = folder("shared", 02770, nogroup);  // the installation's group folder
    lockFile(shared + "/fb_init", 0660);
    const std::string sharedBadFile = folder("badfile", 02770, nogroup);
    // The folder is fine but the init file has mode 0600, so the problem text must name the file
    // rather than the folder.
    lockFile(sharedBadFile + "/fb_init", 0600);
    const std::string notAFolder = dir.file("file");
    test::writeBytes(notAFolder, "");
    // The parent is owned by root with mode 0755, so another user cannot create the firebird
    // folder inside it.
    const std::string closedParent = folder("closed", 0755, 0) + "/firebird";

    struct Case {
        std::string folder;
        std::string problemNames; // empty: usable
    } cases[] = {
        {shared, ""},
        {dir.file("shared/new"), ""}, // created by the engine in a folder the group may write
        {privateFolder, privateFolder},
        {sharedBadFile, sharedBadFile + "/fb_init"},
        {notAFolder, notAFolder},
        {closedParent, closedParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The check runs as another user. The returned code is 0 for the expected outcome, 1 for
        // an unexpected problem, and 2 for a problem text that lacks the expected path.
        const int code = test::runUnprivileged([&] {
            const std::string problem = FbEnvironment::lockFolderProblem(c.folder);
            if (c.problemNames.empty()) return problem.empty() ? 0 : 1;
            return problem.find(c.problemNames) != std::string::npos ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
    }
    ScopedEnv lock("FIREBIRD_LOCK", shared);
    // FIREBIRD_LOCK chooses the lock folder; without it the default is /tmp/firebird.
    EXPECT_EQ(FbEnvironment::lockFolder(), shared);
    ScopedEnv none("FIREBIRD_LOCK", std::nullopt);
    EXPECT_EQ(FbEnvironment::lockFolder(), "/tmp/firebird");
}

TEST(FbEnvironment, TheClientLibraryRunsFromTheProgramsRoot) {
    TempDir dir;
    FbAttachment att;
    att.open(FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir), FbFixture::params());
    // After an attachment is open, FIREBIRD must be set and name a root whose configuration is in
    // SuperClassic mode.
    const char* firebird = std::getenv("FIREBIRD");
    ASSERT_NE(firebird, nullptr);
    EXPECT_TRUE(hasActiveSuperClassicLine(test::readBytes(fs::path(firebird) / "firebird.conf")));
}

// --- Two processes on one file. The test program starts itself again as the child; the child part is a
// test that does nothing unless the parent named the database for it.

constexpr const char* kChildDb = "MORVIK_FB_TEST_CHILD_DB";

// Polls every 10 ms for up to 12000 tries, about two minutes, and reports whether the file
// appeared.
bool waitForFile(const fs::path& p) {
    for (int i = 0; i < 12000; ++i) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void insertItem(FbAttachment& att, int id) {
    FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    FbQuery q(t);
    q.setSql("INSERT INTO ITEMS (ID, NAME) VALUES (:ID, :NAME)");
    q.setInteger("ID", id);
    // The name includes the id, so each process's row can be recognised when read back.
    q.setText("NAME", "プロセス " + std::to_string(id));
    q.execute();
    t.commit();
}

std::string itemName(FbAttachment& att, int id) {
    FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    FbQuery q(t);
    q.setSql("SELECT NAME FROM ITEMS WHERE ID = :ID");
    q.setInteger("ID", id);
    q.open();
    // Returns "(missing)" when no row matches. The transaction is never committed.
    return q.next() ? q.asText(0) : std::string("(missing)");
}

TEST(FbSharedFile, ChildHoldsAnAttachment) {
    const char* db = std::getenv(kChildDb);
    // Skips unless the parent set the variable, so ordinary runs pass over this test.
    if (!db) GTEST_SKIP() << "runs only as the child of TwoProcessesOpenOneFileAtTheSameTime";
    fs::path folder = fs::path(db).parent_path();
    FbAttachment att;
    att.open(db, FbFixture::params());
    // Row 900 is written before the ready file, so the parent can already read it.
    insertItem(att, 900);
    test::writeBytes(folder / "child-ready", "");
    // The child keeps its attachment open until the parent has written row 901, so both processes
    // hold the file at the same time.
    ASSERT_TRUE(waitForFile(folder / "parent-done"));
    EXPECT_EQ(itemName(att, 901), "プロセス 901");
    att.detach();
}

TEST(FbSharedFile, TwoProcessesOpenOneFileAtTheSameTime) {
    TempDir dir;
    std::string db = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);

    std::vector<std::string> envText;
    // The child runs its one test whatever shard of the program the parent is.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("GTEST_", 0) != 0) envText.emplace_back(*e);
    envText.push_back(std::string(kChildDb) + "=" + db);
    std::vector<char*> envp;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // The child is this same executable, found through /proc/self/exe.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=FbSharedFile.ChildHoldsAnAttachment";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string childLog = dir.file("child.log");
    // The child's output goes to a file that the failure messages below print.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Wait for the child's attachment; a child that ends early (it could not open the file) stops the wait.
    int status = 0;
    bool ended = false, ready = false;
    for (int i = 0; i < 12000 && !ready && !ended; ++i) {
        ready = fs::exists(dir.path() / "child-ready");
        // waitpid with WNOHANG reaps a child that has already exited, so the blocking wait below
        // is skipped for it.
        ended = !ready && waitpid(child, &status, WNOHANG) == child;
        if (!ready && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ready) {
        // The child still holds its attachment: the parent opens the same file and both write.
        FbAttachment att;
        att.open(db, FbFixture::params());
        EXPECT_EQ(itemName(att, 900), "プロセス 900");
        insertItem(att, 901);
        test::writeBytes(dir.path() / "parent-done", "");
    } else if (!ended) {
        // A child that never became ready within the wait is stopped before it is reaped.
        kill(child, SIGTERM);
    }
    if (!ended) {
        // Reaps the child in every case not already reaped, so its exit status can be checked.
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // On failure, prints the child's log to explain why it never signalled ready.
    ASSERT_TRUE(ready) << test::readBytes(childLog);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readBytes(childLog);
}

} // namespace
} // namespace morvik
