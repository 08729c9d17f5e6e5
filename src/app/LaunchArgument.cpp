/*
 * Turns the arguments after the program name into a TLaunchArgs, with parseField checking each
 * comma-separated number against the range of its field's type.
 */
#include "app/LaunchArgument.h"

#include "settings/AppUtil.h"

#include <limits>

namespace morvik {

namespace {

template <typename T> bool parseField(const std::string& text, T& out) {
    long long v = 0;
    if (!parseDecimal(text, v)) return false;
    // The text is read as long long first, so "2147483648" parses but exceeds the int32 maximum,
    // which makes NotifyMsg, and so the whole argument, Invalid.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
}

} // namespace

LaunchParse parseLaunchArguments(const std::vector<std::string>& args, TLaunchArgs& out) {
    out = TLaunchArgs{};
    if (args.empty()) return LaunchParse::Standalone;
    if (args.size() > 1) return LaunchParse::Invalid;
    const std::string& a = args.front();
    // Fields go into r and reach out only once all three numbers parse, so an Invalid result
    // leaves out at its zero defaults.
    TLaunchArgs r;
    if (!parseField(SplitField(a, ",", 1), r.ParentWnd) || !parseField(SplitField(a, ",", 2), r.NotifyMsg) ||
        !parseField(SplitField(a, ",", 3), r.NotifyWParam))
        return LaunchParse::Invalid;
    r.TargetPath = SplitField(a, ",", 4);
    out = r;
    return LaunchParse::Launched;
}

} // namespace morvik
