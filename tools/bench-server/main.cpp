// morvik-bench-server: the export of the same ledgers in client mode, through the local Firebird server over
// TCP, and in stand-alone mode, with this program's embedded engine, side by side.
//
// A demo installation with its client-mode variant is built (the server copy in a folder of the server's
// data root); for each size the demo corporation's database gets a generated ledger, and a copy of it goes to
// the server folder. Each run is a child process of its own on the batch entry's road (login, opening the
// data set, Finish, release); the time of Finish (header, schedules, save) and of the whole run are printed,
// best of the repeats. The server must be running (scripts/fbserver.sh start).

#include "../BenchClock.h"
#include "app/ExportRun.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "demo/DatabaseFiles.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "demo/ServerDemo.h"
#include "platform/SpecialFolders.h"
#include "settings/AppInfo.h"
#include "settings/Dialogs.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Times the export of the same generated ledger through the embedded engine and through the local
// Firebird server over TCP, by running this program again as a child for each measurement. The
// parent builds a demo installation and a server copy in temporary folders, makes one ledger per
// requested size, and copies it into the server folder. For each repeat it spawns one embedded
// child (kind 0) and one TCP child (kind 1). It reads the "finish= total= bytes=" line that each
// child prints and keeps the best figures. The environment the parent sets reaches the children
// through environ.
extern char** environ;

namespace fs = std::filesystem;
using namespace morvik;

