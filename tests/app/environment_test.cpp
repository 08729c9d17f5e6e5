/*
 * Drives BuildEnvironment through AppSandbox and reads the result back from the global Env(). It
 * checks the folders derived from the executable's place and those created under the data
 * directory. It also checks that the local settings file is written with group-only permissions
 * when absent or when its LOCAL section is empty, and that values are read from an existing file.
 * applyLocalSection, applyAppInfo and formatNumberPattern are tested alone on hand-made inputs.
 * Each test writes its files before build(), because the environment is taken from what is on disk
 * at that moment, and a local file that cannot be written or read surfaces as EEnvironmentError.
 */
#include "../support/AppSandbox.h"
#include "../support/Unprivileged.h"
#include "platform/IniFile.h"
#include "settings/Environment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvik;
using morvik::test::AppSandbox;
namespace fs = std::filesystem;

TEST(BuildEnvironment, DerivesAndCreatesTheFolders) {
    AppSandbox box;
    box.writeAppInfo();
    box.build();
    const TEnvironment& e = Env();
    // ExeDir is install/bin and its parent is BaseDir, while the working folders hang off the
    // sandbox's dataDir().
    EXPECT_EQ(e.ExeDir, box.dir("install/bin"));
    EXPECT_EQ(e.BaseDir, box.dir("install"));
    EXPECT_EQ(e.SqlDir, box.dir("install/sql"));
    EXPECT_EQ(e.DataDir, box.dataDir());
    EXPECT_EQ(e.IniDir, box.dataDir() + "/ini");
    EXPECT_EQ(e.LogDir, box.dataDir() + "/log");
    EXPECT_EQ(e.TempDir, box.dataDir() + "/temp");
    EXPECT_EQ(e.SysDir, box.dataDir() + "/data");
    EXPECT_EQ(e.DocumentsProductDir, box.dir("docs/TolvanZaimu"));
    EXPECT_EQ(e.WinTempDir, box.dir("tmp"));
    EXPECT_EQ(e.EChoboTempDir, box.dir("tmp/echobo"));
    EXPECT_EQ(e.LocalIniFile, box.localIni());
    // Only these four folders are checked on disk; the remaining fields are compared as paths
    // only.
    for (const auto& d : {e.IniDir, e.LogDir, e.TempDir, e.DocumentsProductDir})
        EXPECT_TRUE(fs::is_directory(d)) << d;
    // The computer name comes from the environment variable MORVIK_COMPUTERNAME, as the
    // PCNAME-ERROR test below shows by emptying it.
    EXPECT_EQ(e.PcName, "TESTPC");
    EXPECT_EQ(e.WinUserName, "tester");
    EXPECT_EQ(e.DataPath, "");
    EXPECT_EQ(e.ConnectMode, 0);
    EXPECT_EQ(e.CatalogueGroupId, 10000);
    EXPECT_EQ(e.ServerHost, "") << "stand-alone mode clears the server";
    EXPECT_EQ(e.DbUser, "TOLVAN");
    EXPECT_EQ(e.DbPassword, "qopzel");
}

TEST(BuildEnvironment, WritesTheDefaultLocalSettingsForTheGroupOnly) {
    AppSandbox box;
    box.writeAppInfo();
    box.build();
    ASSERT_TRUE(fs::exists(box.localIni()));
    struct stat st {};
    ASSERT_EQ(::stat(box.localIni().c_str(), &st), 0);
    // 0660 is read and write for owner and group and nothing for others; masking with 0777 drops
    // the file-type and special bits before comparing.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    platform::IniFile ini(box.localIni());
    // The defaults written are connection mode 0, no host, SYSDIR under the data directory, and
    // the installation credentials in both LOCAL and SERVER.
    EXPECT_EQ(ini.readString("APPLICATION", "CONNECT"), "0");
    EXPECT_EQ(ini.readString("LOCAL", "HOSTNAME"), "");
    EXPECT_EQ(ini.readString("LOCAL", "SYSDIR"), box.dataDir() + "/data");
    EXPECT_EQ(ini.readString("LOCAL", "USER"), "TOLVAN");
    EXPECT_EQ(ini.readString("LOCAL", "PASSWORD"), "qopzel");
    EXPECT_EQ(ini.readString("SERVER", "USER"), "TOLVAN");
}

