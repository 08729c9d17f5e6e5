#pragma once
// The figures of one fixed asset for the current fiscal year, worked out the way an accounting product keeps
// them in its asset table KS_SISAN: the asset is depreciated year by year from the year it was acquired up to
// the current year, so that the year's base amount, rate, depreciation and book value at year end agree with
// each other and with the published rate tables.
//
// Rules followed (Japanese corporate-tax depreciation, simplified to whole months):
//  - assets acquired before 2007-04-01 use the old methods (straight-line on 90 % of the price, declining
//    balance with the old rates) down to 5 % of the price, then the remaining 5 % less 1 yen over 60 months
//    from the first year that begins on or after 2007-04-01;
//  - later assets use the new straight-line rate or the 250 % (acquired to 2012-03-31) or 200 % (from
//    2012-04-01) declining-balance table with guarantee amount, revised acquisition price and revised rate,
//    down to a memorandum value of 1 yen (intangible assets to 0);
//  - TEIRITU200 moves a 250 % asset to the 200 % table from the first year beginning on or after 2012-04-01,
//    its book value then becoming the adjusted acquisition price; TEIRITU250 keeps the 250 % table for an
//    asset acquired from 2012-04-01 in a year that began before that day;
//  - equal instalments spread the amount over the period's months; lump-sum assets take a third a year;
//    small-amount assets are expensed in the year acquired; lease assets spread (price - guaranteed residual)
//    over the lease months.
// Fractions of a yen follow the company's rounding setting (SDAI_HASUU1).

#include "platform/DateUtil.h"

#include <cstdint>

namespace morvik::demo {

// KS_SISAN.GSHOUHOU.
enum class Method : int {
    StraightLine = 1,
    DecliningBalance = 2,
    EqualInstalment = 3,
    LumpSum = 4,
    SmallAmount = 5,
    Lease = 6,
};

struct FiscalYear {
    platform::SerialDate kishu = 0;  // first day
    platform::SerialDate kimatu = 0; // last day
    int rounding = 0;                // 0 truncate, 1 half up, 2 up
};

// What is known of an asset when it is acquired.
struct AssetPlan {
    Method method = Method::StraightLine;
    platform::SerialDate acquired = 0;
    std::int64_t priceYen = 0; // acquisition price; lump sum: the group's total; lease: the lease asset value
    int life = 0;              // useful life, instalment period or lease term, in years
    std::int64_t residualYen = 0; // lease: guaranteed residual value
    bool intangible = false;      // depreciated to 0 (no memorandum yen, no 5 % limit)
    bool teiritu250 = false;
    bool teiritu200 = false;
    int specialPercent = 0;      // special (additional) depreciation in the first year, per cent of the price
    bool revisedEntered = false; // the revised acquisition price was entered by hand ...
    std::int64_t revisedEnteredDelta = 0; // ... differing from the computed one by this many yen
};

// The KS_SISAN values of the current fiscal year. Amounts and the rate are in 1/10000 (CURRENCY).
struct AssetYear {
    std::int64_t syutokin = 0;
    std::int64_t kisokin = 0;
    int taiyouyy = 0;
    std::int64_t syouritu = 0;
    int syoukikanStr = 0;
    int syoukikanEnd = 0;
    std::int64_t futusyoukin = 0;
    std::int64_t warisyoukin = 0;
    std::int64_t syoukinkei = 0;
    std::int64_t matumisyoukin = 0;
    std::int64_t kaitei = 0;      // KAITEISYUTOKUKAGAKU
    std::int64_t kaiteiInput = 0; // KAITEISYUTOKUKAGAKU_INPUT
    int isInpKaitei = 0;          // ISINPKAITEISYUTOKUKAGAKU
    std::int64_t zanka = 0;       // ZANKAHOSYOUGAKU
    int teiritu250 = 0;
    int teiritu200 = 0;
    std::int64_t syutokuKagakuChosei = 0; // SYUTOKUKAGAKUCHOSEI
    bool revisedPhase = false;            // declining balance: the revised rate applies this year
};

inline constexpr std::int64_t kYen = 10000; // one yen in CURRENCY units

// The day the new methods begin and the day the 200 % table begins.
platform::SerialDate NewMethodStart();
platform::SerialDate Table200Start();

// `date` moved by whole years (the day clamped to the month's length).
platform::SerialDate AddYears(platform::SerialDate date, int years);

// num / den (both non-negative) rounded by the company's setting.
std::int64_t RoundDiv(std::int64_t num, std::int64_t den, int rounding);

// The current year's values of the asset. An asset acquired after the year's last day is treated as acquired
// in the current year's last month.
AssetYear ComputeAssetYear(const AssetPlan& plan, const FiscalYear& year);

} // namespace morvik::demo
