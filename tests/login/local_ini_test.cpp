/*
 * Checks the local settings file through the calls that write and read it, with each test's
 * environment pointing at a file inside its own sandbox folder. A test writes the file through one
 * call and reads it back, either with IniFile or with another of these calls. The initial write
 * drops the DATABASE and MAINFORM sections, keeps sections it does not know and fills in defaults.
 * A current write fills only the section of the connection mode. The connect kind is kept as a
 * number from 0 to 2. The file's permissions are checked after each kind of write.
 */
#include "../support/AppSandbox.h"
#include "platform/IniFile.h"
#include "settings/LocalIni.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvik;
using morvik::test::AppSandbox;

namespace {

// Each test starts from this environment. The server host is set so the initial write can be seen
// clearing it, and SysDir is set so the LOCAL section can be checked for it.
TEnvironment envFor(const AppSandbox& box) {
    TEnvironment env;
    env.LocalIniFile = box.dir("tlvzaimu.ini");
    env.ServerHost = "MYPC";
    env.SysDir = "/var/acc/data";
    return env;
}

} // namespace

TEST(WriteLocalIni, InitialWritesTheWholeDefaultFile) {
    AppSandbox box;
    TEnvironment env = envFor(box);
    box.writeWindowsText(env.LocalIniFile, "[DATABASE]\nX=1\n[MAINFORM]\nY=2\n[OTHER]\nZ=3\n");
    ASSERT_TRUE(WriteLocalIni(true, env));
    EXPECT_EQ(env.ServerHost, "") << "stand-alone mode clears the server";
    platform::IniFile ini(env.LocalIniFile);
    EXPECT_FALSE(ini.sectionExists("DATABASE"));
    EXPECT_FALSE(ini.sectionExists("MAINFORM"));
    EXPECT_EQ(ini.readString("OTHER", "Z"), "3");
    // Window defaults of the APPLICATION section; the connect kind starts at 0.
    const std::pair<const char*, const char*> app[] = {
        {"TOP", "0"}, {"LEFT", "0"}, {"WIDTH", "1024"}, {"HEIGHT", "738"}, {"CONNECT", "0"}};
    for (const auto& [k, v] : app)
        EXPECT_EQ(ini.readString("APPLICATION", k), v) << k;
    // The "?" default tells an empty key from a missing one, so HOSTNAME must exist and hold an
    // empty value.
    EXPECT_EQ(ini.readString("LOCAL", "HOSTNAME", "?"), "");
    EXPECT_EQ(ini.readString("LOCAL", "GOGLOBAL"), "NO");
    EXPECT_EQ(ini.readString("LOCAL", "GROUP"), "NO");
    EXPECT_EQ(ini.readString("LOCAL", "SYSDIR"), "/var/acc/data");
    EXPECT_EQ(ini.readString("SERVER", "HOSTNAME", "?"), "");
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR", "?"), "");
    EXPECT_EQ(ini.readString("SERVER", "GOGLOBAL"), "NO");
    // Both sections get the same default user and password.
    for (const char* s : {"LOCAL", "SERVER"}) {
        EXPECT_EQ(ini.readString(s, "USER"), "TOLVAN") << s;
        EXPECT_EQ(ini.readString(s, "PASSWORD"), "qopzel") << s;
    }
}

