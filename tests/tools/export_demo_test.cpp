// The export of the demo installation's corporation, compared byte for byte with the file kept in
// tests/data/export, and the batch entry morvik-export run as a program on the same installation.

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"
#include "app/ExportRun.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "demo/DemoInstallation.h"
#include "platform/ChildProcess.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include "../support/RecordingDialogs.h"

#include "DemoSuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Checks the batch export of the demo installation's data set number 1, once through
// RunBatchExport inside the test process and otherwise by starting the export program as a child
// process. Every child run except a few built by hand goes through runExport, which appends the
// first operator's code and a password file and passes the installation's variables. Tests that
// would alter a database work on a copy made by corporationWithoutAssets or corporationCopy, and
// tests that depend on the link settings file write it first. Results are judged by exit code (0
// when written, 1 when there is nothing to export, 2 when refused or failed), by text found in the
// child's output, and by byte comparison with kExpectedFile.
const std::string kExpectedFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

// The schedule tables of a file, in file order.
std::vector<std::string> scheduleTables(const std::string& bytes) {
    // Each match of "<HJK" yields the nine characters after the '<'; for example, "<HJK160119 ..."
    // gives "HJK160119". Searching again from at + 1 moves past the match just taken, so no table
    // is counted twice.
    std::vector<std::string> tables;
    for (std::size_t at = bytes.find("<HJK"); at != std::string::npos; at = bytes.find("<HJK", at + 1))
        tables.push_back(bytes.substr(at + 1, 9));
    return tables;
}

class DemoExport : public DemoSuite {
protected:
    // One installation for the whole suite, with the program copied from the build folder; each test that
    // changes a data set works on a copy of it.

