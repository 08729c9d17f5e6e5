// Batch entry: makes the intermediate file of one company data set without the wizard, through the same
// core path as the wizard: the operator's login, the opening of the data set with its checks, Finish. Every
// message is printed as text on the standard error; the path of the written file goes to the standard
// output. The operator's password is read from a file or the standard input, never from the command line,
// where every user of the computer could read it.
//
// With --all it makes the files of every data set the operator may export, into one folder, with a few
// worker processes (app/SeasonRun.h): a progress line on a terminal, the written files on the standard
// output, or with --json one summary object there.
#include "app/ExportRun.h"
#include "app/SeasonRun.h"
#include "database/fb/FbEnvironment.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "platform/SpecialFolders.h"
#include "platform/StandardStreams.h"
#include "platform/StopSignal.h"
#include "print/pdf/SchedulePdf.h"
#include "settings/Dialogs.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace morvik;

namespace {

const char* const kUsage =
    "usage: morvik-export --data <folder> [--out <file>] [--pdf <file>] --operator <code>\n"
    "                     (--password-file <file> | --password-stdin) [--server <host> | --stand-alone]\n"
    "       morvik-export --all --out-dir <folder> [--jobs <n>] [--json] --operator <code>\n"
    "                     (--password-file <file> | --password-stdin) [--server <host> | --stand-alone]\n"
    "\nMakes the intermediate file (format RC25, Shift_JIS) of the depreciation statements of one company\ndata set, as the wizard's Finish does, after the operator's login; with --all those of every data set\nthe operator may export.\n"
    "\n"
    "  --operator <code>       the operator code, as typed at the login; required\n"
    "  --password-file <file>  the operator's password: the first line of the file\n"
    "  --password-stdin        the operator's password: the first line of the standard input\n"
    "  --data <folder>         the company data set's folder (the one holding tlvacc.fdb)\n"
    "  --out <file>            the file to write; default: the file last used (Morvik.ini EXPORTFILE)\n"
    "  --pdf <file>            also print the schedules (別表十六(一) ... 別表十六(八)) into this PDF file,\n"
    "                          A4 landscape, with the figures of the written file; refused like --out\n"
    "                          over the data or the program's own files, and never the --out file\n"
    "  --all                   every data set of the catalogue the operator may export (kinds 1 and 3,\n"
    "                          the supported data version, the operator's rights, not in use by someone\n"
    "                          else, not damaged), each to its own file in --out-dir, named from its data\n"
    "                          code, name and period end (e.g. 0001_株式会社みなと精機_20260331.xml)\n"
    "  --out-dir <folder>      with --all: the folder for the files; made when missing\n"
    "  --jobs <n>              with --all: data sets exported at the same time (1 to 64); default: the\n"
    "                          number of processors\n"
    "  --json                  with --all: print one summary object (per data set: folder, file, outcome,\n"
    "                          reason, message, seconds) on the standard output\n"
    "  --server <host>         client (server) mode: log in to the database server <host> with the\n"
    "                          settings of the local settings file's [SERVER] section (its data path,\n"
    "                          user, password); --data is then the folder as the server sees it\n"
    "  --stand-alone           stand-alone mode: the databases are files of this computer\n"
    "  --help                  this text\n"
    "\nThe password is never taken from the command line. Without --server or --stand-alone the connection\nkind saved by the last login (the login dialog's choice) is used.\n"
    "\nThe installation is the one of this program's folder (AppInfo.ini beside it) and the MORVIK_*\nvariables of the environment.\n"
    "\nWith --all the written files are listed on the standard output (or the --json summary is printed\nthere), the data sets not written on the standard error, and a terminal shows a progress line. The\nfile and company remembered in Morvik.ini stay as they were. SIGINT or SIGTERM ends each running\nexport cleanly, releases its data set and starts no other.\n"
    "\nWith --pdf the PDF file's path follows the written file's on the standard output.\n"
    "\nexit status: 0 file written (and the PDF file, when asked for), 1 stopped (no depreciable asset),\n"
    "             2 failed (the intermediate file may be written when only the PDF file failed)\n"
    "             with --all: 0 every data set the operator may export was written or held no\n"
    "             depreciable asset, 2 any failed or was not run\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "morvik-export: %s\n\n%s", what.c_str(), kUsage);
    return static_cast<int>(TResultCode::Failed);
}

