/*
 * Works out one asset's current-year KS_SISAN figures by replaying its depreciation year by year,
 * from the fiscal year that holds the acquisition date up to the current year, with the book value
 * carried in whole yen and converted to CURRENCY units (kYen) only when the current year's figures
 * are stored. Small helpers turn dates into month counts and year offsets, published rates into
 * integer thousandths, and divisions into the company's rounding mode through RoundDiv. State that
 * must survive from one year to the next lives in locals of ComputeAssetYear that the loop updates
 * in order: the old-method five-year spread, the declining-balance revised phase, the move to the
 * 200 % table with its adjusted price, and the months already used by instalment and lease assets.
 */
#include "demo/LedgerModel.h"

#include "depreciation/GenkaRates.h"

#include <algorithm>
#include <cmath>

namespace morvik::demo {

using platform::SerialDate;

namespace {

// Months counted from year 0, so that a difference of two keys is a span of months. For example,
// April of year Y is Y*12+3 and March of Y+1 is Y*12+14, so an inclusive span between them is
// 14-3+1 = 12.
int monthKey(SerialDate d) {
    int y = 0, m = 0, day = 0;
    platform::decodeDate(d, y, m, day);
    return y * 12 + (m - 1);
}

// A published rate in thousandths (0.034 -> 34) or, for guarantee rates, in hundred-thousandths.
std::int64_t milli(double rate) {
    // llround rather than a cast, so that a product landing just below a whole number (33.9999…)
    // still gives 34.
    return std::llround(rate * 1000.0);
}
std::int64_t hundredThousandths(double rate) {
    // For example, a guarantee rate of 0.01000 becomes 1000.
    return std::llround(rate * 100000.0);
}

// a * b / 10 in CURRENCY units, ties to even: the price times a five-decimal guarantee rate.
std::int64_t roundHalfEvenTenth(std::int64_t v) {
    // The remainder picks the rounding. v = 25 gives q 2, r 5 and an even q, so it stays 2. v = 35
    // gives an odd q of 3, so it becomes 4. v = 36 rounds up to 4.
    std::int64_t q = v / 10, r = v % 10;
    if (r > 5 || (r == 5 && (q % 2) != 0)) ++q;
    return q;
}

// Index (0 = current year, -1 the year before, ...) of the fiscal year that holds `date`.
int yearOffsetOf(SerialDate date, const FiscalYear& fy) {
    // A date after the year's last day counts as the current year, so such an asset is depreciated
    // from the current year's last month.
    if (date > fy.kimatu) return 0;
    int y = 0, m = 0, d = 0, ky = 0, km = 0, kd = 0;
    platform::decodeDate(date, y, m, d);
    platform::decodeDate(fy.kishu, ky, km, kd);
    // Starts from the calendar-year difference, then steps back one year when the fiscal year's
    // anniversary in that calendar year falls after the date. Example: the year begins April 1 of
    // Y and the date is in February of Y-3. off is -3, but April 1 of Y-3 lies after the date, so
    // off becomes -4.
    int off = y - ky;
    if (AddYears(fy.kishu, off) > date) --off;
    // Caps the offset at the current year, for a fiscal year longer than twelve months whose date
    // lies past the first anniversary of its start.
    return std::min(off, 0);
}

} // namespace

SerialDate NewMethodStart() {
    return platform::encodeDate(2007, 4, 1);
}
SerialDate Table200Start() {
    return platform::encodeDate(2012, 4, 1);
}

SerialDate AddYears(SerialDate date, int years) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    y += years;
    // Moving February 29 into a year that is not a leap year gives February 28.
    d = std::min(d, platform::daysInMonth(y, m));
    return platform::encodeDate(y, m, d);
}

std::int64_t RoundDiv(std::int64_t num, std::int64_t den, int rounding) {
    // A denominator of zero or less yields no amount, rather than a division by zero.
    if (den <= 0) return 0;
    if (rounding == 0) return num / den;
    if (rounding == 2) return (num + den - 1) / den;
    // Rounding 1, and any other value, rounds half up. 10/4 = 2.5 gives (20+4)/8 = 3, and 10/3
    // gives 23/6 = 3. Rounding 2 is the ceiling, so 10/3 gives 4.
    return (2 * num + den) / (2 * den);
}

