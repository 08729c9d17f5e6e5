// GUI entry of the wizard "連動ﾃﾞｰﾀの作成". Started directly, or by the tax-return product with one
// argument "window,message,wParam,path"; the exit status is the outcome (0 file created, 1 cancelled,
// 2 failed or stopped at start-up).
#include "app/forms/RendoApplication.h"
#include "platform/StandardStreams.h"

#include <cstdio>
#include <string_view>

namespace {

const char* const kUsage =
    "usage: morvik-rendo [window,message,wParam,path]\n"
    "       morvik-rendo --help | --version\n"
    "\nThe wizard \"連動ﾃﾞｰﾀの作成\": after the operator's login it leads through the choice of a company\n"
    "data set, the output file and a summary, and writes the depreciation statements of the data set's\n"
    "fixed-asset ledger as the tax-return product's intermediate file (format RC25, Shift_JIS).\n"
    "\nWithout an argument the wizard asks for the output file. The tax-return product starts it with one\n"
    "argument of four comma-separated fields (its window, a message number, a message parameter, the file\n"
    "to write) and is told the outcome when the wizard closes. Without a window to show on, use\n"
    "morvik-export.\n"
    "\n  --help     this text\n"
    "  --version  the program's version\n"
    "\nexit status: 0 file created, 1 cancelled, 2 failed or stopped at start-up\n";

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    // Asked on a terminal: answered there, before any window or display is needed. Every other argument
    // goes to the wizard, which refuses what is not the launching product's argument in a message box.
    if (argc == 2) {
        const std::string_view arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("morvik-rendo %s\n", MORVIK_VERSION);
            return 0;
        }
    }
    return morvik::RunRendo(argc, argv);
}
