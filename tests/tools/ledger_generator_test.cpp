// The ledger generator and the year figures it books: worked examples of each method, the consistency of a
// large generated ledger with the rules the schedules apply, determinism, and the bulk writer on a real
// company database.

#include "../support/TempDir.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "demo/DatabaseFiles.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "depreciation/GenkaRates.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace morvik::test {
namespace {

using demo::AssetPlan;
using demo::AssetYear;
using demo::FiscalYear;
using demo::Method;
using platform::encodeDate;

constexpr std::int64_t Y = demo::kYen;

FiscalYear april2025(int rounding = 0) {
    return {encodeDate(2025, 4, 1), encodeDate(2026, 3, 31), rounding};
}

AssetPlan plan(Method m, platform::SerialDate acquired, std::int64_t price, int life) {
    AssetPlan p;
    p.method = m;
    p.acquired = acquired;
    p.priceYen = price;
    p.life = life;
    return p;
}

struct Example {
    const char* name;
    AssetPlan plan;
    FiscalYear year;
    std::int64_t kisokin, futu, wari, matumi;
    int str, end;
};

TEST(LedgerModel, YearFiguresFollowTheRulesOfEachMethod) {
    AssetPlan special = plan(Method::DecliningBalance, encodeDate(2025, 7, 15), 7'480'000, 10);
    special.specialPercent = 30;
    AssetPlan lease = plan(Method::Lease, encodeDate(2023, 1, 1), 18'000'000, 7);
    lease.residualYen = 1'800'000;
    const Example cases[] = {
        // Old straight line: 90 % of the price at the old rate 0.020 a year (ten months in the first year).
        {"old straight line", plan(Method::StraightLine, encodeDate(1996, 6, 15), 185'000'000, 50),
         april2025(), 185'000'000, 3'330'000, 0, 185'000'000 - 2'775'000 - 3'330'000 * 28 - 3'330'000, 1, 12},
        // New straight line from the seventh month of the year: six months of 0.200.
        {"new straight line, part year", plan(Method::StraightLine, encodeDate(2025, 10, 1), 1'650'000, 5),
         april2025(), 1'650'000, 165'000, 0, 1'485'000, 7, 12},
        // 200 % declining balance in the year acquired: nine months at 0.200, plus 30 % special depreciation.
        {"declining balance with special depreciation", special, april2025(), 7'480'000, 1'122'000, 2'244'000,
         7'480'000 - 1'122'000 - 2'244'000, 4, 12},
        // Old declining balance after reaching 5 %: (5 % - 1 yen) / 60 a month.
        {"old declining balance, five-year spread",
         plan(Method::DecliningBalance, encodeDate(2003, 8, 20), 12'600'000, 15), april2025(), 378'002,
         125'999, 0, 252'003, 1, 12},
        // Lump sum: a third a year, the last third what is left.
        {"lump sum, second year", plan(Method::LumpSum, encodeDate(2024, 4, 1), 876'500, 3), april2025(),
         876'500, 292'166, 0, 292'168, 1, 12},
        {"equal instalments", plan(Method::EqualInstalment, encodeDate(2022, 7, 1), 1'500'000, 5),
         april2025(), 1'500'000, 300'000, 0, 375'000, 1, 12},
        {"small amount, this year", plan(Method::SmallAmount, encodeDate(2026, 3, 31), 199'800, 5),
         april2025(), 199'800, 199'800, 0, 0, 12, 12},
        {"small amount, the year before", plan(Method::SmallAmount, encodeDate(2025, 3, 31), 265'000, 6),
         april2025(), 265'000, 0, 0, 0, 1, 12},
        // Lease: (price - guaranteed residual) over 84 months.
        // Each year's share is truncated: 3 months in the year of 2023-01, then 12 a year.
        {"lease with residual", lease, april2025(), 16'200'000, 2'314'285, 0,
         18'000'000 - 578'571 - 3 * 2'314'285, 1, 12},
        // Rounding up (setting 2) of a third of 100 yen.
        {"lump sum rounded up", plan(Method::LumpSum, encodeDate(2025, 4, 1), 100, 3), april2025(2), 100, 34,
         0, 66, 1, 12},
    };
    for (const Example& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetYear y = demo::ComputeAssetYear(c.plan, c.year);
        EXPECT_EQ(y.syutokin, c.plan.priceYen * Y);
        EXPECT_EQ(y.kisokin, c.kisokin * Y);
        EXPECT_EQ(y.futusyoukin, c.futu * Y);
        EXPECT_EQ(y.warisyoukin, c.wari * Y);
        EXPECT_EQ(y.syoukinkei, (c.futu + c.wari) * Y);
        EXPECT_EQ(y.matumisyoukin, c.matumi * Y);
        EXPECT_EQ(y.syoukikanStr, c.str);
        EXPECT_EQ(y.syoukikanEnd, c.end);
    }
}

TEST(LedgerModel, TransitionToTheTwoHundredPercentTableStartsFromTheBookValueOf2012) {
    AssetPlan p = plan(Method::DecliningBalance, encodeDate(2010, 6, 1), 13'500'000, 15);
    p.teiritu200 = true;
    const AssetYear y = demo::ComputeAssetYear(p, april2025());
    // The 200 % rate of life 15 applies, and the adjusted price is what was left on 2012-04-01.
    EXPECT_EQ(y.teiritu200, 1);
    EXPECT_EQ(y.syouritu, std::llround(GenkaRate(TGenkaRateTable::Teiritu200, 15).TeirituRitu * 1000) * 10);
    const std::int64_t fy2010 = std::int64_t{13'500'000} * 167 * 10 / 12000; // ten months at 0.167
    const std::int64_t fy2011 = (std::int64_t{13'500'000} - fy2010) * 167 / 1000;
    EXPECT_EQ(y.syutokuKagakuChosei, (13'500'000 - fy2010 - fy2011) * Y);
    EXPECT_GT(y.syoukinkei, 0);
}

// The rule the declining-balance schedule applies: the revised price and rate are shown when the guarantee
// amount exceeds the amount before adjustment. A generated ledger must book its revised prices exactly then.
bool scheduleSeesRevisedPhase(const AssetYear& y, const AssetPlan& p, const FiscalYear& fy) {
    const bool table200 = p.acquired >= encodeDate(2012, 4, 1)
                              ? !(y.teiritu250 == 1 && y.teiritu200 != 1)
                              : (y.teiritu200 == 1 && fy.kimatu >= encodeDate(2012, 4, 1));
    const double g =
        GenkaRate(table200 ? TGenkaRateTable::Teiritu200 : TGenkaRateTable::Teiritu250, y.taiyouyy)
            .HosyouRitu;
    const std::int64_t g5 = std::llround(g * 100000);
    std::int64_t ga = 0;
    if (y.teiritu200 == 1)
        ga = y.syutokuKagakuChosei / Y * g5 / 100000 * Y;
    else
        ga = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(y.syutokin) * g5 / 100000.0));
    const std::int64_t pa = y.kisokin / Y * (y.syouritu / 10) * 10;
    return ga > pa;
}

TEST(LedgerGenerator, GeneratedYearsCloseConsistentlyAcrossEveryMethod) {
    demo::LedgerSpec spec;
    spec.count = 20000;
    spec.seed = 7;
    spec.year = april2025();
    demo::LedgerGenerator gen(spec);
    std::array<int, 7> perMethod{};
    int revised = 0, transition = 0;
    for (std::int64_t i = 0; i < spec.count; ++i) {
        const demo::AssetEntry e = gen.next();
        const AssetYear y = demo::ComputeAssetYear(e.plan, spec.year);
        SCOPED_TRACE(e.name);
        ++perMethod[static_cast<int>(e.plan.method)];
        ASSERT_LE(platform::cp932Width(e.name), 40u);
        ASSERT_LE(e.plan.acquired, spec.year.kimatu);
        ASSERT_EQ(y.syoukinkei, y.futusyoukin + y.warisyoukin);
        ASSERT_GE(y.futusyoukin, 0);
        ASSERT_GE(y.matumisyoukin, 0);
        ASSERT_LE(y.syoukikanStr, y.syoukikanEnd + 1);
        ASSERT_GE(y.syoukikanStr, 1);
        ASSERT_LE(y.syoukikanEnd, 12);
        switch (e.plan.method) {
        case Method::StraightLine:
            ASSERT_EQ(y.kisokin, y.syutokin);
            ASSERT_GE(y.matumisyoukin, e.plan.intangible ? 0 : Y);
            break;
        case Method::DecliningBalance:
            ASSERT_EQ(y.matumisyoukin, y.kisokin - y.syoukinkei);
            ASSERT_GE(y.matumisyoukin, Y);
            if (e.plan.acquired >= encodeDate(2007, 4, 1)) {
                ASSERT_EQ(scheduleSeesRevisedPhase(y, e.plan, spec.year), y.kaitei > 0);
                if (y.kaitei > 0) ++revised;
                if (y.teiritu200) ++transition;
            }
            break;
        case Method::Lease:
            ASSERT_GE(y.matumisyoukin, y.zanka);
            ASSERT_EQ(y.kisokin, y.syutokin - y.zanka);
            break;
        case Method::SmallAmount:
            ASSERT_EQ(y.syoukinkei, e.plan.acquired >= spec.year.kishu ? y.syutokin : 0);
            break;
        case Method::LumpSum:
        case Method::EqualInstalment:
            ASSERT_LE(y.syoukinkei, y.kisokin);
            break;
        }
    }
    // Shares of the methods (straight line 48 %, declining balance 24 %, small amount 11 %, lump sum 7 %,
    // lease 6 %, equal instalments 4 %), within a few points.
    const double expected[7] = {0, 48, 24, 4, 7, 11, 6};
    for (int m = 1; m <= 6; ++m)
        EXPECT_NEAR(100.0 * perMethod[m] / spec.count, expected[m], 2.0) << "method " << m;
    EXPECT_GT(revised, 0);
    EXPECT_GT(transition, 0);
}

TEST(LedgerGenerator, SameSeedGivesTheSameLedgerAndAnotherSeedAnother) {
    demo::LedgerSpec spec;
    spec.seed = 42;
    spec.year = april2025();
    demo::LedgerGenerator a(spec), b(spec);
    spec.seed = 43;
    demo::LedgerGenerator c(spec);
    int differs = 0;
    for (int i = 0; i < 500; ++i) {
        const demo::AssetEntry x = a.next(), y = b.next(), z = c.next();
        ASSERT_EQ(x.name, y.name);
        ASSERT_EQ(x.kcode, y.kcode);
        ASSERT_EQ(x.plan.acquired, y.plan.acquired);
        ASSERT_EQ(x.plan.priceYen, y.plan.priceYen);
        ASSERT_EQ(x.plan.life, y.plan.life);
        if (x.plan.priceYen != z.plan.priceYen || x.plan.acquired != z.plan.acquired) ++differs;
    }
    EXPECT_GT(differs, 400);
}

TEST(LedgerGenerator, WritesTheRequestedNumberOfAssetsWithEveryMethodIntoACompanyDatabase) {
    TempDir dir;
    const std::string db = dir.file("tlvacc.fdb");
    FbConnectParams params;
    params.userName = DefaultDbUser;
    params.password = DefaultDbPassword;
    const std::string sql = demo::DefaultSqlDir();
    demo::CreateDatabaseQuickly(db, {sql + "/company.sql", sql + "/company_opt_teiritu.sql"}, params);

    FbAttachment att;
    att.open(db, params);
    demo::LedgerSpec spec;
    spec.count = 3000;
    spec.seed = 11;
    spec.year = april2025();
    const demo::LedgerResult r = demo::GenerateLedger(att, spec, 1000);
    EXPECT_EQ(r.rows, 3000);
    EXPECT_TRUE(r.teirituColumns);
    // Appending continues the record numbers.
    spec.seed = 12;
    spec.count = 500;
    EXPECT_EQ(demo::GenerateLedger(att, spec, 1000).rows, 500);

    FbTransaction tx(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::read});
    tx.begin();
    FbQuery q(tx);
    q.setSql("SELECT COUNT(*) AS N, COUNT(DISTINCT REC) AS RECS, MIN(REC) AS LO, MAX(REC) AS HI, "
             "COUNT(DISTINCT GSHOUHOU) AS METHODS, SUM(TEIRITU200) AS T200, "
             "SUM(CASE WHEN SYOUKINKEI = FUTUSYOUKIN + WARISYOUKIN THEN 1 ELSE 0 END) AS CLOSED "
             "FROM KS_SISAN");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger("N"), 3500);
    EXPECT_EQ(q.asInteger("RECS"), 3500);
    EXPECT_EQ(q.asInteger("LO"), 1);
    EXPECT_EQ(q.asInteger("HI"), 3500);
    EXPECT_EQ(q.asInteger("METHODS"), 6);
    EXPECT_GT(q.asInteger("T200"), 0);
    EXPECT_EQ(q.asInteger("CLOSED"), 3500);
    q.close();
    q.setSql("SELECT COUNT(*) FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(0), 3500);
    q.close();
    for (int m = 1; m <= 6; ++m)
        EXPECT_GT(r.perMethod[static_cast<std::size_t>(m)], 0) << m;
    tx.commit();
}

} // namespace
} // namespace morvik::test
