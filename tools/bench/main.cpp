// morvik-bench: how the export scales with the size of the fixed-asset ledger.
//
// For each ledger size a company database is made once (the demo corporation's database with a generated
// ledger of that many assets) in a work folder. Two kinds of run are then timed, each in a child process of
// its own so that its memory high-water mark belongs to that run alone:
//   export  the batch entry's road (environment, exporter, company data, Finish, release), timed around
//           Finish: the report header, the schedules and the save;
//   fetch   the database alone: the same six statements fetched in a bare loop that reads every column the
//           schedules use, in the same kind of transaction.
// The figures printed are the best of the repeats; memory is the peak resident set of the Finish step (the
// high-water mark is reset just before it) and of the whole child.

#include "../BenchClock.h"
#include "app/ExportRun.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "demo/DatabaseFiles.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "platform/SpecialFolders.h"
#include "settings/AppInfo.h"
#include "settings/Dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn, so each child inherits the parent's environment, including the MORVIK_
// variables that parent sets after building the demo installation.
extern char** environ;

namespace fs = std::filesystem;
using namespace morvik;

namespace {

// Printed to standard error with exit code 2 for a bad or unknown argument, and to standard output
// with code 0 for --help.
const char* const kUsage =
    "usage: morvik-bench [--sizes <n,n,...>] [--repeat <r>] [--work <folder>] [--keep]\n"
    "  --sizes   ledger sizes in assets (default 1000,10000,100000,1000000)\n"
    "  --repeat  runs of each measurement; the best is shown (default 3)\n"
    "  --work    folder for the installation and the databases (default: a new folder in the temp\n"
    "            folder, removed at the end unless --keep)\n";

using Clock = morvik::tools::BenchClock;
using morvik::tools::secondsSince;

// Processor time of the whole process (every thread, the embedded database engine's included).
double cpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are joined into one double: 2 s and 500000000 ns give 2.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The fetch child and makeLedger attach with the default database user; the export child logs in
// through its batch options instead.
FbConnectParams connectParams() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when not there.
long statusKb(const char* key) {
    // The key is matched with its colon, so "VmHWM" does not match a longer key that starts with
    // the same letters.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Resets the process's resident-set high-water mark to its present size.
bool resetPeak() {
    // The result reaches the parent as peak_reset; when the write fails, runChild measures growth
    // against the whole child's peak instead of the Finish peak.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The stream is flushed before it is tested, so a refused write shows in its state here rather
    // than only when it is closed.
    out.flush();
    return static_cast<bool>(out);
}

// ---- children
// ------------------------------------------------------------------------------------------------

// Messages of the export run are kept, and printed only when the run did not write its file.
class QuietDialogs final : public Dialogs {
public:
    // Every message is kept and answered Ok at once, so the batch run goes on without input;
    // childExport prints the kept texts only on failure.
    MsgResult message(MsgKind, const std::string& text, MsgButtons) override {
        texts.push_back(text);
        return MsgResult::Ok;
    }
    // Notices are answered Ok and not kept.
    MsgResult notice(TMessage2InfoRec&) override { return MsgResult::Ok; }
    // Progress is shown through a TextDialogs progress dialog.
    std::unique_ptr<ProgressDialog> progress() override { return TextDialogs().progress(); }
    std::vector<std::string> texts;
};

// The export logs in as an operator whose password the parent left in a file (never on a command line).
int childExport(const std::string& exePath, const std::string& folder, const std::string& out,
                const std::string& operatorCode, const std::string& passwordFile) {
    // quiet is declared before the application state is created and lives until the function
    // returns, after AppState::destroy, so the state never points at a dialogs object that is
    // gone.
    QuietDialogs quiet;
    AppState::create().setDialogs(&quiet);
    TBatchExportOptions o;
    o.ExePath = exePath;
    o.DataFolder = folder;
    o.OutFile = out;
    o.OperatorCode = operatorCode;
    std::ifstream password(passwordFile, std::ios::binary);
    // Only the first line is read; the parent writes the password followed by a newline, and
    // getline drops it.
    std::getline(password, o.Password);
    Clock::time_point start;
    double seconds = 0, cpuStart = 0, cpu = 0;
    // startPeak is read before the reset, so the process peak printed below still covers memory
    // used before Finish.
    long rssBefore = 0, peak = 0, startPeak = 0;
    bool peakReset = false;
    // The high-water mark and resident set are read before the reset, and the clocks start last,
    // so reading /proc is not part of the timed span.
    o.BeforeFinish = [&] {
        startPeak = statusKb("VmHWM");
        rssBefore = statusKb("VmRSS");
        peakReset = resetPeak();
        cpuStart = cpuSeconds();
        start = Clock::now();
    };
    // The clocks stop first and the peak is read after, again keeping the /proc read out of the
    // timed span.
    o.AfterFinish = [&] {
        seconds = secondsSince(start);
        cpu = cpuSeconds() - cpuStart;
        peak = statusKb("VmHWM");
    };
    const TResultCode code = RunBatchExport(o);
    AppState::destroy();
    // Any result other than Created is a failure: the kept messages go to standard error and the
    // code becomes the exit status, which runChild counts as a failed run when it is not zero.
    if (code != TResultCode::Created) {
        for (const std::string& t : quiet.texts)
            std::fprintf(stderr, "%s\n", displayText(t).c_str());
        return static_cast<int>(code);
    }
    // One line of key=value words for keyValues; the process peak is the largest of three readings
    // because after the reset VmHWM only covers the time since, e.g. startPeak 80000, Finish peak
    // 60000 and a final 61000 give 80000.
    std::printf(
        "seconds=%.6f cpu=%.6f rss_before_kb=%ld finish_peak_kb=%ld peak_reset=%d process_peak_kb=%ld "
        "file_bytes=%lld\n",
        seconds, cpu, rssBefore, peak, peakReset ? 1 : 0, std::max({startPeak, peak, statusKb("VmHWM")}),
        static_cast<long long>(fs::file_size(out)));
    return 0;
}

// The columns each schedule reads, with the accessor it reads them with.
enum class Kind { Text, Date, Currency, Integer, Float };
// name is looked up with fieldIndex in the open result, and kind picks the accessor childFetch
// reads the column with.
struct Column {
    const char* name;
    Kind kind;
};

// lines go to setSql as a list; columns are read on every fetched row.
struct Statement {
    std::vector<std::string> lines;
    std::vector<Column> columns;
};

// All six statements share the head and the ORDER BY and differ in their WHERE; the fourth alone
// has the named parameters KIKAN1 and KIKAN2, which childFetch binds.
std::vector<Statement> scheduleStatements() {
    const std::string head1 = "SELECT KS.*,K.KNAME FROM KS_SISAN KS";
    const std::string head2 = "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)";
    const std::string order = "ORDER BY KS.KANRI,KS.REC";
    const std::vector<Column> sl = {{"KNAME", Kind::Text},
                                    {"MEISYOU", Kind::Text},
                                    {"SYUTODATE", Kind::Date},
                                    {"SYUTOKIN", Kind::Currency},
                                    {"KISOKIN", Kind::Currency},
                                    {"TAIYOUYY", Kind::Integer},
                                    {"SYOURITU", Kind::Float},
                                    {"SYOUKIKANSTR", Kind::Integer},
                                    {"SYOUKIKANEND", Kind::Integer},
                                    {"FUTUSYOUKIN", Kind::Currency},
                                    {"WARISYOUKIN", Kind::Currency},
                                    {"SYOUKINKEI", Kind::Currency},
                                    {"MATUMISYOUKIN", Kind::Currency}};
    // The second statement's columns are the first one's thirteen followed by six more.
    std::vector<Column> db = sl;
    db.insert(db.end(), {{"KAITEISYUTOKUKAGAKU", Kind::Currency},
                         {"KAITEISYUTOKUKAGAKU_INPUT", Kind::Currency},
                         {"ISINPKAITEISYUTOKUKAGAKU", Kind::Integer},
                         {"TEIRITU250", Kind::Integer},
                         {"TEIRITU200", Kind::Integer},
                         {"SYUTOKUKAGAKUCHOSEI", Kind::Currency}});
    return {
        {{head1, head2, "WHERE KS.GSHOUHOU=1", order}, sl},
        {{head1, head2, "WHERE KS.GSHOUHOU=2", order}, db},
        {{head1, head2, "WHERE KS.GSHOUHOU=3", order},
         {{"KNAME", Kind::Text},
          {"MEISYOU", Kind::Text},
          {"SYUTODATE", Kind::Date},
          {"KISOKIN", Kind::Currency},
          {"TAIYOUYY", Kind::Integer},
          {"SYOUKIKANSTR", Kind::Integer},
          {"SYOUKIKANEND", Kind::Integer},
          {"SYOUKINKEI", Kind::Currency}}},
        {{head1, head2, "WHERE (KS.GSHOUHOU=5)", "AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)",
          order},
         {{"KNAME", Kind::Text},
          {"MEISYOU", Kind::Text},
          {"SYUTODATE", Kind::Date},
          {"SYUTOKIN", Kind::Currency}}},
        {{head1, head2, "WHERE KS.GSHOUHOU=4", order},
         {{"KISOKIN", Kind::Currency},
          {"SYOUKIKANSTR", Kind::Integer},
          {"SYOUKIKANEND", Kind::Integer},
          {"SYOUKINKEI", Kind::Currency}}},
        {{head1, head2, "WHERE KS.GSHOUHOU=6", order},
         {{"KNAME", Kind::Text},
          {"MEISYOU", Kind::Text},
          {"SYUTODATE", Kind::Date},
          {"SYUTOKIN", Kind::Currency},
          {"ZANKAHOSYOUGAKU", Kind::Currency},
          {"TAIYOUYY", Kind::Integer},
          {"SYOUKIKANSTR", Kind::Integer},
          {"SYOUKIKANEND", Kind::Integer},
          {"FUTUSYOUKIN", Kind::Currency}}},
    };
}

// Prints the same key=value line as childExport but with rows and sink instead of file_bytes, so
// runChild leaves fileBytes at 0 for fetch runs.
int childFetch(const std::string& folder) {
    FbAttachment db;
    db.open((fs::path(folder) / demo::kDemoCompanyFile).string(), connectParams());
    // The attachment is opened and the transaction set up before timing; the transaction starts
    // inside the timed span.
    FbTransaction tx(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    const long startPeak = statusKb("VmHWM");
    const long rssBefore = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    const double cpuStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    tx.begin();
    FbQuery q(tx);
    // The first ACCDEF1 row gives the two dates bound below; with no row both stay 0.
    q.setSql("SELECT KISHU,KIMATU,KAISI,SIME,SDAI_HASUU1 FROM ACCDEF1");
    q.open();
    platform::SerialDate kishu = 0, kimatu = 0;
    if (q.next()) {
        kishu = q.asDate(0);
        kimatu = q.asDate(1);
    }
    q.close();
    long long rows = 0, sink = 0;
    std::string text;
    for (const Statement& s : scheduleStatements()) {
        q.setSql(s.lines);
        // Both parameters are bound when KIKAN1 exists, which is only the case for the statement
        // with the date range.
        if (q.paramExists("KIKAN1")) {
            q.setDate("KIKAN1", kishu);
            q.setDate("KIKAN2", kimatu);
        }
        q.open();
        // Field indexes are found once per statement, not per row; a column the result lacks has a
        // negative index and is skipped.
        std::vector<std::pair<int, Kind>> fields;
        for (const Column& c : s.columns)
            if (int i = q.fieldIndex(c.name); i >= 0) fields.emplace_back(i, c.kind);
        while (q.next()) {
            ++rows;
            // sink adds up every value read and is printed, so each read has an effect on the
            // output.
            for (const auto& [i, kind] : fields) {
                switch (kind) {
                case Kind::Text:
                    q.asText(i, text);
                    sink += static_cast<long long>(text.size());
                    break;
                case Kind::Date:
                    sink += q.asDate(i);
                    break;
                case Kind::Currency:
                    sink += q.asCurrency(i);
                    break;
                case Kind::Integer:
                    sink += q.asInt64(i);
                    break;
                case Kind::Float:
                    // Doubles are scaled by 1000 and truncated: 0.125 adds 125.
                    sink += static_cast<long long>(q.asDouble(i) * 1000);
                    break;
                }
            }
        }
        q.close();
    }
    // The commit is inside the timed span; the detach comes after the figures are printed and is
    // not timed.
    tx.commit();
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;
    const long peak = statusKb("VmHWM");
    std::printf(
        "seconds=%.6f cpu=%.6f rss_before_kb=%ld finish_peak_kb=%ld peak_reset=%d process_peak_kb=%ld "
        "rows=%lld sink=%lld\n",
        seconds, cpu, rssBefore, peak, peakReset ? 1 : 0, std::max(startPeak, peak), rows, sink);
    db.detach();
    return 0;
}

// ---- the parent
// ----------------------------------------------------------------------------------------------

struct RunFigures {
    // Stays false when the spawn, the wait or the child fails, or when the child prints no seconds
    // key; every other figure is then left at 0.
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    long growthKb = 0;      // resident set gained during the timed part (its peak above its start)
    long processPeakKb = 0; // peak resident set of the whole child
    long long fileBytes = 0;
    // The child's whole standard output, printed by parent when a run fails.
    std::string output;
};

// Words are split on whitespace and words without '=' are ignored; a repeated key keeps its last
// value, so "seconds=1.5 cpu=2" gives seconds "1.5" and cpu "2".
std::map<std::string, std::string> keyValues(const std::string& line) {
    std::map<std::string, std::string> kv;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        if (auto eq = word.find('='); eq != std::string::npos) kv[word.substr(0, eq)] = word.substr(eq + 1);
    return kv;
}

// Runs this program with `args` in a child process; its standard output is collected, its standard error
// passes through. The child's peak resident set comes from the kernel's accounting of the child alone.
RunFigures runChild(const std::vector<std::string>& args) {
    RunFigures f;
    int fds[2];
    // The pipe is close-on-exec so the child does not inherit its read end; the dup2 onto standard
    // output gives the child a descriptor without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return f;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The first argument is this program's own path, so the child runs main again and takes one of
    // its child branches.
    std::vector<std::string> all = {platform::exePath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports failure through its return value; f is then returned with ok false.
    const int rc = ::posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return f;
    }
    char buf[4096];
    // Output is read to the end before waiting, so a child that fills the pipe is not left blocked
    // while the parent waits for it.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        f.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage ru {};
    // wait4 both reaps the child and returns its resource use; a failed wait returns f with ok
    // false.
    if (::wait4(pid, &status, 0, &ru) < 0) return f;
    // The kernel's figure for a spawned child also counts the parent's pages at the spawn, so the child's
    // own high-water mark is preferred.
    f.processPeakKb = ru.ru_maxrss;
    auto kv = keyValues(f.output);
    // A run counts only when the child exited normally with status 0 and printed a seconds key.
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && kv.count("seconds");
    if (!f.ok) return f;
    f.seconds = std::strtod(kv["seconds"].c_str(), nullptr);
    f.cpu = std::strtod(kv["cpu"].c_str(), nullptr);
    // Growth is the Finish peak when the reset worked, else the whole child's peak, minus the
    // resident set before Finish: 50000 kB before and a peak of 62000 kB give 12000 kB.
    const long finishPeak =
        kv["peak_reset"] == "1" ? std::strtol(kv["finish_peak_kb"].c_str(), nullptr, 10) : f.processPeakKb;
    f.growthKb = finishPeak - std::strtol(kv["rss_before_kb"].c_str(), nullptr, 10);
    // The child's own process peak replaces the kernel's figure whenever it was printed.
    if (kv.count("process_peak_kb"))
        f.processPeakKb = std::strtol(kv["process_peak_kb"].c_str(), nullptr, 10);
    if (kv.count("file_bytes")) f.fileBytes = std::strtoll(kv["file_bytes"].c_str(), nullptr, 10);
    return f;
}

// The best of the repeats: the shortest times; the largest memory figures seen.
RunFigures best(const std::vector<RunFigures>& runs) {
    // The first successful run is copied whole, file size and output included; later runs change
    // only the two times, taking the shorter, and the two memory figures, taking the larger; with
    // no successful run ok stays false.
    RunFigures b;
    for (const RunFigures& r : runs) {
        if (!r.ok) continue;
        if (!b.ok) {
            b = r;
            continue;
        }
        b.seconds = std::min(b.seconds, r.seconds);
        b.cpu = std::min(b.cpu, r.cpu);
        b.growthKb = std::max(b.growthKb, r.growthKb);
        b.processPeakKb = std::max(b.processPeakKb, r.processPeakKb);
    }
    return b;
}

// The demo corporation's database with a generated ledger of `count` assets, in `folder`.
void makeLedger(const std::string& corporation, const std::string& folder, long long count) {
    // The company database is copied over any file from a previous run in the same folder, and
    // only then given its generated ledger.
    fs::create_directories(folder);
    const std::string file = (fs::path(folder) / demo::kDemoCompanyFile).string();
    fs::copy_file(fs::path(corporation) / demo::kDemoCompanyFile, file, fs::copy_options::overwrite_existing);
    const FbConnectParams params = connectParams();
    demo::ReplaceLedger(file, params, count);
}

// One empty part, one part with trailing characters or one value of 0 or less rejects the whole
// list: "1000,,5" and "1000,5k" both give an empty list, which parent treats as a usage error.
std::vector<long long> parseSizes(const std::string& text) {
    std::vector<long long> sizes;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        const long long n = std::strtoll(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || n <= 0) return {};
        sizes.push_back(n);
    }
    return sizes;
}

// Returns the process exit code: 0 on success or --help, 2 on a usage error, 1 when a run fails.
int parent(const std::vector<std::string>& args) {
    // The demo builder reads and writes the installation's settings through the application state.
    AppState::create();
    std::vector<long long> sizes = {1000, 10000, 100000, 1000000};
    int repeat = 3;
    std::string work;
    bool keep = false;
    // An option without its value falls to the last branch: "--sizes" as the last argument prints
    // the usage and returns 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sizes" && i + 1 < args.size()) {
            sizes = parseSizes(args[++i]);
            if (sizes.empty()) return std::fputs(kUsage, stderr), 2;
        } else if (args[i] == "--repeat" && i + 1 < args.size()) {
            // atoi gives 0 for text that is not a number, which the check below rejects.
            repeat = std::atoi(args[++i].c_str());
            if (repeat < 1) return std::fputs(kUsage, stderr), 2;
        } else if (args[i] == "--work" && i + 1 < args.size()) {
            work = args[++i];
        } else if (args[i] == "--keep") {
            keep = true;
        } else {
            std::fputs(kUsage, args[i] == "--help" ? stdout : stderr);
            return args[i] == "--help" ? 0 : 2;
        }
    }
    // Only a folder made here from the temp folder can be removed at the end; a folder given with
    // --work is always kept.
    if (work.empty()) {
        std::string pattern = (fs::path(platform::tempDir()) / "morvik-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder in the temp folder");
        work = pattern;
    } else {
        keep = true;
    }
    // The path is made absolute before Cleanup records it and before it is used for the children's
    // arguments.
    work = fs::absolute(work).string();
    // The destructor runs on every return below and while an exception unwinds to main's handler;
    // errors from the removal are ignored through the error code.
    struct Cleanup {
        std::string folder;
        bool keep;
        ~Cleanup() {
            std::error_code ec;
            if (!keep) fs::remove_all(folder, ec);
        }
    } cleanup{work, keep};

