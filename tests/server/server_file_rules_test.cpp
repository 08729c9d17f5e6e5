// The rules of the server file procedures in this process, on a scratch data root: texts with control
// characters, copies into themselves and past their bounds, links and other non-files, universal names.
// Each case runs with openat2 and with the walk of O_NOFOLLOW opens that stands in for it.

#include "TempDir.h"

#include "udr/ServerFileRules.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvik {
namespace {

namespace fs = std::filesystem;
using udr::ServerFileSystem;

class ServerFileRulesOnDisk : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        udr::UseOpenat2(GetParam());
        root = dir.file("root");
        fs::create_directories(root + "/DATA/0001/sub");
        test::writeBytes(root + "/DATA/0001/tlvacc.fdb", "company");
        test::writeBytes(root + "/DATA/0001/sub/tlvacc.ini", "[DATASTS]");
        test::writeBytes(dir.file("outside/keep.txt"), "keep");
    }
    void TearDown() override { udr::UseOpenat2(true); }

    // Everything under the scratch folder, so that a test sees what an operation touched.
    std::vector<std::string> tree() const {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            all.push_back(fs::relative(e.path(), dir.path()).string() +
                          (fs::is_symlink(e.symlink_status()) ? "@" : ""));
        std::sort(all.begin(), all.end());
        return all;
    }

    test::TempDir dir;
    std::string root;
};

INSTANTIATE_TEST_SUITE_P(Resolution, ServerFileRulesOnDisk, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "openat2" : "walk"; });

