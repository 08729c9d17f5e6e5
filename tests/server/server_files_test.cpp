// The server file procedures through the real server: every mode on real files and folders, the refusals,
// and the file operations of the database module in client mode (FMove as a copy and a delete).

#include "ServerSandbox.h"

#include "udr/ServerFileRules.h"

#include <sys/stat.h>

namespace morvik {
namespace {

using test::ServerSandbox;
namespace fs = std::filesystem;

// What the server's procedures answer, asked directly.
int wbool(ServerSandbox& s, const std::string& procedureCall) {
    const std::string v = test::queryText(s.catalogue(), "SELECT WBOOL FROM " + procedureCall);
    return v.empty() ? -1 : std::stoi(v);
}

TEST(ServerFiles, EveryModeWorksOnTheServersFiles) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    TDM& dm = s.dm();
    const std::string a = s.area.file("DATA/0001");
    const std::string b = s.area.file("DATA/0002/sub");
    test::writeBytes(a + "/tlvacc.fdb", "company");
    test::writeBytes(a + "/tlvacc.ini", "[DATASTS]");
    test::giveToServer(s.area.file("DATA"));

    EXPECT_TRUE(dm.FExist(a + "/tlvacc.fdb", 1));
    EXPECT_FALSE(dm.FExist(a, 1)); // a folder is no file
    EXPECT_FALSE(dm.FExist(a + "/missing.fdb", 1));
    EXPECT_TRUE(dm.DExist(a, 1));
    EXPECT_TRUE(dm.DExist(a + "\\", 1)); // the delimiter of stored paths
    EXPECT_FALSE(dm.DExist(a + "/tlvacc.fdb", 1));

    ASSERT_TRUE(dm.MkDir(b, 1)); // with its missing parent
    EXPECT_TRUE(fs::is_directory(b));
    EXPECT_TRUE(dm.MkDir(b, 1));                    // already there
    EXPECT_FALSE(dm.MkDir(a + "/tlvacc.fdb/x", 1)); // a file is in the way

    ASSERT_TRUE(dm.FCopy(a + "/tlvacc.fdb", b, 1)); // into a folder, under its own name
    EXPECT_EQ(test::readBytes(b + "/tlvacc.fdb"), "company");
    ASSERT_TRUE(dm.FCopy(a, s.area.file("DATA/0003"), 1)); // a folder to a new name
    EXPECT_EQ(test::readBytes(s.area.file("DATA/0003/tlvacc.ini")), "[DATASTS]");
    EXPECT_FALSE(dm.FCopy(a, a + "/inner", 1)); // never into itself
    EXPECT_FALSE(dm.FCopy(a + "/tlvacc.fdb", s.area.file("DATA/0003"), 1) &&
                 fs::is_directory(s.area.file("DATA/0003/tlvacc.fdb"))); // no kind change

    ASSERT_TRUE(dm.FMove(b + "/tlvacc.fdb", b + "/tlvacc.old", 1));
    EXPECT_FALSE(fs::exists(b + "/tlvacc.fdb"));
    EXPECT_EQ(test::readBytes(b + "/tlvacc.old"), "company");

    ASSERT_TRUE(dm.FDel(b + "/tlvacc.old", 1, false));
    EXPECT_FALSE(dm.FDel(b + "/tlvacc.old", 1, false));       // gone already
    ASSERT_TRUE(dm.FDel(s.area.file("DATA/0003"), 1, false)); // a folder with its contents
    EXPECT_FALSE(dm.RmDir(a + "/tlvacc.fdb", 1, false));      // a file is no folder
    ASSERT_TRUE(dm.RmDir(s.area.file("DATA/0002"), 1, false));
    EXPECT_FALSE(fs::exists(s.area.file("DATA/0002")));
    EXPECT_FALSE(fs::exists(s.area.file("DATA/0003")));
    EXPECT_TRUE(fs::exists(a + "/tlvacc.fdb"));

    EXPECT_EQ(dm.ServerShortName(a + "\\tlvacc.fdb", 1), a + "/tlvacc.fdb");
    EXPECT_EQ(dm.ServerLongToShortFileName("  "), "");
    EXPECT_FALSE(dm.IBDatabaseDEF.connected());
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

struct Refusal {
    const char* name;
    const char* call; // "%a": a data folder holding tlvacc.fdb; "%o": a file outside the data root
};

class ServerFileRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ServerFileRefusals, AnswerZeroAndTouchNothing) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string a = s.area.file("DATA/0001");
    test::writeBytes(a + "/tlvacc.fdb", "company");
    test::giveToServer(s.area.file("DATA"));
    test::TempDir outsideDir;
    const std::string outside = outsideDir.file("secret.txt");
    test::writeBytes(outside, "secret");
    ::chmod(outsideDir.str().c_str(), 0755);
    ::chmod(outside.c_str(), 0644);

