#include "ScheduleFixture.h"

#include "database/fb/DbError.h"

#include <map>

using namespace morvik;
using namespace morvik::test;

namespace {

// Expected row: the given columns, every other column empty, in the schedule's code order.
template <std::size_t N>
std::vector<std::pair<std::string, std::string>> expectedRow(const TGenkaCodes<N>& codes,
                                                             std::map<std::size_t, std::string> values) {
    std::vector<std::pair<std::string, std::string>> row;
    for (std::size_t k = 0; k < N; ++k)
        row.emplace_back(codes[k], values.count(k) ? values[k] : "");
    return row;
}

const std::string kTeigaku = "TEIGAKU_MEISAI_19_";
const std::string kTeiritu = "TEIRITU_MEISAI_19_";

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Straight-line schedule

TEST_F(ScheduleTest, OneStraightLineAssetGivesOneFullRowUnderItsTable) {
    Asset a;
    a.WARISYOUKIN = 0;
    ParsedData data = make({a});
    EXPECT_EQ(status, kGenkaMade);
    ASSERT_TRUE(data.hasData);
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160119"});
    ParsedRow row = only(data, "HJK160119");
    EXPECT_EQ(row.element, "TEIGAKU_MEISAI_19");
    EXPECT_EQ(row.line, "1");
    EXPECT_EQ(row.items, expectedRow(TeigakuCodes(), {{0, "2"},
                                                      {1, "車両運搬具      "},
                                                      {3, "営業車          "},
                                                      {4, "令和"},
                                                      {5, "02"},
                                                      {6, "06"},
                                                      {7, "15"},
                                                      {8, "令和"},
                                                      {9, "02"},
                                                      {10, "06"},
                                                      {11, "12"},
                                                      {12, "12"},
                                                      {13, "10"},
                                                      {14, "1000000"},
                                                      {16, "1000000"},
                                                      {17, "500000"},
                                                      {20, "500000"},
                                                      {21, "100000"},
                                                      {23, "600000"},
                                                      {34, "1000000"},
                                                      {35, "0.100"},
                                                      {36, "100000"},
                                                      {39, "100000"},
                                                      {40, "100000"},
                                                      {47, "100000"},
                                                      {48, "100000"}}));
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ScheduleTest, StraightLineOldMethodUpTo31March2007NewMethodFrom1April) {
    Asset before, from;
    before.SYUTODATE = D(2007, 3, 31);
    from.SYUTODATE = D(2007, 4, 1);
    ParsedData data = make({before, from});
    const ParsedTable* t = data.table("HJK160119");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0][kTeigaku + "0410"], "平成");
    EXPECT_EQ(t->rows[0][kTeigaku + "0420"], "19");
    EXPECT_EQ(t->rows[0][kTeigaku + "1700"], "100000"); // case A: ten per cent
    EXPECT_EQ(t->rows[0][kTeigaku + "2500"], "");
    EXPECT_EQ(t->rows[1][kTeigaku + "1700"], ""); // case B
    EXPECT_EQ(t->rows[1][kTeigaku + "2500"], "1000000");
    EXPECT_EQ(t->rows[1].line, "2");
}

