// Copies that are complete or absent: the database header and size checks, a target replaced only by a
// checked copy, a full disk and a vanished folder that leave the target as it was, and folder trees
// swapped in one step.

#include "../support/FakeDatabase.h"
#include "../support/SmallDisk.h"
#include "../support/TempDir.h"
#include "platform/CheckedCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvik::test::fakeDatabase;
using morvik::test::readBytes;
using morvik::test::TempDir;
using morvik::test::writeBytes;
using platform::CopyError;

namespace {

// Sorted, so comparisons do not depend on the order in which the folder is listed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// complete() and an empty databaseProblem() must agree for every case, so the problem text is
// empty exactly when the geometry passes.
TEST(CheckedCopy, ADatabaseIsCompleteOnlyWithAHeaderAndWholePages) {
    struct Case {
        const char* what;
        std::string bytes;
        bool complete;
    };
    std::string noFlag = fakeDatabase("x");
    // Clearing this header byte removes the flag named in the case while every other byte stays
    // valid.
    noFlag[19] = 0;
    std::string oddPage = fakeDatabase("x");
    oddPage[17] = 0x11; // 4352: no page size
    const std::vector<Case> cases = {
        {"two pages of 4096", fakeDatabase("x"), true},
        {"one page of 16384", fakeDatabase("x", 1, 16384), true},
        {"cut inside the last page", fakeDatabase("x", 3, 8192, 100), false},
        {"cut inside the header page", fakeDatabase("x", 1, 8192, 1), false},
        {"a text file", std::string("stand-in database"), false},
        {"no engine flag", noFlag, false},
        {"a page size no database has", oddPage, false},
        {"empty", std::string(), false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("db.fdb"), c.bytes);
        const platform::DatabaseGeometry g = platform::readDatabaseGeometry(dir.file("db.fdb"));
        EXPECT_EQ(g.complete(), c.complete) << c.what;
        EXPECT_EQ(platform::databaseProblem(g).empty(), c.complete) << c.what;
    }
    // A missing file yields a geometry marked unreadable rather than an exception.
    EXPECT_FALSE(platform::readDatabaseGeometry(dir.file("missing.fdb")).readable);
    writeBytes(dir.file("cut.fdb"), fakeDatabase("x", 3, 8192, 100));
    // For a copy cut inside a page, the problem text must mention pages.
    EXPECT_NE(platform::databaseProblem(platform::readDatabaseGeometry(dir.file("cut.fdb"))).find("pages"),
              std::string::npos);
}

// With database checks on, the target must end with the source's bytes, its 0600 mode and its
// modification time, and with no temporary beside it in dst.
TEST(CheckedCopy, ReplacesTheTargetWithACompleteCopyAndLeavesNoTemporary) {
    TempDir dir;
    writeBytes(dir.file("src/tlvacc.fdb"), fakeDatabase("new", 3));
    writeBytes(dir.file("dst/tlvacc.fdb"), fakeDatabase("old", 2));
    fs::permissions(dir.file("src/tlvacc.fdb"), fs::perms::owner_read | fs::perms::owner_write);
    platform::CheckedCopyOptions o;
    o.database = true;
    platform::copyFileChecked(dir.file("src/tlvacc.fdb"), dir.file("dst/tlvacc.fdb"), o);
    EXPECT_EQ(readBytes(dir.file("dst/tlvacc.fdb")), fakeDatabase("new", 3));
    EXPECT_EQ(fs::status(dir.file("dst/tlvacc.fdb")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::last_write_time(dir.file("dst/tlvacc.fdb")),
              fs::last_write_time(dir.file("src/tlvacc.fdb")));
    EXPECT_EQ(names(dir.file("dst")), std::vector<std::string>{"tlvacc.fdb"});
}

TEST(CheckedCopy, ARefusedOrFailedCopyKeepsTheTargetAndTheSource) {
    struct Case {
        const char* what;
        std::string source; // empty: no source file
        bool targetFolder;
        CopyError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"a partial source database", fakeDatabase("cut", 3, 4096, 512), true, CopyError::Kind::BadSource},
        {"no source", "", true, CopyError::Kind::SourceMissing},
        {"the target's folder is gone", fakeDatabase("new"), false, CopyError::Kind::FolderMissing},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.source.empty()) writeBytes(dir.file("src/tlvacc.fdb"), c.source);
        // src exists in every case, so the no-source case fails on the missing file and not on a
        // missing folder.
        fs::create_directories(dir.file("src"));
        // When targetFolder is false, dst is never created and the copy must report FolderMissing.
        if (c.targetFolder) writeBytes(dir.file("dst/tlvacc.fdb"), fakeDatabase("old"));
        platform::CheckedCopyOptions o;
        o.database = true;
        try {
            platform::copyFileChecked(dir.file("src/tlvacc.fdb"), dir.file("dst/tlvacc.fdb"), o);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CopyError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
        }
        // Whatever the error, the old target bytes and a dst holding only the target show the copy
        // neither replaced nor littered it; the source is also checked unchanged.
        if (c.targetFolder) {
            EXPECT_EQ(readBytes(dir.file("dst/tlvacc.fdb")), fakeDatabase("old")) << c.what;
            EXPECT_EQ(names(dir.file("dst")), std::vector<std::string>{"tlvacc.fdb"}) << c.what;
        }
        if (!c.source.empty()) {
            EXPECT_EQ(readBytes(dir.file("src/tlvacc.fdb")), c.source) << c.what;
        }
    }
}

