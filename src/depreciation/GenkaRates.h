#pragma once
// The declining-balance rate tables of the depreciation schedules: the published Japanese tables for the
// 250 % method (assets acquired from 1 April 2007 to 31 March 2012, with the old-method rates beside them)
// and the 200 % method (assets acquired from 1 April 2012). One record per useful life 0 to 100; lives 0 and
// 1 have no rates.

#include <array>
#include <cstdint>

namespace morvik {

struct TGenkaRateRec {
    std::int32_t TaiyouNensu; // useful life in years
    double TeigakuRitu;       // straight-line rate
    double TeirituRitu;       // declining-balance rate
    double KaiteiRitu;        // revised rate
    double HosyouRitu;        // guarantee rate
    double KyuTeigakuRitu;    // old straight-line rate
    double KyuTeirituRitu;    // old declining-balance rate
};

enum class TGenkaRateTable { Teiritu250, Teiritu200 };

const std::array<TGenkaRateRec, 101>& GenkaRateTable(TGenkaRateTable table);

// The record of a useful life. A life outside 0 to 100 has no record in the published tables; it reads as
// a record without rates (like lives 0 and 1), never outside the tables.
const TGenkaRateRec& GenkaRate(TGenkaRateTable table, std::int64_t usefulLife);

} // namespace morvik
