// `morvik-export --all` on a demo installation, run as the program itself: a catalogue with data sets of
// every kind gets each its outcome in the summary and the others written as a single run writes them; a
// stop request ends every running export cleanly with every mark released and no part of a file left; the
// options' errors are told before anything starts.

#include "../support/FbFixture.h"
#include "../support/TempDir.h"
#include "database/records/uAccClasses.h"
#include "demo/DemoCopies.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "platform/ChildProcess.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include "DemoSuite.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process environment, which start copies into the spawned program's environment after the
// demo's own variables, leaving out any inherited entry with one of their names.
extern char** environ;

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

using json = nlohmann::json;

// Helpers shared by the mixed-catalogue and stopping tests: paths of the demo installation's
// catalogue rows, the DATASTS status of a folder, the catalogue's logins and the link settings
// file, read before and after each run of the program.
class SeasonSuite : public DemoSuite {
protected:
    // Points the program at the demo installation's folders; runChild gets these as its
    // environment, and start puts them ahead of the inherited variables so they win over entries
    // of the same name.
    std::vector<std::pair<std::string, std::string>> demoEnv() const {
        return {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                {"MORVIK_DOCUMENTS", s().documentsDir},
                {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                {"MORVIK_REGISTRY", s().registryFile}};
    }
    std::string exe() const { return s().binDir + "/morvik-export"; }
    // The row's folder under sysDir, its number zero-padded to four digits by the %.4d precision,
    // so 7 gives "0007".
    std::string rowFolder(int rec) const {
        char name[8];
        std::snprintf(name, sizeof name, "%.4d", rec);
        return (fs::path(s().sysDir) / name).string();
    }
    // A member folder inside a row's folder, for example member(5, "BUNSAN02") is
    // sysDir/0005/BUNSAN02.
    std::string member(int rec, const char* name) const { return (fs::path(rowFolder(rec)) / name).string(); }

    static std::string status(const std::string& folder, const std::string& key = "STATUS") {
        platform::IniFile ini(fs::path(folder) / "tlvacc.ini");
        return ini.readString("DATASTS", key, "<none>");
    }
    // The operator codes still logged in to the catalogue, joined into one text; every test
    // expects it to be empty after a run.
    std::string logons() const {
        return queryText(s().catalogueFile, "SELECT LIST(OPCODE) FROM LOGONUSERLIST");
    }
    // Raw bytes, so a comparison catches any change to the settings, down to the encoding and line
    // ends.
    std::string linkSettings() const { return readBytes(fs::path(s().dataDir) / "ini" / "Morvik.ini"); }
    // The link settings as an earlier run left them: a file and a company remembered.
    std::string rememberSomething() const {
        // Written in CP932 with CRLF line ends; the returned bytes are what linkSettings must
        // still give after the run.
        const std::string settings = platform::toCp932(
            "[RENKETUNOUZEI_G]\r\nDATA=\r\nKOMONSAKI=前回の顧問先\r\nEXPORTFILE=/srv/last/rc25.xml\r\n");
        writeBytes(fs::path(s().dataDir) / "ini" / "Morvik.ini", settings);
        return settings;
    }

    // Full paths of the entries directly in dir, not recursive; compared with the summary's "file"
    // values, so any leftover temporary file fails the test.
    static std::set<std::string> filesIn(const std::string& dir) {
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(dir))
            files.insert(e.path().string());
        return files;
    }
    // The summary's data sets by folder.
    static std::map<std::string, json> byFolder(const json& summary) {
        // Keyed by the "folder" field; a folder listed twice keeps only its last entry, which the
        // size check against the expected list then shows.
        std::map<std::string, json> sets;
        for (const json& d : summary.at("data_sets"))
            sets[d.at("folder").get<std::string>()] = d;
        return sets;
    }

    // Holds each test's outputs, password files and captured streams.
    TempDir tmp_;
};

// ------------------------------------------------------------------------------------------ mixed catalogue

class SeasonMixedCatalogue : public SeasonSuite {};

