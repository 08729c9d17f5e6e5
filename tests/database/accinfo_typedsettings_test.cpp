/*
 * Tests RegTextToValue and RegValueToText, which turn a stored setting text into a TRegValue by
 * its Japanese type name and back. Only logical values depend on the table read: AccReg takes
 * "TRUE" in any letter case, SysReg only exactly "TRUE", and neither trims blanks. An unknown type
 * name reads as the string "Data Type Error" and writes as no text.
 */
#include "database/records/TypedSettings.h"

#include <gtest/gtest.h>

using namespace morvik;
using platform::encodeDate;

namespace {

TEST(TypedSettings, LogicalTextReadsByTheTablesRule) {
    struct Case {
        const char* text;
        bool accReg, sysReg;
    };
    const Case cases[] = {
        {"TRUE", true, true}, {"true", true, false},   {"True", true, false}, {"FALSE", false, false},
        {"", false, false},   {" TRUE", false, false}, {"1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::get<bool>(RegTextToValue("論理", c.text, TRegTable::AccReg)), c.accReg) << c.text;
        EXPECT_EQ(std::get<bool>(RegTextToValue("論理", c.text, TRegTable::SysReg)), c.sysReg) << c.text;
    }
}

// Integers must be wholly numeric and fit in 32 bits, otherwise they read as 0; "$" marks
// hexadecimal ($1F = 31). Dates accept unpadded months and days and give 0 for an empty or
// impossible date. Amounts are held in ten-thousandths and rounded to whole yen with ties to even:
// 1234.5 → 1234 → 12340000, 1235.5 → 1236, −10.51 → −11 → −110000.
TEST(TypedSettings, StoredTextToValue) {
    struct Case {
        const char* type;
        const char* text;
        TRegValue expected;
    };
    const Case cases[] = {
        {"文字", "個別原価", std::string("個別原価")},
        {"文字", "", std::string(" ")}, // an empty stored text is read as one blank
        {"整数", "42", 42},
        {"整数", "-7", -7},
        {"整数", "", 0},
        {"整数", "12abc", 0},
        {"整数", "99999999999", 0},
        {"整数", "$1F", 31},
        {"日付", "2024/04/01", TRegDate{encodeDate(2024, 4, 1)}},
        {"日付", "2024/4/1", TRegDate{encodeDate(2024, 4, 1)}},
        {"日付", "", TRegDate{0}},
        {"日付", "2024/02/30", TRegDate{0}},
        {"日付", "令和6年", TRegDate{0}},
        {"金額", "1234", TRegCurrency{12340000}},
        {"金額", "1234.5", TRegCurrency{12340000}}, // ties go to the even yen
        {"金額", "1235.5", TRegCurrency{12360000}},
        {"金額", "-10.51", TRegCurrency{-110000}},
        {"金額", "abc", TRegCurrency{0}},
        {"金額", "", TRegCurrency{0}},
        {"通貨", "123", std::string("Data Type Error")},
        {"", "123", std::string("Data Type Error")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegTextToValue(c.type, c.text, TRegTable::AccReg), c.expected) << c.type << " " << c.text;
}

TEST(TypedSettings, ValueToStoredText) {
    struct Case {
        const char* type;
        TRegValue value;
        std::optional<std::string> expected;
    };
    // Amounts are written in whole yen with ties to even: 12345678 is 1234.5678 → "1235" and
    // −25000 is −2.5 → "−2". A plain integer given as an amount is written unscaled. A date of 0
    // writes an empty text, and the integer type also takes its value as a string.
    const Case cases[] = {
        {"文字", std::string("試　算　表"), "試　算　表"},
        {"論理", true, "TRUE"},
        {"論理", false, "FALSE"},
        {"日付", TRegDate{encodeDate(2024, 4, 1)}, "2024/04/01"},
        {"日付", TRegDate{0}, ""},
        {"整数", 1, "1"},
        {"整数", -250, "-250"},
        {"整数", std::string("15"), "15"},
        {"金額", TRegCurrency{12345678}, "1235"},
        {"金額", TRegCurrency{-25000}, "-2"},
        {"金額", 300, "300"},
        {"その他", 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegValueToText(c.type, c.value), c.expected) << c.type;
}

TEST(TypedSettings, WrittenTextReadsBackAsTheSameValue) {
    // Values are read back through SysReg, so "TRUE" must be written in capitals; the smallest
    // 32-bit integer and a large amount survive the round trip.
    const std::pair<const char*, TRegValue> values[] = {
        {"論理", true},
        {"日付", TRegDate{encodeDate(1999, 12, 31)}},
        {"整数", -2147483647 - 1},
        {"金額", TRegCurrency{9876540000}},
        {"文字", std::string("半角ｶﾅと①")},
    };
    for (const auto& [type, value] : values) {
        auto text = RegValueToText(type, value);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(RegTextToValue(type, *text, TRegTable::SysReg), value) << type << " " << *text;
    }
}

} // namespace
