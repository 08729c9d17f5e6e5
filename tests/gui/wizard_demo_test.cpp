// The whole wizard on the demo installation, as separate programs: morvik-guiwalk is morvik-rendo with a
// stand-in selection process that chooses the demo corporation and a driver that logs in as operator 10 and
// goes to Finish. Started directly it writes the file the batch export writes, byte for byte; launched
// through morvik-launcher (the tax-return product's stand-in) the launching window is disabled, enabled
// again and told 0, or 1 after Cancel.
#include "../support/FbFixture.h"
#include "../support/TempDir.h"
#include "demo/DemoInstallation.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// The kept reference export; each run's output is compared with it byte for byte.
const std::string kExpectedFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

// Splits on '\n' only; a trailing newline yields no empty last entry, and any '\r' stays in the
// line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// rfind(head, 0) can only match at position 0, so this is a prefix test; with no lines it returns
// false.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& head) {
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) return true;
    return false;
}

// Whole-line equality; a line that merely starts with `line` does not match.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WizardOnTheDemo : public ::testing::Test {
protected:
    // The demo installation is built once for the suite and shared by every test, which write
    // their outputs to their own tmp_. The walker is copied into the installation's bin folder,
    // and the first operator's password goes into a file, followed by a newline, for
    // --password-file.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        demo::DemoOptions o;
        o.folder = dir_->file("demo");
        o.binFrom = MORVIK_BINARY_DIR;
        summary_ = new demo::DemoSummary(demo::BuildDemoInstallation(o));
        // The walker reads the installation's AppInfo.ini beside itself, as morvik-rendo does.
        fs::copy_file(std::string(MORVIK_BINARY_DIR) + "/tools/guiwalk/morvik-guiwalk",
                      summary_->binDir + "/morvik-guiwalk");
        writeBytes(dir_->file("password"), summary_->operators.at(0).password + "\n");
    }
    // summary_ is deleted before dir_, whose deletion removes the installation folder; both are
    // reset to null.
    static void TearDownTestSuite() {
        delete summary_;
        delete dir_;
        summary_ = nullptr;
        dir_ = nullptr;
    }
    const demo::DemoSummary& s() const { return *summary_; }
    // Folder of the data set with rec 1, or an empty string if the installation has none.
    std::string corporation() const {
        for (const demo::DemoDataSet& d : s().dataSets)
            if (d.rec == 1) return d.folder;
        return {};
    }
    // Each child finds the installation only through these variables and runs on the offscreen Qt
    // platform, so no display is needed; runChild stops waiting after 180000 ms, three minutes.
    platform::ChildOptions options() const {
        platform::ChildOptions o;
        o.env = {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                 {"MORVIK_DOCUMENTS", s().documentsDir},
                 {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                 {"MORVIK_REGISTRY", s().registryFile},
                 {"QT_QPA_PLATFORM", "offscreen"}};
        o.timeoutMs = 180000;
        return o;
    }
    // Arguments shared by the direct and launched runs: first operator's code, the password file
    // and the rec 1 folder.
    std::vector<std::string> walkArgs() const {
        return {"--operator",      std::to_string(s().operators.at(0).code),
                "--password-file", dir_->file("password"),
                "--data",          corporation()};
    }
    std::string walker() const { return s().binDir + "/morvik-guiwalk"; }
    std::string launcher() const {
        return std::string(MORVIK_BINARY_DIR) + "/tools/launcher/morvik-launcher";
    }
    std::string status(const std::string& key) const {
        return platform::IniFile(fs::path(corporation()) / "tlvacc.ini").readString("DATASTS", key, "<none>");
    }
    // Counts LOGONUSERLIST rows in the catalogue; "0" after a run means the login entry was
    // removed.
    std::string logons() const { return queryText(s().catalogueFile, "SELECT COUNT(*) FROM LOGONUSERLIST"); }

    TempDir tmp_;
    static TempDir* dir_;
    static demo::DemoSummary* summary_;
};

// Out-of-class definitions of the suite-wide pointers, null until SetUpTestSuite runs; tmp_
// instead is fresh for each test.
TempDir* WizardOnTheDemo::dir_ = nullptr;
demo::DemoSummary* WizardOnTheDemo::summary_ = nullptr;