// Sets up three extra cases, runs --all with two jobs as operator 20, checks every data set's
// outcome, the files, the status marks and the logins, and finally compares a written file with a
// single run's.
TEST_F(SeasonMixedCatalogue, EachDataSetGetsItsOutcomeAndTheOthersAreWrittenAsASingleRunWritesThem) {
    // Besides the demo's own (青葉会 without operator 20's right, an individual's data, a data version 8.9.9,
    // shared data not received): a data set whose ledger is empty, a consolidated parent marked damaged,
    // and a member of it in use on another computer.
    demo::AddDataSetCopies(s(), 1, {{7, "7001", "空の台帳"}});
    // Emptying KS_SISAN in the copied row 7 gives the "no-asset" outcome.
    runSql((fs::path(rowFolder(7)) / demo::kDemoCompanyFile).string(), "DELETE FROM KS_SISAN;");
    // Marks catalogue row 5, the consolidated parent, as damaged, which gives the "damaged" skip.
    runSql(s().catalogueFile, "UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=5;");
    // This member gets STATUS 2, another operator's code and name and a lock file naming another
    // host, so the run must skip it as in use and leave these marks as they are.
    const std::string busy = member(5, "BUNSAN02");
    {
        platform::IniFile ini(fs::path(busy) / "tlvacc.ini");
        platform::IniFile::Batch b(ini);
        ini.writeInteger("DATASTS", "STATUS", 2);
        ini.writeInteger("DATASTS", "OPCODE", op(10).fullCode);
        ini.writeString("DATASTS", "OPERATOR", "他の端末の担当者");
        b.commit();
    }
    writeBytes(fs::path(busy) / "tlvacc.lck", "host=OTHERPC\npid=4242\n");
    // Taken before the run so the settings can be compared byte for byte afterwards.
    const std::string settingsBefore = rememberSomething();

    const std::string out = tmp_.file("season");
    platform::ChildOptions o;
    o.env = demoEnv();
    // With --password-stdin the password comes from the child's standard input.
    o.input = op(20).password + "\n";
    o.timeoutMs = 300000;
    const platform::ChildResult r = platform::runChild(
        exe(), {"--all", "--out-dir", out, "--jobs", "2", "--json", "--operator", "20", "--password-stdin"},
        o);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Standard output and error come together here; the summary is the one object in it.
    const json summary = json::parse(r.output.substr(r.output.find('{')), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << r.output;
    EXPECT_EQ(summary.at("exit_status"), 0);
    EXPECT_EQ(summary.at("interrupted"), false);

    struct Expected {
        std::string folder;
        const char* outcome;
        const char* reason;
        const char* message; // a part of it
    };
    // The message is matched as a part: an empty message matches any text, since find("") is 0.
    const std::vector<Expected> expected = {
        {rowFolder(1), "written", "", ""},
        {rowFolder(2), "skipped", "rights", "このデータを扱う権限がありません。"},
        {rowFolder(3), "skipped", "kind", "法人・医療法人以外のデータは連動できません。"},
        {rowFolder(4), "skipped", "version", "データバージョン"},
        {rowFolder(5), "skipped", "damaged", "破損"},
        {member(5, "BUNSAN01"), "written", "", ""},
        {busy, "skipped", "in-use", "使用中"},
        {rowFolder(6), "skipped", "not-received", "共有サーバーに保管されています"},
        {rowFolder(7), "no-asset", "", "対象の減価償却資産が登録されていません。"},
    };
    const std::map<std::string, json> sets = byFolder(summary);
    // Equal size means the summary lists no data set beyond the nine expected.
    ASSERT_EQ(sets.size(), expected.size()) << summary.dump(2);
    std::set<std::string> written;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folder);
        ASSERT_EQ(sets.count(e.folder), 1u);
        const json& d = sets.at(e.folder);
        EXPECT_EQ(d.at("outcome"), e.outcome);
        EXPECT_EQ(d.at("reason"), e.reason);
        EXPECT_NE(d.at("message").get<std::string>().find(e.message), std::string::npos) << d.dump();
        // Only written data sets name a file; every other outcome must have a null "file".
        if (std::string(e.outcome) == "written") {
            written.insert(d.at("file").get<std::string>());
        } else {
            EXPECT_TRUE(d.at("file").is_null());
        }
    }
    EXPECT_EQ(sets.at(rowFolder(1)).at("file"), out + "/1001_みなと精機_第32期_20260331.xml");
    // Two written (rows 1 and BUNSAN01), six skipped and one no-asset make up all nine data sets.
    EXPECT_EQ(summary.at("counts").at("written"), 2);
    EXPECT_EQ(summary.at("counts").at("skipped"), 6);
    EXPECT_EQ(summary.at("counts").at("no-asset"), 1);
    // Nothing but the written files: no file of the data set without assets, no temporary file.
    EXPECT_EQ(filesIn(out), written);

    // Every data set is free again, the one in use elsewhere still marked as it was, the login gone, and the
    // link settings untouched.
    for (const Expected& e : expected) {
        // Row 6 was never received, so it has no working folder with a status file.
        if (e.folder == rowFolder(6)) continue; // never received: no working folder
        // Every other folder is back to "1"; the busy member keeps the "2" it was given.
        EXPECT_EQ(status(e.folder), e.folder == busy ? "2" : "1") << e.folder;
    }
    EXPECT_EQ(status(busy, "OPERATOR"), "他の端末の担当者");
    EXPECT_EQ(logons(), "");
    EXPECT_EQ(linkSettings(), settingsBefore);

    // The file is the one a single run makes of the same data set.
    const std::string single = tmp_.file("single.xml");
    // The same options and environment, with the password supplied again on standard input for
    // this second run.
    o.input = op(20).password + "\n";
    const platform::ChildResult one = platform::runChild(
        exe(), {"--data", rowFolder(1), "--out", single, "--operator", "20", "--password-stdin"}, o);
    ASSERT_EQ(one.exitCode, 0) << one.output;
    // The batch file of row 1 must equal, byte for byte, the file a --data run writes for it.
    EXPECT_EQ(readBytes(single), readBytes(sets.at(rowFolder(1)).at("file").get<std::string>()));
}

