#pragma once
// The values of the selected company that the depreciation schedules need.
//
// They are read here from the company database on their own. The company information record of the
// database layer holds the same values once the data set is open; LoadGenkaCompanyValues is the single
// point to replace when the schedules take them from that record instead.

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

// >>> The single point to replace: reads ACCDEF1 of the open company database through `query` (in the
// running company-data transaction). Raises EDatabaseError on a database failure and std::runtime_error
// when ACCDEF1 has no row.
TGenkaCompanyValues LoadGenkaCompanyValues(AccQuery& query);

} // namespace morvik
