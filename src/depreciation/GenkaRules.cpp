/*
 * Carries out the value rules the schedules share: rounding and multiplying amounts held in
 * 1/10000 yen, formatting them and rates as the forms write them, and turning dates into
 * Japanese-era parts. The era helpers share kEras, searched newest first through start dates
 * encoded once. BusinessYearOnScreen prints a year's first and last days through EraDateParts and
 * EraDateOnScreen.
 */
#include "depreciation/GenkaRules.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// This must stay newest first, because eraOf returns the first era that starts on or before the
// date. The era year is the calendar year minus yearOffset, e.g. 2019 - 2018 = 1.
const Era kEras[] = {
    {"令和", 2019, 5, 1, 2018},  {"平成", 1989, 1, 8, 1988}, {"昭和", 1926, 12, 25, 1925},
    {"大正", 1912, 7, 30, 1911}, {"明治", 1868, 1, 1, 1867},
};

std::string twoDigits(int v) {
    // A value outside 0 to 99 falls back to printf, which pads to at least two digits: -5 gives
    // "-05" and 123 gives "123".
    if (v >= 0 && v < 100) return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", v);
    return buf;
}

} // namespace

Currency RoundCurr(std::int32_t mode, Currency amount) {
    switch (mode) {
    case 0:
        // Integer division truncates toward zero, so 12345 (1.2345 yen) gives 10000 and -12345
        // gives -10000.
        return amount / kYen * kYen;
    case 2: {
        Currency whole = amount / kYen * kYen;
        // For example, 10001 gives 20000 and -10001 gives -20000.
        if (whole != amount) whole += amount > 0 ? kYen : -kYen;
        return whole;
    }
    default:
        // For example, 15000 gives 20000, -15000 gives -20000 and 14999 gives 10000.
        if (amount >= 0) return (amount + kYen / 2) / kYen * kYen;
        return (amount - kYen / 2) / kYen * kYen;
    }
}

Currency MulCurr(Currency amount, long double factor) {
    const long double p = static_cast<long double>(amount) * factor;
    // Nearest, ties to even, without depending on the floating-point rounding mode.
    auto whole = static_cast<Currency>(p); // toward zero
    const long double rest = p - static_cast<long double>(whole);
    // An exact half goes to the even neighbour: 12.5 stays 12, 13.5 becomes 14, and -13.5 becomes
    // -14 because (-13 & 1) is 1.
    if (rest > 0.5L || (rest == 0.5L && (whole & 1)))
        ++whole;
    else if (rest < -0.5L || (rest == -0.5L && (whole & 1)))
        --whole;
    return whole;
}

std::string FormatCurr(Currency amount) {
    // Rounding comes first, so 4999 (0.4999 yen) becomes 0 and is written as empty text.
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

std::string FormatCurrRate3(Currency rate) {
    // In magnitude, so that the most negative amount has a magnitude too.
    const std::uint64_t magnitude =
        rate < 0 ? 0 - static_cast<std::uint64_t>(rate) : static_cast<std::uint64_t>(rate);
    // The fourth decimal rounds half up on the magnitude: 625 gives 63 thousandths ("0.063") and
    // 1234 gives 123.
    const std::uint64_t thousandths = (magnitude + 5) / 10;
    char buf[48];
    // The sign stays on a negative rate that rounds to zero, as "%1.3f" writes it.
    std::snprintf(buf, sizeof buf, "%s%llu.%03llu", rate < 0 ? "-" : "",
                  static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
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
    // 30 April 2019 gives 平成 and year 2019 - 1988 = 31; the next day gives 令和 and year 1.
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

std::string EraDateOnScreen(const std::string_view* parts, std::size_t count) {
    static const char* const units[] = {"", "年", "月", "日"};
    bool any = false;
    for (std::size_t i = 0; i < count; ++i)
        any = any || !parts[i].empty();
    if (!any) return {};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // The era's first year is read 元年, not 01年.
        if (i == 1 && (parts[i] == "01" || parts[i] == "1"))
            out += "元";
        else
            out.append(parts[i]);
        out += i < 4 ? units[i] : "";
    }
    return out;
}

std::string BusinessYearOnScreen(platform::SerialDate date, platform::SerialDate yearStart) {
    if (date == 0 || yearStart == 0) return {};
    int y = 0, m = 0, d = 0, sy = 0, sm = 0, sd = 0;
    platform::decodeDate(date, y, m, d);
    platform::decodeDate(yearStart, sy, sm, sd);
    const auto startIn = [&](int year) {
        // The start day is clamped to the month's length in that year, so a start of 29 February
        // becomes 28 February in a non-leap year.
        return platform::encodeDate(year, sm, std::min(sd, platform::daysInMonth(year, sm)));
    };
    int startYear = y;
    // With an April 1 start, 10 February 2024 falls before 1 April 2024, so its year began on 1
    // April 2023.
    if (date < startIn(startYear)) --startYear;
    const platform::SerialDate from = startIn(startYear);
    // The year ends the day before the next year's start, giving 31 March 2024 in that example.
    const platform::SerialDate to = startIn(startYear + 1) - 1;
    const auto onScreen = [](platform::SerialDate day) {
        const TEraDateParts p = EraDateParts(day);
        const std::string_view parts[] = {p.gg, p.ee, p.mm, p.dd};
        return EraDateOnScreen(parts, 4);
    };
    return onScreen(from) + "～" + onScreen(to);
}

} // namespace morvik