namespace {

// Printed to stdout with exit 0 for --help, and to stderr with exit 2 for an unknown option, an
// option lacking its value, or a bad value.
const char* const kUsage =
    "usage: morvik-bench-server [--sizes <n,n,...>] [--repeat <r>] [--host <host>] [--server-dir <folder>]\n"
    "  --sizes       ledger sizes in assets (default 10000,100000)\n"
    "  --repeat      runs of each measurement; the best is shown (default 3)\n"
    "  --host        the server as the client names it (default localhost)\n"
    "  --server-dir  folder for the server's copies (default: a new folder below\n"
    "                /var/lib/firebird/3.0/data, removed at the end)\n"
    "The password of the database user TOLVAN on the server is read from MORVIK_DB_PASSWORD (the one\n"
    "scripts/fbserver.sh printed; default: the built-in one of a test server).\n";

using Clock = morvik::tools::BenchClock;
using morvik::tools::secondsSince;

// Answers every dialog without waiting on a user and keeps its text, so the texts can be printed
// if the export fails.
class QuietDialogs final : public Dialogs {
public:
    MsgResult message(MsgKind, const std::string& text, MsgButtons) override {
        texts.push_back(text);
        return MsgResult::Ok;
    }
    // A failure of the run may come as a notice: its lines are kept with the messages, so that it is named.
    MsgResult notice(TMessage2InfoRec& rec) override {
        for (const TMessage2InfoLine& line : rec.lines)
            if (!line.text.empty()) texts.push_back(line.text);
        return MsgResult::Ok;
    }
    // Progress is not silenced; it uses the text dialogs' progress display.
    std::unique_ptr<ProgressDialog> progress() override { return TextDialogs().progress(); }
    std::vector<std::string> texts;
};

// One export on the batch road; prints "finish=<s> total=<s> bytes=<n>".
int childExport(int kind, const std::string& host, const std::string& exePath, const std::string& folder,
                const std::string& out, const std::string& passwordFile) {
    QuietDialogs quiet;
    // Must be undone at 193, before quiet goes out of scope, so that no pointer to this local
    // object is left installed.
    setDialogs(&quiet);
    TBatchExportOptions o;
    o.ExePath = exePath;
    o.DataFolder = folder;
    o.OutFile = out;
    o.OperatorCode = "10";
    o.ConnectKind = kind;
    // Only the TCP kind names a host; kind 0 leaves it empty for the embedded engine on the local
    // file.
    o.ServerHost = kind == 1 ? host : std::string();
    std::ifstream password(passwordFile, std::ios::binary);
    // The password comes from the first line of a file the parent wrote, so it never appears on
    // the command line.
    std::getline(password, o.Password);
    Clock::time_point start;
    double finish = 0;
    // These hooks bracket Finish alone, so finish measures header, schedules and save, and stays 0
    // if they never run.
    o.BeforeFinish = [&] { start = Clock::now(); };
    o.AfterFinish = [&] { finish = secondsSince(start); };
    const Clock::time_point all = Clock::now();
    const TResultCode code = RunBatchExport(o);
    const double total = secondsSince(all);
    setDialogs(nullptr);
    // On failure the child exits with the result code; the parent treats that nonzero exit as a
    // failed run, and the kept texts go to stderr, which is not captured.
    if (code != TResultCode::Created) {
        for (const std::string& t : quiet.texts)
            std::fprintf(stderr, "%s\n", displayText(t).c_str());
        return static_cast<int>(code);
    }
    // The one line the parent parses; bytes is the size of the written output file.
    std::printf("finish=%.6f total=%.6f bytes=%lld\n", finish, total,
                static_cast<long long>(fs::file_size(out)));
    return 0;
}

// ok is set only after the child exited with 0 and printed a finish value; output keeps the
// child's raw stdout for the failure report.
struct Figures {
    bool ok = false;
    double finish = 0, total = 0;
    long long bytes = 0;
    std::string output;
};

Figures runChild(const std::vector<std::string>& args) {
    Figures f;
    int fds[2];
    if (::pipe(fds) != 0) return f;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The child keeps only the write end, so the read end sees end-of-file once the child exits.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> all = {platform::exePath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Runs this same executable; passing environ hands on the folders and registry set in
    // parent().
    const int rc = ::posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return f;
    }
    char buf[4096];
    // Reads all of stdout before waitpid, so a child with a full pipe cannot block while the
    // parent waits.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        f.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return f;
    std::map<std::string, std::string> kv;
    std::istringstream in(f.output);
    // Whitespace-separated key=value words, for example "finish=0.52 total=1.30 bytes=4096", give
    // three map entries; words without '=' are skipped.
    for (std::string w; in >> w;)
        if (auto eq = w.find('='); eq != std::string::npos) kv[w.substr(0, eq)] = w.substr(eq + 1);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && kv.count("finish");
    if (!f.ok) return f;
    f.finish = std::strtod(kv["finish"].c_str(), nullptr);
    f.total = std::strtod(kv["total"].c_str(), nullptr);
    f.bytes = std::strtoll(kv["bytes"].c_str(), nullptr, 10);
    return f;
}

// Takes the minimum of finish and of total separately, over successful runs only. For example,
// runs (1.2, 3.0) and (1.0, 3.4) give finish 1.0 and total 3.0, taken from different runs. bytes
// comes from the first successful run. If no run succeeded, ok stays false.
Figures best(const std::vector<Figures>& runs) {
    Figures b;
    for (const Figures& r : runs) {
        if (!r.ok) continue;
        if (!b.ok) {
            b = r;
            continue;
        }
        b.finish = std::min(b.finish, r.finish);
        b.total = std::min(b.total, r.total);
    }
    return b;
}

FbConnectParams connectParams() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

// The demo corporation's database with a generated ledger of `count` assets, in `folder`.
void makeLedger(const std::string& corporation, const std::string& folder, long long count) {
    fs::create_directories(folder);
    const std::string file = (fs::path(folder) / demo::kDemoCompanyFile).string();
    fs::copy_file(fs::path(corporation) / demo::kDemoCompanyFile, file, fs::copy_options::overwrite_existing);
    demo::ReplaceLedger(file, connectParams(), count);
}

void giveToServer(const fs::path& p) {
    const passwd* pw = getpwnam("firebird");
    // Does nothing unless the process runs as root and a firebird user exists; a failing chown
    // throws.
    if (!pw || geteuid() != 0) return;
    if (::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown " + p.string());
    if (fs::is_directory(p))
        for (const auto& e : fs::recursive_directory_iterator(p))
            if (::lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("chown " + e.path().string());
}

int parent(const std::vector<std::string>& args) {
    std::vector<long long> sizes = {10000, 100000};
    int repeat = 3;
    std::string host = "localhost", serverDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sizes" && i + 1 < args.size()) {
            sizes.clear();
            std::stringstream in(args[++i]);
            for (std::string part; std::getline(in, part, ',');)
                sizes.push_back(std::atoll(part.c_str()));
            // An empty part or a non-number reads as 0 through atoll, so "--sizes 100,,200" is
            // rejected.
            if (sizes.empty() || *std::min_element(sizes.begin(), sizes.end()) <= 0)
                return std::fputs(kUsage, stderr), 2;
        } else if (args[i] == "--repeat" && i + 1 < args.size()) {
            repeat = std::atoi(args[++i].c_str());
            if (repeat < 1) return std::fputs(kUsage, stderr), 2;
        } else if (args[i] == "--host" && i + 1 < args.size()) {
            host = args[++i];
        } else if (args[i] == "--server-dir" && i + 1 < args.size()) {
            serverDir = args[++i];
        } else {
            std::fputs(kUsage, args[i] == "--help" ? stdout : stderr);
            return args[i] == "--help" ? 0 : 2;
        }
    }
    std::string work = (fs::path(platform::tempDir()) / "morvik-bench-server-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why work's own buffer is passed.
    if (!::mkdtemp(work.data())) throw std::runtime_error("cannot make a work folder in the temp folder");
    if (serverDir.empty())
        serverDir = "/var/lib/firebird/3.0/data/morvik-bench-" + std::to_string(::getpid());
    // Removes both folders on every exit from parent(), including the early returns and thrown
    // exceptions; removal errors are ignored.
    struct Cleanup {
        std::string a, b;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(a, ec);
            fs::remove_all(b, ec);
        }
    } cleanup{work, serverDir};

    demo::DemoOptions o;
    o.folder = work + "/demo";
    const demo::DemoSummary s = demo::BuildDemoInstallation(o);
    demo::ServerDemoOptions so;
    so.serverDir = serverDir;
    so.host = host;
    // The password of the database user on the server, as its set-up printed it; in the environment, never
    // on the command line. A test server set up with the built-in one needs nothing.
    const char* serverPassword = std::getenv("MORVIK_DB_PASSWORD");
    // An unset or empty variable falls back to the built-in password.
    so.password = serverPassword && *serverPassword ? serverPassword : DefaultDbPassword;
    const demo::ServerDemoSummary server = demo::AddServerCopy(s, so);
    ::setenv("MORVIK_COMMON_APPDATA", s.commonAppDataDir.c_str(), 1);
    ::setenv("MORVIK_DOCUMENTS", s.documentsDir.c_str(), 1);
    ::setenv("MORVIK_REGISTRY", s.registryFile.c_str(), 1);
    std::string corporation;
    for (const demo::DemoDataSet& d : s.dataSets)
        if (d.rec == 1) corporation = d.folder;
    const std::string exe = s.binDir + "/morvik-export"; // its folder holds the installation's AppInfo.ini
    const std::string passwordFile = work + "/password";
    // at(0) throws if the demo has no operator; the file is then limited to its owner.
    std::ofstream(passwordFile) << s.operators.at(0).password << "\n";
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);