// Each refused call is checked only by its false result and by the unchanged listing, so a check
// that stops at the NUL byte and acts on the shortened path shows up as a changed tree.
TEST_P(ServerFileRulesOnDisk, ControlCharactersAreRefusedBeforeAnyRule) {
    const ServerFileSystem files({root});
    const std::vector<std::string> before = tree();
    // A one-character string holding NUL: std::string keeps it and everything after it, while a C
    // string made from the path would end there.
    const std::string nul(1, '\0');
    const std::string a = root + "/DATA/0001";
    struct Case {
        const char* mode;
        std::string path1;
        std::string path2;
    };
    // NUL at the end, in the middle and in the copy target, plus newline, tab and DEL (0x7f) in
    // the path and a carriage return in the mode itself; each must be refused.
    const Case cases[] = {
        {"FDEL", a + "/" + nul, ""},
        {"FDEL", root + "/" + nul, ""},
        {"FDEL", a + "/tlvacc.fdb" + nul + "x", ""},
        {"FCOPY", a + "/" + nul, a + "/sub"},
        {"FCOPY", a + "/tlvacc.fdb", a + "/copy" + nul},
        {"FEXIST", a + "/tlvacc.fdb\n", ""},
        {"FEXIST", a + "/tlvacc.fdb\t", ""},
        {"FEXIST", a + "/\x7ftlvacc.fdb", ""},
        {"FEXIST\r", a + "/tlvacc.fdb", ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(files.fileOperation(c.mode, c.path1, c.path2)) << c.mode << " " << c.path1;
    // The folder tests get the same treatment, with ESC (0x1b) as a further control character;
    // MKDIR is tried one level below the bad name.
    for (const std::string& p : {a + "/" + nul, root + "/" + nul, a + "/sub\x1b"}) {
        EXPECT_FALSE(files.directoryTest("RMDIR", p)) << p;
        EXPECT_FALSE(files.directoryTest("DEXIST", p)) << p;
        EXPECT_FALSE(files.directoryTest("MKDIR", p + "/new")) << p;
    }
    // The listing taken before the calls must match exactly, so no refused call created, removed
    // or copied anything.
    EXPECT_EQ(tree(), before);
    // The path helpers also reject rather than truncate: a NUL anywhere gives the empty string.
    EXPECT_EQ(udr::NormalizeServerPath(a + nul), "");
    EXPECT_EQ(udr::ShortFileName(a + nul), "");
    // The same texts without the character are fine.
    EXPECT_TRUE(files.fileOperation("FEXIST", a + "/tlvacc.fdb", ""));
}

// The alias root is a symlink to a/sub, so a/sub is reachable under two names and the into-itself
// check must see through the second one.
TEST_P(ServerFileRulesOnDisk, AFolderIsNeverCopiedIntoItselfNorPastItsBounds) {
    const std::string a = root + "/DATA/0001";
    // A second root that is another name of a folder inside the first.
    fs::create_directory_symlink(a + "/sub", dir.file("alias"));
    const ServerFileSystem files({root, dir.file("alias")});
    const std::vector<std::string> before = tree();
    // Into a child that exists, into one that does not yet exist, and onto itself: all three are
    // copies of a into its own subtree.
    EXPECT_FALSE(files.copyEntry(a, a + "/sub"));
    EXPECT_FALSE(files.copyEntry(a, a + "/inner/deeper"));
    EXPECT_FALSE(files.copyEntry(a, a));
    // Both targets resolve into a/sub through the alias root, so they are refused like the direct
    // a/sub above.
    EXPECT_FALSE(files.copyEntry(a, dir.file("alias")));
    EXPECT_FALSE(files.copyEntry(a, dir.file("alias") + "/new"));
    EXPECT_EQ(tree(), before);

    // Past the limits nothing is written.
    for (int i = 0; i < 20; ++i)
        test::writeBytes(a + "/many/f" + std::to_string(i), "x");
    fs::create_directories(a + "/d1/d2/d3/d4/d5");
    // With these bounds the 20 files of many and the five nested folders from d1 down are refused,
    // while the four from d2 down are copied.
    const ServerFileSystem bounded({root}, udr::CopyLimits{10, 3});
    EXPECT_FALSE(bounded.copyEntry(a + "/many", root + "/DATA/many"));
    EXPECT_FALSE(bounded.copyEntry(a + "/d1", root + "/DATA/d1"));
    // A refused copy leaves no partial target behind.
    EXPECT_FALSE(fs::exists(root + "/DATA/many"));
    EXPECT_FALSE(fs::exists(root + "/DATA/d1"));
    EXPECT_TRUE(bounded.copyEntry(a + "/d1/d2", root + "/DATA/d2"));
    EXPECT_TRUE(fs::is_directory(root + "/DATA/d2/d3/d4/d5"));
    // Only the scratch copy beside the target was ever made.
    for (const auto& e : fs::directory_iterator(root + "/DATA"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_P(ServerFileRulesOnDisk, LinksAndOtherEntriesAreNeitherFollowedNorReproduced) {
    const std::string a = root + "/DATA/0001";
    // root/out is a directory link from inside the root to the folder that holds keep.txt.
    fs::create_directory_symlink(dir.file("outside"), root + "/out");
    // A relative link that points inside where it is, and outside once copied two levels up.
    fs::create_directories(root + "/DATA/deep/er");
    fs::create_symlink("../../0001", root + "/DATA/deep/er/ln");
    fs::create_symlink("tlvacc.fdb", a + "/same.fdb");
    // ASSERT, because every pipe check below would be meaningless if the FIFO were never made.
    ASSERT_EQ(::mkfifo((a + "/pipe").c_str(), 0600), 0);
    const ServerFileSystem files({root});
    const std::vector<std::string> before = tree();

    // Every path that passes through root/out is refused, whether it is tested, deleted, made, or
    // used as the source or target of a copy.
    EXPECT_FALSE(files.fileExists(root + "/out/keep.txt"));
    EXPECT_FALSE(files.directoryExists(root + "/out"));
    EXPECT_FALSE(files.deleteEntry(root + "/out/keep.txt"));
    EXPECT_FALSE(files.removeDirectory(root + "/out"));
    EXPECT_FALSE(files.makeDirectory(root + "/out/new"));
    EXPECT_FALSE(files.copyEntry(a + "/tlvacc.fdb", root + "/out"));
    EXPECT_FALSE(files.copyEntry(root + "/out/keep.txt", a));
    EXPECT_FALSE(files.copyEntry(root + "/DATA/deep", root + "/DATA/copy")); // holds a link
    EXPECT_FALSE(files.copyEntry(root + "/DATA/deep/er/ln", root + "/DATA/copy"));
    // same.fdb points at a file inside the same folder, yet it is still refused: a link is
    // rejected as a link, not only when it leads out of the root.
    EXPECT_FALSE(files.fileExists(a + "/same.fdb"));
    EXPECT_FALSE(files.deleteEntry(a + "/same.fdb"));
    EXPECT_FALSE(files.copyEntry(a + "/same.fdb", root + "/DATA/copy.fdb"));
    EXPECT_FALSE(files.fileExists(a + "/pipe"));
    EXPECT_FALSE(files.copyEntry(a + "/pipe", root + "/DATA/pipe"));
    EXPECT_FALSE(files.deleteEntry(a + "/pipe"));
    // One link or pipe anywhere in a folder makes the whole folder copy fail, and nothing of it is
    // written.
    EXPECT_FALSE(files.copyEntry(a, root + "/DATA/0002")); // holds a link and a pipe
    EXPECT_EQ(tree(), before);

    // A folder with links in it goes whole, the links themselves and not what they point to.
    EXPECT_TRUE(files.deleteEntry(root + "/DATA/deep"));
    // The folder goes with its link same.fdb and its pipe, since removal does not need to follow
    // or reproduce them.
    EXPECT_TRUE(files.removeDirectory(a));
    EXPECT_FALSE(fs::exists(a));
    // Removing the links left their targets alone.
    EXPECT_EQ(test::readBytes(dir.file("outside/keep.txt")), "keep");
}

TEST_P(ServerFileRulesOnDisk, EveryModeStillWorksOnPlainFiles) {
    const std::string a = root + "/DATA/0001";
    const ServerFileSystem files({root});
    EXPECT_TRUE(files.directoryExists(root));
    // The missing parents 0002 and x are created along with y.
    EXPECT_TRUE(files.makeDirectory(root + "/DATA/0002/x/y"));
    // A folder copied into an existing folder lands under its own name, here x/y/0001.
    EXPECT_TRUE(files.copyEntry(a, root + "/DATA/0002/x/y"));
    EXPECT_EQ(test::readBytes(root + "/DATA/0002/x/y/0001/sub/tlvacc.ini"), "[DATASTS]");
    test::writeBytes(a + "/tlvacc.fdb", "changed");
    EXPECT_TRUE(files.copyEntry(a, root + "/DATA/0002/x/y")); // merged, files replaced
    EXPECT_EQ(test::readBytes(root + "/DATA/0002/x/y/0001/tlvacc.fdb"), "changed");
    // Copying a file to a new path creates the missing parent new.
    EXPECT_TRUE(files.copyEntry(a + "/tlvacc.fdb", root + "/DATA/new/name.fdb"));
    EXPECT_TRUE(files.fileExists(root + "/DATA/new/name.fdb"));
    // The target lies below a regular file, so its parent cannot be a folder and the copy is
    // refused.
    EXPECT_FALSE(files.copyEntry(a + "/tlvacc.fdb", root + "/DATA/0002/x/y/0001/sub/tlvacc.ini/z"));
    EXPECT_TRUE(files.deleteEntry(root + "/DATA/new/name.fdb"));
    EXPECT_TRUE(files.removeDirectory(root + "/DATA/0002"));
    // The configured root itself can be neither removed nor deleted, though folders below it can.
    EXPECT_FALSE(files.removeDirectory(root));
    EXPECT_FALSE(files.deleteEntry(root));
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_P(ServerFileRulesOnDisk, NamesTooLongForTheFileSystemChangeNothing) {
    const ServerFileSystem files({root});
    const std::vector<std::string> before = tree();
    // One path component of 300 bytes, longer than the 255 bytes most file systems allow for a
    // single name.
    const std::string longName = root + "/DATA/" + std::string(300, 'a');
    EXPECT_FALSE(files.makeDirectory(longName));
    EXPECT_FALSE(files.makeDirectory(longName + "/below"));
    // Neither a folder copy nor a file copy may leave a partial target under the name that was
    // refused.
    EXPECT_FALSE(files.copyEntry(root + "/DATA/0001", longName));
    EXPECT_FALSE(files.copyEntry(root + "/DATA/0001/tlvacc.fdb", longName));
    EXPECT_FALSE(files.fileExists(longName));
    EXPECT_FALSE(files.deleteEntry(longName));
    EXPECT_EQ(tree(), before);
}

// Backslashes become slashes, surrounding blanks are trimmed, doubled separators, "." and a
// trailing separator are dropped, and "/" stays "/". A leading double separator or any ".." gives
// the empty string, even on an ordinary absolute path such as "/srv/share/../x".
TEST(ServerFileRules, UniversalNamesAndDotDotHaveNoShortForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    // "data\\tlvacc.fdb" shows that a relative path without ".." is kept relative here, and "  "
    // shows that a blank name shortens to the empty string.
    const Case cases[] = {
        {"\\\\srv\\share\\..\\x", ""},
        {"\\\\srv\\share\\x", ""},
        {"//srv/share/x", ""},
        {"/srv/share/../x", ""},
        {"/srv/..", ""},
        {"..\\x", ""},
        {" \\srv\\\\data\\ ", "/srv/data"},
        {"/srv/./data/", "/srv/data"},
        {"/", "/"},
        {"data\\tlvacc.fdb", "data/tlvacc.fdb"},
        {"  ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(udr::ShortFileName(c.in), c.out) << c.in;
}

} // namespace
} // namespace morvik
