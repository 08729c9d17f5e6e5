// The client-mode variant of the demo installation: the demo corporation exported through the server by the
// batch entry equals, byte for byte, the file of stand-alone mode.

#include "ServerDemoFixture.h"

#include "../support/ScopedEnv.h"
#include "app/ExportRun.h"
#include "demo/DemoInstallation.h"
#include "demo/ServerDemo.h"
#include "platform/ChildProcess.h"
#include "settings/AppInfo.h"

namespace morvik {
namespace {

namespace fs = std::filesystem;

const std::string kStandAloneFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

class ServerDemo : public test::ServerDemoTest {
protected:
    platform::ChildResult runExport(std::vector<std::string> args) const {
        return test::ServerDemoTest::runExport(std::move(args), "10", "kanri-2025", 120000);
    }
};

TEST_F(ServerDemo, CorporationExportedThroughTheServerEqualsTheStandAloneFile) {
    const std::string out = tmp_.file("rc25.xml");
    const platform::ChildResult r =
        runExport({"--server", test::ServerHostName, "--data", server_.sysDir + "/0001", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(test::readBytes(out) == test::readBytes(kStandAloneFile)) << "the client-mode export differs";
    // The catalogue on the server knows its data sets under the server's folder, and the data set was
    // released: no login entry and no attachment is left.
    EXPECT_EQ(
        test::queryText(test::remote(server_.catalogueFile), "SELECT PASNAME FROM DATALIST WHERE REC = 1"),
        server_.sysDir + "/0001");
    EXPECT_EQ(test::queryText(test::remote(server_.catalogueFile), "SELECT COUNT(*) FROM LOGONUSERLIST"),
              "0");
    platform::IniFile ini(summary_.localIniFile);
    EXPECT_EQ(ini.readString("SERVER", "HOSTNAME", ""), test::ServerHostName);
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR", ""), server_.sysDir);
}

TEST_F(ServerDemo, ExportFailsClearlyWhenTheServerIsNotReached) {
    const std::string out = tmp_.file("rc25.xml");
    const platform::ChildResult r =
        runExport({"--server", "localhost/3059", "--data", server_.sysDir + "/0001", "--out", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ServerDemo, ServerLostBeforeTheExportFailsWithoutAFile) {
    test::RecordingDialogs dialogs;
    const std::string out = tmp_.file("rc25.xml");
    const std::string company = server_.sysDir + "/0001/tlvacc.fdb";
    TResultCode code = TResultCode::Failed;
    {
        test::ScopedEnv env;
        env.set("MORVIK_COMMON_APPDATA", summary_.commonAppDataDir);
        env.set("MORVIK_DOCUMENTS", summary_.documentsDir);
        env.set("MORVIK_REGISTRY", summary_.registryFile);
        TBatchExportOptions o;
        o.ExePath = summary_.binDir + "/morvik-export";
        o.DataFolder = server_.sysDir + "/0001";
        o.OutFile = out;
        o.OperatorCode = "10";
        o.Password = "kanri-2025";
        o.ConnectKind = 1;
        o.ServerHost = test::ServerHostName;
        // After the login and the opening of the data set the server drops the program's connections, as
        // when it stops.
        o.BeforeFinish = [&] {
            for (const std::string& db : {company, server_.catalogueFile})
                test::runSql(test::remote(db),
                             "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION;");
        };
        code = RunBatchExport(o);
    }
    EXPECT_EQ(code, TResultCode::Failed);
    EXPECT_FALSE(fs::exists(out));
    // The database error, the schedule builder's, the failure of the export, then (the catalogue's
    // connection is gone too) the failed removal of the login entry.
    const std::vector<std::string> texts = dialogs.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_NE(texts[0].find("connection shutdown"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1].rfind("減価償却資産の取得に失敗しました。", 0), 0u) << texts[1];
    EXPECT_NE(std::find(texts.begin(), texts.end(), MsgExportFailed), texts.end());
    EXPECT_EQ(texts.back().rfind("ログイン情報の削除に失敗しました。", 0), 0u) << texts.back();
    // The data set itself is untouched: it exports again once the server is back.
    const platform::ChildResult r =
        runExport({"--server", test::ServerHostName, "--data", server_.sysDir + "/0001", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(test::readBytes(out) == test::readBytes(kStandAloneFile));
}

TEST_F(ServerDemo, StandAloneExportStillNeedsNoServer) {
    const std::string out = tmp_.file("rc25.xml");
    std::string corporation;
    for (const demo::DemoDataSet& d : summary_.dataSets)
        if (d.rec == 1) corporation = d.folder;
    const platform::ChildResult r = runExport({"--stand-alone", "--data", corporation, "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(test::readBytes(out) == test::readBytes(kStandAloneFile));
}

} // namespace
} // namespace morvik
