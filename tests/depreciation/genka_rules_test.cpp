/*
 * Pins the low-level helpers that every depreciation schedule relies on: rounding and multiplying
 * amounts, formatting amounts and rates as text, splitting dates into Japanese era parts, fitting
 * and splitting names by their code page 932 bytes, the useful-life rate tables and the count of
 * months processed in a fiscal year. Each test walks a table of inputs and expected outputs.
 * Amounts are Currency values in units of 1/10000 yen, so 10000 is one yen. The rate tables are
 * also checked against a CSV file from the test data folder.
 */
#include "depreciation/GenkaCompany.h"
#include "depreciation/GenkaRates.h"
#include "depreciation/GenkaRules.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

using namespace morvik;

namespace {
// Shorthand that builds a serial date through platform::encodeDate, so the cases below can be read
// as calendar dates.
platform::SerialDate D(int y, int m, int d) {
    return platform::encodeDate(y, m, d);
}
} // namespace

// Modes seen here: 0 cuts toward zero to whole yen (1234567, i.e. 123.4567 yen, gives 1230000), 2
// goes away from zero on any fraction (1230001 gives 1240000), and 1 takes a half away from zero
// (1235000 gives 1240000, 1234999 gives 1230000). Modes 7 and -1 each have one case, which pins
// only the value shown.
TEST(RoundCurr, ModesOnPositiveAndNegativeAmounts) {
    struct Case {
        int mode;
        Currency in, out;
    } cases[] = {
        {0, 1234567, 1230000},
        {0, -1234567, -1230000},
        {0, 1239999, 1230000},
        {0, 50000, 50000},
        {2, 1230001, 1240000},
        {2, -1230001, -1240000},
        {2, 1230000, 1230000},
        {2, 0, 0},
        {1, 1234999, 1230000},
        {1, 1235000, 1240000},
        {1, -1235000, -1240000},
        {1, -1234999, -1230000},
        {7, 1235000, 1240000},
        {-1, 1234999, 1230000},
        {1, 0, 0},
    };
    // Streaming the mode and input makes a failing case name itself in the report.
    for (const auto& c : cases)
        EXPECT_EQ(RoundCurr(c.mode, c.in), c.out) << c.mode << " " << c.in;
}

// MulCurr rounds the product to the nearest 1/10000 yen and sends an exact half to the even
// neighbour: 3 x 0.5 = 1.5 gives 2, 5 x 0.5 = 2.5 also gives 2, and 7 x 0.5 = 3.5 gives 4.
TEST(RoundCurr, ProductIsTakenToFourDecimalsWithTiesToEvenFirst) {
    // 1.5 and 2.5 in units of 1/10000 yen go to the even neighbour.
    EXPECT_EQ(MulCurr(3, 0.5L), 2);
    EXPECT_EQ(MulCurr(5, 0.5L), 2);
    // The tie rule is symmetric: -2.5 goes to -2, not to -3.
    EXPECT_EQ(MulCurr(-5, 0.5L), -2);
    EXPECT_EQ(MulCurr(7, 0.5L), 4);
    // 1.9999 yen x 0.5 = 0.99995 yen: a tie at four decimals that rounds to 1.0000 before truncation.
    EXPECT_EQ(RoundCurr(0, MulCurr(19999, 0.5L)), 10000);
    EXPECT_EQ(RoundCurr(0, MulCurr(19997, 0.5L)), 0); // 0.99985 -> 0.9998 -> 0
    // Ten and five per cent of 1,234,567 yen, truncated.
    EXPECT_EQ(RoundCurr(0, MulCurr(12345670000, 0.1L)), 1234560000);
    EXPECT_EQ(RoundCurr(0, MulCurr(12345670000, 0.05L)), 617280000);
}

