// Batch entry: makes the intermediate file of one company data set without the wizard, through the same
// core path as the wizard's Finish. Every message is printed as text on the standard error; the path of
// the written file goes to the standard output.
#include "app/ExportRun.h"
#include "controls/Dialogs.h"
#include "platform/SpecialFolders.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace morvik;

namespace {

const char* const kUsage =
    "usage: morvik-export --data <folder> [--out <file>]\n"
    "\n"
    "Makes the intermediate file (format RC25, Shift_JIS) of the depreciation statements of one company\n"
    "data set, as the wizard's Finish does.\n"
    "\n"
    "  --data <folder>  the company data set's folder (the one holding tlvacc.fdb); required\n"
    "  --out <file>     the file to write; default: the file last used (Morvik.ini EXPORTFILE)\n"
    "  --help           this text\n"
    "\n"
    "The installation is the one of this program's folder (AppInfo.ini beside it) and the MORVIK_*\n"
    "variables of the environment.\n"
    "\n"
    "exit status: 0 file written, 1 stopped (no depreciable asset), 2 failed\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "morvik-export: %s\n\n%s", what.c_str(), kUsage);
    return kBatchFailed;
}

} // namespace

int main(int argc, char** argv) {
    TBatchExportOptions options;
    options.ExePath = platform::exePath();
    bool haveData = false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--data" || a == "--out") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return usageError(a + " needs a value");
            (a == "--data" ? options.DataFolder : options.OutFile) = args[++i];
            haveData = haveData || a == "--data";
            continue;
        }
        return usageError("unknown argument: " + a);
    }
    if (!haveData) return usageError("--data <folder> is required");

    TextDialogs text;
    setDialogs(&text);
    std::string file;
    const int code = RunBatchExport(options, &file);
    setDialogs(nullptr);
    if (code == kBatchCreated) std::printf("%s\n", file.c_str());
    return code;
}