    std::string program() const { return s().binDir + "/morvik-export"; }
    // The demo corporation: every depreciation method.
    std::string corporation() const {
        // Only the data set whose rec is 1 is used. If there is none, ADD_FAILURE records a
        // non-fatal failure and the empty string is returned, so the calling test goes on with an
        // empty folder and fails later.
        for (const demo::DemoDataSet& d : s().dataSets)
            if (d.rec == 1) return d.folder;
        ADD_FAILURE() << "no data set 1";
        return {};
    }
    // The installation's variables, as env.sh sets them.
    std::vector<std::pair<std::string, std::string>> installationEnv() const {
        // The order matters: BatchEntryChecksTheInstallationsSettingsBeforeCreatingAnything swaps
        // in its own registry by overwriting back(), so MORVIK_REGISTRY must stay the last entry.
        return {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                {"MORVIK_DOCUMENTS", s().documentsDir},
                {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                {"MORVIK_REGISTRY", s().registryFile}};
    }
    // Every run logs in as the installation's administrator, the password given in a file.
    platform::ChildResult runExport(std::vector<std::string> args) const {
        // at(0) throws std::out_of_range if the installation has no operators; the first operator
        // is taken to be the administrator.
        const demo::DemoOperator& admin = s().operators.at(0);
        const std::string passwordFile = tmp_.file("password");
        // The password file is rewritten at the same path on every call, so repeated runs in one
        // test share it.
        writeBytes(passwordFile, admin.password + "\n");
        // The operator options go after the caller's arguments, so the test cases' own options,
        // unknown ones included, come first on the command line.
        args.insert(args.end(), {"--operator", std::to_string(admin.code), "--password-file", passwordFile});
        platform::ChildOptions o;
        o.env = installationEnv();
        // Two minutes is allowed per run.
        o.timeoutMs = 120000;
        return platform::runChild(program(), args, o);
    }
    // A copy of the corporation's data set without any asset.
    std::string corporationWithoutAssets() const {
        const fs::path folder = tmp_.path() / "noassets";
        fs::create_directories(folder);
        // Only the company database is copied here; corporationCopy also copies tlvacc.ini.
        fs::copy_file(fs::path(corporation()) / demo::kDemoCompanyFile, folder / demo::kDemoCompanyFile);
        // Removing every row of KS_SISAN leaves a data set with nothing to export, which the
        // program reports with exit code 1.
        runSqlOn((folder / demo::kDemoCompanyFile).string(), "DELETE FROM KS_SISAN");
        return folder.string();
    }
    // This file belongs to the installation shared by the whole suite, so each test that reads or
    // depends on it writes its content first instead of relying on what an earlier test left
    // behind.
    std::string linkSettingsFile() const { return s().dataDir + "/ini/Morvik.ini"; }
    // A copy of the corporation's data set (database and status file) in `name`, for runs that may harm it.
    std::string corporationCopy(const std::string& name) const {
        const fs::path folder = tmp_.path() / name;
        fs::create_directories(folder);
        // Both files are copied so that the copy is a complete data set that the program accepts,
        // as the final export in BatchEntryNeverWritesOverTheDataOrItsOwnFiles shows.
        for (const char* file : {demo::kDemoCompanyFile, "tlvacc.ini"})
            fs::copy_file(fs::path(corporation()) / file, folder / file);
        return folder.string();
    }
    void runSqlOn(const std::string& database, const std::string& sql) const {
        FbConnectParams p;
        p.userName = DefaultDbUser;
        p.password = DefaultDbPassword;
        FbAttachment db;
        db.open(database, p);
        // The write transaction is opened with nowait, so a lock conflict fails at once instead of
        // blocking the test; the commit must come before the detach for the change to reach the
        // file the program will read.
        FbTransaction tx(db, {FbTpbItem::write, FbTpbItem::concurrency, FbTpbItem::nowait});
        tx.begin();
        FbQuery q(tx);
        q.setSql(sql);
        q.execute();
        tx.commit();
        db.detach();
    }

    // gtest builds a new fixture object for each test, so each test gets its own TempDir and file
    // names such as "a.xml" or "password" do not collide between tests.
    TempDir tmp_;
};

TEST_F(DemoExport, CorporationExportEqualsTheKeptFileByteForByte) {
    // The batch road inside this process, so the messages can be read.
    std::string written;
    // The code starts as Failed so that a value left unset cannot pass the check against Created.
    TResultCode code = TResultCode::Failed;
    // The recorder is created before the run so it collects every message text the export shows;
    // exactly one is expected.
    RecordingDialogs dialogs;
    {
        // The ScopedEnv objects live only in this block, so the variables are set for the export
        // and no longer hold when the assertions below run.
        ScopedEnv a("MORVIK_COMMON_APPDATA", s().commonAppDataDir);
        ScopedEnv d("MORVIK_DOCUMENTS", s().documentsDir);
        ScopedEnv r("MORVIK_REGISTRY", s().registryFile);
        TBatchExportOptions o;
        o.ExePath = program();
        o.DataFolder = corporation();
        o.OutFile = tmp_.file("rc25.xml");
        o.OperatorCode = std::to_string(s().operators.at(0).code);
        o.Password = s().operators.at(0).password;
        code = RunBatchExport(o, &written);
    }

    EXPECT_EQ(code, TResultCode::Created);
    EXPECT_EQ(written, tmp_.file("rc25.xml"));
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportWritten});
    const std::string bytes = readBytes(tmp_.file("rc25.xml"));
    // The written file must hold exactly these six schedule tables, in this order.
    EXPECT_EQ(scheduleTables(bytes), (std::vector<std::string>{"HJK160119", "HJK160219", "HJK160419",
                                                               "HJK160619", "HJK160719", "HJK160819"}));
    // The file comparison uses EXPECT_TRUE on == instead of EXPECT_EQ so that a mismatch reports
    // the size instead of printing both whole files.
    EXPECT_TRUE(bytes == readBytes(kExpectedFile))
        << "the export differs from " << kExpectedFile << " (" << bytes.size() << " bytes written)";
}

TEST_F(DemoExport, BatchEntryWritesTheFileAndNamesIt) {
    const std::string out = tmp_.file("batch/rc25.xml");
    // The folder is made first because a target whose folder does not exist makes the program fail
    // with exit code 2, as BatchEntryFailsWithTwo shows.
    fs::create_directories(tmp_.file("batch"));
    const platform::ChildResult r = runExport({"--data", corporation(), "--out", out});
    // ASSERT stops the test here, because nothing below means anything if the child never started.
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The program prints the written path on a line of its own.
    EXPECT_NE(r.output.find(out + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("中間ファイルが作成されました。"), std::string::npos) << r.output;
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile));
}

