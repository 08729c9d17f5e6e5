// A round trip of the demo installation's shared data set: received from the file server into its working
// folder, exported by the batch entry, sent back. The status files on both sides and the catalogue row are
// checked after each step.

#include "../support/TempDir.h"
#include "database/fb/FbQuery.h"
#include "database/module/DataModule.h"
#include "dataselect/z5DataSentaku.h"
#include "demo/DemoInstallation.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

std::string exportProgram() {
    return std::string(MORVIK_BINARY_DIR) + "/morvik-export";
}

// Whether the batch entry is built and answers its usage.
bool exportReady() {
    if (!fs::is_regular_file(exportProgram())) return false;
    const platform::ChildResult r = platform::runChild(exportProgram(), {"--help"}, {{}, {}, {}, 20000, {}});
    return r.exitCode == 0 && r.output.find("not built yet") == std::string::npos;
}

std::string status(const std::string& folder, const std::string& key) {
    platform::IniFile ini(fs::path(folder) / "tlvacc.ini");
    return ini.readString("DATASTS", key, "<none>");
}

std::string bytesOf(const std::string& file) {
    return readBytes(file);
}

// The environment and the database module of this process for the demo installation.
class DemoSession {
public:
    explicit DemoSession(const demo::DemoSummary& demo) {
        TEnvironment& env = Env();
        env.SysDir = demo.sysDir;
        env.DataDir = demo.dataDir;
        env.LogDir = platform::joinPath(demo.dataDir, "log");
        env.ConnectMode = 0;
        env.ServerHost.clear();
        env.CatalogueGroupId = 10000;
        env.OperatorCode = demo.operators.at(0).fullCode;
        env.OperatorName = demo.operators.at(0).name;
        open();
    }
    ~DemoSession() { FreeDM(); }
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // The catalogue is left to the batch entry while it runs.
    void close() { FreeDM(); }
    void open() {
        CreateDM();
        if (!DM().fnAccDefConnected({}, true)) throw std::runtime_error("demo catalogue not connected");
        InstallCatalogueRefresh(DM());
    }

    std::string kyoyuLock(int rec) {
        TTransactionUse tx(DM().IBTransactionDEF);
        FbQuery q(DM().IBTransactionDEF);
        q.setSql("SELECT KYOYULOCK FROM DATALIST WHERE REC=:REC");
        q.setInteger("REC", rec);
        q.open();
        const std::string v = q.next() ? q.asText(0) : "<none>";
        q.close();
        tx.commit();
        return v;
    }

private:
};

TEST(SharedDataRoundTrip, ReceiveExportAndSendTheDemoSharedDataSet) {
    if (!exportReady()) GTEST_SKIP() << "the batch entry morvik-export is not built";
    TempDir dir;
    demo::DemoOptions options;
    options.folder = dir.file("demo");
    options.binFrom = MORVIK_BINARY_DIR;
    const demo::DemoSummary demo = demo::BuildDemoInstallation(options);
    const demo::DemoDataSet* shared = nullptr;
    for (const auto& ds : demo.dataSets)
        if (ds.netDrive == 1) shared = &ds;
    ASSERT_NE(shared, nullptr);
    const std::string server = shared->folder;
    const std::string work = shared->workFolder;
    const std::string operatorCode = std::to_string(demo.operators.at(0).fullCode);

    DemoSession session(demo);
    TDataSentakuListCtl c;
    c.ConnectMode = TConnectMode::StandAlone;

    // Receive: the working copy is made and both sides say who took it out.
    TDataSentakuRec row;
    ASSERT_EQ(c.PrepareSharedRow(work, row), 1);
    EXPECT_EQ(row.PASNAME, server);
    EXPECT_EQ(session.kyoyuLock(shared->rec), "0");
    ASSERT_EQ(c.ReceiveSharedData(row, 1), 1);
    EXPECT_EQ(bytesOf(work + "/tlvacc.fdb"), bytesOf(server + "/tlvacc.fdb"));
    EXPECT_EQ(status(work, "STATUS"), "1");
    EXPECT_EQ(status(work, "SHARE_STATUS"), "2");
    EXPECT_EQ(status(server, "SHARE_STATUS"), "2");
    EXPECT_EQ(status(server, "SHARE_OPCODE"), operatorCode);
    EXPECT_EQ(session.kyoyuLock(shared->rec), "1");

    // Export: the batch entry opens the working copy like the wizard and releases it afterwards.
    session.close();
    const std::string output = dir.file("out/rendo.xml");
    fs::create_directories(dir.path() / "out");
    platform::ChildOptions child;
    child.env = {{"MORVIK_COMMON_APPDATA", demo.commonAppDataDir},
                 {"MORVIK_DOCUMENTS", demo.documentsDir},
                 {"MORVIK_REGISTRY", demo.registryFile}};
    child.timeoutMs = 300000;
    // The installation's administrator logs in; the password goes in a file.
    const std::string passwordFile = dir.file("password");
    writeBytes(passwordFile, demo.operators.at(0).password + "\n");
    const platform::ChildResult exported =
        platform::runChild(platform::joinPath(demo.binDir, "morvik-export"),
                           {"--data", work, "--out", output, "--operator",
                            std::to_string(demo.operators.at(0).code), "--password-file", passwordFile},
                           child);
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    ASSERT_TRUE(fs::is_regular_file(output)) << exported.output;
    EXPECT_NE(bytesOf(output).find(platform::toCp932(shared->shougou)), std::string::npos);
    EXPECT_EQ(status(work, "STATUS"), "1"); // released
    EXPECT_EQ(status(work, "SHARE_STATUS"), "2");
    session.open();
    EXPECT_EQ(session.kyoyuLock(shared->rec), "1");

    // Send: the server copy is the working copy again and free for every computer.
    ASSERT_EQ(c.PrepareSharedRow(work, row), 1);
    EXPECT_EQ(row.KYOYULOCK, 1);
    ASSERT_EQ(c.SendSharedData(row, 1), 1);
    EXPECT_EQ(bytesOf(server + "/tlvacc.fdb"), bytesOf(work + "/tlvacc.fdb"));
    EXPECT_EQ(status(server, "STATUS"), "1");
    EXPECT_EQ(status(server, "SHARE_STATUS"), "1");
    EXPECT_EQ(status(server, "SHARE_OPCODE"), "<none>");
    EXPECT_EQ(status(work, "SHARE_STATUS"), "1");
    EXPECT_EQ(session.kyoyuLock(shared->rec), "0");
}

} // namespace
} // namespace morvik::test