TEST_F(WizardOnTheDemo, StartedDirectlyItWritesTheKeptFileOfTheDemoCorporation) {
    const std::string out = tmp_.file("rc25.xml");
    std::vector<std::string> args = walkArgs();
    // --out follows walkArgs so the walker writes into this test's own temporary file.
    args.insert(args.end(), {"--out", out});
    const platform::ChildResult r = platform::runChild(walker(), args, options());
    ASSERT_EQ(r.exitCode, 0) << r.output << r.error;
    const auto lines = linesOf(r.output);
    EXPECT_TRUE(hasLine(lines, "login")) << r.output;
    EXPECT_TRUE(hasLine(
        lines, "selection SyoriType=3,JyokenSet=1,DataType=-13,CodeType=0,DataVerMajor=9,FormStyle=2"))
        << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "rows データ区分=法人;会社名=株式会社みなと精機;データコード=1001;"
                                       "会計年度=32期;会計期間=2025/04/01 ～ 2026/03/31;データフォルダ="))
        << r.output;
    // The expected line holds the two characters backslash and r between its parts, not carriage
    // returns; the path in it is this test's out file.
    EXPECT_TRUE(hasLine(lines, "message 情報 中間ファイルが作成されました。\\r" + out +
                                   "\\r\\r保存先のフォルダを開きますか？"))
        << r.output;
    EXPECT_TRUE(hasLine(lines, "closed 0"));
    // Compared with == so a mismatch does not print both files; the streamed text names the kept
    // file instead.
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile))
        << "the wizard's file differs from " << kExpectedFile;
    // The run left nothing behind: the data set free, no login entry, the file remembered.
    EXPECT_EQ(status("STATUS"), "1");
    EXPECT_EQ(logons(), "0");
    // The path of the written file is kept under RENKETUNOUZEI_G/EXPORTFILE; the empty default
    // makes an absent key fail.
    EXPECT_EQ(
        platform::IniFile(s().dataDir + "/ini/Morvik.ini").readString("RENKETUNOUZEI_G", "EXPORTFILE", ""),
        out);
}

TEST_F(WizardOnTheDemo, LaunchedThroughTheLauncherTheWindowIsToldZeroAndEnabledAgain) {
    const std::string out = tmp_.file("launched.xml");
    // The launcher gets the program, a handle and a message number, the output file as a plain
    // argument, then the walker's own arguments between the two "--" markers.
    std::vector<std::string> args{"--program", walker(), "--handle", "7001", "--message", "32770", out, "--"};
    const auto walk = walkArgs();
    args.insert(args.end(), walk.begin(), walk.end());
    args.push_back("--");
    const platform::ChildResult r = platform::runChild(launcher(), args, options());
    ASSERT_EQ(r.exitCode, 0) << r.output << r.error;
    const auto lines = linesOf(r.output);
    // Keeps only the ENABLE, FOREGROUND and POST lines so their order can be compared as one list:
    // disabled, brought to the front, enabled, then the --message number posted with 1 and 0.
    const std::vector<std::string> window = [&] {
        std::vector<std::string> w;
        for (const std::string& l : lines)
            if (l.rfind("ENABLE", 0) == 0 || l == "FOREGROUND" || l.rfind("POST", 0) == 0) w.push_back(l);
        return w;
    }();
    EXPECT_EQ(window, (std::vector<std::string>{"ENABLE 0", "FOREGROUND", "ENABLE 1", "POST 32770 1 0"}))
        << r.output;
    EXPECT_TRUE(hasLine(lines, "window enabled"));
    EXPECT_TRUE(hasLine(lines, "exit 0"));
    EXPECT_FALSE(hasLine(lines, "message 情報 中間ファイルが作成されました。\\r"))
        << "a launched run shows no message";
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile));
}

