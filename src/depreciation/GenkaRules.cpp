#include "depreciation/GenkaRules.h"

#include "platform/Cp932.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iconv.h>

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

// Conversions for the names of every asset row: one converter per direction is kept open (opening one
// costs more than converting a name). Characters without a form in the target become "?" (or U+FFFD), as
// the lossy conversions of the platform do.
class Converter {
public:
    Converter(const char* to, const char* from, std::string_view replacement, bool fromUtf8)
        : cd_(iconv_open(to, from)), replacement_(replacement), fromUtf8_(fromUtf8) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string run(std::string_view in) {
        std::string out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            int err = errno;
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
            out.append(replacement_);
            std::size_t skip = 1;
            if (fromUtf8_) {
                auto c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            skip = std::min(skip, left);
            src += skip;
            left -= skip;
        }
        return out;
    }

private:
    iconv_t cd_;
    std::string_view replacement_;
    bool fromUtf8_;
};

std::string toCp932Lossy(std::string_view utf8) {
    thread_local Converter c("CP932", "UTF-8", "?", true);
    return c.ok() ? c.run(utf8) : platform::toCp932(utf8, true);
}

std::string fromCp932Lossy(std::string_view cp932) {
    thread_local Converter c("UTF-8", "CP932", "\xEF\xBF\xBD", false);
    return c.ok() ? c.run(cp932) : platform::fromCp932(cp932, true);
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::string twoDigits(int v) {
    if (v >= 0 && v < 100) return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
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
    const long double p = static_cast<long double>(amount) * factor;
    // Nearest, ties to even, without depending on the floating-point rounding mode.
    auto whole = static_cast<Currency>(p); // toward zero
    const long double rest = p - static_cast<long double>(whole);
    if (rest > 0.5L || (rest == 0.5L && (whole & 1)))
        ++whole;
    else if (rest < -0.5L || (rest == -0.5L && (whole & 1)))
        --whole;
    return whole;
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

namespace {

const Era& eraOf(platform::SerialDate date) {
    static const auto starts = [] {
        std::array<platform::SerialDate, std::size(kEras)> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = platform::encodeDate(kEras[i].year, kEras[i].month, kEras[i].day);
        return a;
    }();
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (date >= starts[i]) return kEras[i];
    return kEras[std::size(kEras) - 1];
}

} // namespace

void JapaneseEraOf(platform::SerialDate date, std::string& eraName, int& eraYear) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    const Era& era = eraOf(date);
    eraName = era.name;
    eraYear = y - era.yearOffset;
}

TEraDateParts EraDateParts(platform::SerialDate date) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    const Era& era = eraOf(date);
    TEraDateParts p;
    p.gg = era.name;
    p.ee = twoDigits(y - era.yearOffset);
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
    return fromCp932Lossy(FitBytesCp932(toCp932Lossy(text), width));
}

std::vector<std::string> SplitBytes(std::string_view text, int width) {
    if (isAscii(text)) return SplitBytesCp932(text, width);
    std::vector<std::string> pieces = SplitBytesCp932(platform::toCp932(text, true), width);
    for (std::string& p : pieces)
        p = platform::fromCp932(p, true);
    return pieces;
}

} // namespace morvik
