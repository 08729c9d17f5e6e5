/*
 * Reads the batch command line in one pass, then checks how the options combine. Each option sets
 * a field of `out`, and a `seen` set of option names catches repeats and the stand-alone/server
 * clash. Once every argument is read, the rules for --all against a single data set, the operator
 * and the single password source are checked. The first problem found is returned as text, and an
 * empty string means the line is accepted.
 */
#include "app/BatchArguments.h"

#include "app/SeasonRun.h"

#include <set>

namespace morvik {

namespace {

// A count given as a decimal number within [low, high].
bool parseCount(const std::string& text, int low, int high, int& out) {
    // Four digits at most keep `std::stoi` from overflowing. Signs, blanks and an empty text are
    // refused, so "0007" gives 7 but "+7" and "" fail.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::stoi(text);
    if (n < low || n > high) return false;
    out = n;
    return true;
}

} // namespace

std::string parseBatchArguments(const std::vector<std::string>& args, TBatchArguments& out) {
    // Resetting `out` first means nothing from an earlier call survives into this one.
    out = TBatchArguments{};
    TBatchExportOptions& options = out.Options;
    bool haveData = false;
    std::string& passwordFile = out.PasswordFile;
    bool& passwordStdin = out.PasswordStdin;
    bool& all = out.All;
    bool& json = out.Json;
    std::string& outDir = out.OutDir;
    int& jobs = out.Jobs;
    // An option given twice is refused: silently taking the last value would export what nobody asked for.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.Help = true;
            return {};
        }
        // Only a bare name is recorded, so a second "--all" is refused. A value taken at 357 is
        // skipped by the loop and never lands here, even when it begins with "--".
        if (a.rfind("--", 0) == 0 && a.find('=') == std::string::npos && !seen.insert(a).second)
            return a + " is given more than once";
        if ((a == "--stand-alone" && seen.count("--server")) ||
            (a == "--server" && seen.count("--stand-alone")))
            return "give at most one of --server and --stand-alone";
        // The clash check above has already refused --server, so clearing the host leaves a plain
        // stand-alone connection.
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
            // A missing or empty value is refused by naming the option alone. A value starting
            // with "--" is still taken as the value.
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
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
                // `jobs` stays 0 (the default) unless --jobs is given, and it is then kept within
                // 1..MaxSeasonJobs.
                if (!parseCount(value, 1, MaxSeasonJobs, jobs))
                    return "--jobs needs a number from 1 to " + std::to_string(MaxSeasonJobs);
            } else {
                // This branch is --password-file, the only name left in the list above.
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
            return "the password is read from --password-file or --password-stdin only";
        // An unknown "--x=abc" is reported as "--x", so the text after '=' is never shown.
        if (a.rfind("--", 0) == 0) return "unknown argument: " + a.substr(0, a.find('='));
        // A word that is not an option is reported by its 1-based position: {"--all", "abc"} gives
        // "number 2".
        return "unknown argument (number " + std::to_string(i + 1) + ")";
    }
    if (all) {
        if (haveData || seen.count("--out"))
            return "--all exports every data set: give --out-dir <folder> instead of --data and --out";
        if (seen.count("--pdf")) return "--pdf goes with --data (one data set)";
        if (outDir.empty()) return "--all needs --out-dir <folder>";
    } else {
        for (const char* option : {"--out-dir", "--jobs", "--json"})
            if (seen.count(option)) return std::string(option) + " goes with --all";
        if (!haveData) return "--data <folder> is required";
    }
    if (options.OperatorCode.empty()) return "--operator <code> is required";
    // The condition is true when neither source is given (true == true) or when both are given
    // (false == false).
    if (passwordFile.empty() == !passwordStdin)
        return "give the password with exactly one of --password-file and --password-stdin";
    return {};
}

} // namespace morvik