    std::printf("server %s, copies in %s\n", host.c_str(), serverDir.c_str());
    struct Row {
        long long n;
        Figures local, tcp;
    };
    std::vector<Row> rows;
    for (long long n : sizes) {
        const std::string name = "assets-" + std::to_string(n);
        const std::string local = work + "/" + name;
        const std::string remote = server.sysDir + "/" + name;
        const Clock::time_point t = Clock::now();
        makeLedger(corporation, local, n);
        fs::create_directories(remote);
        // Unlike makeLedger, this copy does not overwrite, so a size given twice would throw here.
        fs::copy_file(local + "/" + demo::kDemoCompanyFile, remote + "/" + demo::kDemoCompanyFile);
        giveToServer(remote);
        std::printf("ledger of %lld assets made in %.2f s\n", n, secondsSince(t));
        std::fflush(stdout);
        std::vector<Figures> locals, tcps;
        for (int r = 0; r < repeat; ++r) {
            const std::string out = work + "/rc25.xml";
            // The output is removed before each run, so its size belongs to that run alone.
            fs::remove(out);
            locals.push_back(runChild({"--child-export", "0", "", exe, local, out, passwordFile}));
            fs::remove(out);
            tcps.push_back(runChild({"--child-export", "1", host, exe, remote, out, passwordFile}));
            // One failed run ends the whole benchmark and prints the captured stdout of both
            // children.
            if (!locals.back().ok || !tcps.back().ok) {
                std::fprintf(stderr, "morvik-bench-server: a run for %lld assets failed\n%s%s", n,
                             locals.back().output.c_str(), tcps.back().output.c_str());
                return 1;
            }
        }
        rows.push_back({n, best(locals), best(tcps)});
    }

    std::printf("\nbest of %d runs, seconds\n", repeat);
    // Each ratio is TCP over embedded; embedded Finish 2.0 and TCP Finish 3.0 print 1.50. The file
    // size is taken from the TCP run.
    std::printf("%9s %14s %14s %7s %14s %14s %7s %9s\n", "assets", "embedded Finish", "TCP Finish", "ratio",
                "embedded run", "TCP run", "ratio", "file MB");
    for (const Row& r : rows)
        std::printf("%9lld %14.3f %14.3f %7.2f %14.3f %14.3f %7.2f %9.1f\n", r.n, r.local.finish,
                    r.tcp.finish, r.tcp.finish / r.local.finish, r.local.total, r.tcp.total,
                    r.tcp.total / r.local.total, static_cast<double>(r.tcp.bytes) / (1024.0 * 1024.0));
    std::printf(
        "\nFinish: header, schedules and save; run: the whole batch road (login, opening, Finish, "
        "release).\nembedded: stand-alone, this program's engine on the local file; TCP: client mode, "
        "the server at %s.\n",
        host.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The application state is created before either mode runs.
        AppState::create();
        // Child mode needs exactly seven arguments; any other argument list goes to parent(),
        // which rejects what it does not know.
        if (args.size() == 7 && args[0] == "--child-export")
            return childExport(std::atoi(args[1].c_str()), args[2], args[3], args[4], args[5], args[6]);
        return parent(args);
    } catch (const std::exception& e) {
        // Any exception from either mode ends the program with exit code 1.
        std::fprintf(stderr, "morvik-bench-server: %s\n", e.what());
        return 1;
    }
}