TEST_F(DemoExport, BatchEntryWithoutOutUsesTheRememberedFile) {
    const std::string remembered = tmp_.file("remembered.xml");
    // The settings are written in CP932 with CRLF line ends; without --out the program takes its
    // target from EXPORTFILE in the RENKETUNOUZEI_G section.
    writeBytes(linkSettingsFile(),
               platform::toCp932("[RENKETUNOUZEI_G]\r\nEXPORTFILE=" + remembered + "\r\n"));
    const platform::ChildResult r = runExport({"--data", corporation()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(remembered));

    // The section is present but has no EXPORTFILE key, so the program has no target and must end
    // with exit code 2 and this message.
    writeBytes(linkSettingsFile(), platform::toCp932("[RENKETUNOUZEI_G]\r\nKOMONSAKI=x\r\n"));
    const platform::ChildResult none = runExport({"--data", corporation()});
    EXPECT_EQ(none.exitCode, 2) << none.output;
    EXPECT_NE(none.output.find("中間ファイル名が指定されていません。"), std::string::npos) << none.output;
}

TEST_F(DemoExport, BatchEntryStopsWithOneForDataWithoutAssets) {
    const std::string out = tmp_.file("rc25.xml");
    // A file already at the target lets the test prove that a run with no assets leaves an
    // existing file untouched.
    writeBytes(out, "previous file");
    const platform::ChildResult r = runExport({"--data", corporationWithoutAssets(), "--out", out});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("対象の減価償却資産が登録されていません。"), std::string::npos) << r.output;
    // Nothing to export is reported on its own, not as a failed write.
    EXPECT_EQ(r.output.find("中間ファイルの作成に失敗しました。"), std::string::npos) << r.output;
    EXPECT_EQ(readBytes(out), "previous file");
}

TEST_F(DemoExport, BatchEntryFailsWithTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"missing data folder",
         {"--data", tmp_.file("nowhere"), "--out", tmp_.file("a.xml")},
         "データフォルダが見つかりません。"},
        {"folder without company data",
         {"--data", tmp_.str(), "--out", tmp_.file("a.xml")},
         "ユーザーデータベースの接続処理に失敗しました。"},
        {"missing target folder",
         {"--data", corporation(), "--out", tmp_.file("nowhere/a.xml")},
         "中間ファイルの作成に失敗しました。"},
        {"no data option", {"--out", tmp_.file("a.xml")}, "--data <folder> is required"},
        {"unknown option", {"--data", corporation(), "--bogus"}, "unknown argument: --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ChildResult r = runExport(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // No message of the information kind may appear in any failing run.
        EXPECT_EQ(r.output.find("[情報]"), std::string::npos) << "a failure is not information: " << r.output;
        // All cases share a.xml, and this is checked after each one: no run may create its target
        // or the missing folder.
        EXPECT_FALSE(fs::exists(tmp_.file("a.xml")));
        EXPECT_FALSE(fs::exists(tmp_.file("nowhere")));
    }
}