// FormatCurr and FormatCurr0 both round to whole yen with a half away from zero (4999 gives 0,
// 5000 gives 1, -5000 gives -1, 14999 gives 1). The emptiness test comes after rounding, so 4999
// units is written empty by FormatCurr and as "0" by FormatCurr0.
TEST(AmountFormats, HashPatternIsEmptyForZeroAndZeroPatternWritesIt) {
    struct Case {
        Currency in;
        const char* hash;
        const char* zero;
    } cases[] = {
        {0, "", "0"},         {10000, "1", "1"}, {12345670000, "1234567", "1234567"},
        {-50000, "-5", "-5"}, {4999, "", "0"},   {5000, "1", "1"},
        {-5000, "-1", "-1"},  {15000, "2", "2"}, {14999, "1", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCurr(c.in), c.hash) << c.in;
        EXPECT_EQ(FormatCurr0(c.in), c.zero) << c.in;
    }
    // Plain double rates are written with a fixed three or five decimals, and zero still gets all
    // its decimals.
    EXPECT_EQ(FormatRate3(0.034), "0.034");
    EXPECT_EQ(FormatRate3(0.0), "0.000");
    EXPECT_EQ(FormatRate5(0.06552), "0.06552");
}

// A rate held as Currency is read as its decimal digits (625 is 0.0625), so the fourth decimal
// rounds exactly instead of through a binary double.
TEST(AmountFormats, RateHeldAsAnAmountIsWrittenFromItsDecimalsWithHalvesAwayFromZero) {
    struct Case {
        Currency rate;
        const char* text;
    } cases[] = {
        {625, "0.063"},  // 16-year straight-line rate: the tables print 0.063, a binary double gives 0.062
        {1235, "0.124"}, // a double holds 0.1235 just below: 0.123
        {1234, "0.123"},
        {1236, "0.124"},
        {340, "0.034"},
        {1000, "0.100"},
        {0, "0.000"},
        {4, "0.000"},
        {5, "0.001"},
        {9995, "1.000"},
        {25000, "2.500"},
        {-625, "-0.063"},
        {-1234, "-0.123"},
        {-4, "-0.000"}, // "%1.3f" keeps the sign of a negative value written as zero
        {INT64_MAX, "922337203685477.581"},
        {INT64_MIN, "-922337203685477.581"},
    };
    // Each case streams its input amount, so a mismatch names the rate that caused it.
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurrRate3(c.rate), c.text) << c.rate;
}

// Each date is split into era name, two-digit era year, month and day, with the cases placed on
// both sides of each era change. The first year of an era is written "01"; for example, 1989-01-07
// is still 昭和64 and the next day is 平成01. A year far from a boundary follows by subtraction: 1899
// - 1867 = 32 gives 明治32.
TEST(EraDateParts, JapaneseCalendarEraNamesAndTwoDigitYears) {
    struct Case {
        platform::SerialDate date;
        const char *gg, *ee, *mm, *dd;
    } cases[] = {
        {D(2019, 5, 1), "令和", "01", "05", "01"},   {D(2019, 4, 30), "平成", "31", "04", "30"},
        {D(1989, 1, 8), "平成", "01", "01", "08"},   {D(1989, 1, 7), "昭和", "64", "01", "07"},
        {D(1926, 12, 25), "昭和", "01", "12", "25"}, {D(1926, 12, 24), "大正", "15", "12", "24"},
        {D(1912, 7, 30), "大正", "01", "07", "30"},  {D(1912, 7, 29), "明治", "45", "07", "29"},
        {D(2007, 3, 31), "平成", "19", "03", "31"},  {D(1899, 1, 2), "明治", "32", "01", "02"},
    };
    for (const auto& c : cases) {
        TEraDateParts p = EraDateParts(c.date);
        EXPECT_EQ(p.gg, c.gg);
        EXPECT_EQ(p.ee, c.ee) << c.gg;
        EXPECT_EQ(p.mm, c.mm);
        EXPECT_EQ(p.dd, c.dd);
    }
}