// The first line of a stream, without its line end; false when nothing could be read.
bool readFirstLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line) && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The password from its one source; the reason on the standard error when it cannot be read.
std::optional<std::string> readPassword(const std::string& passwordFile) {
    std::string password;
    if (passwordFile.empty()) {
        if (!readFirstLine(std::cin, password)) {
            usageError("no password on the standard input");
            return std::nullopt;
        }
        return password;
    }
    std::ifstream in(passwordFile, std::ios::binary);
    if (!in) {
        usageError("the password file cannot be read: " + passwordFile);
        return std::nullopt;
    }
    if (!readFirstLine(in, password)) {
        usageError("the password file is empty: " + passwordFile);
        return std::nullopt;
    }
    return password;
}

// A count given as a decimal number within [low, high].
bool parseCount(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::stoi(text);
    if (n < low || n > high) return false;
    out = n;
    return true;
}

// The progress line of a season's run on the standard error, when that is a terminal: redrawn in place a
// few times a second, cleared at the end so that what follows starts on a clean line.
class ProgressLine {
public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void draw(const TSeasonProgress& p) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && p.Done == lastDone_ && p.Running.size() == lastRunning_ &&
            now - lastDraw_ < std::chrono::milliseconds(250))
            return;
        lastDraw_ = now;
        lastDone_ = p.Done;
        lastRunning_ = p.Running.size();
        // One column is left free: a line that fills the last column wraps on some terminals.
        const std::string line = SeasonProgressLine(p, columns() - 1);
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (!drawn_) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    static int columns() {
        winsize ws{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
        return 80;
    }
    bool shown_;
    bool drawn_ = false;
    int lastDone_ = -1;
    std::size_t lastRunning_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// The summary without --json: the written files on the standard output, each data set not written on the
// standard error with why, and the counts.
void printSeason(const TSeasonSummary& summary) {
    int counts[6] = {};
    for (const TSeasonEntry& e : summary.Entries) {
        ++counts[static_cast<int>(e.Outcome)];
        if (e.Outcome == TSeasonOutcome::Written) {
            std::printf("%s\n", e.File.c_str());
            continue;
        }
        std::string what = SeasonOutcomeKey(e.Outcome);
        if (e.Reason != TDataSetRefusal::None) what += std::string(": ") + DataSetRefusalKey(e.Reason);
        std::string name = e.Code.empty() ? e.Name : e.Code + " " + e.Name;
        std::fprintf(stderr, "[%s] %s (%s)\n", what.c_str(), name.c_str(), e.Folder.c_str());
        std::string message = e.Message;
        for (std::size_t at = 0; (at = message.find('\n', at)) != std::string::npos; at += 5)
            message.replace(at, 1, "\n    ");
        if (!message.empty()) std::fprintf(stderr, "    %s\n", message.c_str());
    }
    std::fflush(stdout);
    if (summary.Entries.empty() && summary.Code == TResultCode::Created)
        std::fprintf(stderr, "morvik-export: the catalogue holds no data set\n");
    if (!summary.Entries.empty())
        std::fprintf(stderr,
                     "morvik-export: %zu data sets: %d written, %d without depreciable assets, %d skipped, "
                     "%d failed, %d interrupted, %d not run (%.1f s, %d jobs)\n",
                     summary.Entries.size(), counts[static_cast<int>(TSeasonOutcome::Written)],
                     counts[static_cast<int>(TSeasonOutcome::NoAsset)],
                     counts[static_cast<int>(TSeasonOutcome::Skipped)],
                     counts[static_cast<int>(TSeasonOutcome::Failed)],
                     counts[static_cast<int>(TSeasonOutcome::Interrupted)],
                     counts[static_cast<int>(TSeasonOutcome::NotRun)], summary.Seconds, summary.Jobs);
}

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    // SIGTERM ends the run through its failure path, which releases the data set and the login entry.
    platform::installStopSignalHandlers();
    TBatchExportOptions options;
    options.ExePath = platform::exePath();
    bool haveData = false;
    std::string passwordFile;
    bool passwordStdin = false;
    bool all = false, json = false;
    std::string outDir;
    int jobs = 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // An option given twice is refused: silently taking the last value would export what nobody asked for.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a.rfind("--", 0) == 0 && a.find('=') == std::string::npos && !seen.insert(a).second)
            return usageError(a + " is given more than once");
        if ((a == "--stand-alone" && seen.count("--server")) ||
            (a == "--server" && seen.count("--stand-alone")))
            return usageError("give at most one of --server and --stand-alone");
        if (a == "--stand-alone") {
            options.ConnectKind = 0;
            options.ServerHost.clear();
            continue;
        }
        if (a == "--all") {
            all = true;
            continue;
        }
        if (a == "--json") {
            json = true;
            continue;
        }
        if (a == "--data" || a == "--out" || a == "--pdf" || a == "--operator" || a == "--password-file" ||
            a == "--server" || a == "--out-dir" || a == "--jobs") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return usageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--data") {
                options.DataFolder = value;
                haveData = true;
            } else if (a == "--out") {
                options.OutFile = value;
            } else if (a == "--pdf") {
                options.PdfFile = value;
            } else if (a == "--operator") {
                options.OperatorCode = value;
            } else if (a == "--server") {
                options.ConnectKind = 1;
                options.ServerHost = value;
            } else if (a == "--out-dir") {
                outDir = value;
            } else if (a == "--jobs") {
                if (!parseCount(value, 1, MaxSeasonJobs, jobs))
                    return usageError("--jobs needs a number from 1 to " + std::to_string(MaxSeasonJobs));
            } else {
                passwordFile = value;
            }
            continue;
        }
        if (a == "--password-stdin") {
            passwordStdin = true;
            continue;
        }
        // Only an option's name is echoed, never a value: a password typed on the command line by mistake
        // stays unprinted.
        if (a.rfind("--password", 0) == 0)
            return usageError("the password is read from --password-file or --password-stdin only");
        if (a.rfind("--", 0) == 0) return usageError("unknown argument: " + a.substr(0, a.find('=')));
        return usageError("unknown argument (number " + std::to_string(i + 1) + ")");
    }
    if (all) {
        if (haveData || seen.count("--out"))
            return usageError(
                "--all exports every data set: give --out-dir <folder> instead of --data and --out");
        if (seen.count("--pdf")) return usageError("--pdf goes with --data (one data set)");
        if (outDir.empty()) return usageError("--all needs --out-dir <folder>");
    } else {
        for (const char* option : {"--out-dir", "--jobs", "--json"})
            if (seen.count(option)) return usageError(std::string(option) + " goes with --all");
        if (!haveData) return usageError("--data <folder> is required");
    }
    if (options.OperatorCode.empty()) return usageError("--operator <code> is required");
    if (passwordFile.empty() == !passwordStdin)
        return usageError("give the password with exactly one of --password-file and --password-stdin");

    // A season's run reads the password after its workers are forked, so that none of them holds it; the
    // file is checked now, so that a wrong name is told before anything starts.
    if (all && !passwordFile.empty() && !std::ifstream(passwordFile, std::ios::binary))
        return usageError("the password file cannot be read: " + passwordFile);
    std::optional<std::string> password;
    if (!all) {
        password = readPassword(passwordFile);
        if (!password) return static_cast<int>(TResultCode::Failed);
        options.Password = *password;
    }

    // Every notice of the batch road ends the run, so it is printed as the error it is.
    TextDialogs text(false, true);
    AppState& state = AppState::create();
    state.setDialogs(&text);
    // A data set that fails to connect is checked for damage, as in the wizard.
    state.dataCheck.hook = DefaultDataCheck;

    if (all) {
        TSeasonOptions season;
        season.ExePath = options.ExePath;
        season.OutDir = outDir;
        season.OperatorCode = options.OperatorCode;
        season.ReadPassword = [&passwordFile] { return readPassword(passwordFile); };
        season.ConnectKind = options.ConnectKind;
        season.ServerHost = options.ServerHost;
        season.Jobs = jobs;
        ProgressLine progress;
        season.OnProgress = [&progress](const TSeasonProgress& p) { progress.draw(p); };
        const TSeasonSummary summary = RunSeasonExport(season);
        progress.clear();
        AppState::destroy();
        if (json) {
            std::printf("%s\n", SeasonSummaryJson(summary).c_str());
            std::fflush(stdout);
        } else {
            printSeason(summary);
        }
        return static_cast<int>(summary.Code);
    }

    std::string file, pdf;
    TResultCode code = TResultCode::Failed;
    {
        // Text is painted into the PDF file through Qt, which needs its application object.
        std::optional<TOffscreenPainting> painting;
        if (!options.PdfFile.empty()) {
            painting.emplace();
            options.WritePdf = WriteSchedulePdf;
        }
        try {
            // A stop signal ends the run through its release; the client library must not close the
            // connections before (a season's run does the same in each of its processes).
            FbEnvironment::keepConnectionsOnStopSignals();
            code = RunBatchExport(options, &file, &pdf);
        } catch (const std::exception& e) {
            showMessage(MsgKind::Error, std::string(e.what()) + "\r", MsgButtons::Ok);
        }
    }
    AppState::destroy();
    if (code == TResultCode::Created) std::printf("%s\n", file.c_str());
    if (code == TResultCode::Created && !pdf.empty()) std::printf("%s\n", pdf.c_str());
    return static_cast<int>(code);
}
