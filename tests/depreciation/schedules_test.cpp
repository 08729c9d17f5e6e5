// The rules of the six schedules, each test run over the in-memory query and over a real company database
// built from the schema scripts: the values the schedules compute must come out the same from both, and
// survive the database road (CURRENCY columns, dates, Shift_JIS names, the optional TEIRITU columns, the
// date parameters of the small-amount selection).

#include "ScheduleFixture.h"

#include "database/fb/DbError.h"

#include <filesystem>
#include <map>
#include <span>

using namespace morvik;
using namespace morvik::test;

namespace {

// Each TEST_P of this suite runs once for each ledger kind that bothLedgers() yields, and
// LedgerKindNames() gives each run its name.
class Schedules : public OverBothLedgers {};
INSTANTIATE_TEST_SUITE_P(Ledgers, Schedules, bothLedgers(), LedgerKindNames());

// Expected row: the given columns, every other column empty, in the schedule's code order.
std::vector<std::pair<std::string, std::string>> expectedRow(std::span<const std::string> codes,
                                                             std::map<std::size_t, std::string> values) {
    // Positions missing from values get an empty text, so comparing a whole row also proves that
    // every other item is blank.
    std::vector<std::pair<std::string, std::string>> row;
    for (std::size_t k = 0; k < codes.size(); ++k)
        row.emplace_back(codes[k], values.count(k) ? values[k] : "");
    return row;
}

// Copies the span into a vector so it can be compared with ParsedRow::codes().
std::vector<std::string> codesOf(std::span<const std::string> codes) {
    return std::vector<std::string>(codes.begin(), codes.end());
}

// The item codes of schedule 1 to 6.
std::span<const std::string> codesOfSchedule(int no) {
    // GenkaSchedule returns nullptr for numbers outside 1 to 6, so callers here pass only 1 to 6.
    return GenkaSchedule(no)->Codes;
}

// Prefixes of the straight-line and declining-balance item codes; a four-digit suffix is appended
// to make a full code.
const std::string kTeigaku = "TEIGAKU_MEISAI_19_";
const std::string kTeiritu = "TEIRITU_MEISAI_19_";

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Straight-line schedule

TEST_P(Schedules, OneStraightLineAssetGivesOneFullRowUnderItsTable) {
    Asset a;
    // WARISYOUKIN is cleared so that the row is fed only by the fixture's other default fields.
    a.WARISYOUKIN = 0;
    ParsedData data = make({a});
    EXPECT_EQ(status, kGenkaMade);
    ASSERT_TRUE(data.hasData);
    // Schedules with no rows write no table, so a single straight-line asset gives exactly one
    // table.
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160119"});
    ParsedRow row = only(data, "HJK160119");
    EXPECT_EQ(row.element, "TEIGAKU_MEISAI_19");
    EXPECT_EQ(row.line, "1");
    // Names are fitted to 16 bytes: 車両運搬具 is 10 bytes plus six blanks. Dates are written as
    // separate era, year, month and day items.
    EXPECT_EQ(row.items, expectedRow(codesOfSchedule(1), {{0, "2"},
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
    // A successful run shows no dialog at all.
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_P(Schedules, OldMethodUpTo31March2007NewMethodFrom1April) {
    Asset before, from, dbBefore, dbFrom;
    before.SYUTODATE = dbBefore.SYUTODATE = D(2007, 3, 31);
    from.SYUTODATE = dbFrom.SYUTODATE = D(2007, 4, 1);
    dbBefore.GSHOUHOU = dbFrom.GSHOUHOU = 2;
    // All four assets go through one export, so each table keeps them in the order they were
    // given.
    const ParsedData data = exported({before, from, dbBefore, dbFrom});

    const auto& sl = data.rows("HJK160119");
    ASSERT_EQ(sl.size(), 2u);
    EXPECT_EQ(sl[0][kTeigaku + "0410"], "平成");
    EXPECT_EQ(sl[0][kTeigaku + "0420"], "19");
    EXPECT_EQ(sl[0][kTeigaku + "0430"], "03");
    EXPECT_EQ(sl[0][kTeigaku + "0440"], "31");
    // The default price is 1,000,000 yen, and ten per cent of it is 100,000.
    EXPECT_EQ(sl[0][kTeigaku + "1700"], "100000"); // old method: ten per cent of the price
    EXPECT_EQ(sl[0][kTeigaku + "2500"], "");
    EXPECT_EQ(sl[1][kTeigaku + "0440"], "01");
    EXPECT_EQ(sl[1][kTeigaku + "1700"], "");
    EXPECT_EQ(sl[1][kTeigaku + "2500"], "1000000"); // new method: the base amount
    EXPECT_EQ(sl[1].line, "2");

    const auto& db = data.rows("HJK160219");
    ASSERT_EQ(db.size(), 2u);
    EXPECT_EQ(db[0][kTeiritu + "1900"], "50000"); // old method: five per cent
    EXPECT_EQ(db[0][kTeiritu + "2700"], "");
    EXPECT_EQ(db[1][kTeiritu + "1900"], "");
    // The new declining-balance method writes the guarantee rate for the asset's life (0.04448 on
    // the 250% table for life 10), while the old method's five-per-cent column 1900 stays blank.
    EXPECT_EQ(db[1][kTeiritu + "2700"], "0.04448"); // new method: the 250 % table's guarantee rate
}

// Five per cent of 1,234,567 yen is 61,728.35, cut to 61,728. "equal" gives 10,000 + 51,728 =
// 61,728, which is not above it, so this is a five-year case. One yen more, or even 1/10000 yen
// more, is not. A fiscal year starting before 1 April 2007 never takes the five-year case, even at
// a sum far below the threshold.
TEST_P(Schedules, StraightLineFiveYearCaseAroundFivePerCentOfThePrice) {
    // R5 of 1,234,567 yen is 61,728 yen; the year's total plus the book value is compared with it.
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
        reset();
        kishu = c.kishu;
        kimatu = c.kimatu;
        // The processing start is set to the year start, so the whole year counts.
        kaisi = c.kishu;
        Asset a;
        a.SYUTODATE = D(2000, 5, 1);
        a.SYUTOKIN = Y(1234567);
        a.SYOURITU = 1000;
        a.SYOUKINKEI = c.kei;
        a.MATUMISYOUKIN = c.matumi;
        a.FUTUSYOUKIN = Y(9000);
        a.WARISYOUKIN = Y(1000);
        ParsedRow row = only(exported({a}), "HJK160119");
        // Ten per cent of 1,234,567 yen, cut, is 123,456, and item 1800 is the 61,728 threshold.
        EXPECT_EQ(row[kTeigaku + "1700"], "123456");
        EXPECT_EQ(row[kTeigaku + "1800"], "61728");
        // In the five-year case, the old-method detail lines are blank and the year's total goes
        // to 2400 alone.
        if (c.fiveYear) {
            for (const char* code : {"1900", "2000", "2100", "2210", "2220", "2310", "2320"})
                EXPECT_EQ(row[kTeigaku + code], "") << code;
            EXPECT_EQ(row[kTeigaku + "2400"], "10000");
        } else {
            // 1,234,567 - 123,456 = 1,111,111. The rate 0.100 comes from SYOURITU 1000, 2100 and
            // 2220 echo FUTUSYOUKIN and WARISYOUKIN, and 2310 is the literal formula text.
            EXPECT_EQ(row[kTeigaku + "1900"], "1111111");
            EXPECT_EQ(row[kTeigaku + "2000"], "0.100");
            EXPECT_EQ(row[kTeigaku + "2100"], "9000");
            EXPECT_EQ(row[kTeigaku + "2220"], "1000");
            EXPECT_EQ(row[kTeigaku + "2310"], "(21)+(22)");
            EXPECT_EQ(row[kTeigaku + "2320"], "10000");
            EXPECT_EQ(row[kTeigaku + "2400"], "");
        }
        // An asset acquired in 2000 leaves every new-method item blank.
        for (const char* code : {"2500", "2600", "2700", "2810", "2820", "2900"})
            EXPECT_EQ(row[kTeigaku + code], "") << code;
        // The year's total reaches 3000, 3400 and 3500 whether or not the five-year case applies.
        for (const char* code : {"3000", "3400", "3500"})
            EXPECT_EQ(row[kTeigaku + code], "10000") << code;
    }
}

// A total of zero is written "0" only in the total column that the case selects. With the default
// price of 1,000,000 yen, MATUMISYOUKIN 10 stays under five per cent (50,000) and so takes 2400,
// while 500,000 does not and takes 2320.
TEST_P(Schedules, ZeroDepreciationTotalIsWrittenZeroInTheTotalColumnsOnly) {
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
        reset();
        Asset a;
        a.SYUTODATE = c.acquired;
        a.SYOUKINKEI = 0;
        a.MATUMISYOUKIN = c.matumi;
        ParsedRow row = only(make({a}), "HJK160119");
        EXPECT_EQ(row[kTeigaku + c.totalCode], "0");
        for (const char* code : {"3000", "3400", "3500"})
            EXPECT_EQ(row[kTeigaku + code], "0");
        // Item 1400 stays blank for this asset even though zero amounts are written elsewhere in
        // the row.
        EXPECT_EQ(row[kTeigaku + "1400"], "");
    }
}

TEST_P(Schedules, RatesOfTheAssetTableAreWrittenFromTheirFourDecimals) {
    // SYOURITU is an amount: "%1.3f" of its decimal value, a fourth decimal of 5 away from zero. The revised
    // rate of the 200 % table (0.250 for 10 years) is not an amount and keeps "%1.3f" of its value.
    struct Case {
        const char* name;
        int method;
        platform::SerialDate acquired;
        Currency rate;
        const char* table;
        std::string code;
        const char* text;
    } cases[] = {
        {"straight-line, 16 years", 1, D(2020, 6, 15), 625, "HJK160119", kTeigaku + "2600", "0.063"},
        {"straight-line, a fourth decimal of 5", 1, D(2020, 6, 15), 1235, "HJK160119", kTeigaku + "2600",
         "0.124"},
        {"straight-line, below the half", 1, D(2020, 6, 15), 1234, "HJK160119", kTeigaku + "2600", "0.123"},
        {"old straight-line", 1, D(2000, 5, 1), 625, "HJK160119", kTeigaku + "2000", "0.063"},
        {"declining-balance", 2, D(2013, 5, 1), 1235, "HJK160219", kTeiritu + "2500", "0.124"},
        {"old declining-balance", 2, D(1999, 9, 9), 625, "HJK160219", kTeiritu + "2000", "0.063"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Asset a;
        a.GSHOUHOU = c.method;
        a.SYUTODATE = c.acquired;
        a.SYOURITU = c.rate;
        // Declining-balance, new method: the guarantee amount (65,520 yen) above the amount before
        // adjustment.
        a.KISOKIN = Y(100000);
        // With a base of 100,000 yen and the small rates used here, the amount before adjustment
        // is far below the 65,520 guarantee amount, so the new declining-balance row also writes
        // the revised rate.
        ParsedRow row = only(make({a}), c.table);
        EXPECT_EQ(row[c.code], c.text);
        // Only the new-method declining-balance case is expected to carry the revised rate.
        if (c.method == 2 && c.acquired >= D(2007, 4, 1)) {
            EXPECT_EQ(row[kTeiritu + "3000"], "0.250");
        }
    }
}

TEST_P(Schedules, NamesAreFittedToSixteenBytes) {
    Asset a;
    a.KNAME = "器具備品";
    // "A" plus the kana is over 16 bytes, and cutting at the 16th byte would split く.
    a.MEISYOU = "Aあいうえおかきくけこ"; // the 16th byte starts く
    ParsedRow row = only(make({a}), "HJK160119");
    // 器具備品 is 8 bytes, followed by 8 blanks.
    EXPECT_EQ(row[kTeigaku + "0100"], "器具備品        ");
    EXPECT_EQ(row[kTeigaku + "0300"], "Aあいうえおかき ");
}

// ---------------------------------------------------------------------------------------------------------
// Declining-balance schedule

TEST_P(Schedules, DecliningBalanceRowOfTheNewMethod) {
    Asset a;
    a.GSHOUHOU = 2;
    a.SYUTODATE = D(2013, 5, 1);
    a.SYUTOKIN = Y(1000000);
    a.KISOKIN = Y(800000);
    a.SYOURITU = 2000;
    a.TAIYOUYY = 10;
    a.FUTUSYOUKIN = Y(160000);
    a.WARISYOUKIN = Y(5000);
    a.SYOUKINKEI = Y(165000);
    a.MATUMISYOUKIN = Y(635000);
    // Price 1,000,000 yen, base 800,000, rate 0.200, life 10. The guarantee amount is 1,000,000 x
    // 0.06552 = 65,520. The amount before adjustment is 800,000 x 0.200 = 160,000, which is
    // larger, so the revised-price and revised-rate positions stay blank. The total 165,000 is
    // 160,000 plus WARISYOUKIN 5,000, and 635,000 is the book value at the end.
    ParsedData data = make({a});
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160219"});
    ParsedRow row = only(data, "HJK160219");
    EXPECT_EQ(row.element, "TEIRITU_MEISAI_19");
    EXPECT_EQ(row.items, expectedRow(codesOfSchedule(2), {{0, "2"},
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

// Seen in the cases: without the optional columns, an asset acquired before 1 April 2012 takes the
// 250% guarantee rate and one acquired from that date takes the 200% rate. With the columns,
// TEIRITU200 set selects 200% and fills 0910, and TEIRITU250 alone keeps 250%. Item 0450 echoes
// TEIRITU250 and is "0" when the columns are absent. A fiscal year ending before April 2007 gives
// 250% even for a 2013 acquisition.
TEST_P(Schedules, DecliningBalanceRateTableByDateAndFlagsWithAndWithoutTheOptionalColumns) {
    // Useful life 10: guarantee rate 0.04448 on the 250 % table, 0.06552 on the 200 % table.
    struct Case {
        const char* name;
        platform::SerialDate kishu, kimatu;
        bool columns; // the asset table has TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI
        platform::SerialDate acquired;
        std::optional<std::int64_t> f250, f200;
        const char *guarantee, *column0450, *adjusted;
    } cases[] = {
        // A fiscal year from 1 April 2006 (and one ending before the new rules).
        {"no flag columns, before April 2012",
         D(2006, 4, 1),
         D(2024, 3, 31),
         false,
         D(2012, 3, 31),
         {},
         {},
         "0.04448",
         "0",
         ""},
        {"no flag columns, from April 2012",
         D(2006, 4, 1),
         D(2024, 3, 31),
         false,
         D(2012, 4, 1),
         {},
         {},
         "0.06552",
         "0",
         ""},
        {"April 2012, 250 % kept", D(2006, 4, 1), D(2024, 3, 31), true, D(2012, 4, 1), 1, 0, "0.04448", "1",
         ""},
        {"April 2012, both flags", D(2006, 4, 1), D(2024, 3, 31), true, D(2012, 4, 1), 1, 1, "0.06552", "1",
         "100000"},
        {"June 2010 with the 200 % flag", D(2006, 4, 1), D(2024, 3, 31), true, D(2010, 6, 1), 0, 1, "0.06552",
         "0", "100000"},
        {"June 2010 without it", D(2006, 4, 1), D(2024, 3, 31), true, D(2010, 6, 1), 0, 0, "0.04448", "0",
         ""},
        {"year ending before April 2007",
         D(2006, 4, 1),
         D(2007, 3, 31),
         false,
         D(2013, 1, 1),
         {},
         {},
         "0.04448",
         "0",
         ""},
        // A fiscal year from 1 April 2023.
        {"no columns, 31 March 2012",
         D(2023, 4, 1),
         D(2024, 3, 31),
         false,
         D(2012, 3, 31),
         {},
         {},
         "0.04448",
         "0",
         ""},
        {"no columns, 1 April 2012",
         D(2023, 4, 1),
         D(2024, 3, 31),
         false,
         D(2012, 4, 1),
         {},
         {},
         "0.06552",
         "0",
         ""},
        {"columns at 0, 1 April 2012", D(2023, 4, 1), D(2024, 3, 31), true, D(2012, 4, 1), 0, 0, "0.06552",
         "0", ""},
        {"1 April 2012, 250 % kept", D(2023, 4, 1), D(2024, 3, 31), true, D(2012, 4, 1), 1, 0, "0.04448", "1",
         ""},
        {"1 April 2012, both flags", D(2023, 4, 1), D(2024, 3, 31), true, D(2012, 4, 1), 1, 1, "0.06552", "1",
         "100000"},
        {"June 2010 moved to 200 %", D(2023, 4, 1), D(2024, 3, 31), true, D(2010, 6, 1), 0, 1, "0.06552", "0",
         "100000"},
        {"June 2010 kept on 250 %", D(2023, 4, 1), D(2024, 3, 31), true, D(2010, 6, 1), 0, 0, "0.04448", "0",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // reset(true) builds the asset table with TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI,
        // and reset(false) builds it without them.
        reset(c.columns);
        kishu = c.kishu;
        kimatu = c.kimatu;
        // The processing start follows each case's year start.
        kaisi = kishu;
        Asset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = c.acquired;
        a.TAIYOUYY = 10;
        a.TEIRITU250 = c.f250;
        a.TEIRITU200 = c.f200;
        // The adjusted price is given only to cases that set a flag, so 0910 has a source only
        // there.
        if (c.f250 || c.f200) a.SYUTOKUKAGAKUCHOSEI = Y(900000);
        ParsedRow row = only(exported({a}), "HJK160219");
        EXPECT_EQ(row[kTeiritu + "2700"], c.guarantee);
        EXPECT_EQ(row[kTeiritu + "0450"], c.column0450);
        EXPECT_EQ(row[kTeiritu + "0910"], c.adjusted);
    }
}

TEST_P(Schedules, DecliningBalanceRevisedColumnsOnlyWhenTheGuaranteeAmountIsLarger) {
    // 1,000,000 yen on the 200 % table, life 10: guarantee amount 65,520 yen. The amount before adjustment
    // is the base amount times the rate 0.200: 327,600 yen gives exactly 65,520; half a 1/10000 yen less
    // of base amount leaves it a fraction below.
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
    std::vector<Asset> assets;
    for (const auto& c : cases) {
        Asset a;
        a.GSHOUHOU = 2;
        a.SYUTODATE = D(2013, 5, 1);
        a.SYUTOKIN = Y(1000000);
        a.KISOKIN = c.kisokin;
        a.SYOURITU = 2000;
        a.TAIYOUYY = 10;
        a.FUTUSYOUKIN = Y(60000);
        a.KAITEISYUTOKUKAGAKU = Y(800000);
        a.KAITEISYUTOKUKAGAKU_INPUT = Y(790000);
        a.ISINPKAITEISYUTOKUKAGAKU = c.entered;
        assets.push_back(a);
    }
    // All four assets are exported together, and row i is matched to case i by position.
    const ParsedData data = exported(assets);
    const auto& rows = data.rows("HJK160219");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each row shows the rate 0.200, taken from SYOURITU 2000.
        EXPECT_EQ(rows[i][kTeiritu + "2500"], "0.200");
        EXPECT_EQ(rows[i][kTeiritu + "2600"], cases[i].before);
        EXPECT_EQ(rows[i][kTeiritu + "2800"], "65520");
        EXPECT_EQ(rows[i][kTeiritu + "2900"], cases[i].revisedPrice);
        EXPECT_EQ(rows[i][kTeiritu + "3000"], cases[i].revisedRate);
        EXPECT_EQ(rows[i][kTeiritu + "3100"], cases[i].ordinary);
    }
}

// For the old method, five per cent of 1,234,567 yen is 61,728. The first asset's 10,000 + 51,728
// equals it and becomes a five-year case. The second is one yen over and takes the detail lines,
// with 0.206 from SYOURITU 2060.
TEST_P(Schedules, DecliningBalanceOldMethodFiveYearCase) {
    Asset a1, a2;
    for (Asset* a : {&a1, &a2}) {
        a->GSHOUHOU = 2;
        a->SYUTODATE = D(1999, 9, 9);
        a->SYUTOKIN = Y(1234567);
        a->SYOUKINKEI = Y(10000);
    }
    a1.MATUMISYOUKIN = Y(51728);
    a2.MATUMISYOUKIN = Y(51729);
    a2.SYOURITU = 2060;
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
    // Old-method rows never carry the guarantee rate, and both write the year's total to 3400.
    for (const ParsedRow& r : t->rows) {
        EXPECT_EQ(r[kTeiritu + "2700"], "");
        EXPECT_EQ(r[kTeiritu + "3400"], "10000");
    }
}

// A life outside the tables is still written as given. The zero rate record then shows the
// guarantee rate as "0.00000" rather than blank, while the guarantee amount and the revised rate
// stay blank.
TEST_P(Schedules, UsefulLifeOutsideTheTablesHasNoRate) {
    for (std::int64_t life : {-1LL, 101LL, 999999LL}) {
        SCOPED_TRACE(life);
        reset();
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

TEST_P(Schedules, EqualInstalmentRowGivesThePeriodInMonths) {
    Asset a;
    a.GSHOUHOU = 3;
    a.TAIYOUYY = 5;
    a.SYOUKIKANSTR = 4;
    a.SYOUKIKANEND = 12;
    a.KISOKIN = Y(300000);
    a.SYOUKINKEI = Y(45000);
    // Item position 9 counts the months SYOUKIKANSTR 4 to SYOUKIKANEND 12 inclusive, which is 9.
    // Position 8 is TAIYOUYY 5 times 12, which is 60.
    ParsedRow row = only(make({a}), "HJK160619");
    EXPECT_EQ(row.element, "KINTOUSHOUKYAKU_MEISAI");
    EXPECT_EQ(row.items, expectedRow(codesOfSchedule(4), {{0, "1"},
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

// The totals line's third is computed from the summed base under sdaiHasuu1, not added up from the
// rows. For 100 yen, mode 0 cuts 33.33 to 33 and mode 2 raises it to 34. For 200 yen, mode 0 gives
// 66 and mode 1 gives 67. The 100 + 200 case gives exactly 100 in every mode.
TEST_P(Schedules, LumpSumTotalsLineThirdUnderEachRoundingMode) {
    struct Case {
        std::vector<std::int64_t> yen;
        int mode;
        const char *total, *third;
    } cases[] = {
        {{100, 200}, 0, "300", "100"}, {{100, 200}, 1, "300", "100"}, {{100, 200}, 2, "300", "100"},
        {{300}, 0, "300", "100"},      {{300}, 2, "300", "100"},      {{100}, 0, "100", "33"},
        {{100}, 1, "100", "33"},       {{100}, 2, "100", "34"},       {{200}, 0, "200", "66"},
        {{200}, 1, "200", "67"},       {{200}, 2, "200", "67"},       {{200}, 9, "200", "67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " yen, mode " + std::to_string(c.mode));
        reset();
        sdaiHasuu1 = c.mode;
        std::vector<Asset> assets;
        for (std::int64_t y : c.yen) {
            Asset a;
            a.GSHOUHOU = 4;
            a.SYUTODATE = 0; // the lump-sum schedule does not need it
            a.KISOKIN = Y(y);
            // Each row's own amount is the whole-yen third cut by integer division, separate from
            // the totals line.
            a.SYOUKINKEI = Y(y / 3);
            a.SYOUKIKANSTR = 1;
            a.SYOUKIKANEND = 6; // a six-month year still has "12" in the totals line
            assets.push_back(a);
        }
        const ParsedData data = exported(assets);
        const ParsedTable* t = data.table("HJK160819");
        ASSERT_TRUE(t);
        // The IKKATU_TOUKI totals line follows the rows as one extra row, with no line number.
        ASSERT_EQ(t->rows.size(), c.yen.size() + 1);
        EXPECT_EQ(t->rows[0].element, "IKKATU_MEISAI");
        // The row shows the six-month period, 1 to 6, while the totals line always shows 12.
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

TEST_P(Schedules, LumpSumAssetWithoutAcquisitionDateIsListed) {
    Asset a;
    a.GSHOUHOU = 4;
    a.SYUTODATE = 0;
    a.KISOKIN = Y(120000);
    a.SYOUKINKEI = Y(40000);
    ParsedRow row = only(make({a}), "HJK160819");
    EXPECT_EQ(status, kGenkaMade);
    // With no acquisition date, the name and date positions 0 to 5 stay blank and the row starts
    // at the base amount.
    EXPECT_EQ(row.items,
              expectedRow(codesOfSchedule(6), {{6, "120000"}, {7, "12"}, {8, "40000"}, {9, "40000"}}));
}

// ---------------------------------------------------------------------------------------------------------
// Small-amount and lease schedules

TEST_P(Schedules, SmallAmountListsAssetsAcquiredWithinTheFiscalYearBothEndsIncluded) {
    std::vector<Asset> assets;
    // The dates are one day either side of the fiscal year; only the year start and the year end
    // themselves fall inside.
    for (auto [name, date] : std::vector<std::pair<std::string, platform::SerialDate>>{
             {"前日", kishu - 1}, {"期首", kishu}, {"期末", kimatu}, {"翌日", kimatu + 1}}) {
        Asset a;
        a.GSHOUHOU = 5;
        a.MEISYOU = name;
        a.SYUTODATE = date;
        a.SYUTOKIN = Y(250000);
        assets.push_back(a);
    }
    const ParsedData data = exported(assets);
    const ParsedTable* t = data.table("HJK160719");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    // Small-amount names are split into pieces, not padded, so 車両運搬具 has no trailing blanks. The
    // acquisition date gives only the era, year and month.
    EXPECT_EQ(t->rows[0].items, expectedRow(codesOfSchedule(5), {{0, "車両運搬具"},
                                                                 {6, "期首"},
                                                                 {9, "令和"},
                                                                 {10, "05"},
                                                                 {11, "04"},
                                                                 {12, "250000"},
                                                                 {14, "250000"}}));
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0310"], "期末");
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0420"], "06");
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0430"], "03");
    EXPECT_EQ(t->rows[1]["SHOUGAKU_MEISAI_0500"], "250000");
    // The date parameters of the selection are exactly the fiscal year's ends, and the SQL
    // compares with >= and <=.
    EXPECT_EQ(q.params.at("KIKAN1"), kishu);
    EXPECT_EQ(q.params.at("KIKAN2"), kimatu);
    bool found = false;
    // The exact text of the small-amount SELECT must have been opened at least once.
    for (const std::string& sql : q.opened)
        found =
            found ||
            sql ==
                "SELECT KS.*,K.KNAME FROM KS_SISAN KS\nINNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\nWHERE (KS.GSHOUHOU=5)\nAND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)\nORDER BY KS.KANRI,KS.REC";
    EXPECT_TRUE(found);
}

TEST_P(Schedules, SmallAmountOnlyOutsideTheYearGivesNoAssetAndNoFile) {
    Asset a;
    a.GSHOUHOU = 5;
    a.SYUTODATE = kimatu + 1;
    ParsedData data = make({a});
    // Here a document with no table still reports hasData, while the status says there was no
    // asset.
    EXPECT_EQ(status, kGenkaNoAsset);
    EXPECT_TRUE(data.hasData);
    EXPECT_TRUE(data.tables.empty());

    // The Finish step turns that status into a stop without writing a file.
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Stopped);
    EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_P(Schedules, SmallAmountNamesAreSplitIntoTwoColumnsAtSixteenBytes) {
    struct Case {
        std::string name, first, second;
        // KNAME is set only where the database's account name column can hold the text.
        bool accountName; // also the account name (else only the asset name)
    } cases[] = {
        {"", "", "", true},
        {"あいうえおかきく", "あいうえおかきく", "", true},       // 16 bytes: one piece
        {"あいうえおかきくA", "あいうえおかきく", "A", true},     // 17 bytes: two pieces
        {"Aあいうえおかきくけ", "Aあいうえおかき", "くけ", true}, // the 16th byte starts く
        // Three pieces: only an asset name can be that long in a database (for an account name see
        // InMemorySchedules.SmallAmountAccountNameOfThreePiecesKeepsTwo).
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八", "九十一二三四五六", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Asset a;
        a.GSHOUHOU = 5;
        a.SYUTODATE = kishu;
        if (c.accountName) a.KNAME = c.name;
        a.MEISYOU = c.name;
        ParsedRow row = only(make({a}), "HJK160719");
        if (c.accountName) {
            EXPECT_EQ(row["SHOUGAKU_MEISAI_0110"], c.first);
            EXPECT_EQ(row["SHOUGAKU_MEISAI_0120"], c.second);
        }
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0310"], c.first);
        EXPECT_EQ(row["SHOUGAKU_MEISAI_0320"], c.second);
    }
}

// Each name goes to a straight-line asset (fitted to 16 bytes with blank padding) and to a
// small-amount asset (split into two unpadded pieces). "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 12" is 17 one-byte
// characters, so the cut falls between "1" and "2".
TEST_P(Schedules, NamesAreFittedAndSplitOnTheirShiftJisBytes) {
    struct Case {
        const char* name;
        std::string kname;
        std::string fitted, first, second;
    } cases[] = {
        {"16 bytes", "あいうえおかきく", "あいうえおかきく", "あいうえおかきく", ""},
        {"17 bytes", "あいうえおかきくA", "あいうえおかきく", "あいうえおかきく", "A"},
        {"16th byte a lead byte", "Aあいうえおかきくけ", "Aあいうえおかき ", "Aあいうえおかき", "くけ"},
        {"half-width katakana", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 12", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 1", "ｺﾋﾟｰｷ ﾘｰｽ ｹｲﾔｸ 1", "2"},
        {"short", "器具", "器具            ", "器具", ""},
    };
    std::vector<Asset> assets;
    for (const Case& c : cases)
        for (int method : {1, 5}) {
            Asset a;
            a.GSHOUHOU = method;
            a.KNAME = c.kname;
            a.MEISYOU = c.kname;
            a.SYUTODATE = D(2023, 4, 1);
            assets.push_back(a);
        }
    // Every table keeps the assets in the order they were given, so row i of both tables belongs
    // to case i.
    const ParsedData data = exported(assets);
    const auto& sl = data.rows("HJK160119");
    const auto& sa = data.rows("HJK160719");
    ASSERT_EQ(sl.size(), std::size(cases));
    ASSERT_EQ(sa.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sl[i][kTeigaku + "0100"], cases[i].fitted);
        EXPECT_EQ(sl[i][kTeigaku + "0300"], cases[i].fitted);
        EXPECT_EQ(sa[i]["SHOUGAKU_MEISAI_0110"], cases[i].first);
        EXPECT_EQ(sa[i]["SHOUGAKU_MEISAI_0120"], cases[i].second);
        EXPECT_EQ(sa[i]["SHOUGAKU_MEISAI_0310"], cases[i].first);
        EXPECT_EQ(sa[i]["SHOUGAKU_MEISAI_0320"], cases[i].second);
    }
}

TEST_P(Schedules, LeaseRowsEndWithTheClosingElement) {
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
    // A zero residual guarantee leaves 1800 blank. With 100,000 guaranteed, 1900 is 600,000 -
    // 100,000 = 500,000.
    const ParsedData data = exported({zero, guaranteed});
    const ParsedTable* t = data.table("HJK160419");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->rows[0].element, "LEASE_MEISAI");
    EXPECT_EQ(t->rows[0].items, expectedRow(codesOfSchedule(3), {{0, "1"},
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
    EXPECT_EQ(t->rows[0]["LEASE_MEISAI_1800"], "");
    EXPECT_EQ(t->rows[1]["LEASE_MEISAI_1800"], "100000");
    EXPECT_EQ(t->rows[1]["LEASE_MEISAI_1900"], "500000");
    EXPECT_EQ(t->rows[1].line, "2");
    // After its rows, the lease table ends with an unnumbered LEASE_OTHER line holding two empty
    // remark items.
    EXPECT_EQ(t->rows[2].element, "LEASE_OTHER");
    EXPECT_FALSE(t->rows[2].line.has_value());
    EXPECT_EQ(t->rows[2].items, (std::vector<std::pair<std::string, std::string>>{{"LEASE_BIKOU_UP", ""},
                                                                                  {"LEASE_BIKOU_DW", ""}}));
}

TEST_P(Schedules, AssetWithoutAccountRecordIsLeftOut) {
    Asset booked, orphan, orphanLease;
    booked.MEISYOU = "計上済み";
    // Assets with no matching account record are left out by the query's INNER JOIN on KAMOKUMST.
    orphan.accountRecord = orphanLease.accountRecord = false;
    orphan.MEISYOU = "科目なし";
    orphanLease.GSHOUHOU = 6;
    const ParsedData data = exported({orphan, booked, orphanLease});
    // The orphaned lease asset was the only lease asset, so the lease table is not written at all.
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160119"});
    ASSERT_EQ(data.rows("HJK160119").size(), 1u);
    EXPECT_EQ(data.rows("HJK160119")[0][kTeigaku + "0300"], "計上済み        ");
    EXPECT_EQ(data.rows("HJK160119")[0].line, "1");
}

// ---------------------------------------------------------------------------------------------------------
// The whole data step

TEST_P(Schedules, EveryScheduleInItsOrderWithItsItemCodesAndLinesCountedFromOne) {
    std::vector<Asset> assets;
    // Methods are given in reverse order. The small-amount asset is dated at the year start so
    // that its date range selects it.
    for (int method : {6, 5, 4, 3, 2, 1, 1}) {
        Asset a;
        a.GSHOUHOU = method;
        a.SYUTODATE = method == 5 ? kishu : D(2020, 6, 15);
        assets.push_back(a);
    }
    const ParsedData data = exported(assets);
    // Tables follow the schedule order, not the order of the input.
    EXPECT_EQ(data.tableNames(), (std::vector<std::string>{"HJK160119", "HJK160219", "HJK160419", "HJK160619",
                                                           "HJK160719", "HJK160819"}));
    const ParsedTable* t = data.table("HJK160119");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0].line, "1");
    EXPECT_EQ(t->rows[1].line, "2");
    EXPECT_EQ(t->rows[0].items.size(), kTeigakuCols);
    EXPECT_EQ(data.rows("HJK160219")[0].items.size(), kTeirituCols);
    EXPECT_EQ(data.rows("HJK160419")[0].items.size(), kLeaseCols);
    EXPECT_EQ(data.rows("HJK160619")[0].items.size(), kKintouCols);
    EXPECT_EQ(data.rows("HJK160719")[0].items.size(), kShougakuCols);
    EXPECT_EQ(data.rows("HJK160819")[0].items.size(), kIkkatuCols);
    EXPECT_EQ(data.rows("HJK160119")[0].codes(), codesOf(codesOfSchedule(1)));
    EXPECT_EQ(data.rows("HJK160219")[0].codes(), codesOf(codesOfSchedule(2)));
    EXPECT_EQ(data.rows("HJK160419")[0].codes(), codesOf(codesOfSchedule(3)));
    EXPECT_EQ(data.rows("HJK160619")[0].codes(), codesOf(codesOfSchedule(4)));
    EXPECT_EQ(data.rows("HJK160719")[0].codes(), codesOf(codesOfSchedule(5)));
    EXPECT_EQ(data.rows("HJK160819")[0].codes(), codesOf(codesOfSchedule(6)));
    // Started and committed the reading transaction.
    EXPECT_EQ(q.starts, 1);
    // The data step started its own reading transaction and committed it, leaving none active.
    EXPECT_EQ(q.commits, 1);
    EXPECT_FALSE(q.transactionActive());
}

// Schedules 0 and 7 have no names. Index 1 gives the closing line name, which only the lease
// schedule (3) and the lump-sum schedule (6) have, and index 2 is always empty.
TEST(ScheduleNames, TableAndLineNames) {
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

TEST(ScheduleTable, OneEntryPerScheduleInFileOrderWithItsFormItsCodesAndItsPreviewColumns) {
    struct Case {
        const char* table;
        const char* form;
        std::size_t codes;
        const char* closing;
        std::size_t closingCodes;
    };
    const Case cases[] = {{"HJK160119", "別表十六(一)", kTeigakuCols, "", 0},
                          {"HJK160219", "別表十六(二)", kTeirituCols, "", 0},
                          {"HJK160419", "別表十六(四)", kLeaseCols, "LEASE_OTHER", 2},
                          {"HJK160619", "別表十六(六)", kKintouCols, "", 0},
                          {"HJK160719", "別表十六(七)", kShougakuCols, "", 0},
                          {"HJK160819", "別表十六(八)", kIkkatuCols, "IKKATU_TOUKI", kIkkatuToukiCols}};
    // GenkaSchedules() holds one entry per schedule, and GenkaSchedule(No) must return the address
    // of that same entry.
    ASSERT_EQ(GenkaSchedules().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TGenkaSchedule& s = GenkaSchedules()[i];
        SCOPED_TRACE(s.TableName);
        EXPECT_EQ(s.No, static_cast<int>(i + 1));
        EXPECT_EQ(GenkaSchedule(s.No), &s);
        EXPECT_EQ(s.TableName, cases[i].table);
        EXPECT_EQ(s.FormName, cases[i].form);
        ASSERT_EQ(s.Codes.size(), cases[i].codes);
        // Every item code starts with the schedule's line name followed by an underscore.
        for (const std::string& code : s.Codes)
            EXPECT_EQ(code.rfind(std::string(s.LineName) + "_", 0), 0u) << code;
        EXPECT_EQ(s.ClosingName, cases[i].closing);
        EXPECT_EQ(s.ClosingCodes.size(), cases[i].closingCodes);
        // Only the lump-sum closing line is a totals line; the lease closing line is not.
        EXPECT_EQ(s.ClosingIsTotals, s.ClosingName == "IKKATU_TOUKI");
        EXPECT_NE(s.Make, nullptr);
        ASSERT_FALSE(s.Preview.empty());
        for (const TGenkaPreviewColumnSpec& c : s.Preview) {
            EXPECT_FALSE(c.Heading.empty());
            // A preview column either points to at least one item code, every one within the
            // schedule's Codes, or shows an extra value.
            EXPECT_TRUE(c.Count >= 1 || c.Shows != TGenkaExtra::None) << c.Heading;
            for (std::size_t k = 0; k < c.Count; ++k)
                EXPECT_LT(c.Positions[k], s.Codes.size());
        }
    }
    EXPECT_EQ(GenkaSchedule(0), nullptr);
    EXPECT_EQ(GenkaSchedule(7), nullptr);
}

// For these methods, one undated asset fails the whole run: no data is written even for the dated
// asset, one error box with OK is shown, the transaction started by the step is committed, and the
// query is closed.
TEST_P(Schedules, AssetWithoutAcquisitionDateStopsTheRunWithOneMessage) {
    // The small-amount schedule selects by the date; see InMemorySchedules for a row that has none.
    for (int method : {1, 2, 3, 6}) {
        SCOPED_TRACE(method);
        reset();
        dialogs.clear();
        Asset ok, missing;
        ok.GSHOUHOU = missing.GSHOUHOU = method;
        ok.SYUTODATE = kishu;
        missing.SYUTODATE = 0;
        missing.MEISYOU = "日付なし";
        ParsedData data = make({ok, missing});
        EXPECT_EQ(status, kGenkaFailed);
        EXPECT_FALSE(data.hasData);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(dialogs.messages()[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.messages()[0].text, "例外エラー\r取得年月が設定されていません。\r\r");
        EXPECT_EQ(q.commits, 1);
        EXPECT_FALSE(q.isOpen());
        EXPECT_FALSE(q.transactionActive());
    }
}

TEST_P(Schedules, MissingAcquisitionDateCarriesCodeFourAndTheAssetName) {
    Asset missing;
    missing.SYUTODATE = 0;
    missing.MEISYOU = "日付なし";
    give({missing});
    THojinZeiGenka19DataMake m(&q);
    // The caller starts the transaction here, so MakeTeigaku runs inside it as it does under
    // MakeData.
    q.startOutside(); // MakeTeigaku reads in the transaction MakeData runs
    try {
        m.MakeTeigaku();
        FAIL() << "no error";
    } catch (const EDataExportError& e) {
        EXPECT_STREQ(e.what(), "取得年月が設定されていません。");
        // Code 4 and the Detail text naming the asset travel with the exception, and the query is
        // closed even after the throw.
        EXPECT_EQ(e.Code, 4);
        EXPECT_EQ(e.Detail, "資産名:日付なし");
    }
    EXPECT_FALSE(q.isOpen());
}

TEST_P(Schedules, DatabaseErrorIsShownAsSuchAndTheTransactionIsCommitted) {
    // failOn makes the declining-balance query throw a database error. That error is shown under
    // its own heading, not the generic exception heading.
    q.failOn("GSHOUHOU=2", std::make_exception_ptr(EDatabaseError("I/O error during read", 335544344, -902)));
    make({Asset{}});
    EXPECT_EQ(status, kGenkaFailed);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\rI/O error during read\r\r");
    // The failing run still started and committed exactly one transaction.
    EXPECT_EQ(q.starts, 1);
    EXPECT_EQ(q.commits, 1);
    EXPECT_FALSE(q.transactionActive());
}

// When a transaction is already running, the step neither starts nor commits one, whether it
// succeeds or fails.
TEST_P(Schedules, ARunningTransactionIsLeftAsItWas) {
    q.startOutside();
    make({Asset{}});
    EXPECT_EQ(status, kGenkaMade);
    EXPECT_EQ(q.starts, 0);
    EXPECT_EQ(q.commits, 0);
    EXPECT_TRUE(q.transactionActive());

    reset();
    q.startOutside();
    Asset missing;
    missing.SYUTODATE = 0;
    make({missing});
    EXPECT_EQ(status, kGenkaFailed);
    EXPECT_EQ(q.commits, 0);
    EXPECT_TRUE(q.transactionActive());
}

TEST_P(Schedules, MissingCompanyRecordOrQueryFailsWithAMessage) {
    // The ledger has assets but no ACCDEF1 company row, so the step fails with that message.
    ledger().add({Asset{}}); // no ACCDEF1 row
    TXmlSaveDoc doc;
    doc.CreateRootElement("REPORT");
    EXPECT_EQ(THojinZeiGenka19DataMake(&q).MakeData(doc), kGenkaFailed);
    EXPECT_EQ(dialogs.lastText(), "例外エラー\r基本設定(ACCDEF1)のレコードが見つかりませんでした。\r\r");

    // A null query fails with the message that no company data is open.
    EXPECT_EQ(THojinZeiGenka19DataMake(nullptr).MakeData(doc), kGenkaFailed);
    EXPECT_EQ(dialogs.lastText(), "例外エラー\r会社データが開かれていません。\r\r");
}

// ---------------------------------------------------------------------------------------------------------
// Rows only an in-memory query returns

TEST_F(InMemorySchedules, SmallAmountAssetWithoutAcquisitionDateStopsTheRunWithOneMessage) {
    // The selection is by the date, so only a database that ignored the range could return a row without
    // one; the builder must still stop on it.
    fake().evaluateDateRanges = false;
    // With date ranges ignored, the in-memory query returns the undated small-amount row that a
    // database would filter out.
    Asset ok, missing;
    ok.GSHOUHOU = missing.GSHOUHOU = 5;
    ok.SYUTODATE = kishu;
    missing.SYUTODATE = 0;
    missing.MEISYOU = "日付なし";
    ParsedData data = make({ok, missing});
    EXPECT_EQ(status, kGenkaFailed);
    EXPECT_FALSE(data.hasData);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.messages()[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(dialogs.messages()[0].text, "例外エラー\r取得年月が設定されていません。\r\r");
    // The undated row still aborts the run, and the step's own transaction is committed once.
    EXPECT_EQ(q.commits, 1);
    EXPECT_FALSE(q.isOpen());
}

TEST_F(InMemorySchedules, SmallAmountAccountNameOfThreePiecesKeepsTwo) {
    // Longer than the account name column of the database holds.
    Asset a;
    a.GSHOUHOU = 5;
    a.SYUTODATE = kishu;
    // Twenty full-width characters are 40 bytes and split into three pieces; only the first two
    // reach the schedule.
    a.KNAME = "一二三四五六七八九十一二三四五六七八九十";
    a.MEISYOU = a.KNAME;
    ParsedRow row = only(make({a}), "HJK160719");
    EXPECT_EQ(row["SHOUGAKU_MEISAI_0110"], "一二三四五六七八");
    EXPECT_EQ(row["SHOUGAKU_MEISAI_0120"], "九十一二三四五六");
    EXPECT_EQ(row["SHOUGAKU_MEISAI_0310"], "一二三四五六七八");
    EXPECT_EQ(row["SHOUGAKU_MEISAI_0320"], "九十一二三四五六");
}
