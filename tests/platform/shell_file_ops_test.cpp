/*
 * Tests shellFileOperation, which copies, moves, deletes or renames files and folders and reports
 * failure in a ShellResult rather than throwing, along with copyFile. Before each test the fixture
 * builds a src tree in a fresh temporary folder, with a link to an outside folder. run() resolves
 * every relative path under that folder and passes an empty target through unchanged. listing()
 * turns a tree into a sorted list of entries with file contents, so one comparison checks names,
 * kinds, contents and that links stayed links.
 */
#include "platform/ShellFileOps.h"

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using namespace platform;
using morvik::test::readBytes;
using morvik::test::ScopedEnv;
using morvik::test::TempDir;
using morvik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// The entries below a folder, sorted: "name" for a file with its content after ":", "name/" for a folder,
// "name@" for a link.
std::vector<std::string> listing(const fs::path& root) {
    // A missing root gives an empty list. symlink_status lets a root that is itself a link count
    // as present even when its target is gone.
    std::vector<std::string> out;
    if (!fs::exists(fs::symlink_status(root))) return out;
    // The iterator does not follow directory links by default, so "link" appears once as "link@"
    // and the outside folder's files never appear.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            out.push_back(rel + "@");
        else if (it->is_directory())
            out.push_back(rel + "/");
        else
            out.push_back(rel + ":" + readBytes(it->path()));
    }
    // Sorting removes any dependence on directory order. std::string compares bytes, so upper-case
    // names sort first, e.g. "TLVACC.INI" before "tlvacc.fdb".
    std::sort(out.begin(), out.end());
    return out;
}

// The listing expected for any tree made by makeTree. The link's target contents are not included.
const std::vector<std::string> kTree = {"a.txt:A", "link@", "sub/", "sub/b.txt:B"};

// A data folder with a file, a sub-folder and a link to a file outside it.
void makeTree(const fs::path& p, const fs::path& outside) {
    writeBytes(p / "a.txt", "A");
    writeBytes(p / "sub/b.txt", "B");
    fs::create_directory_symlink(outside, p / "link");
}

class ShellFileOps : public ::testing::Test {
protected:
    // Each test starts with outside holding keep.txt and src built by makeTree. Every test object
    // owns its own TempDir, so tests do not share files.
    void SetUp() override {
        writeBytes(outside() / "keep.txt", "outside");
        makeTree(src(), outside());
    }
    fs::path at(const std::string& rel) const { return dir_.path() / rel; }
    fs::path src() const { return at("src"); }
    fs::path outside() const { return at("outside"); }
    // An empty to stays empty instead of becoming the temp folder itself, so the operation really
    // gets no target, as in the last failure case.
    ShellResult run(ShellOp op, const std::string& from, const std::string& to = {}, bool undo = false) {
        return shellFileOperation(op, at(from).string(), to.empty() ? std::string() : at(to).string(), undo);
    }

    TempDir dir_;
};

} // namespace

TEST_F(ShellFileOps, CopyFolderBecomesTheTargetOrGoesInsideAnExistingFolder) {
    ShellResult r = run(ShellOp::Copy, "src", "new/deeper/copy"); // missing parents are made
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(listing(at("new/deeper/copy")), kTree);
    EXPECT_EQ(fs::read_symlink(at("new/deeper/copy/link")), outside()); // a link is copied as a link

    fs::create_directory(at("existing"));
    // The trailing slash on "src/" still copies the folder itself into existing, giving
    // existing/src, and the source is left unchanged.
    ASSERT_TRUE(run(ShellOp::Copy, "src/", "existing").ok);
    EXPECT_EQ(listing(at("existing/src")), kTree);
    EXPECT_EQ(listing(src()), kTree);
}

TEST_F(ShellFileOps, CopyIntoAFolderOfTheSameNameMergesAndOverwrites) {
    // Files already in the target are kept, and files with the same name are replaced: a.txt
    // changes from "old" to "A" while extra.txt stays.
    writeBytes(at("target/src/a.txt"), "old");
    writeBytes(at("target/src/extra.txt"), "E");
    ASSERT_TRUE(run(ShellOp::Copy, "src", "target").ok);
    EXPECT_EQ(listing(at("target/src")),
              (std::vector<std::string>{"a.txt:A", "extra.txt:E", "link@", "sub/", "sub/b.txt:B"}));
}

