#pragma once
// The values of the selected company that the depreciation schedules need.
//
// They come from the company information record TACCINF, which the database module fills when the data
// set is opened (fnGetAccInfo), with its month counts. The schedules can also run on a company query of
// their own without an opened data set (a tool, a test); they then read the few columns from ACCDEF1.

#include "database/records/AccInfo.h"
#include "depreciation/AccQuery.h"
#include "platform/DateUtil.h"

#include <cstdint>

namespace morvik {

struct TGenkaCompanyValues {
    platform::SerialDate KISHU = 0;  // first day of the fiscal year
    platform::SerialDate KIMATU = 0; // last day of the fiscal year
    platform::SerialDate KAISI = 0;  // the day processing started
    std::int32_t SIME = 99;          // closing day of the accounting month: 1 to 28, or 99 for month end
    std::int32_t SDAI_HASUU1 = 0;    // fraction rounding of the lump-sum totals (a RoundCurr mode)
    std::int32_t MonthsToKaisi = 0;  // months from KISHU's accounting month to KAISI's
    std::int32_t MonthsToKimatu = 0; // months from KISHU's accounting month to KIMATU's

    // Months processed in the fiscal year: 12 for a twelve-month year processed from its first month.
    std::int32_t ProcessedMonths() const { return MonthsToKimatu - MonthsToKaisi + 1; }
};

// The values from the given columns, with the two month counts derived.
TGenkaCompanyValues MakeGenkaCompanyValues(platform::SerialDate kishu, platform::SerialDate kimatu,
                                           platform::SerialDate kaisi, std::int32_t sime,
                                           std::int32_t sdaiHasuu1);

// The values of an opened company's information record, with its month counts.
TGenkaCompanyValues GenkaCompanyValuesOf(const TACCINF& inf);

// The values of the company the schedules work on: those of AccInf() when it holds an opened company (a
// first day is set); otherwise ACCDEF1 read through `query` (in the running company-data transaction),
// which raises EDatabaseError on a database failure and std::runtime_error when ACCDEF1 has no row.
TGenkaCompanyValues LoadGenkaCompanyValues(AccQuery& query);

} // namespace morvik