// Each loop pass depreciates m months of one fiscal year and deducts normal plus special from bv.
// Only the pass for t = 0 writes the year's fields into out, so earlier years shape the result
// only through bv and the latched phase flags.
AssetYear ComputeAssetYear(const AssetPlan& plan, const FiscalYear& fy) {
    const int r = fy.rounding;
    const std::int64_t price = plan.priceYen;
    const int life = std::max(plan.life, 0);
    const bool oldMethod = plan.acquired < NewMethodStart();
    // The 1-yen memorandum value stays on the books for tangible assets; intangible ones go down
    // to 0.
    const std::int64_t memo = plan.intangible ? 0 : 1;
    const TGenkaRateRec& rec250 = GenkaRate(TGenkaRateTable::Teiritu250, life);
    const TGenkaRateRec& rec200 = GenkaRate(TGenkaRateTable::Teiritu200, life);

    const int firstYear = yearOffsetOf(plan.acquired, fy);
    // Months of the current fiscal year, inclusive and at least 1. A normal year gives 12, and a
    // shortened first year of six months gives 6.
    const int currentMonths = std::max(1, monthKey(fy.kimatu) - monthKey(fy.kishu) + 1);
    // For a year that begins in April, a July acquisition gives month 4. Earlier years clamp to 12
    // and the current year to its own length.
    const int acquiredMonth = // month number of the acquisition within its fiscal year, 1-based
        std::clamp(monthKey(std::min(plan.acquired, fy.kimatu)) - monthKey(AddYears(fy.kishu, firstYear)) + 1,
                   1, firstYear == 0 ? currentMonths : 12);

    // Old methods: the 95 % limit and the five-year spread of the rest.
    const std::int64_t limit5 = plan.intangible ? 0 : price * 5 / 100;
    // Once set, fivePhase stays set for all later years, even though later book values no longer
    // meet its starting condition.
    bool fivePhase = false;
    // Declining balance, new methods.
    bool revised = false;
    std::int64_t revisedPrice = 0;
    bool switched200 = false;
    std::int64_t adjustedPrice = 0;
    // Instalments and leases: months used so far.
    int monthsUsed = 0;

    AssetYear out;
    out.syutokin = price * kYen;
    out.taiyouyy = life;
    out.teiritu250 = plan.teiritu250 ? 1 : 0;
    out.teiritu200 = plan.teiritu200 ? 1 : 0;
    if (plan.method == Method::Lease) out.zanka = plan.residualYen * kYen;

    std::int64_t bv = price; // book value, whole yen
    for (int t = firstYear; t <= 0; ++t) {
        const SerialDate yearStart = AddYears(fy.kishu, t);
        const int monthsInYear = t == 0 ? currentMonths : 12;
        const int firstMonth = t == firstYear ? acquiredMonth : 1;
        // Months depreciated this year. In a 12-month year with acquisition month 4, m is 9; in
        // every later year it is the whole year.
        const int m = std::max(0, monthsInYear - firstMonth + 1);
        int lastMonth = monthsInYear;

        std::int64_t normal = 0, special = 0, kisokin = 0, rate = 0;
        switch (plan.method) {
        case Method::StraightLine:
        case Method::DecliningBalance: {
            const bool sl = plan.method == Method::StraightLine;
            // Straight line works on the price every year, declining balance on the book value at
            // the start of the year.
            kisokin = sl ? price : bv;
            if (oldMethod) {
                rate = milli(sl ? rec250.KyuTeigakuRitu : rec250.KyuTeirituRitu);
                if (plan.intangible) {
                    normal = std::min(bv, RoundDiv(price * rate * m, 12000, r));
                } else if (fivePhase || (bv <= limit5 && yearStart >= NewMethodStart())) {
                    fivePhase = true;
                    normal = std::min(bv - memo, RoundDiv((limit5 - 1) * m, 60, r));
                } else if (bv > limit5) {
                    // Old straight line depreciates 90 % of the price. With a price of 1,000,000
                    // yen, a rate of 100 (0.100) and 12 months, that is 1,000,000*9*100*12/120,000
                    // = 90,000 yen, capped so that bv stops at the 5 % limit.
                    const std::int64_t annual = sl ? RoundDiv(price * 9 * rate * m, 10 * 1000 * 12, r)
                                                   : RoundDiv(bv * rate * m, 12000, r);
                    normal = std::min(bv - limit5, annual);
                }
            } else if (sl) {
                rate = milli(rec250.TeigakuRitu);
                // With a price of 1,200,000 yen, a rate of 100 and 12 months:
                // 1,200,000*100*12/12,000 = 120,000 yen, capped so that the memorandum value
                // remains.
                normal = std::min(bv - memo, RoundDiv(price * rate * m, 12000, r));
            } else {
                // The table of this year.
                bool use200 = plan.acquired >= Table200Start()
                                  ? !(plan.teiritu250 && !plan.teiritu200)
                                  : (plan.teiritu200 && yearStart >= Table200Start());
                // In the first year on the 200 % table, an asset moved there takes its book value
                // as the adjusted price. revised is cleared so that the guarantee test starts over
                // against the new table.
                if (plan.teiritu200 && plan.acquired < Table200Start() && use200 && !switched200) {
                    switched200 = true;
                    adjustedPrice = bv;
                    revised = false;
                }
                const TGenkaRateRec& rec = use200 ? rec200 : rec250;
                rate = milli(rec.TeirituRitu);
                const std::int64_t g = hundredThousandths(rec.HosyouRitu);
                // Guarantee and amount before adjustment, in CURRENCY units, as the schedules compare them.
                const std::int64_t ga =
                    switched200 ? (adjustedPrice * g / 100000) * kYen : roundHalfEvenTenth(price * g);
                const std::int64_t pa = bv * rate * 10;
                // The first year in which the amount falls below the guarantee latches the revised
                // phase. The book value at that point becomes the revised price, and every later
                // year applies the revised rate to it.
                if (!revised && pa < ga) {
                    revised = true;
                    revisedPrice = bv;
                }
                const std::int64_t annual = revised
                                                ? RoundDiv(revisedPrice * milli(rec.KaiteiRitu) * m, 12000, r)
                                                : RoundDiv(bv * rate * m, 12000, r);
                // The cap at bv - memo keeps the memorandum value, and the max with 0 keeps a
                // fully depreciated asset at zero rather than negative.
                normal = std::min(std::max<std::int64_t>(bv - memo, 0), annual);
            }
            // Special depreciation applies only in the acquisition year under the new methods. It
            // is clamped so that normal plus special leave the memorandum value. Example: 30 % of
            // 1,000,000 yen is 300,000 yen.
            if (t == firstYear && plan.specialPercent > 0 && !oldMethod)
                special = std::clamp<std::int64_t>(RoundDiv(price * plan.specialPercent, 100, r), 0,
                                                   std::max<std::int64_t>(bv - memo - normal, 0));
            break;
        }
        case Method::EqualInstalment: {
            kisokin = price;
            const int total = std::max(1, life * 12);
            const int left = std::max(0, total - monthsUsed);
            const int used = std::min(m, left);
            // When this year uses up the remaining months, the whole book value goes, absorbing
            // any rounding left by earlier years.
            normal = used == left ? bv : std::min(bv, RoundDiv(price * used, total, r));
            monthsUsed += used;
            // The schedule ends inside the year. With firstMonth 1 and 5 months left, lastMonth
            // becomes 5.
            if (used < m) lastMonth = firstMonth + used - 1;
            break;
        }
        case Method::LumpSum: {
            kisokin = price;
            // Each of the first two years takes a full third, whatever the acquisition month, and
            // the third year takes the rest. 300,000 yen gives 100,000, 100,000 and then the
            // remaining 100,000. A 6-month current year takes 300,000*6/36 = 50,000.
            const int yearNo = t - firstYear; // a third in each of the first three years
            if (yearNo < 2)
                normal = std::min(bv, RoundDiv(price * monthsInYear, 36, r));
            else if (yearNo == 2)
                normal = bv;
            break;
        }
        case Method::SmallAmount:
            kisokin = price;
            // The whole price goes in the acquisition year; every later year has no depreciation.
            if (t == firstYear) normal = bv;
            break;
        case Method::Lease: {
            // Only price minus residual is spread. 600,000 yen with a 60,000 yen residual over 60
            // months gives 540,000*12/60 = 108,000 yen a year, and the book value ends at the
            // residual.
            const std::int64_t base = price - plan.residualYen;
            kisokin = base;
            const int total = std::max(1, life * 12);
            const int left = std::max(0, total - monthsUsed);
            const int used = std::min(m, left);
            normal = used == left ? bv - plan.residualYen
                                  : std::min(bv - plan.residualYen, RoundDiv(base * used, total, r));
            monthsUsed += used;
            if (used < m) lastMonth = firstMonth + used - 1;
            break;
        }
        }
        normal = std::max<std::int64_t>(normal, 0);

        if (t == 0) {
            out.kisokin = kisokin * kYen;
            // Converts thousandths to 1/10000: 34 becomes 340.
            out.syouritu = rate * 10; // thousandths -> 1/10000
            out.syoukikanStr = firstMonth;
            // When no month is depreciated this year, the end month comes out as one less than the
            // start month, for example start 1 and end 0.
            out.syoukikanEnd = std::max(lastMonth, firstMonth - 1);
            out.futusyoukin = normal * kYen;
            out.warisyoukin = special * kYen;
            out.syoukinkei = (normal + special) * kYen;
            // Book value at the end of the current year, after this year's normal and special
            // depreciation.
            out.matumisyoukin = (bv - normal - special) * kYen;
            out.revisedPhase = revised;
            if (revised) out.kaitei = revisedPrice * kYen;
            if (switched200) out.syutokuKagakuChosei = adjustedPrice * kYen;
        }
        bv -= normal + special;
    }

    // The hand-entered price is the computed revised price plus the delta. A revised price of
    // 500,000 yen with a delta of 3 gives 5,000,030,000 CURRENCY units.
    if (plan.revisedEntered && out.kaitei != 0) {
        out.kaiteiInput = out.kaitei + plan.revisedEnteredDelta * kYen;
        out.isInpKaitei = 1;
    }
    return out;
}

} // namespace morvik::demo
