/*
 * Tests turning serial dates into Japanese era records and the date texts built from them.
 * ToWareki takes the first era in a newest-first list whose start day is on or before the date.
 * The era year is the Gregorian year minus the era's start year plus one, so 2024 under 令和 (2019)
 * is 6. A date before every era gets the oldest era with a year that may be 0 or negative, and a
 * serial date of 0 or below gets no era. EraList() is the list given to SetEraList, or the five
 * built-in eras when that list is empty.
 */
#include "database/module/AppState.h"
#include "database/records/Gengo.h"

#include <gtest/gtest.h>

using namespace morvik;
using platform::encodeDate;

namespace {

struct EraCase {
    int y, m, d;
    const char* name;
    const char* sign;
    int eraYear;
};

// Each era begins on its first day: 1989-01-07 is still 昭和 64 and 1989-01-08 is 平成 1. Month and
// day always stay those of the Gregorian date.
TEST(Gengo, EraOfDatesAtTheBoundaries) {
    const EraCase cases[] = {
        {2019, 4, 30, "平成", "H", 31},  {2019, 5, 1, "令和", "R", 1},   {2024, 12, 31, "令和", "R", 6},
        {1989, 1, 7, "昭和", "S", 64},   {1989, 1, 8, "平成", "H", 1},   {1926, 12, 24, "大正", "T", 15},
        {1926, 12, 25, "昭和", "S", 1},  {1912, 7, 29, "明治", "M", 45}, {1912, 7, 30, "大正", "T", 1},
        {1899, 12, 31, "明治", "M", 32}, {1900, 1, 1, "明治", "M", 33},
    };
    for (const EraCase& c : cases) {
        TWarekiRec w = ToWareki(encodeDate(c.y, c.m, c.d), BuiltInEraList());
        EXPECT_EQ(w.Name, c.name) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(w.Sign, c.sign);
        EXPECT_EQ(w.Year, c.eraYear) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(w.Month, c.m);
        EXPECT_EQ(w.Day, c.d);
    }
}

TEST(Gengo, DateBeforeEveryEraGetsTheOldestEra) {
    const TGengoList eras = {{"令和", "R", encodeDate(2019, 5, 1), 2019},
                             {"平成", "H", encodeDate(1989, 1, 8), 1989}};
    // Before 平成 begins, the oldest era in this list still applies: 1989 − 1989 + 1 = 1, and for
    // 1980, 1980 − 1989 + 1 = −8.
    TWarekiRec w = ToWareki(encodeDate(1989, 1, 7), eras);
    EXPECT_EQ(w.Name, "平成");
    EXPECT_EQ(w.Year, 1);
    w = ToWareki(encodeDate(1980, 3, 1), eras);
    EXPECT_EQ(w.Sign, "H");
    EXPECT_EQ(w.Year, -8);
    // 1988 gives era year 0, printed with two digits as "00".
    EXPECT_EQ(PeriodDateText(encodeDate(1988, 3, 1), true, eras), "H 00/03/01");
}

TEST(Gengo, NoEraForAnEmptyListOrADateUpToTheEmptyDate) {
    // With no eras the name and sign are empty and the year stays Gregorian.
    TWarekiRec w = ToWareki(encodeDate(2020, 2, 3), TGengoList{});
    EXPECT_EQ(w.Name, "");
    EXPECT_EQ(w.Sign, "");
    EXPECT_EQ(w.Year, 2020);
    EXPECT_EQ(w.Month, 2);
    w = ToWareki(0, BuiltInEraList());
    EXPECT_EQ(w.Name, "");
    EXPECT_EQ(w.Year, 1899);
    // Serial dates of 0 and below (up to 1899-12-30) count as no date, even under Meiji.
    w = ToWareki(encodeDate(1880, 5, 6), BuiltInEraList());
    EXPECT_EQ(w.Name, "");
    EXPECT_EQ(w.Year, 1880);
}

TEST(Gengo, EraListFollowsTheTableOrElseTheBuiltInList) {
    // The table lists the newest era first; 2031 − 2030 + 1 = 2.
    SetEraList({{"新元号", "N", encodeDate(2030, 1, 1), 2030}, {"令和", "R", encodeDate(2019, 5, 1), 2019}});
    EXPECT_EQ(ToWareki(encodeDate(2031, 6, 1), EraList()).Name, "新元号");
    EXPECT_EQ(ToWareki(encodeDate(2031, 6, 1), EraList()).Year, 2);
    EXPECT_EQ(ToWareki(encodeDate(2010, 1, 1), EraList()).Name, "令和"); // oldest era of this table
    // An empty table falls back to the built-in eras, newest first.
    SetEraList({});
    ASSERT_EQ(EraList().size(), 5u);
    EXPECT_EQ(EraList().front().Name, "令和");
    EXPECT_EQ(EraList().back().Name, "明治");
}

TEST(Gengo, DateTextsInBothModes) {
    const TGengoList& eras = BuiltInEraList();
    // Gregorian text pads month and day to two places; era text puts the year in three places
    // after the era name.
    EXPECT_EQ(DateText(encodeDate(2019, 5, 1), false, eras), "2019年 5月 1日");
    EXPECT_EQ(DateText(encodeDate(2019, 5, 1), true, eras), "令和  1年 5月 1日");
    EXPECT_EQ(DateText(encodeDate(2019, 4, 30), true, eras), "平成 31年 4月30日");
    EXPECT_EQ(DateText(encodeDate(2024, 12, 15), true, TGengoList{}), " 2024年12月15日");

    EXPECT_EQ(PeriodText(encodeDate(2024, 4, 1), encodeDate(2025, 3, 31), false, eras),
              "2024/04/01 ～ 2025/03/31");
    // PeriodText joins the two dates with " ～ "; era mode writes sign, two-digit era year, month
    // and day, each date under its own era.
    EXPECT_EQ(PeriodText(encodeDate(2019, 4, 1), encodeDate(2020, 3, 31), true, eras),
              "H 31/04/01 ～ R 02/03/31");
}

TEST(Gengo, CalendarSettingIsBitNineOfReserve4) {
    // 512 is 1 << 9; the other bits do not matter.
    EXPECT_TRUE(EraModeOfReserve4(512));
    EXPECT_TRUE(EraModeOfReserve4(512 | 1 | 1024));
    EXPECT_FALSE(EraModeOfReserve4(511));
    EXPECT_FALSE(EraModeOfReserve4(1024));
}

} // namespace
