// morvik-launcher: stands in for the tax-return product that launches the wizard. It listens on the
// launching-window channel under a window handle of its own, starts the wizard with the one argument
// "handle,message,wParam,path", and prints every message the wizard sends to its window as it arrives:
// "ENABLE 0", "ENABLE 1", "FOREGROUND", "POST <message> <wParam> <lParam>" (lParam: 0 file created,
// 1 cancelled, 2 failed). At the end it says whether its window was left enabled and the wizard's exit
// status.
//
//   morvik-launcher [--program <path>] [--handle <n>] [--message <n>] [--wparam <n>] <output path>
//                   [-- <arguments put before the launch argument>]
//
// --program   the wizard (default: morvik-rendo beside this program, else on PATH)
// --handle    the window handle (default: this process's id)
// --message   the message posted at the end (default 32769)
// --wparam    the message parameter (default 1; 0 makes the wizard take the output path from its link
//             settings instead of the argument)
#include "platform/ChildProcess.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowChannel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: morvik-launcher [--program <path>] [--handle <n>] [--message <n>] [--wparam <n>] <output path>\n"
    "                       [-- <arguments put before the launch argument>]\n";

int usage(const std::string& what) {
    std::fprintf(stderr, "morvik-launcher: %s\n%s", what.c_str(), kUsage);
    return 2;
}

bool number(const std::string& text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    std::string program;
    long long handle = static_cast<long long>(::getpid()), message = 32769, wparam = 1;
    std::string output;
    std::vector<std::string> before;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            before.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--program" || a == "--handle" || a == "--message" || a == "--wparam") {
            if (i + 1 >= args.size()) return usage(a + " needs a value");
            const std::string& v = args[++i];
            long long n = 0;
            if (a == "--program")
                program = v;
            else if (!number(v, n))
                return usage(a + " needs a decimal number");
            else if (a == "--handle")
                handle = n;
            else if (a == "--message")
                message = n;
            else
                wparam = n;
            continue;
        }
        if (!output.empty()) return usage("one output path only");
        output = a;
    }
    if (output.empty()) return usage("the output path is missing");
    if (handle == 0) return usage("the window handle must not be 0");
    if (program.empty()) {
        const std::string beside = platform::exeDir() + "/morvik-rendo";
        program = std::filesystem::exists(beside) ? beside : "morvik-rendo";
    }

    platform::WindowChannelListener window(handle);
    bool enabled = true;
    auto drain = [&] {
        while (auto m = window.receive(0)) {
            std::printf("%s\n", m->c_str());
            std::fflush(stdout);
            if (*m == "ENABLE 0") enabled = false;
            if (*m == "ENABLE 1") enabled = true;
        }
    };

    const std::string launch =
        std::to_string(handle) + "," + std::to_string(message) + "," + std::to_string(wparam) + "," + output;
    std::vector<std::string> childArgs = before;
    childArgs.push_back(launch);
    std::printf("starting %s %s\n", program.c_str(), launch.c_str());
    std::fflush(stdout);
    platform::ChildOptions options;
    options.onPoll = drain;
    const platform::ChildResult r = platform::runChild(program, childArgs, options);
    // The post is the wizard's last act; take what is still on its way.
    for (int i = 0; i < 10; ++i) {
        if (auto m = window.receive(20)) {
            std::printf("%s\n", m->c_str());
            if (*m == "ENABLE 0") enabled = false;
            if (*m == "ENABLE 1") enabled = true;
        }
    }
    drain();
    if (!r.started) {
        std::fprintf(stderr, "morvik-launcher: %s\n", r.error.c_str());
        return 2;
    }
    if (!r.output.empty()) {
        std::printf("--- output of the wizard\n%s", r.output.c_str());
        if (r.output.back() != '\n') std::printf("\n");
        std::printf("---\n");
    }
    std::printf("window %s\n", enabled ? "enabled" : "still disabled");
    std::printf("exit %d\n", r.exitCode);
    return 0;
}