// A failed login still prints a JSON summary, with exit_status 2 and no data sets.
TEST_F(SeasonMixedCatalogue, AWrongPasswordOpensNothingAndSaysSo) {
    platform::ChildOptions o;
    o.env = demoEnv();
    o.input = "wrong\n";
    o.timeoutMs = 120000;
    const std::string out = tmp_.file("season");
    const platform::ChildResult r = platform::runChild(
        exe(), {"--all", "--out-dir", out, "--json", "--operator", "20", "--password-stdin"}, o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("コードまたはパスワードが違います。"), std::string::npos) << r.output;
    const json summary = json::parse(r.output.substr(r.output.find('{')), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << r.output;
    EXPECT_EQ(summary.at("exit_status"), 2);
    EXPECT_TRUE(summary.at("data_sets").empty());
    // fs::is_empty throws on a missing path, so this requires that the output folder exists and
    // holds nothing.
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(status(rowFolder(1)), "1");
    EXPECT_EQ(logons(), "");
}

// Each bad combination of options must end with exit code 2 and its message before the output
// folder is made.
TEST_F(SeasonMixedCatalogue, OptionErrorsAreToldBeforeAnythingStarts) {
    const std::string out = tmp_.file("never");
    const std::string notAFolder = tmp_.file("plain-file");
    writeBytes(notAFolder, "x");
    const std::vector<std::string> login = {"--operator", "20", "--password-stdin"};
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The --jobs range is 1 to 64: zero, 65, a word and a negative number all get the same
    // message.
    const std::vector<Case> cases = {
        {{"--all"}, "--all needs --out-dir <folder>"},
        {{"--all", "--out-dir", out, "--data", rowFolder(1)},
         "give --out-dir <folder> instead of --data and --out"},
        {{"--all", "--out-dir", out, "--out", tmp_.file("x.xml")}, "instead of --data and --out"},
        {{"--data", rowFolder(1), "--out-dir", out}, "--out-dir goes with --all"},
        {{"--data", rowFolder(1), "--jobs", "2"}, "--jobs goes with --all"},
        {{"--data", rowFolder(1), "--json"}, "--json goes with --all"},
        {{"--all", "--out-dir", out, "--jobs", "0"}, "--jobs needs a number from 1 to 64"},
        {{"--all", "--out-dir", out, "--jobs", "65"}, "--jobs needs a number from 1 to 64"},
        {{"--all", "--out-dir", out, "--jobs", "two"}, "--jobs needs a number from 1 to 64"},
        {{"--all", "--out-dir", out, "--jobs", "-1"}, "--jobs needs a number from 1 to 64"},
        {{"--all", "--all", "--out-dir", out}, "--all is given more than once"},
        {{"--all", "--out-dir", out, "--out-dir", out}, "--out-dir is given more than once"},
    };
    platform::ChildOptions o;
    o.env = demoEnv();
    o.timeoutMs = 60000;
    // Every case gets the same login appended and the password on standard input, so only the
    // options under test differ.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), login.begin(), login.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        o.input = op(20).password + "\n";
        const platform::ChildResult r = platform::runChild(exe(), args, o);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out));
    }

    // A password file that cannot be read, and an output folder that is a file: nothing is opened.
    o.input.reset();
    platform::ChildResult r = platform::runChild(
        exe(), {"--all", "--out-dir", out, "--operator", "20", "--password-file", tmp_.file("none")}, o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("the password file cannot be read"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
    o.input = op(20).password + "\n";
    // An --out-dir that names a plain file is refused, and the file keeps its one byte.
    r = platform::runChild(exe(), {"--all", "--out-dir", notAFolder, "--operator", "20", "--password-stdin"},
                           o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("出力先フォルダを作成できません。"), std::string::npos) << r.output;
    EXPECT_EQ(readBytes(notAFolder), "x");
    EXPECT_EQ(logons(), "");
}

// ----------------------------------------------------------------------------------------------- stopping

class SeasonStopped : public SeasonSuite {
protected:
    // Data sets large enough that a stop finds exports running: rows 8 to 13 with 30,000 assets each.
    void makeLargeDataSets() {
        // When row 13's folder already exists, the large data sets were made earlier on this
        // installation and are reused.
        if (fs::exists(rowFolder(13))) return;
        // Row 8 is copied from row 1 and given a 30,000-asset ledger; rows 9 to 13 are then copied
        // from row 8, so they carry that same ledger.
        demo::AddDataSetCopies(s(), 1, {{8, "8001", "大きな台帳8"}});
        demo::ReplaceLedger((fs::path(rowFolder(8)) / demo::kDemoCompanyFile).string(), FbFixture::params(),
                            30000);
        std::vector<demo::DemoCopy> copies;
        for (int rec = 9; rec <= 13; ++rec)
            copies.push_back({rec, std::to_string(rec) + "001", "大きな台帳" + std::to_string(rec)});
        demo::AddDataSetCopies(s(), 8, copies);
    }

    // Starts the program with `args`, its output into files; the process id.
    pid_t start(const std::vector<std::string>& args, const std::string& outFile,
                const std::string& errFile) {
        // The demo variables first, then each inherited entry whose name, the part before '=', is
        // not one of them.
        std::vector<std::string> env;
        std::set<std::string> replaced;
        for (const auto& [k, v] : demoEnv()) {
            env.push_back(k + "=" + v);
            replaced.insert(k);
        }
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!replaced.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
        }
        // envp and argv point into the strings of env and all, which stay alive until posix_spawn
        // has returned.
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all = {exe()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input reads /dev/null so the program never waits for input; output and error go
        // to fresh files with mode 0600.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // posix_spawn returns an error number rather than setting errno; any failure gives -1 as
        // the process id.
        const int rc = ::posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
    // The exit status, or -1 after `seconds` (the process is then killed).
    static int wait(pid_t pid, int seconds) {
        // Polls every 20 ms without blocking; past the deadline the process is killed and reaped.
        // An exit by signal also gives -1.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int st = 0;
        while (::waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &st, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The processes whose parent is `pid` (from each process's stat line: the parent follows the name).
    static std::vector<pid_t> childrenOf(pid_t pid) {
        // Scans the numeric entries of /proc; the process name in the stat line is in parentheses
        // and can hold spaces, so parsing starts after the last ')', where the state and then the
        // parent id follow.
        std::vector<pid_t> pids;
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = readBytes(e.path() / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == pid) pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
        return pids;
    }
    // cmdline and environ hold NUL-separated entries, so a find on the raw bytes searches all of
    // them.
    static std::string procFile(pid_t pid, const char* name) {
        return readBytes("/proc/" + std::to_string(pid) + "/" + name);
    }
};

// Runs twice, once for SIGINT and once for SIGTERM, each with its own output folder, summary and
// error files.
TEST_F(SeasonStopped, AStopEndsEachRunningExportCleanlyAndReleasesEveryMark) {
    makeLargeDataSets();
    const std::string passwordFile = tmp_.file("password");
    writeBytes(passwordFile, op(10).password + "\n");
    const std::string settingsBefore = rememberSomething();
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        const std::string out = tmp_.file("season-" + std::to_string(sig));
        const std::string summaryFile = tmp_.file("summary-" + std::to_string(sig) + ".json");
        const std::string errFile = tmp_.file("stderr-" + std::to_string(sig) + ".txt");
        // Standard output goes to its own file here, so the summary file holds only the JSON and
        // is parsed whole.
        const pid_t pid = start({"--all", "--out-dir", out, "--jobs", "2", "--json", "--operator", "10",
                                 "--password-file", passwordFile},
                                summaryFile, errFile);
        ASSERT_GT(pid, 0);

        // Wait until a large data set is being exported.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        bool running = false;
        // Waits up to 240 s, polling every 20 ms, until one of rows 8 to 13 shows STATUS 2.
        while (!running && std::chrono::steady_clock::now() < until) {
            for (int rec = 8; rec <= 13 && !running; ++rec)
                running = status(rowFolder(rec)) == "2";
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(running) << readBytes(errFile);
        // The workers hold no password: not in their command line, not in their environment.
        const std::vector<pid_t> workers = childrenOf(pid);
        EXPECT_FALSE(workers.empty());
        for (const pid_t w : workers) {
            EXPECT_EQ(procFile(w, "cmdline").find(op(10).password), std::string::npos);
            EXPECT_EQ(procFile(w, "environ").find(op(10).password), std::string::npos);
        }

        ASSERT_EQ(::kill(pid, sig), 0);
        // Exit code 2 is expected within 180 s after either signal.
        ASSERT_EQ(wait(pid, 180), 2) << readBytes(errFile);
        for (const pid_t w : workers)
            EXPECT_NE(::kill(w, 0), 0) << "worker " << w << " is still there";

        const json summary = json::parse(readBytes(summaryFile), nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << readBytes(summaryFile) << readBytes(errFile);
        EXPECT_EQ(summary.at("interrupted"), true);
        EXPECT_EQ(summary.at("exit_status"), 2);
        // Data sets stopped while running and those never started are counted together; at least
        // one is required.
        const int stopped =
            summary.at("counts").at("interrupted").get<int>() + summary.at("counts").at("not-run").get<int>();
        EXPECT_GE(stopped, 1);
        std::set<std::string> written;
        for (const json& d : summary.at("data_sets")) {
            const std::string outcome = d.at("outcome");
            EXPECT_TRUE(outcome == "written" || outcome == "skipped" || outcome == "interrupted" ||
                        outcome == "not-run")
                << d.dump();
            if (outcome == "written") written.insert(d.at("file").get<std::string>());
        }
        // What is there is whole: the written files and nothing else, each to its last element.
        EXPECT_EQ(filesIn(out), written);
        // Each written file must hold the closing REPORT element, so no cut-off file passes.
        for (const std::string& f : written) {
            const std::string bytes = readBytes(f);
            EXPECT_NE(bytes.rfind("</REPORT>"), std::string::npos) << f;
        }
        // No mark and no lock is left on any data set, and the login is gone.
        for (int rec : {1, 2, 5, 8, 9, 10, 11, 12, 13}) {
            EXPECT_EQ(status(rowFolder(rec)), "1") << rec;
            EXPECT_TRUE(platform::FileLock::tryAcquire(TDataInfomation::LockFilePath(rowFolder(rec)))) << rec;
        }
        EXPECT_EQ(logons(), "") << readBytes(errFile);
    }
    // Checked once after both signals: neither run touched the link settings.
    EXPECT_EQ(linkSettings(), settingsBefore);
}

TEST_F(SeasonStopped, ASingleRunStoppedByASignalStillReleasesItsDataSetAndItsLogin) {
    makeLargeDataSets();
    const std::string passwordFile = tmp_.file("password");
    writeBytes(passwordFile, op(10).password + "\n");
    // The client library's own reaction to the signal races with the run's release: a few tries.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string out = tmp_.file("single.xml");
        const std::string errFile = tmp_.file("single-stderr.txt");
        const pid_t pid =
            start({"--data", rowFolder(8), "--out", out, "--operator", "10", "--password-file", passwordFile},
                  tmp_.file("single-stdout.txt"), errFile);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Waits up to 120 s for row 8 to show STATUS 2, that is, for the run to have taken the
        // data set.
        while (status(rowFolder(8)) != "2" && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(status(rowFolder(8)), "2") << readBytes(errFile);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // A run stopped by SIGTERM must still exit with code 2, and within 120 s.
        EXPECT_EQ(wait(pid, 120), 2);
        const std::string said = readBytes(errFile);
        EXPECT_NE(said.find("終了の要求を受けたため、処理を中止しました。"), std::string::npos) << said;
        // The database connections lasted until the run had released what it holds.
        EXPECT_EQ(said.find("connection shutdown"), std::string::npos) << said;
        EXPECT_EQ(status(rowFolder(8)), "1");
        EXPECT_TRUE(platform::FileLock::tryAcquire(TDataInfomation::LockFilePath(rowFolder(8))));
        ASSERT_EQ(logons(), "");
        // The stopped run leaves no output file, complete or partial.
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
} // namespace morvik::test