    std::string call = GetParam().call;
    for (std::size_t p; (p = call.find("%a")) != std::string::npos;)
        call.replace(p, 2, a);
    for (std::size_t p; (p = call.find("%o")) != std::string::npos;)
        call.replace(p, 2, outside);
    for (std::size_t p; (p = call.find("%r")) != std::string::npos;)
        call.replace(p, 2, test::serverRoot());
    EXPECT_EQ(wbool(s, call), 0);
    EXPECT_EQ(test::readBytes(a + "/tlvacc.fdb"), "company");
    EXPECT_EQ(test::readBytes(outside), "secret");
    EXPECT_TRUE(fs::is_directory(test::serverRoot()));
    EXPECT_FALSE(fs::exists(a + "/secret.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerFileRefusals,
    ::testing::Values(Refusal{"unknownMode", "FILEOPERATION('FMOVE', '%a/tlvacc.fdb', '%a/x')"},
                      Refusal{"unknownDirectoryMode", "DIRECTORYTEST('XX', '%a')"},
                      Refusal{"blankPath", "FILEOPERATION('FEXIST', '  ', '')"},
                      Refusal{"blankCopyTarget", "FILEOPERATION('FCOPY', '%a/tlvacc.fdb', '')"},
                      Refusal{"deleteSlash", "FILEOPERATION('FDEL', '/', '')"},
                      Refusal{"removeSlash", "DIRECTORYTEST('RMDIR', '/')"},
                      Refusal{"removeTheDataRoot", "DIRECTORYTEST('RMDIR', '%r')"},
                      Refusal{"deleteTheDataRoot", "FILEOPERATION('FDEL', '%r/', '')"},
                      Refusal{"dotDot", "FILEOPERATION('FDEL', '%a/../0001/tlvacc.fdb', '')"},
                      Refusal{"dotDotOut", "DIRECTORYTEST('RMDIR', '%r/..')"},
                      Refusal{"relative", "FILEOPERATION('FDEL', 'DATA/0001/tlvacc.fdb', '')"},
                      Refusal{"share", "FILEOPERATION('FEXIST', '\\\\server\\share\\tlvacc.fdb', '')"},
                      Refusal{"outsideExists", "FILEOPERATION('FEXIST', '%o', '')"},
                      Refusal{"outsideDelete", "FILEOPERATION('FDEL', '%o', '')"},
                      Refusal{"copyInFromOutside", "FILEOPERATION('FCOPY', '%o', '%a')"},
                      Refusal{"copyOutOfTheRoot",
                              "FILEOPERATION('FCOPY', '%a/tlvacc.fdb', '/tmp/stolen.fdb')"},
                      Refusal{"makeOutside", "DIRECTORYTEST('MKDIR', '/tmp/morvik-not-allowed')"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerFiles, SymbolicLinkOutOfTheRootIsNotFollowed) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    test::TempDir outsideDir;
    test::writeBytes(outsideDir.file("keep.txt"), "keep");
    fs::create_directory_symlink(outsideDir.path(), s.area.file("link"));
    EXPECT_EQ(wbool(s, "FILEOPERATION('FDEL', '" + s.area.file("link/keep.txt") + "', '')"), 0);
    EXPECT_EQ(wbool(s, "DIRECTORYTEST('DEXIST', '" + s.area.file("link") + "')"), 0);
    EXPECT_TRUE(fs::exists(outsideDir.file("keep.txt")));
}

// A NUL byte once ended the path for the file system but not for the checks: the folder above it was
// deleted or copied into itself without end. The cases on the test's own folder go first, so that a
// server without the fix loses only that folder and is never asked about the data root.
TEST(ServerFiles, ControlCharactersAreRefusedBeforeAnyRule) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string a = s.area.file("DATA/0001");
    test::writeBytes(a + "/tlvacc.fdb", "company");
    test::writeBytes(a + "/sub/tlvacc.ini", "[DATASTS]");
    test::giveToServer(s.area.file("DATA"));
    const std::string nul = "' || ascii_char(0) || '";

    ASSERT_EQ(wbool(s, "FILEOPERATION('FDEL', '" + a + "/" + nul + "', '')"), 0);
    ASSERT_EQ(wbool(s, "DIRECTORYTEST('RMDIR', '" + a + "/" + nul + "')"), 0);
    ASSERT_TRUE(fs::exists(a + "/tlvacc.fdb"));
    EXPECT_EQ(wbool(s, "FILEOPERATION('FCOPY', '" + a + "/" + nul + "', '" + a + "/sub')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FDEL', '" + test::serverRoot() + "/" + nul + "', '')"), 0);
    EXPECT_EQ(wbool(s, "DIRECTORYTEST('RMDIR', '" + test::serverRoot() + "/" + nul + "')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FEXIST', '" + a + "/tlvacc.fdb" + nul + "', '')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FEXIST', '" + a + "/tlvacc.fdb' || ascii_char(10) || '', '')"), 0);
    EXPECT_EQ(wbool(s, "DIRECTORYTEST('DEXIST', '" + a + "' || ascii_char(9))"), 0);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT SHORTNAME FROM LONGTOSHORTFILENAME('" + a + nul + "')"),
              "");

    EXPECT_EQ(test::readBytes(a + "/tlvacc.fdb"), "company");
    EXPECT_FALSE(fs::exists(a + "/sub/0001"));
    EXPECT_TRUE(fs::is_directory(test::serverRoot()));
    EXPECT_EQ(wbool(s, "FILEOPERATION('FEXIST', '" + a + "/tlvacc.fdb', '')"), 1);
}

// A link, absolute or relative, is never followed nor copied: a copy of a folder holding one would put a
// link on the server that points wherever its new place makes it point.
TEST(ServerFiles, LinksAreNeitherFollowedNorReproduced) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string a = s.area.file("DATA/deep/er");
    test::writeBytes(a + "/tlvacc.fdb", "company");
    fs::create_symlink("../../../../../..", a + "/up");
    fs::create_symlink("tlvacc.fdb", a + "/same.fdb");
    test::giveToServer(s.area.file("DATA"));
    EXPECT_EQ(wbool(s, "FILEOPERATION('FCOPY', '" + a + "', '" + s.area.file("DATA/copy") + "')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FCOPY', '" + a + "/up', '" + s.area.file("DATA/up") + "')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FEXIST', '" + a + "/same.fdb', '')"), 0);
    EXPECT_EQ(wbool(s, "FILEOPERATION('FDEL', '" + a + "/up', '')"), 0);
    EXPECT_EQ(wbool(s, "DIRECTORYTEST('DEXIST', '" + a + "/up')"), 0);
    EXPECT_FALSE(fs::exists(s.area.file("DATA/copy")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.area.file("DATA/up"))));
    // The folder itself may still go, its links with it (not what they point to).
    EXPECT_EQ(wbool(s, "DIRECTORYTEST('RMDIR', '" + s.area.file("DATA/deep") + "')"), 1);
    EXPECT_TRUE(fs::is_directory(test::serverRoot()));
}

