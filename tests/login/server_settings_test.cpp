// The data-server settings without their dialog: data places, what is stored for them, the checks, and the
// computers of the hosts file.
#include "../support/AppSandbox.h"
#include "../support/RecordingDialogs.h"
#include "login/ServerSettings.h"
#include "platform/IniFile.h"
#include "settings/LocalIni.h"

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

TEST(ServerSettings, DataPlacesAndTheFolderStoredForThem) {
    struct Case {
        const char* place;
        const char* folder;
        const char* sysDir;
    };
    const Case cases[] = {
        {"D:", "/TolvanZaimu/data", "d:/tolvanzaimu/data"}, // a Windows server ignores the case
        {"Z:", "/Acc", "z:/acc"},
        {"/", "/TolvanZaimu/data", "/TolvanZaimu/data"}, // a Linux server's path keeps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        EXPECT_EQ(SysDirOf(c.place, c.folder), c.sysDir);
        EXPECT_EQ(DataPlaceOf(c.sysDir), c.place);
    }
    EXPECT_EQ(DataPlaceOf("1:/x"), "/") << "not a drive";
    EXPECT_EQ(ServerDataFolder("\\TolvanZaimu\\data"), "/TolvanZaimu/data");
    EXPECT_EQ(DataPlaceItems().size(), 25u);
}

TEST(ServerSettings, ChecksComeFirstAndNothingChangesOnARefusal) {
    AppSandbox box;
    RecordingDialogs dialogs;
    TEnvironment env;
    env.LocalIniFile = box.dir("tlvzaimu.ini");
    env.ConnectMode = 1;
    env.ServerHost = "before";
    TServerSettingsInput in{"", "D:", "/data", "TOLVAN", "qopzel"};
    EXPECT_FALSE(StoreServerSettings(in, env));
    in.HostName = "DB01";
    in.UserName = " ";
    EXPECT_FALSE(StoreServerSettings(in, env));
    in.UserName = "tolvan";
    in.Password = "";
    EXPECT_FALSE(StoreServerSettings(in, env));
    EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{MsgNoComputerName, MsgNoDbUser, MsgNoDbPassword}));
    EXPECT_EQ(env.ServerHost, "before");
    EXPECT_FALSE(std::filesystem::exists(env.LocalIniFile));

    in.Password = "QOPZEL";
    ASSERT_TRUE(StoreServerSettings(in, env));
    EXPECT_EQ(env.ServerHost, "db01");
    EXPECT_EQ(env.DbUser, "TOLVAN");
    EXPECT_EQ(env.DbPassword, "qopzel");
    platform::IniFile ini(env.LocalIniFile);
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR"), "d:/data");

    // Stand-alone: no server name is kept, and a blank one is no reason to refuse.
    env.ConnectMode = 0;
    in.HostName = "";
    ASSERT_TRUE(StoreServerSettings(in, env));
    EXPECT_EQ(env.ServerHost, "");
}

TEST(ServerSettings, KnownHostsAreTheLastServerAndTheHostsFileNames) {
    AppSandbox box;
    writeBytes(
        box.dir("hosts"),
        "# hosts\n127.0.0.1 localhost\n\n10.0.0.5  db01 db01.office # server\nfe00::0 ip6-localnet\n10.0.0.6 db01\n");
    EXPECT_EQ(KnownHostNames(box.dir("hosts"), "db01"),
              (std::vector<std::string>{"db01", "localhost", "db01.office"}));
    EXPECT_EQ(KnownHostNames(box.dir("no-hosts"), ""), std::vector<std::string>{});
}

} // namespace
} // namespace morvik::test