TEST_F(WizardOnTheDemo, CancelledLaunchedRunTellsOneAndWritesNothing) {
    const std::string out = tmp_.file("cancelled.xml");
    // No --message is given here, and the expected POST carries 32769; --cancel is added after the
    // walker arguments, before the closing "--".
    std::vector<std::string> args{"--program", walker(), "--handle", "7002", out, "--"};
    const auto walk = walkArgs();
    args.insert(args.end(), walk.begin(), walk.end());
    args.insert(args.end(), {"--cancel", "--"});
    const platform::ChildResult r = platform::runChild(launcher(), args, options());
    ASSERT_EQ(r.exitCode, 0) << r.output << r.error;
    const auto lines = linesOf(r.output);
    EXPECT_TRUE(hasLine(lines, "POST 32769 1 1")) << r.output;
    EXPECT_TRUE(hasLine(lines, "window enabled"));
    EXPECT_TRUE(hasLine(lines, "exit 1"));
    // A cancelled run leaves no output file and the corporation's STATUS at "1".
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(status("STATUS"), "1");
}

// Before the run the shared set's lock is 0 and its working folder has no tlvacc.fdb, so a
// database found there afterwards can only come from the receive.
TEST_F(WizardOnTheDemo, TheRealSelectionDialogReceivesTheSharedDataAndTheCloseSendsItBack) {
    const demo::DemoDataSet* shared = nullptr;
    for (const demo::DemoDataSet& d : s().dataSets)
        if (d.rec == 6) shared = &d;
    ASSERT_NE(shared, nullptr);
    auto kyoyuLock = [this] {
        return queryText(s().catalogueFile, "SELECT KYOYULOCK FROM DATALIST WHERE REC = 6");
    };
    auto shareStatus = [](const std::string& folder) {
        return platform::IniFile(fs::path(folder) / "tlvacc.ini")
            .readString("DATASTS", "SHARE_STATUS", "<none>");
    };
    ASSERT_EQ(kyoyuLock(), "0");
    ASSERT_FALSE(fs::exists(fs::path(shared->workFolder) / "tlvacc.fdb"));

    const std::string out = tmp_.file("shared.xml");
    const std::vector<std::string> args{"--operator",
                                        std::to_string(s().operators.at(0).code),
                                        "--password-file",
                                        dir_->file("password"),
                                        "--data",
                                        shared->workFolder,
                                        "--out",
                                        out,
                                        "--real-selection",
                                        "--auto-shared"};
    const platform::ChildResult r = platform::runChild(walker(), args, options());
    ASSERT_EQ(r.exitCode, 0) << r.output << r.error;
    const auto lines = linesOf(r.output);
    EXPECT_TRUE(hasLine(lines, "selection-dialog rows 6"))
        << "rows 1, 2, 5 with its two members and 6: kinds 1 and 3 of version 9\n"
        << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "rows データ区分=法人;会社名=有限会社ひかり運輸;")) << r.output;
    EXPECT_TRUE(hasLine(lines, "closed 0")) << r.output;
    // Received into the working folder, and after the close sent back: stored on the server again.
    EXPECT_TRUE(fs::is_regular_file(fs::path(shared->workFolder) / "tlvacc.fdb"));
    // Where SharedGetOnAnEmptyRow leaves a received set with KYOYULOCK 1 and SHARE_STATUS 2,
    // sending back on close returns them here to 0 and 1.
    EXPECT_EQ(kyoyuLock(), "0");
    EXPECT_EQ(shareStatus(shared->folder), "1");
    EXPECT_EQ(
        platform::IniFile(fs::path(shared->workFolder) / "tlvacc.ini").readString("DATASTS", "STATUS", ""),
        "1");

    // The batch export of the same data writes the same file.
    const std::string batchOut = tmp_.file("shared-batch.xml");
    // The batch export runs with --stand-alone on the same working folder and operator; equal
    // bytes show both paths write one format.
    const platform::ChildResult b =
        platform::runChild(s().binDir + "/morvik-export",
                           {"--data", shared->workFolder, "--out", batchOut, "--operator",
                            std::to_string(s().operators.at(0).code), "--password-file",
                            dir_->file("password"), "--stand-alone"},
                           options());
    ASSERT_EQ(b.exitCode, 0) << b.output << b.error;
    EXPECT_TRUE(readBytes(out) == readBytes(batchOut)) << "the wizard's file differs from the batch export's";
}

} // namespace
} // namespace morvik::test
