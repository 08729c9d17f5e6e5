#pragma once
// The value rules the depreciation schedules share: amounts of the CURRENCY domain (1/10000 yen) and their
// text patterns, rates, the rounding rule, era date parts and the byte-width fitting of names (counted on
// code page 932 bytes, never splitting a double-byte character).

#include "depreciation/AccQuery.h"
#include "platform/DateUtil.h"
#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

inline constexpr Currency kYen = 10000;

// Rounds an amount to whole yen (the result keeps its four decimals, all zero): mode 0 truncates toward
// zero; mode 2 moves any fraction one yen away from zero; mode 1 and every other value round half away from
// zero.
Currency RoundCurr(std::int32_t mode, Currency amount);

// An amount times a factor, taken to four decimals (nearest, ties to even). The product is formed in
// extended precision, as the accounting product computes it.
Currency MulCurr(Currency amount, long double factor);

// Pattern "#": whole yen (halves away from zero), no separators, "-" for negatives, empty for zero.
std::string FormatCurr(Currency amount);
// Pattern "0": as "#", but zero is written "0".
std::string FormatCurr0(Currency amount);
// "%1.3f" and "%1.5f" of a rate held as a binary floating value (the rate tables).
std::string FormatRate3(double rate);
std::string FormatRate5(double rate);
// "%1.3f" of a rate held as an amount of the CURRENCY domain (SYOURITU): the decimal value itself, a fourth
// decimal of 5 rounding away from zero, as the published rate tables print it (0.0625 gives "0.063"; through
// a binary double, which holds 0.0625 exactly and 0.1235 just below, printf would give "0.062" and "0.123").
std::string FormatCurrRate3(Currency rate);

// The acquisition-date parts of the schedules from the Japanese calendar: era name ("gg", e.g. "平成"),
// era year as two digits ("ee"), month and day as two digits ("mm", "dd").
struct TEraDateParts {
    std::string gg, ee, mm, dd;
};
TEraDateParts EraDateParts(platform::SerialDate date);
// The era name and era year of a date. A date before the first era (1 January 1868) counts in the first era
// with a year of 0 or less.
void JapaneseEraOf(platform::SerialDate date, std::string& eraName, int& eraYear);

// A date's parts joined as the forms print them ("令和03年04月01日"; three parts give the year and month),
// with 元年 for the first year of an era, as a person reads it (the file keeps its two digits). Empty when
// every part is empty.
std::string EraDateOnScreen(const std::string_view* parts, std::size_t count);
// The business year, of a company whose year starts on the day and month of `yearStart`, in which `date`
// falls: "令和05年04月01日～令和06年03月31日" (元年 likewise). Empty for no date.
std::string BusinessYearOnScreen(platform::SerialDate date, platform::SerialDate yearStart);

} // namespace morvik
