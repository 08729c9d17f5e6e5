// The file-system guards and the data folder split.
#include "../support/AppSandbox.h"
#include "../support/RecordingDialogs.h"
#include "database/errors/FileGuards.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace morvik;
using morvik::test::AppSandbox;
using morvik::test::RecordingDialogs;
namespace fs = std::filesystem;

// In these cases, the part after a folder named DATA, data or CB_Data becomes rec, and the part
// after that becomes rowNo. Deeper parts are dropped. A path with no such folder gives two empty
// strings. Half-width and full-width spaces inside the numbers are removed, so "01 23" becomes
// 0123.
TEST(SplitDataPath, FindsTheNumbersAfterTheDataFolder) {
    struct Case {
        const char* folder;
        const char* rec;
        const char* rowNo;
    };
    const Case cases[] = {
        {"/srv/TolvanZaimu/DATA/0123/02", "0123", "02"},
        {"C:\\ProgramData\\TolvanZaimu\\DATA\\0123\\02", "0123", "02"},
        {"/srv/TolvanZaimu/data/7", "7", ""},
        {"/srv/TolvanZaimu/CB_Data/12/3/x", "12", "3"},
        {"/srv/TolvanZaimu/0123/02", "", ""},
        {"/srv/my data/DATA/01 23/ 0　2", "0123", "02"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs are seeded with "?" so the test proves that SplitDataPath overwrites them,
        // even with empty strings.
        std::string rec = "?", row = "?";
        SplitDataPath(c.folder, rec, row);
        EXPECT_EQ(rec, c.rec) << c.folder;
        EXPECT_EQ(row, c.rowNo) << c.folder;
    }
}

TEST(IsSafeFolder, RefusesBlankRootAndSystemFolders) {
    // Refused cases cover blank text, the root written with one or two slashes, a system folder in
    // either letter case or with a trailing slash, a path whose .. leads back to the root, and
    // bare drive roots.
    for (const char* p : {"", "  ", "/", "//", "/usr", "/usr/", "/USR", "/tmp/..", "C:\\", "c:", "D:/"})
        EXPECT_FALSE(IsSafeFolder(p)) << "[" << p << "]";
    // /usr/local/acc is accepted even though it starts with /usr, so a system prefix alone does
    // not refuse a path.
    for (const char* p : {"/srv/acc/data", "/usr/local/acc", "C:\\acc", "data"})
        EXPECT_TRUE(IsSafeFolder(p)) << "[" << p << "]";
}

TEST(ShellDelete, RootOrSystemFolderIsRefusedWithTheMessage) {
    AppSandbox box;
    RecordingDialogs dlg;
    EXPECT_FALSE(ShellDelete("/", ShellOp::Delete, false, true));
    EXPECT_FALSE(ShellDelete("/usr", ShellOp::Rename, false, true, "/usr2"));
    // The system folders are still in place, so the refusal came before any file operation.
    EXPECT_TRUE(fs::is_directory("/usr/bin"));
    EXPECT_FALSE(fs::exists("/usr2"));
    ASSERT_EQ(dlg.messages().size(), 2u);
    EXPECT_EQ(dlg.messages()[0].kind, MsgKind::Error);
    // The path follows in angle brackets, then a space and a carriage return. The rename refusal
    // uses a different verb but has the same shape.
    EXPECT_EQ(dlg.messages()[0].text, "ルート・システムディレクトリは、削除できません。</> \r");
    EXPECT_EQ(dlg.messages()[1].text, "ルート・システムディレクトリは、変更できません。</usr> \r");
}

TEST(ShellDelete, DeletesAndRenamesAnOrdinaryFolder) {
    AppSandbox box;
    RecordingDialogs dlg;
    const std::string a = box.dir("work/a"), b = box.dir("work/b");
    morvik::test::writeBytes(a + "/f.txt", "x");
    EXPECT_TRUE(ShellDelete(a, ShellOp::Rename, false, true, b));
    EXPECT_TRUE(fs::exists(b + "/f.txt"));
    EXPECT_TRUE(ShellDelete(b, ShellOp::Delete, false, true));
    EXPECT_FALSE(fs::exists(b));
    // Copy makes ShellDelete return false without showing a message, as the empty message list
    // below confirms.
    EXPECT_FALSE(ShellDelete(b, ShellOp::Copy, false, true)) << "only delete and rename";
    EXPECT_TRUE(dlg.messages().empty());
}

TEST(ShellCopy, RefusesAGuardedEndAndCopiesOtherwise) {
    AppSandbox box;
    RecordingDialogs dlg;
    const std::string src = box.dir("src"), dst = box.dir("dst");
    morvik::test::writeBytes(src + "/f.txt", "x");
    EXPECT_FALSE(ShellCopy(src, "/", ShellOp::Copy));
    ASSERT_EQ(dlg.messages().size(), 1u);
    // The refusal names both ends inside square brackets, as source->destination.
    EXPECT_EQ(dlg.messages()[0].text, "指定ディレクトリ[" + src + "->/]の複写・移動はできません。 \r");
    EXPECT_TRUE(ShellCopy(src, dst, ShellOp::Copy));
    EXPECT_EQ(morvik::test::readBytes(dst + "/f.txt"), "x");
    EXPECT_FALSE(ShellCopy(src, dst, ShellOp::Delete)) << "only copy and move";
}

TEST(CopyOneFile, OverwritesTheTarget) {
    AppSandbox box;
    morvik::test::writeBytes(box.dir("a.txt"), "new");
    morvik::test::writeBytes(box.dir("b.txt"), "old");
    EXPECT_TRUE(CopyOneFile(box.dir("a.txt"), box.dir("b.txt")));
    EXPECT_EQ(morvik::test::readBytes(box.dir("b.txt")), "new");
    // A missing source makes the copy return false rather than throw.
    EXPECT_FALSE(CopyOneFile(box.dir("missing.txt"), box.dir("c.txt")));
}

TEST(ShowLines, CutsAtCommasAndDropsWhatFollowsTwoSlashes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    std::string many, manyShown;
    // Builds 52 numbers, 0 to 51, joined by commas. The expected text shows the first 50 as
    // separate lines and leaves 50,51 joined on one last line, so splitting stops after 50 pieces.
    for (int i = 0; i < 52; ++i)
        many += (i ? "," : "") + std::to_string(i);
    for (int i = 0; i < 50; ++i)
        manyShown += std::to_string(i) + "\r";
    manyShown += "50,51\r";
    const Case cases[] = {
        {"first,second", "first\rsecond\r"},
        {"one", "one\r"},
        {"a,b // comment, c", "a\rb \r"},
        {many, manyShown},
    };
    for (const auto& c : cases) {
        RecordingDialogs dlg;
        ShowLines(c.text, MsgKind::Warning);
        ASSERT_EQ(dlg.messages().size(), 1u);
        EXPECT_EQ(dlg.messages()[0].text, c.shown);
        EXPECT_EQ(dlg.messages()[0].kind, MsgKind::Warning);
    }
}
