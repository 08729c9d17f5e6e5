// Version comparison, field splitting and the item splitter.
#include "platform/MojiBunkatu.h"
#include "settings/AppUtil.h"

#include <gtest/gtest.h>
#include <vector>

using namespace morvik;

// CompareVersions is true when the first version is the same as or later than the second.
// versionValue gives each of up to three numbers two decimal digits: "9.0.0" is 9·10000 = 90000
// and "10.1" is 10·10000 + 1·100 = 100100, so "10.1" counts as later than "9.0.0".
TEST(CompareVersions, ComparesUpToThreeNumbersAsTwoDigitGroups) {
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    const Case cases[] = {
        {"8.9.9", "9.0.0", false},  {"9.0.0", "9.0.0", true}, {"9.0.1", "9.0.0", true},
        {"", "9.0.0", false},       {"10.1", "9.0.0", true},  {"9", "9.0.0", true},
        {"9.0", "9.0.1", false},    {"x.y.z", "0", false},    {"9.a.0", "9.0.0", true},
        {"9.0.0.5", "9.0.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(versionValue("9.0.0"), 90000);
    EXPECT_EQ(versionValue("10.1"), 100100);
}

// Fields count from 1. Field 0, a field past the end and an empty field all give an empty string.
TEST(SplitField, ReturnsTheNthFieldOrEmpty) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"a,b,c", 1, "a"}, {"a,b,c", 3, "c"}, {"a,b,c", 4, ""}, {"a,,c", 2, ""},
        {"a,,c", 3, "c"},  {"", 1, ""},       {"a,b", 0, ""},   {"a,b,", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitField(c.text, ",", c.n), c.expected) << c.text << " #" << c.n;
    EXPECT_EQ(SplitField("9.0.1", ".", 3), "1");
}

// Empty text gives one empty item, and empty items at either end or between delimiters are kept. A
// quoted item may hold the delimiter, a doubled quote inside quotes stands for one quote, and
// blanks around an item are dropped.
TEST(TMojiBunkatu, SplitsLikeTheWindowsStringLists) {
    struct Case {
        const char* text;
        char delimiter;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"", ',', {""}},
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,,b", ',', {"a", "", "b"}},
        {",a", ',', {"", "a"}},
        {"a,", ',', {"a", ""}},
        {"\"x,y\",z", ',', {"x,y", "z"}},
        {"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        {" a , b ", ',', {"a", "b"}},
        {"9.0.0", '.', {"9", "0", "0"}},
        {"9..1", '.', {"9", "", "1"}},
    };
    for (const auto& c : cases) {
        TMojiBunkatu m;
        m.Delimiter = c.delimiter;
        m.Split(c.text);
        EXPECT_EQ(m.Items(), c.items) << "[" << c.text << "]";
        EXPECT_EQ(m.Count(), static_cast<int>(c.items.size())) << "[" << c.text << "]";
    }
}

// Delimiter is left unset here and the text is still split at commas.
TEST(TMojiBunkatu, ItemOutsideTheRangeIsEmpty) {
    TMojiBunkatu m;
    m.Split("a,b");
    EXPECT_EQ(m.Item(0), "a");
    EXPECT_EQ(m.Item(1), "b");
    EXPECT_EQ(m.Item(m.Count()), "");
    EXPECT_EQ(m.Item(-1), "");
    // After Clear there are no items at all, unlike Split("") which leaves one empty item; Item
    // returns an empty string for any index outside 0..Count()-1.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Item(0), "");
}