TEST(BuildEnvironment, ReadsTheLocalSettings) {
    struct Case {
        const char* sysdirStored;
        const char* user;
        const char* password;
        const char* sysDir;
        const char* dbUser;
        const char* dbPassword;
    };
    // Backslashes in SYSDIR become forward slashes, the user is upper-cased and the password
    // lower-cased, so Admin and MiXed read back as ADMIN and mixed.
    const Case cases[] = {
        {"D:/acc/data", "tolvan", "QOPZEL", "D:/acc/data", "TOLVAN", "qopzel"},
        {"D:\\acc\\data", "Admin", "MiXed", "D:/acc/data", "ADMIN", "mixed"},
        {"/srv/acc/data", "tolvan", "qopzel", "/srv/acc/data", "TOLVAN", "qopzel"},
    };
    for (const auto& c : cases) {
        AppSandbox box;
        box.writeAppInfo();
        box.writeWindowsText(box.localIni(), std::string("[LOCAL]\nHOSTNAME=server1\nGROUP=yes\nSYSDIR=") +
                                                 c.sysdirStored + "\nUSER=" + c.user +
                                                 "\nPASSWORD=" + c.password + "\n");
        box.build();
        EXPECT_EQ(Env().SysDir, c.sysDir) << c.sysdirStored;
        EXPECT_EQ(Env().DbUser, c.dbUser);
        EXPECT_EQ(Env().DbPassword, c.dbPassword);
        // GROUP=yes sets GroupFlag, and HOSTNAME is stored yet does not reach ServerHost.
        EXPECT_TRUE(Env().GroupFlag);
        EXPECT_EQ(Env().ServerHost, "") << "stand-alone mode clears the server";
    }
}

TEST(LocalSection, GoGlobalCountsOnlyAsYesInAnyCase) {
    struct Case {
        const char* value;
        bool set;
    };
    // Only the whole word yes, in any letter case, sets the flag; Y, NO and an empty value all
    // leave it false.
    const Case cases[] = {{"yes", true}, {"YES", true}, {"Y", false}, {"", false}, {"NO", false}};
    for (const auto& c : cases) {
        AppSandbox box;
        box.writeWindowsText(box.dir("local.ini"), std::string("[LOCAL]\nGOGLOBAL=") + c.value + "\n");
        TEnvironment env;
        // Called directly on a fresh TEnvironment with no AppInfo applied, so any key the section
        // lacks stays empty.
        applyLocalSection(platform::IniFile(box.dir("local.ini")), env);
        EXPECT_EQ(env.GoGlobal, c.set) << c.value;
        EXPECT_EQ(env.DbUser, "") << "a missing key reads as empty";
    }
}

TEST(BuildEnvironment, EmptyLocalSectionIsWrittenAgainAndRead) {
    AppSandbox box;
    box.writeAppInfo();
    // A LOCAL section holding only a comment counts as empty and gets the defaults written again;
    // the OTHER section must survive that rewrite.
    box.writeWindowsText(box.localIni(), "[OTHER]\nKEEP=1\n[LOCAL]\n; nothing here\n");
    box.build();
    platform::IniFile ini(box.localIni());
    EXPECT_EQ(ini.readString("LOCAL", "USER"), "TOLVAN");
    EXPECT_EQ(ini.readString("OTHER", "KEEP"), "1") << "other sections stay";
    EXPECT_EQ(Env().DbUser, "TOLVAN");
    EXPECT_EQ(Env().SysDir, box.dataDir() + "/data");
}

TEST(BuildEnvironment, TempNamingAMissingFolderLeavesWinTempDirEmpty) {
    AppSandbox box;
    // TEMP points at a folder that does not exist, so the temp folder and the folder derived
    // beneath it both come out empty.
    box.set("TEMP", box.dir("no-such-folder"));
    box.writeAppInfo();
    box.build();
    EXPECT_EQ(Env().WinTempDir, "");
    EXPECT_EQ(Env().EChoboTempDir, "");
}

TEST(BuildEnvironment, UnreadableComputerNameIsPcNameError) {
    AppSandbox box;
    // An empty computer name falls back to a fixed marker text instead of staying empty.
    box.set("MORVIK_COMPUTERNAME", "");
    box.writeAppInfo();
    box.build();
    EXPECT_EQ(Env().PcName, "PCNAME-ERROR");
}

