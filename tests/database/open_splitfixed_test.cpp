// Fixed-width splitting of texts counted in code-page-932 bytes.
#include "platform/MojiBunkatu.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvik;

TEST(SplitFixed, CutsByCodePage932BytesWithoutSplittingACharacter) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"", 4, {""}},
        {"abcdef", 4, {"abcd", "ef"}},
        {"abcd", 4, {"abcd"}},
        // An odd width over double-byte text: each piece is one byte short rather than cut in a character.
        {"あいう", 3, {"あ", "い", "う"}},
        {"あいうえ", 5, {"あい", "うえ"}},
        {"aあいう", 5, {"aあい", "う"}},
        {"abあい", 3, {"ab", "あ", "い"}},
        // Half-width katakana are single bytes.
        {"ｱｲｳ", 2, {"ｱｲ", "ｳ"}},
        // "メ" is 0x83 0x81: its second byte lies in the lead-byte range, which only a scan from the
        // start tells apart from a lead byte.
        {"メメ", 2, {"メ", "メ"}},
        {"メメメ", 4, {"メメ", "メ"}},
        {"aメメ", 3, {"aメ", "メ"}},
        // A double-byte character wider than the width makes a piece of its own.
        {"あa", 1, {"あ", "a"}},
        {"abc", 0, {"abc"}},
    };
    for (const auto& c : cases) {
        TMojiBunkatu m;
        m.SplitFixed(c.text, c.width);
        EXPECT_EQ(m.Items(), c.items) << "[" << c.text << "] width " << c.width;
        EXPECT_EQ(m.Count(), static_cast<int>(c.items.size()));
        if (c.width < 2) continue;
        for (const std::string& piece : m.Items())
            EXPECT_LE(platform::cp932Width(piece), static_cast<std::size_t>(c.width)) << piece;
    }
}

TEST(SplitFixed, ReplacesEarlierItemsAndGivesEmptyBeyondTheLast) {
    TMojiBunkatu m;
    m.Split("x,y,z,w");
    m.SplitFixed("給与台帳", 5);
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Item(0), "給与");
    EXPECT_EQ(m.Item(1), "台帳");
    EXPECT_EQ(m.Item(2), "");
}