// Widths are counted in code page 932 bytes. A full-width character takes two bytes and a
// half-width katakana takes one. Short text is padded with blanks. When a cut would land inside a
// two-byte character, that character is dropped and its freed byte becomes a blank. For example,
// "A" plus eight kana is 17 bytes, the 16th byte starts く, so the result is 15 bytes plus one
// blank.
TEST(FitBytes, PadsOrCutsToTheWidthWithoutSplittingACharacter) {
    struct Case {
        std::string in;
        int width;
        std::string out;
    } cases[] = {
        {"ABCD", 16, "ABCD            "},
        {"", 4, "    "},
        {"あいうえおかきく", 16, "あいうえおかきく"},   // exactly 16 bytes
        {"あいうえおかきくけ", 16, "あいうえおかきく"}, // 18 bytes: cut between characters
        {"Aあいうえおかきく", 16, "Aあいうえおかき "},  // the 16th byte starts く: a blank
        {"ｱｲｳｴｵ株式会社ﾃｽ", 16, "ｱｲｳｴｵ株式会社ﾃｽ "},    // half-width katakana are one byte
        {"①㈱", 3, "① "},
        {"ABC", 0, ""},
    };
    for (const auto& c : cases) {
        std::string got = FitBytes(c.in, c.width);
        EXPECT_EQ(got, c.out) << c.in;
        // Whatever the input, the fitted text is exactly the width in bytes, and a width of zero
        // or less gives nothing.
        EXPECT_EQ(platform::toCp932(got).size(), static_cast<std::size_t>(std::max(c.width, 0))) << c.in;
    }
}

// FitBytesCp932 works on raw code page 932 bytes. A lead byte 0x82 followed by 0x20, which is not
// a valid second byte, turns both bytes into blanks. A lone lead byte at the end also becomes a
// blank, while a valid pair is kept as it is.
TEST(FitBytes, ALeadByteWithoutValidSecondByteBecomesBlanks) {
    EXPECT_EQ(FitBytesCp932(std::string("\x82\x20"
                                        "AB"),
                            6),
              "  AB  ");
    EXPECT_EQ(FitBytesCp932(std::string("AB\x82"), 3), "AB ");
    EXPECT_EQ(FitBytesCp932(std::string("\x82\xA0\x82\xA2"), 4), "\x82\xA0\x82\xA2");
}

// Empty input still yields one empty piece. A piece never ends inside a two-byte character, so it
// may be a byte short (15 bytes when the 16th would start く). With width 1, each two-byte
// character still forms its own piece, so the split always moves forward.
TEST(SplitBytes, PiecesOfTheWidthNeverSplittingACharacter) {
    struct Case {
        std::string in;
        int width;
        std::vector<std::string> out;
    } cases[] = {
        {"", 16, {""}},
        {"ABC", 16, {"ABC"}},
        {"あいうえおかきく", 16, {"あいうえおかきく"}},       // 16 bytes: one piece
        {"あいうえおかきくA", 16, {"あいうえおかきく", "A"}}, // 17 bytes: two pieces
        {"Aあいうえおかきく", 16, {"Aあいうえおかき", "く"}}, // the 16th byte starts く: 15 bytes
        {"一二三四五六七八九十一二三四五六七八九十",
         16,
         {"一二三四五六七八", "九十一二三四五六", "七八九十"}},
        {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁ", 16, {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀ", "ﾁ"}},
        {"あい", 1, {"あ", "い"}}, // a width too small for one character still moves on
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitBytes(c.in, c.width), c.out) << c.in;
}