TEST(CheckedCopy, AFullDiskIsReportedAsSuchAndKeepsTheTarget) {
    TempDir dir;
    // The source is 256 KiB and the small disk holds 200 KiB, while the 32 KiB old target fits, so
    // only the copy runs out of space.
    const std::string big = fakeDatabase("big", 64); // 256 KiB
    writeBytes(dir.file("src/tlvacc.fdb"), big);
    fs::create_directories(dir.file("share"));
    const std::string share = dir.file("share");
    const std::string src = dir.file("src/tlvacc.fdb");
    // The callback's result codes say which check failed: 1 for no error, 2 for a kind other than
    // NoSpace, 3 for a changed target, 4 for something left beside it.
    const int r = morvik::test::runOnSmallDisk(share, 200 * 1024, [&] {
        const std::string old = fakeDatabase("old", 8); // 32 KiB, fits
        writeBytes(share + "/sv/tlvacc.fdb", old);
        platform::CheckedCopyOptions o;
        o.database = true;
        try {
            platform::copyFileChecked(src, share + "/sv/tlvacc.fdb", o);
            return 1;
        } catch (const CopyError& e) {
            if (e.kind() != CopyError::Kind::NoSpace) return 2;
        }
        if (readBytes(share + "/sv/tlvacc.fdb") != old) return 3;
        if (names(share + "/sv") != std::vector<std::string>{"tlvacc.fdb"}) return 4;
        return 0;
    });
    // When runOnSmallDisk cannot make its disk it returns SmallDiskUnavailable, and the test is
    // skipped instead of failed.
    if (r == morvik::test::SmallDiskUnavailable) GTEST_SKIP() << "no mount namespace for a small disk";
    EXPECT_EQ(r, 0);
}

// The staging folder sits in the same parent as the target and carries a name
// isTransferTemporaryName accepts, while sv0001 and .hidden.new are rejected.
TEST(CheckedCopy, AFolderTreeIsSwappedInOneStepWithTheEntriesItKeeps) {
    TempDir dir;
    const std::string target = dir.file("share/sv0001");
    writeBytes(target + "/tlvacc.fdb", fakeDatabase("old parent"));
    writeBytes(target + "/A/tlvacc.fdb", fakeDatabase("old A"));
    writeBytes(target + "/notes/memo.txt", "kept");

    const std::string staging = platform::stagingFolderFor(target);
    EXPECT_EQ(fs::path(staging).parent_path(), fs::path(dir.file("share")));
    EXPECT_TRUE(platform::isTransferTemporaryName(fs::path(staging).filename().string()));
    EXPECT_FALSE(platform::isTransferTemporaryName("sv0001"));
    EXPECT_FALSE(platform::isTransferTemporaryName(".hidden.new"));
    writeBytes(staging + "/tlvacc.fdb", fakeDatabase("new parent"));
    writeBytes(staging + "/B/tlvacc.fdb", fakeDatabase("new B"));
    // notes is brought into staging with linkTree, so the kept entry is present in the new tree;
    // syncTree then flushes staging before it is swapped in.
    platform::linkTree(target + "/notes", staging + "/notes");
    platform::syncTree(staging);

    // swapFolderIn returns true when a target existed; the old tree then sits at the staging path,
    // as the read of A below shows, until removeTree deletes it.
    EXPECT_TRUE(platform::swapFolderIn(staging, target));
    EXPECT_EQ(readBytes(target + "/tlvacc.fdb"), fakeDatabase("new parent"));
    EXPECT_EQ(readBytes(target + "/B/tlvacc.fdb"), fakeDatabase("new B"));
    EXPECT_FALSE(fs::exists(target + "/A"));
    EXPECT_EQ(readBytes(staging + "/A/tlvacc.fdb"), fakeDatabase("old A")); // the old tree, until removed
    EXPECT_TRUE(platform::removeTree(staging));
    EXPECT_EQ(readBytes(target + "/notes/memo.txt"), "kept");
    // After removal the share holds only sv0001, so no staging folder remains.
    EXPECT_EQ(names(dir.file("share")), std::vector<std::string>{"sv0001"});

    // A target that does not exist yet is made by the rename.
    const std::string fresh = dir.file("share/sv0002");
    const std::string staging2 = platform::stagingFolderFor(fresh);
    writeBytes(staging2 + "/tlvacc.fdb", fakeDatabase("fresh"));
    // With no existing target the call returns false, and the staged tree becomes the target.
    EXPECT_FALSE(platform::swapFolderIn(staging2, fresh));
    EXPECT_EQ(readBytes(fresh + "/tlvacc.fdb"), fakeDatabase("fresh"));

    // The share itself gone: nothing changes and the kind says so.
    const std::string staging3 = dir.file("staging3");
    fs::create_directories(staging3);
    try {
        // With the target's parent missing, the swap must raise FolderMissing and leave staging3
        // where it is.
        platform::swapFolderIn(staging3, dir.file("gone/sv0001"));
        ADD_FAILURE() << "no error";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::FolderMissing);
    }
    EXPECT_TRUE(fs::exists(staging3));
}

} // namespace
