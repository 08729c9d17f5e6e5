// Batch entry: makes the intermediate file of one company data set without the wizard, through the same
// core path as the wizard: the operator's login, the opening of the data set with its checks, Finish. Every
// message is printed as text on the standard error; the path of the written file goes to the standard
// output. The operator's password is read from a file or the standard input, never from the command line,
// where every user of the computer could read it.
#include "app/ExportRun.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "platform/SpecialFolders.h"
#include "platform/StandardStreams.h"
#include "platform/StopSignal.h"
#include "settings/Dialogs.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace morvik;

namespace {

const char* const kUsage =
    "usage: morvik-export --data <folder> [--out <file>] --operator <code>\n"
    "                     (--password-file <file> | --password-stdin) [--server <host> | --stand-alone]\n"
    "\nMakes the intermediate file (format RC25, Shift_JIS) of the depreciation statements of one company\ndata set, as the wizard's Finish does, after the operator's login.\n"
    "\n"
    "  --operator <code>       the operator code, as typed at the login; required\n"
    "  --password-file <file>  the operator's password: the first line of the file\n"
    "  --password-stdin        the operator's password: the first line of the standard input\n"
    "  --data <folder>         the company data set's folder (the one holding tlvacc.fdb); required\n"
    "  --out <file>            the file to write; default: the file last used (Morvik.ini EXPORTFILE)\n"
    "  --server <host>         client (server) mode: log in to the database server <host> with the\n"
    "                          settings of the local settings file's [SERVER] section (its data path,\n"
    "                          user, password); --data is then the folder as the server sees it\n"
    "  --stand-alone           stand-alone mode: the databases are files of this computer\n"
    "  --help                  this text\n"
    "\nThe password is never taken from the command line. Without --server or --stand-alone the connection\nkind saved by the last login (the login dialog's choice) is used.\n"
    "\nThe installation is the one of this program's folder (AppInfo.ini beside it) and the MORVIK_*\nvariables of the environment.\n"
    "\nexit status: 0 file written, 1 stopped (no depreciable asset), 2 failed\n";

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
        if (a == "--data" || a == "--out" || a == "--operator" || a == "--password-file" || a == "--server") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return usageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--data") {
                options.DataFolder = value;
                haveData = true;
            } else if (a == "--out") {
                options.OutFile = value;
            } else if (a == "--operator") {
                options.OperatorCode = value;
            } else if (a == "--server") {
                options.ConnectKind = 1;
                options.ServerHost = value;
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
    if (!haveData) return usageError("--data <folder> is required");
    if (options.OperatorCode.empty()) return usageError("--operator <code> is required");
    if (passwordFile.empty() == !passwordStdin)
        return usageError("give the password with exactly one of --password-file and --password-stdin");
    if (passwordStdin) {
        if (!readFirstLine(std::cin, options.Password))
            return usageError("no password on the standard input");
    } else {
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) return usageError("the password file cannot be read: " + passwordFile);
        if (!readFirstLine(in, options.Password))
            return usageError("the password file is empty: " + passwordFile);
    }

    // Every notice of the batch road ends the run, so it is printed as the error it is.
    TextDialogs text(false, true);
    AppState& state = AppState::create();
    state.setDialogs(&text);
    // A data set that fails to connect is checked for damage, as in the wizard.
    state.dataCheck.hook = DefaultDataCheck;
    std::string file;
    const TResultCode code = RunBatchExport(options, &file);
    AppState::destroy();
    if (code == TResultCode::Created) std::printf("%s\n", file.c_str());
    return static_cast<int>(code);
}