// Every data row of the CSV has ten fields: the useful life, the straight-line rate, three rates
// for each of the 250% and 200% tables, and two old-method rates. The test compares doubles
// exactly, so the tables must hold the very values that std::stod parses from the file.
TEST(GenkaRates, TablesMatchThePublishedRates) {
    std::ifstream csv(std::string(MORVIK_TEST_DATA_DIR) + "/rates/depreciation-rates.csv");
    ASSERT_TRUE(csv.good());
    std::string line;
    // The first line is a header and is skipped before the rows are parsed.
    std::getline(csv, line); // header
    int seen = 0;
    while (std::getline(csv, line)) {
        std::stringstream ss(line);
        std::string f;
        std::vector<double> v;
        while (std::getline(ss, f, ','))
            v.push_back(std::stod(f));
        ASSERT_EQ(v.size(), 10u);
        const int life = static_cast<int>(v[0]);
        const TGenkaRateRec& a = GenkaRate(TGenkaRateTable::Teiritu250, life);
        const TGenkaRateRec& b = GenkaRate(TGenkaRateTable::Teiritu200, life);
        EXPECT_EQ(a.TaiyouNensu, life);
        EXPECT_EQ(b.TaiyouNensu, life);
        EXPECT_EQ(a.TeigakuRitu, v[1]) << life;
        EXPECT_EQ(a.TeirituRitu, v[2]) << life;
        EXPECT_EQ(a.KaiteiRitu, v[3]) << life;
        EXPECT_EQ(a.HosyouRitu, v[4]) << life;
        EXPECT_EQ(b.TeigakuRitu, v[1]) << life;
        EXPECT_EQ(b.TeirituRitu, v[5]) << life;
        EXPECT_EQ(b.KaiteiRitu, v[6]) << life;
        EXPECT_EQ(b.HosyouRitu, v[7]) << life;
        EXPECT_EQ(a.KyuTeigakuRitu, v[8]) << life;
        EXPECT_EQ(a.KyuTeirituRitu, v[9]) << life;
        EXPECT_EQ(b.KyuTeigakuRitu, v[8]) << life;
        EXPECT_EQ(b.KyuTeirituRitu, v[9]) << life;
        ++seen;
    }
    // The 99 CSV rows plus lives 0 and 1, whose rates are all zero, account for the 101 entries of
    // each table.
    EXPECT_EQ(seen, 99);
    for (TGenkaRateTable t : {TGenkaRateTable::Teiritu250, TGenkaRateTable::Teiritu200}) {
        EXPECT_EQ(GenkaRateTable(t).size(), 101u);
        for (int life : {0, 1}) {
            const TGenkaRateRec& r = GenkaRate(t, life);
            EXPECT_EQ(r.TaiyouNensu, life);
            EXPECT_EQ(r.TeigakuRitu + r.TeirituRitu + r.KaiteiRitu + r.HosyouRitu + r.KyuTeigakuRitu +
                          r.KyuTeirituRitu,
                      0.0);
        }
    }
}

// A life outside the tables, including INT32_MIN passed as a 64-bit value, gets a record whose
// rates are zero rather than an error.
TEST(GenkaRates, ALifeOutsideTheTablesHasNoRate) {
    for (std::int64_t life : {-1LL, 101LL, 1000000LL, -2147483648LL}) {
        const TGenkaRateRec& r = GenkaRate(TGenkaRateTable::Teiritu200, life);
        EXPECT_EQ(r.HosyouRitu, 0.0);
        EXPECT_EQ(r.KaiteiRitu, 0.0);
    }
}

// ProcessedMonths counts the accounting months from the start date kaisi to the year end kimatu,
// both included. For example, 1 July 2023 to 31 March 2024 is 9 months. With closing day 20, the
// month boundaries move to the 21st, so a start on 21 May leaves 11 months.
TEST(GenkaCompany, MonthsProcessedInTheFiscalYear) {
    struct Case {
        platform::SerialDate kishu, kimatu, kaisi;
        int sime;
        int processed;
    } cases[] = {
        {D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99, 12},
        {D(2023, 4, 1), D(2024, 3, 31), D(2023, 7, 1), 99, 9},
        {D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99, 6},
        // Closing day 20: 21 April to 20 May is May's accounting month, and so on.
        {D(2023, 4, 21), D(2024, 4, 20), D(2023, 4, 21), 20, 12},
        {D(2023, 4, 21), D(2024, 4, 20), D(2023, 5, 21), 20, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeGenkaCompanyValues(c.kishu, c.kimatu, c.kaisi, c.sime, 1).ProcessedMonths(),
                  c.processed);
}
