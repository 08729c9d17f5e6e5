/*
 * Tests the values derived from an accounting-information record. These are the names and errors
 * for DATATYPE/CODETYPE pairs, the clinic and all-data-right flags, and month slots from KISHU,
 * KIMATU, KAISI, SIME and KAISINO. Month arithmetic with a closing day and the current year with
 * the two before it are tested too. computeDerivedValues fills all of these into a TACCINF at once
 * and throws the same EDataKindError as the name functions for an unknown type. Dates are serial
 * dates made with platform::encodeDate.
 */
#include "database/records/AccInfo.h"

#include <gtest/gtest.h>

using namespace morvik;
using platform::encodeDate;

namespace {

// With combined set, the data-type name comes before the code name, joined by "／" when the code
// name is not empty. Types 1 and 3 have an empty code name for code 1, so combined gives the type
// name alone.
struct KindCase {
    int type, code;
    bool combined;
    const char* expected;
};

TEST(AccInfoNames, DataKindNameOfKnownPairs) {
    const KindCase cases[] = {
        {1, 1, false, ""},          {1, 1, true, "法人"},        {2, 1, false, "一般"},
        {2, 2, false, "不動産"},    {2, 3, false, "クリニック"}, {2, 3, true, "個人／クリニック"},
        {2, 4, true, "個人／農業"}, {3, 1, false, ""},           {3, 1, true, "医療法人"},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(DataKindName(c.type, c.code, c.combined), c.expected) << c.type << "," << c.code;
}

struct RaiseCase {
    int type, code;
    const char* message;
};

// Each message ends with the offending number in parentheses.
TEST(AccInfoNames, UnknownTypeOrCodeRaisesItsText) {
    const RaiseCase cases[] = {
        {1, 2, "このプログラムでは、該当のデータタイプを処理することが出来ません。(CodeType=2)"},
        {2, 5, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=5)"},
        {2, 0, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=0)"},
        {3, 2, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=2)"},
        {4, 1, "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=4)"},
        {-1, 1, "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=-1)"},
    };
    for (const RaiseCase& c : cases) {
        // Both values of combined raise the same text, so the pair is checked before the form of
        // the name matters.
        for (bool combined : {false, true}) {
            try {
                DataKindName(c.type, c.code, combined);
                ADD_FAILURE() << "no exception for " << c.type << "," << c.code;
            } catch (const EDataKindError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    EXPECT_EQ(DataTypeName(3), "医療法人");
    try {
        // DataTypeName checks the type alone and raises for 0.
        DataTypeName(0);
        ADD_FAILURE();
    } catch (const EDataKindError& e) {
        EXPECT_STREQ(e.what(),
                     "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=0)");
    }
}

TEST(AccInfoNames, ClinicDataAndAllDataRight) {
    // Among these pairs only type 3 with code 1 counts as clinic data.
    EXPECT_TRUE(IsClinicData(3, 1));
    EXPECT_FALSE(IsClinicData(2, 3)); // an individual's clinic is not medical-corporation data
    EXPECT_FALSE(IsClinicData(3, 2));
    EXPECT_TRUE(HasAllDataRight(1, 0));
    EXPECT_TRUE(HasAllDataRight(0, 9));
    EXPECT_FALSE(HasAllDataRight(2, 8));
}

// Month n gets slot (n-1) + (n-1)/3, one extra slot after each three months. Month 7 gives 6 + 2 =
// 8 and month 12 gives 11 + 3 = 14; numbers outside 1..12 give slot 0.
TEST(AccInfoMonths, StartSlotFromFirstProcessingMonth) {
    const std::pair<int, int> cases[] = {{1, 0},   {3, 2},   {4, 4}, {6, 6},  {7, 8}, {9, 10},
                                         {10, 12}, {12, 14}, {0, 0}, {13, 0}, {-4, 0}};
    for (auto [kaisiNo, slot] : cases)
        EXPECT_EQ(StartSlotOf(kaisiNo), slot) << kaisiNo;
}

struct YearCase {
    const char* what;
    SerialDate kishu, kimatu;
    int sime;
    int endSlot;
};

// EndSlot is one past the slot of the last month under the same grouping: twelve months end at
// index 11, 11 + 3 = 14, so 15; four months end at index 3, 3 + 1 = 4, so 5. KIMATU before KISHU,
// or a year longer than twelve months, gives -1. With SIME 20, 21 April to 20 April is the twelve
// accounting months May to April. KAISI equals KISHU in every case, so MonthsToKaisi is 0.
TEST(AccInfoMonths, EndSlotFromTheLengthOfTheYear) {
    const YearCase cases[] = {
        {"twelve months", encodeDate(2023, 4, 1), encodeDate(2024, 3, 31), 99, 15},
        {"six months", encodeDate(2023, 4, 1), encodeDate(2023, 9, 30), 99, 7},
        {"one month", encodeDate(2023, 4, 1), encodeDate(2023, 4, 30), 99, 1},
        {"three months", encodeDate(2023, 4, 1), encodeDate(2023, 6, 30), 99, 3},
        {"four months", encodeDate(2023, 4, 1), encodeDate(2023, 7, 31), 99, 5},
        {"KIMATU before KISHU", encodeDate(2023, 4, 1), encodeDate(2023, 3, 31), 99, -1},
        {"thirteen months", encodeDate(2023, 4, 1), encodeDate(2024, 4, 30), 99, -1},
        {"closing day 20, twelve months", encodeDate(2023, 4, 21), encodeDate(2024, 4, 20), 20, 15},
    };
    for (const YearCase& c : cases) {
        TMonthIndexes m = computeMonthIndexes(c.kishu, c.kimatu, c.kishu, c.sime, 1);
        EXPECT_EQ(m.EndSlot, c.endSlot) << c.what;
        EXPECT_EQ(m.MonthsToKaisi, 0) << c.what;
    }
}

TEST(AccInfoMonths, ClosingDayMovesLaterDaysIntoTheNextMonth) {
    int y = 0, m = 0;
    // A day after the closing day belongs to the next month, rolling into the next year from
    // December; 99 stands for the month's end.
    AccountingMonthOf(encodeDate(2023, 4, 21), 20, y, m);
    EXPECT_EQ(y, 2023);
    EXPECT_EQ(m, 5); // SIME 20, KISHU 21 April: the first accounting month is May
    AccountingMonthOf(encodeDate(2023, 4, 20), 20, y, m);
    EXPECT_EQ(m, 4);
    AccountingMonthOf(encodeDate(2023, 12, 29), 28, y, m);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 1);
    AccountingMonthOf(encodeDate(2023, 4, 30), 99, y, m);
    EXPECT_EQ(m, 4);
    AccountingMonthOf(encodeDate(2023, 4, 30), 30, y, m); // not a closing day this program knows: own month
    EXPECT_EQ(m, 4);

    // KISHU 21 April with SIME 20: KAISI 21 July is three accounting months on, KIMATU 20 April a year later
    // is the twelfth month.
    TMonthIndexes idx =
        computeMonthIndexes(encodeDate(2023, 4, 21), encodeDate(2024, 4, 20), encodeDate(2023, 7, 21), 20, 4);
    // Both counts are differences of accounting months: May 2023 to August 2023 is 3 and May 2023
    // to April 2024 is 11. StartSlot is StartSlotOf(4) of the last argument.
    EXPECT_EQ(idx.MonthsToKaisi, 3);
    EXPECT_EQ(idx.MonthsToKimatu, 11);
    EXPECT_EQ(idx.StartSlot, 4);
}

TEST(AccInfoMonths, MonthEndClosingDates) {
    // With closing day 99 the end is the calendar month's last day under the Gregorian leap rule,
    // so 2000 is a leap year and 1900 is not. Any other closing day gives that day of the month.
    EXPECT_EQ(AccountingMonthEnd(2024, 2, 99), encodeDate(2024, 2, 29));
    EXPECT_EQ(AccountingMonthEnd(2023, 2, 99), encodeDate(2023, 2, 28));
    EXPECT_EQ(AccountingMonthEnd(2000, 2, 99), encodeDate(2000, 2, 29));
    EXPECT_EQ(AccountingMonthEnd(1900, 2, 99), encodeDate(1900, 2, 28));
    EXPECT_EQ(AccountingMonthEnd(2023, 4, 99), encodeDate(2023, 4, 30));
    EXPECT_EQ(AccountingMonthEnd(2023, 12, 99), encodeDate(2023, 12, 31));
    EXPECT_EQ(AccountingMonthEnd(2024, 2, 20), encodeDate(2024, 2, 20));
}

TEST(AccInfoPeriods, EarlierYearsFromStoredFirstDaysOrTwelveMonthsBack) {
    // Passing 0 for the earlier first days makes each earlier year start twelve months before the
    // next one's first day and end the day before it. p[0].Start is KAISI, while an earlier year
    // starts on its own first day.
    auto p = computePeriods(encodeDate(2024, 4, 1), encodeDate(2025, 3, 31), encodeDate(2024, 6, 1), 0, 0);
    EXPECT_EQ(p[0].Start, encodeDate(2024, 6, 1));
    EXPECT_EQ(p[1].First, encodeDate(2023, 4, 1));
    EXPECT_EQ(p[1].Last, encodeDate(2024, 3, 31));
    EXPECT_EQ(p[1].Start, p[1].First);
    EXPECT_EQ(p[2].First, encodeDate(2022, 4, 1));
    EXPECT_EQ(p[2].Last, encodeDate(2023, 3, 31));

    // A previous year of another length is given by zKISHU; two years back counts from it.
    p = computePeriods(encodeDate(2024, 4, 1), encodeDate(2025, 3, 31), encodeDate(2024, 4, 1),
                       encodeDate(2023, 10, 1), 0);
    EXPECT_EQ(p[1].First, encodeDate(2023, 10, 1));
    EXPECT_EQ(p[2].First, encodeDate(2022, 10, 1));
    EXPECT_EQ(p[2].Last, encodeDate(2023, 9, 30));
    // A non-zero last argument fixes the first day of the year two back instead of counting twelve
    // months back from zKISHU.
    p = computePeriods(encodeDate(2024, 4, 1), encodeDate(2025, 3, 31), encodeDate(2024, 4, 1),
                       encodeDate(2023, 10, 1), encodeDate(2023, 1, 1));
    EXPECT_EQ(p[2].First, encodeDate(2023, 1, 1));

    // Twelve months back from 29 February ends on the last day of that February.
    EXPECT_EQ(IncMonth(encodeDate(2024, 2, 29), -12), encodeDate(2023, 2, 28));
    // IncMonth keeps the day where the target month has it and otherwise takes that month's last
    // day.
    EXPECT_EQ(IncMonth(encodeDate(2024, 1, 31), -2), encodeDate(2023, 11, 30));
}

TEST(AccInfoRecord, DerivedValuesOfAClinic) {
    // A twelve-month type 3 record starting at KISHU. DATAKINDNAME is empty because the
    // non-combined name for type 3 code 1 is empty, and Periods[1] ends the day before KISHU.
    TACCINF inf;
    inf.DATATYPE = 3;
    inf.CODETYPE = 1;
    inf.KISHU = encodeDate(2024, 4, 1);
    inf.KIMATU = encodeDate(2025, 3, 31);
    inf.KAISI = encodeDate(2024, 4, 1);
    inf.SIME = 99;
    inf.KAISINO = 1;
    computeDerivedValues(inf);
    EXPECT_EQ(inf.DATATYPENAME, "医療法人");
    EXPECT_EQ(inf.DATAKINDNAME, "");
    EXPECT_TRUE(inf.ClinicData);
    EXPECT_EQ(inf.Months.EndSlot, 15);
    EXPECT_EQ(inf.Months.MonthsToKimatu, 11);
    EXPECT_EQ(inf.Periods[1].Last, encodeDate(2024, 3, 31));

    // The list depends on type and code: type 3 code 1 has these nine names, and types 2 and 1
    // differ at the positions checked below.
    std::vector<std::string> names = SystemCodeNames(3, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"現金", "仮払消費税", "仮受消費税", "前期繰越利益", "諸口",
                                               "給料", "賞与", "賞与引当金繰入額", "退職給付費用"}));
    EXPECT_EQ(SystemCodeNames(2, 1).back(), "元入金");
    EXPECT_EQ(SystemCodeNames(1, 1)[3], "繰越利益剰余金");

    // An unknown DATATYPE makes the whole derivation throw.
    inf.DATATYPE = 9;
    EXPECT_THROW(computeDerivedValues(inf), EDataKindError);
}

} // namespace