// The file holds the database password: the installation's group shares it, others never read it.
TEST(WriteLocalIni, TheFileIsSharedWithTheGroupAndClosedToOthers) {
    AppSandbox box;
    TEnvironment env = envFor(box);
    // A zero umask lets the test see the mode the writer asks for rather than one narrowed by the
    // process mask; the old mask is restored right after the write.
    const mode_t old = ::umask(0);
    WriteLocalIni(true, env);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(env.LocalIniFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    // A file that an earlier version left open to everyone is closed to others by the next write.
    ASSERT_EQ(::chmod(env.LocalIniFile.c_str(), 0644), 0);
    WriteConnectKind(1, env);
    ASSERT_EQ(::stat(env.LocalIniFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::chmod(env.LocalIniFile.c_str(), 0666), 0);
    WriteLocalIni(false, env);
    ASSERT_EQ(::stat(env.LocalIniFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(WriteLocalIni, CurrentWritesTheSectionOfTheConnectionMode) {
    AppSandbox box;
    TEnvironment env = envFor(box);
    WriteLocalIni(true, env);
    // ConnectMode 1 makes the current write fill the SERVER section. The LOCAL section from the
    // initial write must come through unchanged.
    env.ConnectMode = 1;
    env.ServerHost = "dbserver";
    env.GoGlobal = true;
    env.SysDir = "/srv/tolvanzaimu/data";
    env.DbUser = "ADMIN";
    env.DbPassword = "pw";
    WriteLocalIni(false, env);
    platform::IniFile ini(env.LocalIniFile);
    EXPECT_EQ(ini.readString("SERVER", "HOSTNAME"), "dbserver");
    EXPECT_EQ(ini.readString("SERVER", "GOGLOBAL"), "YES");
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR"), "/srv/tolvanzaimu/data");
    EXPECT_EQ(ini.readString("SERVER", "USER"), "ADMIN");
    EXPECT_EQ(ini.readString("LOCAL", "USER"), "TOLVAN") << "the other section stays";
}

TEST(ConnectKind, StoresZeroToTwoAndReadsNumbersOnly) {
    AppSandbox box;
    TEnvironment env = envFor(box);
    EXPECT_EQ(ReadConnectKind(env), 0) << "no file yet";
    WriteLocalIni(true, env);
    EXPECT_EQ(ReadConnectKind(env), 0);
    WriteConnectKind(1, env);
    EXPECT_EQ(ReadConnectKind(env), 1);
    // Kinds 3 and -1 are ignored, so the stored 1 survives both calls. A CONNECT value that is not
    // a number reads as 0.
    WriteConnectKind(3, env);
    WriteConnectKind(-1, env);
    EXPECT_EQ(ReadConnectKind(env), 1) << "kinds outside 0 to 2 are ignored";
    box.writeWindowsText(env.LocalIniFile, "[APPLICATION]\nCONNECT=abc\n");
    EXPECT_EQ(ReadConnectKind(env), 0);
}

// One file holds both sections, and LoadSection returns 1 for each kind here.
TEST(LoadSection, LoadsLocalOrServerSettings) {
    AppSandbox box;
    TEnvironment env = envFor(box);
    box.writeWindowsText(
        env.LocalIniFile,
        "[LOCAL]\nHOSTNAME=\nGOGLOBAL=YES\nSYSDIR=/data/acc\nUSER=tolvan\nPASSWORD=QOPZEL\n[SERVER]\nHOSTNAME=dbserver\nGOGLOBAL=yes\nSYSDIR=d:\\tolvanzaimu\\data\n");
    // GroupFlag is set beforehand so the check below shows that loading the LOCAL section turns it
    // off.
    env.GroupFlag = true;
    EXPECT_EQ(LoadSection(0, env), 1);
    EXPECT_EQ(env.ServerHost, "");
    EXPECT_TRUE(env.GoGlobal);
    EXPECT_EQ(env.SysDir, "/data/acc");
    // The file's lower-case USER is read back in upper case, and its upper-case PASSWORD in lower
    // case.
    EXPECT_EQ(env.DbUser, "TOLVAN");
    EXPECT_EQ(env.DbPassword, "qopzel");
    EXPECT_FALSE(env.GroupFlag);

    EXPECT_EQ(LoadSection(1, env), 1);
    EXPECT_EQ(env.ServerHost, "dbserver");
    // GOGLOBAL is compared by case, so only upper-case YES sets the flag.
    EXPECT_FALSE(env.GoGlobal) << "\"yes\" in lower case is not set here";
    // Backslashes in the stored path come back as slashes.
    EXPECT_EQ(env.SysDir, "d:/tolvanzaimu/data");
    EXPECT_EQ(env.DbUser, "TOLVAN") << "missing USER takes the default";
    EXPECT_EQ(env.DbPassword, "qopzel");
}
