#pragma once
// The wizard's one launch argument, as the tax-return product passes it. It comes from outside the program
// and is fuzzed (fuzz/fuzz_launch_argument.cpp), so it stands apart from the rest of the start-up.

#include <cstdint>
#include <string>
#include <vector>

namespace morvik {

// The one launch argument: "window,message,wParam,path".
struct TLaunchArgs {
    std::int64_t ParentWnd = 0;
    std::int32_t NotifyMsg = 0;
    std::int32_t NotifyWParam = 0;
    std::string TargetPath;
    bool Launched() const {
        return ParentWnd != 0 || NotifyMsg != 0 || NotifyWParam != 0 || !TargetPath.empty();
    }
};

enum class LaunchParse { Standalone, Launched, Invalid };

// Parses the command-line arguments after the program name. No argument: stand-alone, all fields 0 and
// empty. One argument: its four comma-separated fields; the path is only the text up to a fourth comma.
// More than one argument, or a number field that is not a decimal integer of its range: Invalid (the
// invalid-argument text applies).
LaunchParse parseLaunchArguments(const std::vector<std::string>& args, TLaunchArgs& out);

} // namespace morvik