TEST(BuildEnvironment, LocalSettingsThatCannotBeWrittenStopTheStart) {
    AppSandbox box;
    box.writeAppInfo();
    // A directory standing at the settings file's path makes writing the file fail.
    fs::create_directories(box.localIni()); // a folder where the file belongs
    // try/catch instead of EXPECT_THROW so the exception text can be inspected.
    try {
        box.build();
        FAIL() << "no exception";
    } catch (const EEnvironmentError& e) {
        // rfind with start position 0 is a starts-with test: the message must open with the fixed
        // text followed by the settings file's path.
        EXPECT_EQ(std::string(e.what()).rfind("アプリケーションの初期設定がおこなわれていないため\r"
                                              "Morvik連動コンポーネントを終了します。\r【設定ファイル】" +
                                                  box.localIni(),
                                              0),
                  0u)
            << e.what();
    }
}

// Another Unix user's settings file (or one the permissions close): the text names the product, the file
// and the reason.
TEST(BuildEnvironment, LocalSettingsThatCannotBeReadNameTheFileAndTheReason) {
    AppSandbox box;
    box.writeAppInfo();
    box.build();
    // Leaves the file with owner write permission only, so the other user in the run below cannot
    // read it.
    fs::permissions(box.localIni(), fs::perms::owner_write);
    // The folders stay open to the other user: only the file is closed.
    for (fs::path p = fs::path(box.localIni()).parent_path(); p.string().size() + 1 >= box.dir("").size();
         p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    // The lambda's result tells the failures apart: 1 means no exception, 2 a wrong opening, 3
    // nothing after the opening; only 0 passes.
    const int r = morvik::test::runUnprivileged([&] {
        try {
            box.build();
            return 1;
        } catch (const EEnvironmentError& e) {
            const std::string text = e.what();
            const std::string start =
                "アプリケーションの初期化に失敗しました。\rMorvik連動コンポーネントを終了します。"
                "\r【設定ファイル】" +
                box.localIni() + "\r";
            if (text.rfind(start, 0) != 0) return 2;
            if (text.size() <= start.size()) return 3; // the reason
            return 0;
        }
    });
    EXPECT_EQ(r, 0);
}

TEST(BuildEnvironment, InstallationCredentialsAreTheDefaults) {
    AppSandbox box;
    // Credentials from the installation's Database section reach Env() and are also written to the
    // SERVER section of the local file during this build.
    box.writeAppInfo(AppSandbox::defaultAppInfo() + "[Database]\nUser=OTHER\nPassword=secret\n");
    box.build();
    EXPECT_EQ(Env().DbUser, "OTHER");
    EXPECT_EQ(Env().DbPassword, "secret");
    platform::IniFile ini(box.localIni());
    EXPECT_EQ(ini.readString("SERVER", "PASSWORD"), "secret");
}

TEST(AppInfoSettings, CopiesTheFrameworkSettings) {
    TAppInfoRec rec;
    rec.OEM = "HalvernData";
    rec.DataInitFile = "acc%d.gbk";
    rec.DataListCnt = 120;
    TEnvironment env;
    // This OEM value gives OemKind 1 and its colours, and the list file names come from formatting
    // DataInitFile with the numbers 11, 21, 22, 23 and 31.
    applyAppInfo(rec, env);
    EXPECT_EQ(env.OemKind, 1);
    EXPECT_EQ(env.ClientColor2, 0x00F2FFEEu);
    EXPECT_EQ(env.TotalColor, 0x00D6FFC8u);
    EXPECT_EQ(env.ActiveColor, 0x00008000u);
    const char* names[] = {"acc11.gbk", "acc21.gbk", "acc22.gbk", "acc23.gbk", "acc31.gbk"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(env.InitDataFiles[i], names[i]);

    rec.OEM = "Tolvan";
    // A fresh TEnvironment, so nothing from the first call carries over; any other OEM leaves the
    // kind and colour at 0.
    TEnvironment plain;
    applyAppInfo(rec, plain);
    EXPECT_EQ(plain.OemKind, 0);
    EXPECT_EQ(plain.ClientColor2, 0u);
}

TEST(InitDataNames, FillsOnlyTheIntegerPlaceholder) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Only the first integer conversion is filled, with its width and precision honoured: %.3d
    // gives 011 and %4d pads to four columns. %% becomes a single percent sign, while %s, %n and a
    // second %d stay as literal text.
    const Case cases[] = {
        {"acc%d.gbk", "acc11.gbk"}, {"acc%.3d.gbk", "acc011.gbk"}, {"%4d", "  11"},
        {"100%%_%d", "100%_11"},    {"%s%n%d", "%s%n11"},          {"plain", "plain"},
        {"%d%d", "11%d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumberPattern(c.pattern, 11), c.expected) << c.pattern;
}