    std::printf("work folder: %s%s\n", work.c_str(), keep ? "" : " (removed at the end)");
    demo::DemoOptions o;
    o.folder = (fs::path(work) / "demo").string();
    const demo::DemoSummary s = demo::BuildDemoInstallation(o);
    ::setenv("MORVIK_COMMON_APPDATA", s.commonAppDataDir.c_str(), 1);
    ::setenv("MORVIK_DOCUMENTS", s.documentsDir.c_str(), 1);
    ::setenv("MORVIK_REGISTRY", s.registryFile.c_str(), 1);
    // The ledger databases are made from the data set whose rec is 1.
    std::string corporation;
    for (const demo::DemoDataSet& d : s.dataSets)
        if (d.rec == 1) corporation = d.folder;
    const std::string exe = s.binDir + "/morvik-export"; // its folder holds the installation's AppInfo.ini
    // The exports log in as the installation's administrator.
    const std::string adminCode = std::to_string(s.operators.at(0).code);
    // The password goes to a file in the work folder so it never appears in a child's arguments.
    const std::string passwordFile = (fs::path(work) / "password").string();
    {
        std::ofstream f(passwordFile, std::ios::binary | std::ios::trunc);
        f << s.operators.at(0).password << "\n";
    }
    // Only the owner may read or write the file.
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);

    struct Row {
        long long n;
        RunFigures exp, fetch;
    };
    std::vector<Row> rows;
    // Each size gets its own folder, and its ledger is made once and used by every repeat.
    for (long long n : sizes) {
        const std::string folder = (fs::path(work) / ("assets-" + std::to_string(n))).string();
        const Clock::time_point t = Clock::now();
        makeLedger(corporation, folder, n);
        std::printf("ledger of %lld assets made in %.2f s\n", n, secondsSince(t));
        std::fflush(stdout);
        std::vector<RunFigures> exports, fetches;
        // Each repeat runs one fetch child and then one export child; both outputs are kept for
        // the best-of step.
        for (int r = 0; r < repeat; ++r) {
            fetches.push_back(runChild({"--child-fetch", folder}));
            // Every run writes a new file: replacing the previous run's file would add its deletion.
            fs::remove(folder + "/rc25.xml");
            exports.push_back(
                runChild({"--child-export", exe, folder, folder + "/rc25.xml", adminCode, passwordFile}));
            // The first failed run stops the whole benchmark with exit code 1, printing what both
            // children wrote to standard output.
            if (!fetches.back().ok || !exports.back().ok) {
                std::fprintf(stderr, "morvik-bench: a run for %lld assets failed\n%s%s", n,
                             fetches.back().output.c_str(), exports.back().output.c_str());
                return 1;
            }
        }
        // best is taken separately for the export runs and for the fetch runs.
        rows.push_back({n, best(exports), best(fetches)});
        // The export file of the last repeat is removed once the size is done.
        fs::remove(folder + "/rc25.xml");
    }

    std::printf("\nbest of %d runs; memory is the peak resident set (MB)\n", repeat);
    std::printf("%9s %9s %9s %6s %8s %8s %6s %11s %11s %11s %11s %11s %8s\n", "assets", "export s", "fetch s",
                "ratio", "exp cpu", "fet cpu", "ratio", "export peak", "fetch peak", "export grow",
                "fetch grow", "grow/asset", "file MB");
    for (const Row& r : rows) {
        const long exportGrowth = r.exp.growthKb;
        const long fetchGrowth = r.fetch.growthKb;
        // Both ratios are export over fetch; memory figures are kB divided by 1024; grow/asset is
        // the export growth in kB over the asset count, so 12000 kB over 10000 assets shows
        // 1.20KB.
        std::printf("%9lld %9.3f %9.3f %6.2f %8.3f %8.3f %6.2f %11.1f %11.1f %11.1f %11.1f %9.2fKB %8.1f\n",
                    r.n, r.exp.seconds, r.fetch.seconds, r.exp.seconds / r.fetch.seconds, r.exp.cpu,
                    r.fetch.cpu, r.exp.cpu / r.fetch.cpu, r.exp.processPeakKb / 1024.0,
                    r.fetch.processPeakKb / 1024.0, exportGrowth / 1024.0, fetchGrowth / 1024.0,
                    static_cast<double>(exportGrowth) / static_cast<double>(r.n),
                    static_cast<double>(r.exp.fileBytes) / (1024.0 * 1024.0));
    }
    std::printf("\n");
    // One summary line per size, giving the time ratio and the export child's peak in MB beside
    // the stated targets.
    for (const Row& r : rows)
        std::printf(
            "%9lld assets: export %.2fx the bare fetch (target <= 1.3x at 100000), peak memory of the "
            "export process %.1f MB (target < 64 MB at 1000000)\n",
            r.n, r.exp.seconds / r.fetch.seconds, r.exp.processPeakKb / 1024.0);
    // The legend for the table columns above.
    std::printf(
        "\nexport s: Finish (header, schedules, save) on the batch road; fetch s: the six statements in a "
        "bare loop; cpu: the processor time of the same.\npeak: the child process's peak resident set; grow: "
        "the resident set gained during the "
        "timed part.\n");
    return 0;
}

} // namespace

// A child mode is chosen only with its exact argument count; any other argument list goes to
// parent, and any std::exception is printed and turned into exit code 1.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "--child-export" && args.size() == 6)
            return childExport(args[1], args[2], args[3], args[4], args[5]);
        if (!args.empty() && args[0] == "--child-fetch" && args.size() == 2) return childFetch(args[1]);
        return parent(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvik-bench: %s\n", e.what());
        return 1;
    }
}
