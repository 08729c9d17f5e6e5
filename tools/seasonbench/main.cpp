// morvik-seasonbench: a season's exports in one run (`morvik-export --all --jobs J`) against the same
// data sets exported by single `morvik-export` processes one after another.
//
// It builds a demo installation in a work folder, gives the demo corporation a generated ledger of the
// chosen size and copies it into as many catalogue rows as asked (the demo's other data sets are taken
// over by the copies), so that every data set of the catalogue is one to export. Each measurement is the
// wall time of the whole processes, from the first start to the last end; both log in as the
// installation's administrator with a password file. The files of the two ways are compared byte for
// byte.

#include "database/module/AppState.h"
#include "demo/DemoCopies.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "platform/SpecialFolders.h"
#include "settings/Environment.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Handed to posix_spawn so that every child gets this process's environment, including the MORVIK_
// variables set once the installation is built.
extern char** environ;

namespace fs = std::filesystem;
using namespace morvik;

namespace {

// Printed to standard output for --help and to standard error for any other unknown argument, or
// an option given as the last argument with no value after it.
const char* const kUsage =
    "usage: morvik-seasonbench [--sets <n>] [--assets <n>] [--jobs <n>] [--repeat <r>] [--bin-from <folder>]\n"
    "                          [--work <folder>] [--keep]\n"
    "  --sets      data sets in the catalogue (default 200)\n"
    "  --assets    assets of each data set's ledger (default 1000)\n"
    "  --jobs      worker processes of the season's run (default 2)\n"
    "  --repeat    runs of each measurement; the best is shown (default 1)\n"
    "  --bin-from  the build folder holding morvik-export (default: two folders above this program)\n"
    "  --work      folder for the installation and the files (default: a new folder in the temp folder,\n"
    "              removed at the end unless --keep)\n";

using Clock = std::chrono::steady_clock;

// Wall seconds on the steady clock, so a change of the system clock during a run does not bend the
// figure.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One measurement: the caller sets seconds over the whole run, and runProgram adds each process's
// processor time to cpu, so the single runs' cpu is the sum over all their processes.
struct Figures {
    double seconds = 0;
    double cpu = 0; // processor time of the processes and the children they waited for
};

// User plus system time; for example 1.5 s user and 0.25 s system give 1.75 s.
double cpuOf(const rusage& ru) {
    auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Runs a program to its end with its standard output into `out` (a file) and its standard error into
// `err`; its exit status, or -1 when it could not be started or ended by a signal.
int runProgram(const std::vector<std::string>& args, const std::string& out, const std::string& err,
               Figures& f) {
    // Standard input comes from /dev/null, so a child asking for input reads end of file. The
    // output file is truncated for each run, but standard error is appended to, so one log gathers
    // the messages of every run of both ways.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // posix_spawn wants non-const char pointers, so the arguments are copied into strings of our
    // own, and they stay alive until the spawn returns.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program; a
    // start failure returns -1 and adds no processor time.
    const int rc = ::posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage ru{};
    // Blocks until this child ends and fills ru with its own usage and that of the children it
    // waited for.
    if (::wait4(pid, &status, 0, &ru) < 0) return -1;
    f.cpu += cpuOf(ru);
    // An end by a signal gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole text must be a decimal number from 1 to 1000000, so "0", "12x" and "" throw; main
// reports the text and returns 1.
int positive(const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 1000000) throw std::invalid_argument(text);
    return static_cast<int>(n);
}

int run(const std::vector<std::string>& args) {
    int sets = 200, assets = 1000, jobs = 2, repeat = 1;
    // Three parent_path calls go from the program to two folders above its own:
    // /b/tools/seasonbench/morvik-seasonbench gives /b.
    std::string work,
        binFrom = fs::path(platform::exePath()).parent_path().parent_path().parent_path().string();
    bool keep = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool value = i + 1 < args.size();
        if (a == "--sets" && value)
            sets = positive(args[++i]);
        else if (a == "--assets" && value)
            assets = positive(args[++i]);
        else if (a == "--jobs" && value)
            jobs = positive(args[++i]);
        else if (a == "--repeat" && value)
            repeat = positive(args[++i]);
        else if (a == "--bin-from" && value)
            binFrom = args[++i];
        else if (a == "--work" && value)
            work = args[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    // Checked before any work folder is made, so a wrong --bin-from leaves nothing behind.
    if (!fs::is_regular_file(fs::path(binFrom) / "morvik-export")) {
        std::fprintf(stderr, "morvik-seasonbench: no morvik-export in %s (--bin-from)\n", binFrom.c_str());
        return 2;
    }
    if (work.empty()) {
        std::string pattern = (fs::path(platform::tempDir()) / "morvik-seasonbench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, which is why the pattern is a writable
        // string.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder in the temp folder");
        work = pattern;
    } else {
        // A folder named with --work is never removed.
        keep = true;
        fs::create_directories(work);
    }
    work = fs::absolute(work).string();
    // Runs on every return from here and when an exception leaves run; the failure paths set keep
    // so the logs and files stay for a look.
    struct Cleanup {
        std::string folder;
        bool keep;
        ~Cleanup() {
            std::error_code ec;
            if (!keep) fs::remove_all(folder, ec);
        }
    } cleanup{work, keep};
    std::printf("work folder: %s%s\n", work.c_str(), keep ? "" : " (removed at the end)");

    // The demo builder reads and writes the installation's settings through the application state.
    AppState::create();
    // This time covers the demo build, the new ledger and the copies.
    const Clock::time_point built = Clock::now();
    demo::DemoOptions o;
    o.folder = (fs::path(work) / "demo").string();
    o.binFrom = binFrom;
    const demo::DemoSummary s = demo::BuildDemoInstallation(o);
    std::string corporation;
    for (const demo::DemoDataSet& d : s.dataSets)
        if (d.rec == 1) corporation = d.folder;
    FbConnectParams params;
    params.userName = DefaultDbUser;
    params.password = DefaultDbPassword;
    demo::ReplaceLedger((fs::path(corporation) / demo::kDemoCompanyFile).string(), params, assets);
    std::vector<demo::DemoCopy> copies;
    // Records 2 to sets plus data set 1 give sets data sets; --sets 1 makes no copies. "%.4d" pads
    // to four digits: rec 7 gives "C0007", rec 12345 gives "C12345".
    for (int rec = 2; rec <= sets; ++rec) {
        char code[16];
        std::snprintf(code, sizeof code, "C%.4d", rec);
        copies.push_back({rec, code, "顧問先" + std::to_string(rec)});
    }
    demo::AddDataSetCopies(s, 1, copies);
    // The children find the installation through the MORVIK_ variables set next, not through this
    // process's application state.
    AppState::destroy();
    std::printf("installation with %d data sets of %d assets made in %.1f s\n", sets, assets,
                secondsSince(built));
    std::fflush(stdout);

    ::setenv("MORVIK_COMMON_APPDATA", s.commonAppDataDir.c_str(), 1);
    ::setenv("MORVIK_DOCUMENTS", s.documentsDir.c_str(), 1);
    ::setenv("MORVIK_REGISTRY", s.registryFile.c_str(), 1);
    ::setenv("MORVIK_RUNTIME_DIR", s.runtimeDir.c_str(), 1);
    const std::string exe = s.binDir + "/morvik-export";
    const std::string passwordFile = (fs::path(work) / "password").string();
    {
        std::ofstream f(passwordFile, std::ios::binary | std::ios::trunc);
        // The administrator's password, with a newline after it, for --password-file; at(0) throws
        // when the demo made no operators.
        f << s.operators.at(0).password << "\n";
    }
    // Readable and writable by its owner only.
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    const std::string admin = std::to_string(s.operators.at(0).code);
    const std::string log = (fs::path(work) / "stderr.log").string();
    const std::string summaryFile = (fs::path(work) / "season.json").string();

    // Starting at 1e300 makes the first run the best; the best is chosen by wall time alone, and
    // its cpu is that run's own.
    Figures bestSingle{1e300, 0}, bestSeason{1e300, 0};
    // Refilled on each repeat, so the comparison below uses the last run's files.
    std::map<std::string, std::string> seasonFiles; // folder -> file
    std::string singleDir;
    for (int r = 0; r < repeat; ++r) {
        // The season's run: every data set of the catalogue.
        const std::string outDir = (fs::path(work) / ("season-" + std::to_string(r))).string();
        Figures season;
        Clock::time_point t = Clock::now();
        // The --json summary on standard output goes into summaryFile.
        const int seasonStatus =
            runProgram({exe, "--all", "--out-dir", outDir, "--jobs", std::to_string(jobs), "--json",
                        "--operator", admin, "--password-file", passwordFile},
                       summaryFile, log, season);
        season.seconds = secondsSince(t);
        // Parsed without exceptions: an empty or broken summary becomes a discarded value, which
        // the check below rejects.
        const nlohmann::json summary = nlohmann::json::parse(readAll(summaryFile), nullptr, false);
        // The run counts only with exit status 0, a readable summary and every data set written.
        if (seasonStatus != 0 || summary.is_discarded() || summary["counts"]["written"] != sets) {
            std::fprintf(stderr, "morvik-seasonbench: the season's run failed (exit %d); see %s and %s\n",
                         seasonStatus, summaryFile.c_str(), log.c_str());
            cleanup.keep = true;
            return 1;
        }
        seasonFiles.clear();
        for (const auto& d : summary["data_sets"])
            seasonFiles[d["folder"].get<std::string>()] = d["file"].get<std::string>();

        // The same data sets, one process each, one after another.
        singleDir = (fs::path(work) / ("single-" + std::to_string(r))).string();
        fs::create_directories(singleDir);
        Figures single;
        t = Clock::now();
        // A std::map goes through the folders in sorted order, not in the season's order; each
        // single file takes the season file's name inside singleDir.
        for (const auto& [folder, file] : seasonFiles) {
            const std::string out = (fs::path(singleDir) / fs::path(file).filename()).string();
            const int status = runProgram(
                {exe, "--data", folder, "--out", out, "--operator", admin, "--password-file", passwordFile},
                "/dev/null", log, single);
            if (status != 0) {
                std::fprintf(stderr, "morvik-seasonbench: the single run of %s failed (exit %d); see %s\n",
                             folder.c_str(), status, log.c_str());
                cleanup.keep = true;
                return 1;
            }
        }
        single.seconds = secondsSince(t);
        std::printf("run %d: season %.2f s, single runs %.2f s\n", r + 1, season.seconds, single.seconds);
        std::fflush(stdout);
        // The season and single bests are kept apart, so the two shown may come from different
        // runs.
        if (season.seconds < bestSeason.seconds) bestSeason = season;
        if (single.seconds < bestSingle.seconds) bestSingle = single;
    }

    // Each season file of the last run is compared byte for byte with the single file of the same
    // name.
    int differ = 0;
    for (const auto& [folder, file] : seasonFiles)
        if (readAll(file) != readAll((fs::path(singleDir) / fs::path(file).filename()).string())) ++differ;

    // As a double for the rates: 200 data sets in 40 s show 5.00 data sets/s and 0.200 s/data set.
    const double n = sets;
    std::printf("\n%d data sets of %d assets, best of %d; processor: %ld\n", sets, assets, repeat,
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-28s %10s %12s %10s %12s\n", "", "wall s", "data sets/s", "cpu s", "s/data set");
    std::printf("%-28s %10.2f %12.2f %10.2f %12.3f\n", "single runs, one by one", bestSingle.seconds,
                n / bestSingle.seconds, bestSingle.cpu, bestSingle.seconds / n);
    const std::string label = "--all --jobs " + std::to_string(jobs);
    std::printf("%-28s %10.2f %12.2f %10.2f %12.3f\n", label.c_str(), bestSeason.seconds,
                n / bestSeason.seconds, bestSeason.cpu, bestSeason.seconds / n);
    // Single seconds over season seconds: 80 s against 40 s shows 2.00x.
    std::printf("speed-up (data sets per second): %.2fx\n", bestSingle.seconds / bestSeason.seconds);
    std::printf("files that differ between the two ways: %d of %d\n", differ, sets);
    // Any file that differs makes the exit status 1.
    return differ == 0 ? 0 : 1;
}

} // namespace

// Exceptions from run, such as a bad number or a failed installation build, are reported here and
// give exit status 1.
int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvik-seasonbench: %s\n", e.what());
        return 1;
    }
}
