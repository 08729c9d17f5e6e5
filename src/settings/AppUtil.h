#pragma once
// Small text helpers shared by the start-up, the wizard and the data checks.

#include <string>
#include <string_view>

namespace morvik {

// Replaces every `delimiter` by a line break, splits into lines and returns line `n` (1-based); empty when
// there is no such line. A line break already in the text also ends a line.
std::string SplitField(std::string_view text, std::string_view delimiter, int n);

// Version texts of up to three numbers ("9.0.0", "10.1", "9"): each is read as major, minor and revision
// (missing parts and parts that are not numbers count 0), formatted "%.2d%.2d%.2d" and read as a number.
// True when the value of `a` is above 0 and not below the value of `b`; an empty `a` therefore fails.
bool CompareVersions(std::string_view a, std::string_view b);
// The number a version text compares as (9.0.0 -> 90000); 0 when it cannot be formed.
long long versionValue(std::string_view version);

// Decimal integer with an optional sign and surrounding blanks; false when the text is anything else or
// does not fit in `long long`.
bool parseDecimal(std::string_view text, long long& value);

} // namespace morvik
