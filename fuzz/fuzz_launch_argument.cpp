// The wizard's launch argument "window,message,wParam,path", as the launching product hands it over.
// Invariants: a launched parse has number fields of their ranges and a path without the fourth comma's
// rest, and writing the fields back gives the same parse; anything else is Invalid, never a crash.

#include "app/LaunchArgument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace morvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string arg(reinterpret_cast<const char*>(data), size);
    TLaunchArgs a;
    const LaunchParse r = parseLaunchArguments({arg}, a);
    if (r == LaunchParse::Standalone) std::abort(); // one argument is never stand-alone
    if (r == LaunchParse::Invalid) {
        if (a.Launched()) std::abort(); // nothing half-filled
        return 0;
    }
    if (a.TargetPath.find(',') != std::string::npos) std::abort();
    const std::string again = std::to_string(a.ParentWnd) + "," + std::to_string(a.NotifyMsg) + "," +
                              std::to_string(a.NotifyWParam) + "," + a.TargetPath;
    TLaunchArgs b;
    if (parseLaunchArguments({again}, b) != LaunchParse::Launched || b.ParentWnd != a.ParentWnd ||
        b.NotifyMsg != a.NotifyMsg || b.NotifyWParam != a.NotifyWParam || b.TargetPath != a.TargetPath)
        std::abort();
    TLaunchArgs c;
    if (parseLaunchArguments({arg, arg}, c) != LaunchParse::Invalid) std::abort();
    return 0;
}
