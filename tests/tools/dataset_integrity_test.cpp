// The batch export against what another run, a crash, damaged data or a hostile data folder leave behind,
// on the demo installation: the data selection's status check before opening, the lock that marks a data
// set in use, stale marks of this computer cleared and marks of others kept, releases that never free a
// mark of another run, damaged data failing the run and marked damaged, status files that are links or
// FIFOs refused, and a stop request ending the run through its release path.

#include "../support/RecordingDialogs.h"
#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"
#include "app/ExportRun.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "demo/DemoInstallation.h"
#include "login/LogonCore.h"
#include "platform/ChildProcess.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "platform/StopSignal.h"
#include "platform/SystemNames.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include "../support/FbFixture.h"
#include "DemoSuite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Zeroes the first data page of `table` in the database file (a whole page at a page boundary), as a disk
// fault would; the page number, or 0 when the table has no data page.
std::size_t zeroFirstDataPage(const std::string& file, const std::string& table) {
    const int relation = std::stoi(
        queryText(file, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='" + table + "'"));
    std::string bytes = readBytes(file);
    const std::size_t pageSize = u16(bytes, 16); // header page: hdr_page_size after the 16-byte page head
    if (pageSize < 1024) throw std::runtime_error("no page size in " + file);
    // A data page: type 5 in its first byte, its relation after the page head and the sequence number.
    for (std::size_t page = 1; (page + 1) * pageSize <= bytes.size(); ++page) {
        const std::size_t at = page * pageSize;
        if (bytes[at] != 5 || u16(bytes, at + 20) != relation) continue;
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        const std::string zeros(pageSize, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        return page;
    }
    return 0;
}

class DataSetIntegrity : public DemoSuite {
protected:
    void SetUp() override {
        platform::clearStopRequest();
        folder_ = folderOf(1);
        statusBefore_ = readBytes(statusFile());
    }
    void TearDown() override {
        platform::clearStopRequest();
        // Every test leaves the data set as it found it.
        std::error_code ec;
        fs::remove(statusFile(), ec);
        writeBytes(statusFile(), statusBefore_);
    }

    std::string statusFile() const { return (fs::path(folder_) / "tlvacc.ini").string(); }
    std::string lockFile() const { return (fs::path(folder_) / "tlvacc.lck").string(); }
    std::string status(const std::string& key) const {
        platform::IniFile ini(statusFile());
        return ini.readString("DATASTS", key, "<none>");
    }
    std::vector<std::string> infoSection() const {
        platform::IniFile ini(statusFile());
        return ini.readSectionValues("DATAINFO");
    }
    // Marks the data set in use by `opCode` the way another run's status file shows it.
    void markInUseBy(int opCode, const std::string& name) const {
        platform::IniFile ini(statusFile());
        platform::IniFile::Batch b(ini);
        ini.writeInteger("DATASTS", "STATUS", 2);
        ini.writeInteger("DATASTS", "OPCODE", opCode);
        ini.writeString("DATASTS", "OPERATOR", name);
        b.commit();
    }
    std::string logons() const {
        return queryText(s().catalogueFile, "SELECT LIST(OPCODE) FROM LOGONUSERLIST");
    }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (const TMessage2InfoRec& n : dialogs_.notices())
            for (const auto& l : n.lines)
                if (!l.text.empty()) texts.push_back(l.text);
        return texts;
    }
    bool shown(const std::string& part) const {
        for (const std::string& t : dialogs_.texts())
            if (t.find(part) != std::string::npos) return true;
        for (const std::string& t : noticeTexts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    TResultCode run(int code, const std::string& out, std::function<void()> beforeFinish = {}) {
        ScopedEnv a("MORVIK_COMMON_APPDATA", s().commonAppDataDir);
        ScopedEnv d("MORVIK_DOCUMENTS", s().documentsDir);
        ScopedEnv r("MORVIK_REGISTRY", s().registryFile);
        TBatchExportOptions o;
        o.ExePath = s().binDir + "/morvik-export";
        o.DataFolder = folder_;
        o.OutFile = out;
        o.OperatorCode = std::to_string(code);
        o.Password = op(code).password;
        o.BeforeFinish = std::move(beforeFinish);
        // The check the batch entry installs.
        appState().dataCheck.hook = DefaultDataCheck;
        return RunBatchExport(o);
    }

    platform::ChildResult runProgram(int code, const std::string& out, int timeoutMs = 180000) const {
        platform::ChildOptions o;
        o.env = {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                 {"MORVIK_DOCUMENTS", s().documentsDir},
                 {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                 {"MORVIK_REGISTRY", s().registryFile}};
        o.input = op(code).password + "\n";
        o.timeoutMs = timeoutMs;
        return platform::runChild(
            s().binDir + "/morvik-export",
            {"--data", folder_, "--operator", std::to_string(code), "--out", out, "--password-stdin"}, o);
    }

    TempDir tmp_;
    RecordingDialogs dialogs_;
    std::string folder_;
    std::string statusBefore_;
};

TEST_F(DataSetIntegrity, DataSetMarkedInUseElsewhereIsRefusedAndStaleMarksOfThisComputerAreCleared) {
    const std::string thisComputer = "host=" + platform::computerName() + "\npid=999999\n";
    struct Case {
        const char* name;
        std::optional<std::string> lockOwner; // the lock file's text; none: no lock file
        bool lockHeld;                        // a live process holds the lock
        bool runs;                            // the export goes ahead
    };
    const Case cases[] = {
        {"mark of a program that keeps no lock", std::nullopt, false, false},
        {"mark of another computer", std::string("host=OTHERPC\npid=4242\n"), false, false},
        {"mark of a live run of this computer", thisComputer, true, false},
        {"mark of a crashed run of this computer", thisComputer, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.clear();
        std::error_code ec;
        fs::remove(lockFile(), ec);
        writeBytes(statusFile(), statusBefore_);
        markInUseBy(op(20).fullCode, "他の担当者");
        std::optional<platform::FileLock> held;
        if (c.lockOwner) {
            writeBytes(lockFile(), *c.lockOwner);
            if (c.lockHeld) held = platform::FileLock::tryAcquire(lockFile());
        }
        const std::string marked = readBytes(statusFile());
        const std::string out = tmp_.file("status.xml");
        const TResultCode code = run(10, out);
        if (c.runs) {
            EXPECT_EQ(code, TResultCode::Created) << ::testing::PrintToString(dialogs_.texts());
            EXPECT_TRUE(shown("前回異常終了した処理の使用中の状態を解除しました。"));
            EXPECT_EQ(status("STATUS"), "1");
            EXPECT_EQ(status("OPCODE"), "<none>");
            EXPECT_TRUE(fs::is_regular_file(out));
        } else {
            EXPECT_EQ(code, TResultCode::Failed);
            EXPECT_TRUE(
                shown("このデータは、使用中のため処理が行えません。\r前回、異常終了した場合は情報ボタンを押"
                      "してデータの状態をクリアして下さい。"))
                << ::testing::PrintToString(noticeTexts()) << ::testing::PrintToString(dialogs_.texts());
            EXPECT_TRUE(shown("他の担当者"));
            EXPECT_EQ(readBytes(statusFile()), marked);
            EXPECT_FALSE(fs::exists(out));
        }
        EXPECT_EQ(logons(), "");
        fs::remove(out, ec);
    }
}

TEST_F(DataSetIntegrity, SecondRunIsRefusedWhileTheFirstHoldsTheDataSet) {
    const std::string out = tmp_.file("first.xml");
    const std::string second = tmp_.file("second.xml");
    platform::ChildResult r;
    std::string lockOwner;
    const TResultCode code = run(10, out, [&] {
        lockOwner = platform::fileLockState(lockFile()).owner;
        r = runProgram(20, second);
    });
    EXPECT_EQ(code, TResultCode::Created) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("使用中のため処理が行えません。"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(second));
    EXPECT_NE(lockOwner.find("host=" + platform::computerName() + "\n"), std::string::npos) << lockOwner;
    // The first run's release sets free the mark it made.
    EXPECT_EQ(status("STATUS"), "1");
    EXPECT_FALSE(platform::fileLockState(lockFile()).held);
    EXPECT_EQ(logons(), "");
}

TEST_F(DataSetIntegrity, ReleaseNeverFreesAMarkAnotherRunMade) {
    // While this run reads, another run takes the data set over (as a program that ignores the lock would).
    const TResultCode code = run(10, tmp_.file("a.xml"), [&] { markInUseBy(op(20).fullCode, "他の担当者"); });
    EXPECT_EQ(code, TResultCode::Created) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(status("STATUS"), "2");
    EXPECT_EQ(status("OPCODE"), std::to_string(op(20).fullCode));
    EXPECT_EQ(status("OPERATOR"), "他の担当者");
}

TEST_F(DataSetIntegrity, StopRequestEndsTheRunThroughItsRelease) {
    const std::string out = tmp_.file("stopped.xml");
    const TResultCode code = run(10, out, [] { platform::requestStop(); });
    EXPECT_EQ(code, TResultCode::Failed);
    EXPECT_TRUE(shown("終了の要求を受けたため、処理を中止しました。"))
        << ::testing::PrintToString(dialogs_.texts());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(status("STATUS"), "1");
    EXPECT_EQ(logons(), "");
}

TEST_F(DataSetIntegrity, StatusFileThatIsALinkOrAFifoIsRefused) {
    // A link to a file of someone else: the run must neither read it as the status nor rewrite it.
    const std::string victim = tmp_.file("victim.conf");
    writeBytes(victim, "[keep]\r\nvalue=1\r\n");
    fs::remove(statusFile());
    fs::create_symlink(victim, statusFile());
    dialogs_.clear();
    EXPECT_EQ(run(10, tmp_.file("link.xml")), TResultCode::Failed);
    EXPECT_TRUE(shown("symbolic link")) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(readBytes(victim), "[keep]\r\nvalue=1\r\n");
    EXPECT_TRUE(fs::is_symlink(statusFile()));
    EXPECT_FALSE(fs::exists(tmp_.file("link.xml")));
    EXPECT_EQ(logons(), "");

    // A FIFO: the program ends at once with an error instead of waiting for a writer forever.
    fs::remove(statusFile());
    ASSERT_EQ(::mkfifo(statusFile().c_str(), 0600), 0);
    const platform::ChildResult r = runProgram(10, tmp_.file("fifo.xml"), 60000);
    EXPECT_EQ(r.exitCode, 2) << r.error << r.output;
    EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(tmp_.file("fifo.xml")));
    EXPECT_EQ(logons(), "");
    fs::remove(statusFile());
}

TEST_F(DataSetIntegrity, DamagedDataFailsTheRunLeavesTheStatusAndIsMarkedDamaged) {
    // One zeroed page of the asset table, which the export reads.
    const std::string database = (fs::path(folder_) / "tlvacc.fdb").string();
    const std::string saved = tmp_.file("tlvacc.fdb.saved");
    fs::copy_file(database, saved);
    struct Restore {
        std::string from, to;
        ~Restore() {
            std::error_code ec;
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        }
    } restore{saved, database};
    ASSERT_GT(zeroFirstDataPage(database, "KS_SISAN"), 0u);

    const std::vector<std::string> infoBefore = infoSection();
    const std::string out = tmp_.file("damaged.xml");
    const TResultCode code = run(10, out);
    EXPECT_EQ(code, TResultCode::Failed) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_FALSE(fs::exists(out));
    // The file keeps what it knew of the data; the data check marked it damaged.
    EXPECT_EQ(infoSection(), infoBefore);
    EXPECT_EQ(status("STATUS"), "10") << ::testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(logons(), "");
    // The next run refuses the damaged data set with the status text.
    dialogs_.clear();
    EXPECT_EQ(run(10, out), TResultCode::Failed);
    EXPECT_TRUE(shown("このデータは、破損のため処理が行えません。"))
        << ::testing::PrintToString(noticeTexts());
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace morvik::test
