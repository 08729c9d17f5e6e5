/*
 * Tests DriveMap, which is built from a RegistryStore and ties local mount folders to drive
 * letters and universal names. mapOf describes each map as registry-file text and loads it through
 * a store. driveOf, isNetworkPath and universalName turn a local path into its drive, and
 * driveOfUniversalName goes the other way.
 */
#include "platform/NetworkDrives.h"
#include "platform/Text.h"

#include "../support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;
using morvik::test::TempDir;
using morvik::test::writeBytes;

namespace {

// The text is converted with toCp932 before it is written, so non-ASCII folder names such as those
// in kMap reach the store in that encoding.
DriveMap mapOf(const TempDir& dir, const std::string& text) {
    writeBytes(dir.file("registry.ini"), toCp932(text));
    return DriveMap(RegistryStore(dir.file("registry.ini")));
}

// Three drives are defined. Section z is lower case yet maps to 'Z', mount and remote paths may or
// may not end in a slash, Y's mount lies inside Z's, and Y's remote path uses backslashes.
const std::string kMap = "[SOFTWARE\\Sorvane\\Brevant\\Zaimu09]\r\nVersion=9.0.1\r\n"
                         "[Network\\z]\r\nMountPath=/mnt/kyoyu/\r\nRemotePath=//fileserver/kyoyu\r\n"
                         "[Network\\Y]\r\nMountPath=/mnt/kyoyu/経理\r\nRemotePath=\\\\keiri\\データ\r\n"
                         "[Network\\X]\r\nMountPath=/srv/backup\r\nRemotePath=//nas/backup/\r\n";

} // namespace

TEST(DriveMap, PathsBelowAMappedMountAreOnThatDrive) {
    TempDir dir;
    const DriveMap map = mapOf(dir, kMap);
    struct Case {
        const char* path;
        // A letter of 0 means no drive, and universalName must then return the path unchanged.
        char letter; // 0: local
        const char* universal;
    } cases[] = {
        {"/mnt/kyoyu", 'Z', "//fileserver/kyoyu"},
        {"/mnt/kyoyu/", 'Z', "//fileserver/kyoyu"},
        {"/mnt/kyoyu/TlvShare/sv0001", 'Z', "//fileserver/kyoyu/TlvShare/sv0001"},
        {"/mnt/kyoyu/./a/../sv0002/", 'Z', "//fileserver/kyoyu/sv0002"},
        // The deeper of two nested mounts.
        {"/mnt/kyoyu/経理/sv0001", 'Y', "//keiri/データ/sv0001"},
        {"/srv/backup/2026", 'X', "//nas/backup/2026"},
        // Only whole folder names count, and case matters on Linux.
        {"/mnt/kyoyu2/sv0001", 0, "/mnt/kyoyu2/sv0001"},
        {"/mnt/Kyoyu/sv0001", 0, "/mnt/Kyoyu/sv0001"},
        {"/mnt", 0, "/mnt"},
        {"/home/user/data/0001", 0, "/home/user/data/0001"},
        {"mnt/kyoyu/sv0001", 0, "mnt/kyoyu/sv0001"},
        {"", 0, ""},
    };
    // Each case checks that the three queries agree. A path with a letter is a network path, and
    // its mount folder is replaced by the remote prefix written with forward slashes, e.g.
    // "/mnt/kyoyu/./a/../sv0002/" becomes "//fileserver/kyoyu/sv0002".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const MappedDrive* d = map.driveOf(c.path);
        EXPECT_EQ(map.isNetworkPath(c.path), c.letter != 0);
        EXPECT_EQ(d ? d->letter : 0, c.letter);
        EXPECT_EQ(map.universalName(c.path), c.universal);
    }
}

TEST(DriveMap, UniversalNamesFindTheirDriveIgnoringCase) {
    TempDir dir;
    const DriveMap map = mapOf(dir, kMap);
    // Backslash and forward-slash forms find the same drive, and the server and share match
    // regardless of case. A share name that merely starts with a known one, or a local path, finds
    // no drive.
    struct Case {
        const char* name;
        char letter;
    } cases[] = {
        {"//fileserver/kyoyu/sv0001", 'Z'},
        {"//FILESERVER/Kyoyu", 'Z'},
        {"\\\\fileserver\\kyoyu\\sv0001", 'Z'},
        {"//keiri/データ/a", 'Y'},
        {"//fileserver/kyoyu2", 0},
        {"/mnt/kyoyu/sv0001", 0},
    };
    for (const Case& c : cases) {
        const MappedDrive* d = map.driveOfUniversalName(c.name);
        EXPECT_EQ(d ? d->letter : 0, c.letter) << c.name;
    }
}

TEST(DriveMap, IncompleteEntriesAndAMissingStoreMapNothing) {
    TempDir dir;
    // Only F is kept. ZZ and 1 are not single letters, C's mount is relative, D has no remote path
    // and E has no mount path.
    const DriveMap map = mapOf(dir, "[Network\\ZZ]\r\nMountPath=/a\r\nRemotePath=//s/a\r\n"
                                    "[Network\\1]\r\nMountPath=/b\r\nRemotePath=//s/b\r\n"
                                    "[Network\\C]\r\nMountPath=relative\r\nRemotePath=//s/c\r\n"
                                    "[Network\\D]\r\nMountPath=/d\r\n"
                                    "[Network\\E]\r\nRemotePath=//s/e\r\n"
                                    "[Network\\F]\r\nMountPath=/f\r\nRemotePath=//s/f\r\n");
    ASSERT_EQ(map.drives().size(), 1u);
    EXPECT_EQ(map.drives()[0].letter, 'F');
    for (const char* path : {"/a/x", "/b/x", "/d/x", "/e/x"})
        EXPECT_FALSE(map.isNetworkPath(path)) << path;

    // A store file that does not exist gives an empty map, and universalName then returns the path
    // unchanged.
    const DriveMap none(RegistryStore(dir.file("missing.ini")));
    EXPECT_TRUE(none.drives().empty());
    EXPECT_EQ(none.universalName("/mnt/kyoyu/sv0001"), "/mnt/kyoyu/sv0001");
}
