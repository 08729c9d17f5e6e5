/*
 * Text helpers. SplitField turns each delimiter into a line break and returns one line.
 * parseDecimal reads a trimmed integer. versionValue splits a version on '.', reads up to three
 * parts with parseDecimal and joins them into one comparable number. CompareVersions compares two
 * such numbers.
 */
#include "settings/AppUtil.h"

#include "platform/MojiBunkatu.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace morvik {

std::string SplitField(std::string_view text, std::string_view delimiter, int n) {
    // Line numbers are 1-based, so n below 1 finds nothing.
    if (n < 1) return {};
    std::string s;
    // With an empty delimiter only the line breaks already in the text split it.
    if (delimiter.empty()) {
        s.assign(text);
    } else {
        std::size_t pos = 0;
        for (;;) {
            std::size_t hit = text.find(delimiter, pos);
            if (hit == std::string_view::npos) {
                s.append(text.substr(pos));
                break;
            }
            s.append(text.substr(pos, hit - pos));
            s += '\n';
            // Skips the whole delimiter, so adjacent delimiters give an empty field. "a,,b" split
            // at "," gives the lines a, "" and b.
            pos = hit + delimiter.size();
        }
    }
    // Lines end at CR, LF or CRLF; a final line break does not start another line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\r' || s[i] == '\n') {
            lines.push_back(s.substr(start, i - start));
            // A CR directly followed by an LF counts as one break.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // "a\n" yields one line, and an empty text yields none, so every n returns empty for it.
    if (start < s.size()) lines.push_back(s.substr(start));
    if (static_cast<std::size_t>(n) > lines.size()) return {};
    return lines[static_cast<std::size_t>(n) - 1];
}

bool parseDecimal(std::string_view text, long long& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Only a plus sign is removed here; a minus sign is left for from_chars to read.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // Trailing characters ("12a") or a value beyond long long's range make the text no number.
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    value = v;
    return true;
}

long long versionValue(std::string_view version) {
    TMojiBunkatu parts;
    parts.Delimiter = '.';
    parts.Split(version);
    long long n[3] = {0, 0, 0};
    // A fourth part (a build number) does not take part in the comparison.
    for (int i = 0; i < 3 && i < parts.Count(); ++i) {
        long long v = 0;
        // A part outside ±9999999, or one that is not a number, stays 0.
        if (parseDecimal(parts.Item(i), v) && v >= -9999999 && v <= 9999999) n[i] = v;
    }
    char buf[64];
    // A precision of 2 pads each part to at least two digits. 9.0.0 gives "90000" and 10.1.0 gives
    // "100100".
    std::snprintf(buf, sizeof buf, "%.2lld%.2lld%.2lld", n[0], n[1], n[2]);
    long long value = 0;
    // A minus sign inside the text (a negative minor or revision) makes it no number: 0.
    if (!parseDecimal(buf, value)) return 0;
    return value;
}

bool CompareVersions(std::string_view a, std::string_view b) {
    long long va = versionValue(a);
    // A version that yields 0 never passes, whatever b is.
    return va > 0 && va >= versionValue(b);
}

} // namespace morvik
