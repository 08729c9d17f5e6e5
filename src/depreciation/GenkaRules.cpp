#include "depreciation/GenkaRules.h"

#include "platform/Cp932.h"

#include <cmath>
#include <cstdio>

namespace morvik {
namespace {

// The Japanese calendar of the operating system, newest era first: start date and the calendar year
// before the era's first year.
struct Era {
    const char* name;
    int year, month, day;
    int yearOffset;
};
const Era kEras[] = {
    {"令和", 2019, 5, 1, 2018},  {"平成", 1989, 1, 8, 1988}, {"昭和", 1926, 12, 25, 1925},
    {"大正", 1912, 7, 30, 1911}, {"明治", 1868, 1, 1, 1867},
};

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", v);
    return buf;
}

} // namespace

Currency RoundCurr(std::int32_t mode, Currency amount) {
    switch (mode) {
    case 0:
        return amount / kYen * kYen;
    case 2: {
        Currency whole = amount / kYen * kYen;
        if (whole != amount) whole += amount > 0 ? kYen : -kYen;
        return whole;
    }
    default:
        if (amount >= 0) return (amount + kYen / 2) / kYen * kYen;
        return (amount - kYen / 2) / kYen * kYen;
    }
}

Currency MulCurr(Currency amount, long double factor) {
    long double p = static_cast<long double>(amount) * factor;
    long double fl = std::floor(p);
    long double diff = p - fl;
    long double r = fl;
    if (diff > 0.5L)
        r = fl + 1;
    else if (diff == 0.5L && std::fmod(fl, 2.0L) != 0)
        r = fl + 1;
    return static_cast<Currency>(r);
}

std::string FormatCurr(Currency amount) {
    Currency yen = RoundCurr(1, amount) / kYen;
    if (yen == 0) return {};
    return std::to_string(yen);
}

std::string FormatCurr0(Currency amount) {
    return std::to_string(RoundCurr(1, amount) / kYen);
}

std::string FormatRate3(double rate) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%1.3f", rate);
    return buf;
}

std::string FormatRate5(double rate) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%1.5f", rate);
    return buf;
}

void JapaneseEraOf(platform::SerialDate date, std::string& eraName, int& eraYear) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    const Era* era = &kEras[std::size(kEras) - 1];
    for (const Era& e : kEras) {
        if (date >= platform::encodeDate(e.year, e.month, e.day)) {
            era = &e;
            break;
        }
    }
    eraName = era->name;
    eraYear = y - era->yearOffset;
}

TEraDateParts EraDateParts(platform::SerialDate date) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    TEraDateParts p;
    int eraYear = 0;
    JapaneseEraOf(date, p.gg, eraYear);
    p.ee = twoDigits(eraYear);
    p.mm = twoDigits(m);
    p.dd = twoDigits(d);
    return p;
}

std::string FitBytesCp932(std::string_view bytes, int width) {
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    std::string s(bytes.substr(0, w));
    s.resize(w, ' ');
    for (std::size_t i = 0; i < w;) {
        if (!platform::isLeadByte(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (i + 1 >= w) {
            s[i] = ' ';
            break;
        }
        if (!platform::isTrailByte(static_cast<unsigned char>(s[i + 1]))) s[i] = s[i + 1] = ' ';
        i += 2;
    }
    return s;
}

std::vector<std::string> SplitBytesCp932(std::string_view bytes, int width) {
    std::vector<std::string> pieces;
    if (bytes.empty() || width <= 0) {
        pieces.emplace_back(bytes);
        return pieces;
    }
    const std::size_t n = bytes.size();
    std::size_t pos = 0; // always the first byte of a character
    while (pos < n) {
        std::size_t take = std::min(static_cast<std::size_t>(width), n - pos);
        for (std::size_t i = pos; i < pos + take;) {
            if (!platform::isLeadByte(static_cast<unsigned char>(bytes[i]))) {
                ++i;
                continue;
            }
            if (i == pos + take - 1) {
                --take;
                break;
            }
            i += 2;
        }
        // A width of one byte cannot hold a double-byte character: the character is taken whole rather
        // than never moving on.
        if (take == 0) take = std::min<std::size_t>(2, n - pos);
        pieces.emplace_back(bytes.substr(pos, take));
        pos += take;
    }
    return pieces;
}

std::string FitBytes(std::string_view text, int width) {
    if (isAscii(text)) return FitBytesCp932(text, width);
    return platform::fromCp932(FitBytesCp932(platform::toCp932(text, true), width), true);
}

std::vector<std::string> SplitBytes(std::string_view text, int width) {
    if (isAscii(text)) return SplitBytesCp932(text, width);
    std::vector<std::string> pieces = SplitBytesCp932(platform::toCp932(text, true), width);
    for (std::string& p : pieces)
        p = platform::fromCp932(p, true);
    return pieces;
}

} // namespace morvik
