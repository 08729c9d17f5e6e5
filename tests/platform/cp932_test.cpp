#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp932, RoundTripsJapaneseAndHalfWidthKatakana) {
    const std::string utf8 = "連動ﾃﾞｰﾀの作成 ABC";
    std::string sj = toCp932(utf8);
    EXPECT_EQ(sj.size(), 18u);
    EXPECT_EQ(fromCp932(sj), utf8);
}

TEST(Cp932, InvalidBytesRaiseOrAreReplaced) {
    const std::string bad = "A\x81\x20"; // lead byte followed by a byte that is no second byte
    EXPECT_THROW(fromCp932(bad), EncodingError);
    EXPECT_NO_THROW(fromCp932(bad, true));
    EXPECT_THROW(toCp932("\xF0\x9F\x98\x80"), EncodingError); // emoji has no CP932 form
    EXPECT_EQ(toCp932("a\xF0\x9F\x98\x80z", true), "a?z");
}