TEST_F(ScheduleTest, StraightLineFiveYearCaseAroundFivePerCentOfThePrice) {
    struct Case {
        const char* name;
        platform::SerialDate kishu, kimatu;
        Currency kei, matumi;
        bool fiveYear;
    } cases[] = {
        {"equal", D(2023, 4, 1), D(2024, 3, 31), Y(10000), Y(51728), true},
        {"one yen less", D(2023, 4, 1), D(2024, 3, 31), Y(10000), Y(51727), true},
        {"one yen more", D(2023, 4, 1), D(2024, 3, 31), Y(10000), Y(51729), false},
        {"a fraction more", D(2023, 4, 1), D(2024, 3, 31), Y(10000), Y(51728) + 1, false},
        {"year starting before April 2007", D(2006, 4, 1), D(2007, 3, 31), Y(10000), Y(0), false},
        {"year ending after but starting before", D(2007, 1, 1), D(2007, 12, 31), Y(10000), Y(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q = FakeAccQuery();
        kishu = c.kishu;
        kimatu = c.kimatu;
        kaisi = c.kishu;
        Asset a;
        a.SYUTODATE = D(2000, 5, 1);
        a.SYUTOKIN = Y(1234567);
        a.SYOURITU = 0.1;
        a.SYOUKINKEI = c.kei;
        a.MATUMISYOUKIN = c.matumi;
        a.FUTUSYOUKIN = Y(9000);
        a.WARISYOUKIN = Y(1000);
        ParsedRow row = only(make({a}), "HJK160119");
        EXPECT_EQ(row[kTeigaku + "1700"], "123456");
        EXPECT_EQ(row[kTeigaku + "1800"], "61728");
        if (c.fiveYear) {
            for (const char* code : {"1900", "2000", "2100", "2210", "2220", "2310", "2320"})
                EXPECT_EQ(row[kTeigaku + code], "") << code;
            EXPECT_EQ(row[kTeigaku + "2400"], "10000");
        } else {
            EXPECT_EQ(row[kTeigaku + "1900"], "1111111");
            EXPECT_EQ(row[kTeigaku + "2000"], "0.100");
            EXPECT_EQ(row[kTeigaku + "2100"], "9000");
            EXPECT_EQ(row[kTeigaku + "2220"], "1000");
            EXPECT_EQ(row[kTeigaku + "2310"], "(21)+(22)");
            EXPECT_EQ(row[kTeigaku + "2320"], "10000");
            EXPECT_EQ(row[kTeigaku + "2400"], "");
        }
        for (const char* code : {"2500", "2600", "2700", "2810", "2820", "2900"})
            EXPECT_EQ(row[kTeigaku + code], "") << code;
        for (const char* code : {"3000", "3400", "3500"})
            EXPECT_EQ(row[kTeigaku + code], "10000") << code;
    }
}

TEST_F(ScheduleTest, ZeroDepreciationTotalIsWrittenZeroInTheTotalColumnsOnly) {
    struct Case {
        const char* name;
        platform::SerialDate acquired;
        Currency matumi;
        const char* totalCode;
    } cases[] = {
        {"new method", D(2020, 1, 1), Y(500000), "2900"},
        {"old method, five-year case", D(2000, 1, 1), Y(10), "2400"},
        {"old method", D(2000, 1, 1), Y(500000), "2320"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q = FakeAccQuery();
        Asset a;
        a.SYUTODATE = c.acquired;
        a.SYOUKINKEI = 0;
        a.MATUMISYOUKIN = c.matumi;
        ParsedRow row = only(make({a}), "HJK160119");
        EXPECT_EQ(row[kTeigaku + c.totalCode], "0");
        for (const char* code : {"3000", "3400", "3500"})
            EXPECT_EQ(row[kTeigaku + code], "0");
        EXPECT_EQ(row[kTeigaku + "1400"], "");
    }
}

TEST_F(ScheduleTest, NamesAreFittedToSixteenBytes) {
    Asset a;
    a.KNAME = "器具備品";
    a.MEISYOU = "Aあいうえおかきくけこ"; // the 16th byte starts く
    ParsedRow row = only(make({a}), "HJK160119");
    EXPECT_EQ(row[kTeigaku + "0100"], "器具備品        ");
    EXPECT_EQ(row[kTeigaku + "0300"], "Aあいうえおかき ");
}

// ---------------------------------------------------------------------------------------------------------
// Declining-balance schedule

TEST_F(ScheduleTest, DecliningBalanceRowOfTheNewMethod) {
    Asset a;
    a.GSHOUHOU = 2;
    a.SYUTODATE = D(2013, 5, 1);
    a.SYUTOKIN = Y(1000000);
    a.KISOKIN = Y(800000);
    a.SYOURITU = 0.2;
    a.TAIYOUYY = 10;
    a.FUTUSYOUKIN = Y(160000);
    a.WARISYOUKIN = Y(5000);
    a.SYOUKINKEI = Y(165000);
    a.MATUMISYOUKIN = Y(635000);
    ParsedData data = make({a});
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160219"});
    ParsedRow row = only(data, "HJK160219");
    EXPECT_EQ(row.element, "TEIRITU_MEISAI_19");
    EXPECT_EQ(row.items, expectedRow(TeirituCodes(), {{0, "2"},
                                                      {1, "車両運搬具      "},
                                                      {3, "営業車          "},
                                                      {4, "平成"},
                                                      {5, "25"},
                                                      {6, "05"},
                                                      {7, "01"},
                                                      {8, "0"},
                                                      {9, "平成"},
                                                      {10, "25"},
                                                      {11, "05"},
                                                      {12, "12"},
                                                      {13, "12"},
                                                      {14, "10"},
                                                      {15, "1000000"},
                                                      {17, "1000000"},
                                                      {19, "635000"},
                                                      {22, "635000"},
                                                      {23, "165000"},
                                                      {25, "800000"},
                                                      {27, "800000"},
                                                      {37, "0.200"},
                                                      {39, "160000"},
                                                      {40, "0.06552"},
                                                      {41, "65520"},
                                                      {46, "5000"},
                                                      {47, "165000"},
                                                      {48, "165000"},
                                                      {55, "165000"},
                                                      {56, "165000"}}));
}

TEST_F(ScheduleTest, DecliningBalanceRateTableByDateAndFlags) {
    const FakeRow noFlags;
    auto flags = [](int f250, int f200) {
        return FakeRow{{"TEIRITU250", FakeValue::integer(f250)},
                       {"TEIRITU200", FakeValue::integer(f200)},
                       {"SYUTOKUKAGAKUCHOSEI", FakeValue::curr(Y(900000))}};
    };
    struct Case {
        const char* name;
        platform::SerialDate kimatu, acquired;
        FakeRow extra;
        const char *guarantee, *column8, *adjusted;
    } cases[] = {
        {"no flag columns, before April 2012", D(2024, 3, 31), D(2012, 3, 31), noFlags, "0.04448", "0", ""},
        {"no flag columns, from April 2012", D(2024, 3, 31), D(2012, 4, 1), noFlags, "0.06552", "0", ""},
        {"April 2012, 250 % kept", D(2024, 3, 31), D(2012, 4, 1), flags(1, 0), "0.04448", "1", ""},
        {"April 2012, both flags", D(2024, 3, 31), D(2012, 4, 1), flags(1, 1), "0.06552", "1", "100000"},
        {"June 2010 with the 200 % flag", D(2024, 3, 31), D(2010, 6, 1), flags(0, 1), "0.06552", "0",
         "100000"},
        {"June 2010 without it", D(2024, 3, 31), D(2010, 6, 1), flags(0, 0), "0.04448", "0", ""},
        {"year ending before April 2007", D(2007, 3, 31), D(2013, 1, 1), noFlags, "0.04448", "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q = FakeAccQuery();
        kimatu = c.kimatu;
        kishu = D(2006, 4, 1);
        kaisi = kishu;
        Asset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = c.acquired;
        a.TAIYOUYY = 10;
        a.extra = c.extra;
        ParsedRow row = only(make({a}), "HJK160219");
        EXPECT_EQ(row[kTeiritu + "2700"], c.guarantee);
        EXPECT_EQ(row[kTeiritu + "0450"], c.column8);
        EXPECT_EQ(row[kTeiritu + "0910"], c.adjusted);
    }
}

TEST_F(ScheduleTest, DecliningBalanceRevisedColumnsOnlyWhenTheGuaranteeAmountIsLarger) {
    struct Case {
        const char* name;
        Currency kisokin;
        std::int64_t entered;
        const char *before, *revisedPrice, *revisedRate, *ordinary;
    } cases[] = {
        {"guarantee equal", Y(327600), 0, "65520", "", "", ""},
        {"guarantee larger by a fraction", Y(327600) - 5, 0, "65519", "800000", "0.250", "60000"},
        {"entered revised price", Y(327600) - 5, 1, "65519", "790000", "0.250", "60000"},
        {"guarantee smaller", Y(400000), 0, "80000", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q = FakeAccQuery();
        Asset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = D(2013, 5, 1);
        a.SYUTOKIN = Y(1000000); // guarantee amount 65,520 yen on the 200 % table
        a.KISOKIN = c.kisokin;
        a.SYOURITU = 0.2;
        a.TAIYOUYY = 10;
        a.FUTUSYOUKIN = Y(60000);
        a.KAITEISYUTOKUKAGAKU = Y(800000);
        a.KAITEISYUTOKUKAGAKU_INPUT = Y(790000);
        a.ISINPKAITEISYUTOKUKAGAKU = c.entered;
        ParsedRow row = only(make({a}), "HJK160219");
        EXPECT_EQ(row[kTeiritu + "2600"], c.before);
        EXPECT_EQ(row[kTeiritu + "2800"], "65520");
        EXPECT_EQ(row[kTeiritu + "2900"], c.revisedPrice);
        EXPECT_EQ(row[kTeiritu + "3000"], c.revisedRate);
        EXPECT_EQ(row[kTeiritu + "3100"], c.ordinary);
    }
}

TEST_F(ScheduleTest, DecliningBalanceOldMethodFiveYearCase) {
    Asset a1, a2;
    for (Asset* a : {&a1, &a2}) {
        a->GSHOUHOU = 2;
        a->SYUTODATE = D(1999, 9, 9);
        a->SYUTOKIN = Y(1234567);
        a->SYOUKINKEI = Y(10000);
    }
    a1.MATUMISYOUKIN = Y(51728);
    a2.MATUMISYOUKIN = Y(51729);
    a2.SYOURITU = 0.206;
    const ParsedData data = make({a1, a2});
    const ParsedTable* t = data.table("HJK160219");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0][kTeiritu + "1900"], "61728");
    EXPECT_EQ(t->rows[0][kTeiritu + "2400"], "10000");
    EXPECT_EQ(t->rows[0][kTeiritu + "2320"], "");
    EXPECT_EQ(t->rows[1][kTeiritu + "2000"], "0.206");
    EXPECT_EQ(t->rows[1][kTeiritu + "2310"], "(21)+(22)");
    EXPECT_EQ(t->rows[1][kTeiritu + "2320"], "10000");
    EXPECT_EQ(t->rows[1][kTeiritu + "2400"], "");
    for (const ParsedRow& r : t->rows) {
        EXPECT_EQ(r[kTeiritu + "2700"], "");
        EXPECT_EQ(r[kTeiritu + "3400"], "10000");
    }
}

TEST_F(ScheduleTest, UsefulLifeOutsideTheTablesHasNoRate) {
    for (std::int64_t life : {-1LL, 101LL, 999999LL}) {
        SCOPED_TRACE(life);
        q = FakeAccQuery();
        Asset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = D(2015, 1, 1);
        a.TAIYOUYY = life;
        ParsedRow row = only(make({a}), "HJK160219");
        EXPECT_EQ(row[kTeiritu + "0600"], std::to_string(life));
        EXPECT_EQ(row[kTeiritu + "2700"], "0.00000");
        EXPECT_EQ(row[kTeiritu + "2800"], "");
        EXPECT_EQ(row[kTeiritu + "3000"], "");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Equal-instalment and lump-sum schedules

TEST_F(ScheduleTest, EqualInstalmentRowGivesThePeriodInMonths) {
    Asset a;
    a.GSHOUHOU = 3;
    a.TAIYOUYY = 5;
    a.SYOUKIKANSTR = 4;
    a.SYOUKIKANEND = 12;
    a.KISOKIN = Y(300000);
    a.SYOUKINKEI = Y(45000);
    ParsedRow row = only(make({a}), "HJK160619");
    EXPECT_EQ(row.element, "KINTOUSHOUKYAKU_MEISAI");
    EXPECT_EQ(row.items, expectedRow(KintouCodes(), {{0, "1"},
                                                     {1, "車両運搬具      "},
                                                     {3, "営業車          "},
                                                     {4, "令和"},
                                                     {5, "02"},
                                                     {6, "06"},
                                                     {7, "300000"},
                                                     {8, "60"},
                                                     {9, "9"},
                                                     {10, "45000"},
                                                     {11, "45000"}}));
}

TEST_F(ScheduleTest, LumpSumTotalsLineThirdUnderEachRoundingMode) {
    struct Case {
        std::vector<std::int64_t> yen;
        int mode;
        const char *total, *third;
    } cases[] = {
        {{100, 200}, 0, "300", "100"}, {{100, 200}, 1, "300", "100"}, {{100, 200}, 2, "300", "100"},
        {{100}, 0, "100", "33"},       {{100}, 1, "100", "33"},       {{100}, 2, "100", "34"},
        {{200}, 0, "200", "66"},       {{200}, 1, "200", "67"},       {{200}, 2, "200", "67"},
        {{200}, 9, "200", "67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " mode " + std::to_string(c.mode));
        q = FakeAccQuery();
        sdaiHasuu1 = c.mode;
        std::vector<Asset> assets;
        for (std::int64_t y : c.yen) {
            Asset a;
            a.GSHOUHOU = 4;
            a.KISOKIN = Y(y);
            a.SYOUKINKEI = Y(y / 3);
            a.SYOUKIKANSTR = 1;
            a.SYOUKIKANEND = 6; // a six-month year still has "12" in the totals line
            assets.push_back(a);
        }
        const ParsedData data = make(assets);
        const ParsedTable* t = data.table("HJK160819");
        ASSERT_TRUE(t);
        ASSERT_EQ(t->rows.size(), c.yen.size() + 1);
        EXPECT_EQ(t->rows[0].element, "IKKATU_MEISAI");
        EXPECT_EQ(t->rows[0]["IKKATU_MEISAI_0300"], "6");
        const ParsedRow& touki = t->rows.back();
        EXPECT_EQ(touki.element, "IKKATU_TOUKI");
        EXPECT_FALSE(touki.line.has_value());
        EXPECT_EQ(touki.items,
                  (std::vector<std::pair<std::string, std::string>>{{"IKKATU_TOUKI_0200", c.total},
                                                                    {"IKKATU_TOUKI_0300", "12"},
                                                                    {"IKKATU_TOUKI_0400", c.third},
                                                                    {"IKKATU_TOUKI_0500", c.third},
                                                                    {"IKKATU_TOUKI_0600", ""},
                                                                    {"IKKATU_TOUKI_0700", ""},
                                                                    {"IKKATU_TOUKI_0800", ""},
                                                                    {"IKKATU_TOUKI_0900", ""},
                                                                    {"IKKATU_TOUKI_1000", ""}}));
    }
}

TEST_F(ScheduleTest, LumpSumAssetWithoutAcquisitionDateIsListed) {
    Asset a;
    a.GSHOUHOU = 4;
    a.SYUTODATE = 0;
    a.KISOKIN = Y(120000);
    a.SYOUKINKEI = Y(40000);
    ParsedRow row = only(make({a}), "HJK160819");
    EXPECT_EQ(status, kGenkaMade);
    EXPECT_EQ(row.items, expectedRow(IkkatuCodes(), {{6, "120000"}, {7, "12"}, {8, "40000"}, {9, "40000"}}));
}

// ---------------------------------------------------------------------------------------------------------
// Small-amount and lease schedules

TEST_F(ScheduleTest, SmallAmountListsAssetsAcquiredWithinTheFiscalYearBothEndsIncluded) {
    std::vector<Asset> assets;
    for (auto [name, date] :
         std::vector<std::pair<std::string, platform::SerialDate>>{{"day before", kishu - 1},
                                                                   {"first day", kishu},
                                                                   {"last day", kimatu},
                                                                   {"day after", kimatu + 1}}) {
        Asset a;
        a.GSHOUHOU = 5;
        a.MEISYOU = name;
        a.SYUTODATE = date;
        a.SYUTOKIN = Y(250000);
        assets.push_back(a);
    }
    ParsedData data = make(assets);
    const ParsedTable* t = data.table("HJK160719");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0].items, expectedRow(ShougakuCodes(), {{0, "車両運搬具"},
                                                              {6, "first day"},
                                                              {9, "令和"},
                                                              {10, "05"},
                                                              {11, "04"},
                                                              {12, "250000"},
                                                              {14, "250000"}}));
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0310"], "last day");
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0420"], "06");
    EXPECT_EQ(q.params.at("KIKAN1"), kishu);
    EXPECT_EQ(q.params.at("KIKAN2"), kimatu);
    bool found = false;
    for (const std::string& sql : q.opened)
        found = found || sql == "SELECT KS.*,K.KNAME FROM KS_SISAN KS\n"
                                "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n"
                                "WHERE (KS.GSHOUHOU=5)\n"
                                "AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)\n"
                                "ORDER BY KS.KANRI,KS.REC";
    EXPECT_TRUE(found);
}

TEST_F(ScheduleTest, SmallAmountOnlyOutsideTheYearGivesNoAsset) {
    Asset a;
    a.GSHOUHOU = 5;
    a.SYUTODATE = kimatu + 1;
    ParsedData data = make({a});
    EXPECT_EQ(status, kGenkaNoAsset);
    EXPECT_TRUE(data.hasData);
    EXPECT_TRUE(data.tables.empty());
}

TEST_F(ScheduleTest, SmallAmountNamesAreSplitIntoTwoColumnsAtSixteenBytes) {
    struct Case {
        std::string name, first, second;
    } cases[] = {
        {"", "", ""},
        {"あいうえおかきく", "あいうえおかきく", ""},       // 16 bytes: one piece
        {"あいうえおかきくA", "あいうえおかきく", "A"},     // 17 bytes: two pieces
        {"Aあいうえおかきくけ", "Aあいうえおかき", "くけ"}, // the 16th byte starts く
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八", "九十一二三四五六"}, // three pieces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q = FakeAccQuery();
        Asset a;
        a.GSHOUHOU = 5;
        a.SYUTODATE = kishu;
        a.KNAME = c.name;
        a.MEISYOU = c.name;
        ParsedRow row = only(make({a}), "HJK160719");
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0110"], c.first);
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0120"], c.second);
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0310"], c.first);
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0320"], c.second);
    }
}

TEST_F(ScheduleTest, LeaseRowsEndWithTheClosingElement) {
    Asset zero, guaranteed;
    for (Asset* a : {&zero, &guaranteed}) {
        a->GSHOUHOU = 6;
        a->SYUTOKIN = Y(600000);
        a->TAIYOUYY = 5;
        a->SYOUKIKANSTR = 1;
        a->SYOUKIKANEND = 12;
        a->FUTUSYOUKIN = Y(120000);
    }
    zero.ZANKAHOSYOUGAKU = 0;
    guaranteed.ZANKAHOSYOUGAKU = Y(100000);
    ParsedData data = make({zero, guaranteed});
    const ParsedTable* t = data.table("HJK160419");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->rows[0].element, "LEASE_MEISAI");
    EXPECT_EQ(t->rows[0].items, expectedRow(LeaseCodes(), {{0, "1"},
                                                           {1, "車両運搬具      "},
                                                           {3, "営業車          "},
                                                           {4, "令和"},
                                                           {5, "02"},
                                                           {6, "06"},
                                                           {7, "15"},
                                                           {8, "令和"},
                                                           {9, "02"},
                                                           {10, "06"},
                                                           {29, "600000"},
                                                           {31, "600000"},
                                                           {37, "5"},
                                                           {38, "12"},
                                                           {39, "120000"}}));
    EXPECT_EQ(t->rows[1]["LEASE_MEISAI_1800"], "100000");
    EXPECT_EQ(t->rows[1]["LEASE_MEISAI_1900"], "500000");
    EXPECT_EQ(t->rows[1].line, "2");
    EXPECT_EQ(t->rows[2].element, "LEASE_OTHER");
    EXPECT_FALSE(t->rows[2].line.has_value());
    EXPECT_EQ(t->rows[2].items, (std::vector<std::pair<std::string, std::string>>{{"LEASE_BIKOU_UP", ""},
                                                                                  {"LEASE_BIKOU_DW", ""}}));
}

// ---------------------------------------------------------------------------------------------------------
// The whole data step

TEST_F(ScheduleTest, SchedulesAreWrittenInTheirOrderWithLinesCountedFromOne) {
    std::vector<Asset> assets;
    for (int method : {6, 5, 4, 3, 2, 1, 1}) {
        Asset a;
        a.GSHOUHOU = method;
        a.SYUTODATE = method == 5 ? kishu : D(2020, 6, 15);
        assets.push_back(a);
    }
    ParsedData data = make(assets);
    EXPECT_EQ(status, kGenkaMade);
    EXPECT_EQ(data.tableNames(), (std::vector<std::string>{"HJK160119", "HJK160219", "HJK160419", "HJK160619",
                                                           "HJK160719", "HJK160819"}));
    const ParsedTable* t = data.table("HJK160119");
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0].line, "1");
    EXPECT_EQ(t->rows[1].line, "2");
    EXPECT_EQ(t->rows[0].items.size(), kTeigakuCols);
    EXPECT_EQ(data.table("HJK160219")->rows[0].items.size(), kTeirituCols);
    EXPECT_EQ(data.table("HJK160419")->rows[0].items.size(), kLeaseCols);
    EXPECT_EQ(data.table("HJK160619")->rows[0].items.size(), kKintouCols);
    EXPECT_EQ(data.table("HJK160719")->rows[0].items.size(), kShougakuCols);
    EXPECT_EQ(data.table("HJK160819")->rows[0].items.size(), kIkkatuCols);
    // Started and committed the reading transaction.
    EXPECT_EQ(q.starts, 1);
    EXPECT_EQ(q.commits, 1);
    EXPECT_FALSE(q.transactionActive());
}

TEST_F(ScheduleTest, TableAndLineNames) {
    THojinZeiGenka19DataMake m(nullptr);
    const char* tables[] = {"",          "HJK160119", "HJK160219", "HJK160419",
                            "HJK160619", "HJK160719", "HJK160819", ""};
    const char* lines[] = {"",
                           "TEIGAKU_MEISAI_19",
                           "TEIRITU_MEISAI_19",
                           "LEASE_MEISAI",
                           "KINTOUSHOUKYAKU_MEISAI",
                           "SHOUGAKU_MEISAI",
                           "IKKATU_MEISAI",
                           ""};
    for (int no = 0; no <= 7; ++no) {
        EXPECT_EQ(m.GetTableName(no), tables[no]);
        EXPECT_EQ(m.GetLineName(no, 0), lines[no]);
        EXPECT_EQ(m.GetLineName(no, 1), no == 3 ? "LEASE_OTHER" : no == 6 ? "IKKATU_TOUKI" : "");
        EXPECT_EQ(m.GetLineName(no, 2), "");
    }
}

TEST_F(ScheduleTest, AssetWithoutAcquisitionDateStopsTheRunWithOneMessage) {
    for (int method : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(method);
        q = FakeAccQuery();
        dialogs.clear();
        Asset ok, missing;
        ok.GSHOUHOU = missing.GSHOUHOU = method;
        ok.SYUTODATE = kishu;
        missing.SYUTODATE = 0;
        missing.MEISYOU = "日付なし";
        // Method 5 selects by date, so only a database that ignored the range could return a row without
        // one; the builder must still stop on it.
        q.evaluateDateRanges = method != 5;
        ParsedData data = make({ok, missing});
        EXPECT_EQ(status, kGenkaFailed);
        EXPECT_FALSE(data.hasData);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(dialogs.messages()[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.messages()[0].text, "例外エラー\r取得年月が設定されていません。\r\r");
        EXPECT_EQ(q.commits, 1);
        EXPECT_FALSE(q.isOpen());
    }
}

TEST_F(ScheduleTest, MissingAcquisitionDateCarriesCodeFourAndTheAssetName) {
    give({});
    Asset missing;
    missing.SYUTODATE = 0;
    missing.MEISYOU = "日付なし";
    FakeAccQuery plain;
    plain.on("GSHOUHOU=1", {missing.row()});
    THojinZeiGenka19DataMake m(&plain);
    try {
        m.MakeTeigaku();
        FAIL() << "no error";
    } catch (const EDataExportError& e) {
        EXPECT_STREQ(e.what(), "取得年月が設定されていません。");
        EXPECT_EQ(e.Code, 4);
        EXPECT_EQ(e.Detail, "資産名:日付なし");
    }
}

TEST_F(ScheduleTest, DatabaseErrorIsShownAsSuchAndTheTransactionIsCommitted) {
    q.failOn("GSHOUHOU=2", std::make_exception_ptr(EDatabaseError("I/O error during read", 335544344, -902)));
    make({Asset{}});
    EXPECT_EQ(status, kGenkaFailed);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\rI/O error during read\r\r");
    EXPECT_EQ(q.starts, 1);
    EXPECT_EQ(q.commits, 1);
}

TEST_F(ScheduleTest, ARunningTransactionIsLeftAsItWas) {
    q.setTransactionActive(true);
    make({Asset{}});
    EXPECT_EQ(status, kGenkaMade);
    EXPECT_EQ(q.starts, 0);
    EXPECT_EQ(q.commits, 0);
    EXPECT_TRUE(q.transactionActive());

    q = FakeAccQuery();
    q.setTransactionActive(true);
    Asset missing;
    missing.SYUTODATE = 0;
    make({missing});
    EXPECT_EQ(status, kGenkaFailed);
    EXPECT_EQ(q.commits, 0);
    EXPECT_TRUE(q.transactionActive());
}

TEST_F(ScheduleTest, MissingCompanyRecordOrQueryFailsWithAMessage) {
    q.on("GSHOUHOU=1", {Asset{}.row()}); // no ACCDEF1 row
    TXmlSaveDoc doc;
    doc.CreateRootElement("REPORT");
    EXPECT_EQ(THojinZeiGenka19DataMake(&q).MakeData(doc), kGenkaFailed);
    EXPECT_EQ(dialogs.lastText(), "例外エラー\r基本設定(ACCDEF1)のレコードが見つかりませんでした。\r\r");

    EXPECT_EQ(THojinZeiGenka19DataMake(nullptr).MakeData(doc), kGenkaFailed);
    EXPECT_EQ(dialogs.lastText(), "例外エラー\r会社データが開かれていません。\r\r");
}