TEST(ServerFiles, UniversalNamesHaveNoServerPath) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    for (const char* name : {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x", "/srv/share/../x"})
        EXPECT_EQ(test::queryText(s.catalogue(),
                                  std::string("SELECT SHORTNAME FROM LONGTOSHORTFILENAME('") + name + "')"),
                  "")
            << name;
    EXPECT_EQ(s.dm().ServerLongToShortFileName("\\\\srv\\share\\..\\x"), "");
}

TEST(ServerFiles, MoveKeepsTheSourceWhenTheCopyIsRefused) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string a = s.area.file("DATA/0001");
    test::writeBytes(a + "/tlvacc.fdb", "company");
    test::giveToServer(s.area.file("DATA"));
    EXPECT_FALSE(s.dm().FMove(a + "/tlvacc.fdb", "/tmp/morvik-moved.fdb", 1));
    EXPECT_FALSE(s.dm().FMove(a, a + "/tlvacc.fdb/x", 1));
    EXPECT_TRUE(fs::exists(a + "/tlvacc.fdb"));
    EXPECT_FALSE(fs::exists("/tmp/morvik-moved.fdb"));
}

// The path rules on their own.
TEST(ServerFileRules, PlainFormsOfPaths) {
    using udr::NormalizeServerPath;
    EXPECT_EQ(NormalizeServerPath(" /srv//data/./0001/ "), "/srv/data/0001");
    EXPECT_EQ(NormalizeServerPath("\\srv\\data\\0001\\"), "/srv/data/0001");
    EXPECT_EQ(NormalizeServerPath("/"), "/");
    EXPECT_EQ(NormalizeServerPath("/srv/../etc"), "");
    EXPECT_EQ(NormalizeServerPath("srv/data"), "");
    EXPECT_EQ(NormalizeServerPath("C:\\data"), "");
    EXPECT_EQ(NormalizeServerPath("\\\\server\\share"), "");
    EXPECT_EQ(udr::ShortFileName(" \\srv\\\\data\\ "), "/srv/data");
    EXPECT_EQ(
        udr::ParseDataRoots("# roots\nDataRoot = /srv/a\ndataroot=\\srv\\b\\\nDataRoot = /\nOther = /x\n"),
        (std::vector<std::string>{"/srv/a", "/srv/b"}));
}

} // namespace
} // namespace morvik
