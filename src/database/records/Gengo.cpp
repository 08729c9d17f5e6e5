/*
 * Converts serial dates into Japanese era dates and formats them as display texts, with the era
 * name or sign or as plain Western dates. ToWareki picks the era from a newest-first list.
 * DateText and PeriodDateText choose between ToWareki and plain decodeDate by the caller's eraMode
 * flag, and PeriodText joins two PeriodDateText results.
 */
#include "database/records/Gengo.h"

#include <cstdio>

namespace morvik {
namespace {

std::string format(const char* fmt, const std::string& s, int a, int b, int c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, s.c_str(), a, b, c);
    return buf;
}

std::string format(const char* fmt, int a, int b, int c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

} // namespace

const TGengoList& BuiltInEraList() {
    using platform::encodeDate;
    static const TGengoList list = {
        {"令和", "R", encodeDate(2019, 5, 1), 2019},   {"平成", "H", encodeDate(1989, 1, 8), 1989},
        {"昭和", "S", encodeDate(1926, 12, 25), 1926}, {"大正", "T", encodeDate(1912, 7, 30), 1912},
        {"明治", "M", encodeDate(1868, 9, 8), 1868},
    };
    return list;
}

TWarekiRec ToWareki(platform::SerialDate date, const TGengoList& eras) {
    TWarekiRec w;
    int year = 0;
    platform::decodeDate(date, year, w.Month, w.Day);
    w.Year = year;
    // Year, month and day are already set from the calendar date, so this early return gives a
    // Western date with an empty name and sign.
    if (eras.empty() || date <= 0) return w;
    // Starting from the oldest era means a date before every start still gets an era. The loop
    // takes the first era in list order that starts on or before the date, which is the newest
    // only because the list runs newest first.
    const TGengoRec* era = &eras.back();
    for (const TGengoRec& e : eras) {
        if (e.StartDate <= date) {
            era = &e;
            break;
        }
    }
    w.Name = era->Name;
    w.Sign = era->Sign;
    // For example, 2019-05-01 under 令和 (2019) gives year 1, and a date in 1860 falls back to 明治
    // and gives 1860 - 1868 + 1 = -7.
    w.Year = year - era->StartYear + 1;
    return w;
}

bool EraModeOfReserve4(int reserve4) {
    return (reserve4 & 512) != 0;
}

std::string DateText(platform::SerialDate date, bool eraMode, const TGengoList& eras) {
    if (eraMode) {
        TWarekiRec w = ToWareki(date, eras);
        return format("%s %2d年%2d月%2d日", w.Name, w.Year, w.Month, w.Day);
    }
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    return format("%4d年%2d月%2d日", y, m, d);
}

std::string PeriodDateText(platform::SerialDate date, bool eraMode, const TGengoList& eras) {
    if (eraMode) {
        TWarekiRec w = ToWareki(date, eras);
        return format("%s %.2d/%.2d/%.2d", w.Sign, w.Year, w.Month, w.Day);
    }
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    return format("%.4d/%.2d/%.2d", y, m, d);
}

std::string PeriodText(platform::SerialDate from, platform::SerialDate to, bool eraMode,
                       const TGengoList& eras) {
    return PeriodDateText(from, eraMode, eras) + " ～ " + PeriodDateText(to, eraMode, eras);
}

} // namespace morvik