TEST_F(ShellFileOps, CopyFileToFolderToNewPathAndOverAFile) {
    fs::create_directory(at("box"));
    writeBytes(at("old.txt"), "old");
    // Three kinds of target are covered. A file copied to an existing folder goes inside it under
    // its own name. A missing path is taken as the new file name, with parents made. An existing
    // file is overwritten.
    ASSERT_TRUE(run(ShellOp::Copy, "src/a.txt", "box").ok);
    ASSERT_TRUE(run(ShellOp::Copy, "src/a.txt", "made/renamed.txt").ok);
    ASSERT_TRUE(run(ShellOp::Copy, "src/a.txt", "old.txt").ok);
    EXPECT_EQ(readBytes(at("box/a.txt")), "A");
    EXPECT_EQ(readBytes(at("made/renamed.txt")), "A");
    EXPECT_EQ(readBytes(at("old.txt")), "A");
}

TEST_F(ShellFileOps, PatternCopiesTheMatchingEntriesIntoTheTargetFolder) {
    writeBytes(at("data/tlvacc.fdb"), "db");
    writeBytes(at("data/TLVACC.INI"), "ini");
    writeBytes(at("data/other.fdb"), "x");
    // The pattern matches ignoring case, so both tlvacc.fdb and TLVACC.INI are copied, and the
    // missing "work" folder is created to hold them.
    ShellResult r = run(ShellOp::Copy, "data/tlvacc.*", "work");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(listing(at("work")), (std::vector<std::string>{"TLVACC.INI:ini", "tlvacc.fdb:db"}));
    EXPECT_TRUE(run(ShellOp::Copy, "data/none.*", "work").ok); // nothing matches: nothing to do
}

TEST_F(ShellFileOps, MoveFolderToNewPathIntoFolderAndMerging) {
    ASSERT_TRUE(run(ShellOp::Move, "src", "moved/here").ok);
    EXPECT_FALSE(fs::exists(src()));
    EXPECT_EQ(listing(at("moved/here")), kTree);

    fs::create_directory(at("box"));
    // Moving into an existing folder puts "here" inside it as box/here.
    ASSERT_TRUE(run(ShellOp::Move, "moved/here", "box").ok);
    EXPECT_EQ(listing(at("box/here")), kTree);

    makeTree(at("again/here"), outside());
    writeBytes(at("again/here/only.txt"), "O");
    writeBytes(at("box/here/a.txt"), "old");
    // Moving onto an existing folder of the same name merges the two. only.txt is added, a.txt is
    // overwritten, and the source folder is gone afterwards.
    ShellResult r = run(ShellOp::Move, "again/here", "box");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(at("again/here")));
    EXPECT_EQ(listing(at("box/here")),
              (std::vector<std::string>{"a.txt:A", "link@", "only.txt:O", "sub/", "sub/b.txt:B"}));
}

TEST_F(ShellFileOps, MoveToAnotherFileSystemCopiesAndDeletes) {
    std::error_code ec;
    struct stat a {
    }, b{};
    // The test needs /dev/shm writable and on another device (a different st_dev), where rename
    // fails with EXDEV and the move must copy and then delete; otherwise the test is skipped.
    if (!fs::is_directory("/dev/shm", ec) || ::stat("/dev/shm", &a) != 0 ||
        ::stat(dir_.str().c_str(), &b) != 0 || a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    std::string tmpl = "/dev/shm/morvik-shell-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the new folder's path.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    ShellResult r = shellFileOperation(ShellOp::Move, src().string(), tmpl + "/moved");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(listing(tmpl + "/moved"), kTree);
    EXPECT_FALSE(fs::exists(src()));
    // This folder lies outside the TempDir, so it is removed by hand.
    fs::remove_all(tmpl);
}

TEST_F(ShellFileOps, DeleteRemovesTheTreeButNothingALinkPointsTo) {
    fs::create_symlink(outside() / "keep.txt", src() / "sub/file-link");
    // sub loses its write permission, so removing its entries is not a plain unlink, yet the
    // delete must still succeed.
    fs::permissions(src() / "sub", fs::perms::owner_read | fs::perms::owner_exec); // a read-only folder
    ShellResult r = run(ShellOp::Delete, "src");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(src()));
    // The file link and the folder link are removed as links, and outside still holds keep.txt
    // unchanged.
    EXPECT_EQ(listing(outside()), std::vector<std::string>{"keep.txt:outside"});

    ASSERT_TRUE(run(ShellOp::Copy, "outside/keep.txt", "single.txt").ok);
    EXPECT_TRUE(run(ShellOp::Delete, "single.txt").ok);
    EXPECT_FALSE(fs::exists(at("single.txt")));
}

