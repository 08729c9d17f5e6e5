#pragma once
// Japanese eras and the era-aware date texts. The era list comes from the catalogue's GENGO table (newest
// first); when the table gives nothing the built-in list is installed. Whether dates are written with era
// names is the operator's calendar setting (bit 9 of SYSDEF Reserve4), passed in by the caller.

#include "platform/DateUtil.h"

#include <string>
#include <vector>

namespace morvik {

struct TGengoRec {
    std::string Name;                   // "令和"
    std::string Sign;                   // "R"
    platform::SerialDate StartDate = 0; // first day of the era
    int StartYear = 0;                  // calendar year of the era's first year
};

using TGengoList = std::vector<TGengoRec>;

struct TWarekiRec {
    std::string Name; // empty when no era applies
    std::string Sign;
    int Year = 0; // era year, or the calendar year when no era applies
    int Month = 0;
    int Day = 0;
};

// 明治, 大正, 昭和, 平成, 令和, newest first.
const TGengoList& BuiltInEraList();

// The newest era (in list order) whose start date is not after `date`. A date before every era gets the
// oldest era, with an era year of 0 or less. With an empty list, or a date of 0 or less, the name and sign
// are empty and the year is the calendar year.
TWarekiRec ToWareki(platform::SerialDate date, const TGengoList& eras);

// The calendar setting of SYSDEF Reserve4: bit 9 set = dates are written with era names.
bool EraModeOfReserve4(int reserve4);

// The date text "yyyy年m月d日": "%4d年%2d月%2d日" in Western mode, "%s %2d年%2d月%2d日" with the era name
// and era year in era mode.
std::string DateText(platform::SerialDate date, bool eraMode, const TGengoList& eras);
// One end of a period text: "%s %.2d/%.2d/%.2d" with the era sign in era mode, else "yyyy/mm/dd".
std::string PeriodDateText(platform::SerialDate date, bool eraMode, const TGengoList& eras);
// "%s ～ %s" of the two dates.
std::string PeriodText(platform::SerialDate from, platform::SerialDate to, bool eraMode,
                       const TGengoList& eras);

} // namespace morvik