TEST_F(DemoExport, BatchEntryHelp) {
    // runExport still appends the operator options, so help must win over them.
    const platform::ChildResult r = runExport({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("usage: morvik-export --data <folder> [--out <file>]"), std::string::npos);
}

TEST_F(DemoExport, BatchEntryNeverWritesOverTheDataOrItsOwnFiles) {
    const std::string data = corporationCopy("copy");
    // The catalogue under another name: known by its header, not by its name.
    const std::string catalogueCopy = tmp_.file("looks-like-output.xml");
    fs::copy_file(s().catalogueFile, catalogueCopy);
    const std::string remembered = tmp_.file("remembered.xml");
    const std::string linkSettings =
        platform::toCp932("[RENKETUNOUZEI_G]\r\nEXPORTFILE=" + remembered + "\r\n");
    struct Case {
        std::string target;
        const char* says;
    } cases[] = {
        {data + "/tlvacc.fdb", "データベースファイル"},
        {catalogueCopy, "データベースファイル"},
        {data + "/tlvacc.ini", "データの状態ファイル"},
        {s().appInfoFile, "このプログラムの設定ファイル"},
        {s().localIniFile, "このプログラムの設定ファイル"},
        {s().registryFile, "このプログラムの設定ファイル"},
        {linkSettingsFile(), "このプログラムの設定ファイル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The settings are rewritten before each case because every run stores values in this file
        // and one case targets the file itself.
        writeBytes(linkSettingsFile(), linkSettings);
        const std::string before = readBytes(c.target);
        const platform::ChildResult r = runExport({"--data", data, "--out", c.target});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // The expected message is a fixed prefix, the kind of file from the case, a fixed suffix,
        // a newline and then the refused path.
        EXPECT_NE(
            r.output.find(std::string("中間ファイルの保存先に") + c.says + "は指定できません。\n" + c.target),
            std::string::npos)
            << r.output;
        // When the target is the link settings file, the run rewrites it anyway, so the check is
        // only that no XML export landed in it.
        if (c.target == linkSettingsFile()) {
            // Still the settings (the run stores its other values there, as every run does).
            EXPECT_EQ(readBytes(c.target).find("<?xml"), std::string::npos);
        } else {
            EXPECT_TRUE(readBytes(c.target) == before) << "the file was changed";
            // A refused target must not replace the remembered EXPORTFILE.
            const std::string kept = platform::fromCp932(readBytes(linkSettingsFile()));
            EXPECT_NE(kept.find("EXPORTFILE=" + remembered + "\r\n"), std::string::npos) << kept;
        }
    }
    // The data set still exports: nothing of it was replaced.
    EXPECT_EQ(runExport({"--data", data, "--out", tmp_.file("after.xml")}).exitCode, 0);
}

// With all three standard streams closed, the next file the engine opens would get descriptor 2.
TEST_F(DemoExport, BatchEntryRunsWithItsStandardStreamsClosed) {
    // The engine would otherwise take descriptor 2 for its trace file and the run's messages would land in
    // it.
    const std::string passwordFile = tmp_.file("password");
    writeBytes(passwordFile, s().operators.at(0).password + "\n");
    const std::string out = tmp_.file("closed.xml");
    platform::ChildOptions o;
    o.env = installationEnv();
    o.timeoutMs = 120000;
    // The paths go to the shell as positional parameters $0 to $4 rather than being pasted into
    // the command, so quoting them is not needed; exec makes the exit code the program's own, and
    // <&- >&- 2>&- close stdin, stdout and stderr.
    const platform::ChildResult r = platform::runChild(
        "/bin/sh",
        {"-c", "exec \"$0\" --data \"$1\" --out \"$2\" --operator \"$3\" --password-file \"$4\" <&- >&- 2>&-",
         program(), corporation(), out, std::to_string(s().operators.at(0).code), passwordFile},
        o);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Even with its streams closed, the program must write the same bytes as the kept file.
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile));
}

TEST_F(DemoExport, BatchEntryChecksTheInstallationsSettingsBeforeCreatingAnything) {
    // A second program folder with its own AppInfo.ini.
    const fs::path bin = tmp_.path() / "bin";
    fs::create_directories(bin);
    // The copy runs from its own folder, so the AppInfo.ini written next to it below is the one it
    // reads.
    fs::copy_file(program(), bin / "morvik-export");
    const std::string appInfo = readBytes(s().appInfoFile);
    const std::string home = "HomeDir=" + std::string(demo::kDemoHomeDir);
    const std::string app = "AppName=" + std::string(demo::kDemoAppName);
    // These checks guard replaced(): if a key were absent, find would return npos and
    // std::string::replace would throw std::out_of_range.
    ASSERT_NE(appInfo.find(home), std::string::npos);
    ASSERT_NE(appInfo.find(app), std::string::npos);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = appInfo;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Two levels above the common application data folder is watched: its sorted entries are
    // snapshotted here and compared after each case, so any folder the program creates outside the
    // installation is caught.
    const fs::path above = fs::weakly_canonical(fs::path(s().commonAppDataDir) / "../..");
    auto entries = [](const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> aboveBefore = entries(above);
    struct Case {
        const char* name;
        std::string appInfo;
        std::string registry; // empty: the installation's
        const char* says;
    } cases[] = {
        {"home folder leaving the common data", replaced(home, "HomeDir=../.."), "", "HomeDir"},
        {"home folder absolute", replaced(home, "HomeDir=/etc"), "", "HomeDir"},
        {"empty application name", replaced(app, "AppName="), "", "AppName"},
        {"database file name read as a server name", replaced("DataFile=tlvacc.fdb", "DataFile=tlvacc.:db"),
         "", "[Zaimu] DataFile=tlvacc.:db"},
        {"no entry of the accounting product", appInfo, tmp_.file("empty-registry.ini"),
         "「Brevant財務」のバージョンに対応していません。"},
    };
    // The empty registry file is created before the loop; the case table holds only its path.
    writeBytes(tmp_.file("empty-registry.ini"), "");
    const std::string passwordFile = tmp_.file("password");
    writeBytes(passwordFile, s().operators.at(0).password + "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites AppInfo.ini next to the copied program with its own text.
        writeBytes((bin / "AppInfo.ini").string(), c.appInfo);
        platform::ChildOptions o;
        o.env = installationEnv();
        // This overwrites MORVIK_REGISTRY, which is the last entry in installationEnv.
        if (!c.registry.empty()) o.env.back() = {"MORVIK_REGISTRY", c.registry};
        o.timeoutMs = 120000;
        const platform::ChildResult r =
            platform::runChild((bin / "morvik-export").string(),
                               {"--data", corporation(), "--out", tmp_.file("a.xml"), "--operator",
                                std::to_string(s().operators.at(0).code), "--password-file", passwordFile},
                               o);
        // Each bad setting must stop the run before anything is created: exit code 2, no target
        // file and no new entry above the installation.
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(tmp_.file("a.xml")));
        EXPECT_EQ(entries(above), aboveBefore) << "something was created outside the installation";
    }
}