TEST_F(ShellFileOps, DeleteWithUndoMovesToTheTrash) {
    ScopedEnv env("XDG_DATA_HOME", at("xdg").string());
    // With undo set, Delete moves the entry into the trash under XDG_DATA_HOME instead of removing
    // it.
    ASSERT_TRUE(run(ShellOp::Delete, "src/sub", {}, true).ok);
    makeTree(at("second"), outside());
    ASSERT_TRUE(run(ShellOp::Delete, "second/sub", {}, true).ok);
    EXPECT_FALSE(fs::exists(src() / "sub"));
    // The second folder named sub is stored as "sub.2", so names in Trash/files do not collide.
    EXPECT_EQ(listing(at("xdg/Trash/files")),
              (std::vector<std::string>{"sub.2/", "sub.2/b.txt:B", "sub/", "sub/b.txt:B"}));
    std::string info = readBytes(at("xdg/Trash/info/sub.trashinfo"));
    // rfind(..., 0) == 0 checks that the info file starts with this header and the original path.
    // The deletion date varies, so only its key is checked.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + (src() / "sub").string() + "\nDeletionDate=", 0), 0u)
        << info;
}

TEST_F(ShellFileOps, RenameAndFailuresAreReportedNotThrown) {
    ASSERT_TRUE(run(ShellOp::Rename, "src", "renamed").ok);
    EXPECT_EQ(listing(at("renamed")), kTree);
    fs::create_directory(at("taken"));

    struct Case {
        ShellOp op;
        const char* from;
        const char* to;
    };
    const Case failures[] = {
        {ShellOp::Rename, "renamed", "taken"}, // the new name exists
        {ShellOp::Rename, "missing", "other"},
        {ShellOp::Delete, "missing", ""},
        {ShellOp::Copy, "missing", "x"},
        {ShellOp::Copy, "renamed", "renamed/sub"}, // into itself
        {ShellOp::Move, "renamed", "renamed/sub/deeper"},
        {ShellOp::Copy, "renamed/a.txt", "renamed/a.txt"}, // onto itself
        {ShellOp::Copy, "renamed", ""},
    };
    // Every case must fail with a non-empty message, and the listing afterwards shows that none of
    // them changed renamed.
    for (const Case& c : failures) {
        ShellResult r = run(c.op, c.from, c.to);
        EXPECT_FALSE(r.ok) << c.from << " -> " << c.to;
        EXPECT_FALSE(r.error.empty()) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(listing(at("renamed")), kTree);
}

TEST_F(ShellFileOps, CopyFileOverwritesOnlyWhenAsked) {
    // The source's time is moved two days back, so a matching time on the copy shows the time was
    // carried over rather than set to now.
    fs::last_write_time(src() / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    EXPECT_TRUE(copyFile((src() / "a.txt").string(), at("c.txt").string()));
    EXPECT_EQ(fs::last_write_time(at("c.txt")), fs::last_write_time(src() / "a.txt"));
    writeBytes(at("c.txt"), "changed");
    // With false as the third argument, an existing target is kept and the call returns false.
    EXPECT_FALSE(copyFile((src() / "a.txt").string(), at("c.txt").string(), false));
    EXPECT_EQ(readBytes(at("c.txt")), "changed");
    EXPECT_TRUE(copyFile((src() / "a.txt").string(), at("c.txt").string(), true));
    EXPECT_EQ(readBytes(at("c.txt")), "A");
    // A missing parent folder makes copyFile fail, unlike Copy through shellFileOperation above.
    EXPECT_FALSE(copyFile((src() / "a.txt").string(), at("no/folder/c.txt").string()));
    EXPECT_FALSE(copyFile(src().string(), at("d").string())); // a folder is not a file
    EXPECT_FALSE(copyFile(at("missing").string(), at("d").string()));
}