TEST_F(DemoExport, BatchEntryRemembersOnlyAFileItWroteAndCanStore) {
    const std::string remembered = tmp_.file("remembered.xml");
    auto rememberedNow = [&] { return platform::fromCp932(readBytes(linkSettingsFile()), true); };
    writeBytes(linkSettingsFile(),
               platform::toCp932("[RENKETUNOUZEI_G]\r\nEXPORTFILE=" + remembered + "\r\n"));

    // A failed run keeps the file remembered before.
    platform::ChildResult r = runExport({"--data", tmp_.file("nowhere"), "--out", tmp_.file("failed.xml")});
    // A run that fails keeps the EXPORTFILE remembered before.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(rememberedNow().find("EXPORTFILE=" + remembered + "\r\n"), std::string::npos)
        << rememberedNow();

    // A written file whose name the settings' code page cannot hold is written and not remembered as "??".
    const std::string unstorable = tmp_.file("税務😀.xml");
    r = runExport({"--data", corporation(), "--out", unstorable});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(unstorable));
    EXPECT_NE(r.output.find("前回の中間ファイル名を残します。\n" + unstorable), std::string::npos)
        << r.output;
    EXPECT_NE(rememberedNow().find("EXPORTFILE=" + remembered + "\r\n"), std::string::npos)
        << rememberedNow();

    // A written file is remembered.
    r = runExport({"--data", corporation(), "--out", tmp_.file("new.xml")});
    // Only a written file whose name CP932 can hold replaces the remembered EXPORTFILE.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(rememberedNow().find("EXPORTFILE=" + tmp_.file("new.xml") + "\r\n"), std::string::npos);
}

TEST_F(DemoExport, BatchEntryRefusesAmbiguousOptionsAndUnknownDataVersions) {
    const std::string emptyPassword = tmp_.file("empty-password");
    writeBytes(emptyPassword, "");
    const std::string future = corporationCopy("future");
    // 2147483647 is the largest signed 32-bit integer, so the copy claims a major data version
    // above any the program handles.
    runSqlOn(future + "/" + demo::kDemoCompanyFile, "UPDATE ACCVERSION SET MAJOR = 2147483647");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"output given twice",
         {"--data", corporation(), "--out", tmp_.file("a.xml"), "--out", tmp_.file("b.xml")},
         "--out is given more than once"},
        {"both connection kinds",
         {"--data", corporation(), "--server", "localhost", "--stand-alone"},
         "at most one"},
        {"data version of a later generation",
         {"--data", future, "--out", tmp_.file("a.xml")},
         "このプログラムで処理できないデータバージョンです。\nデータバージョン:2147483647."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ChildResult r = runExport(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // None of the refused runs may leave either target behind.
        EXPECT_FALSE(fs::exists(tmp_.file("a.xml")));
        EXPECT_FALSE(fs::exists(tmp_.file("b.xml")));
    }
    // An empty password file is not "unreadable".
    platform::ChildOptions o;
    // This run is built by hand instead of through runExport, so it can give its own operator code
    // and an empty password file; the program must refuse it with exit code 2 and a message naming
    // that file.
    o.env = installationEnv();
    const platform::ChildResult r = platform::runChild(
        program(), {"--data", corporation(), "--operator", "10", "--password-file", emptyPassword}, o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("the password file is empty: " + emptyPassword), std::string::npos) << r.output;
}

} // namespace
} // namespace morvik::test
