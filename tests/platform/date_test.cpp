/*
 * Checks that encodeDate counts days from 30 December 1899, that decodeDate inverts it, and that
 * February 2024 has 29 days.
 */
#include "platform/DateUtil.h"

#include <gtest/gtest.h>

TEST(SerialDate, MatchesTheWindowsDayCount) {
    EXPECT_EQ(platform::encodeDate(1899, 12, 30), 0);
    EXPECT_EQ(platform::encodeDate(2007, 4, 1), 39173);
    int y, m, d;
    platform::decodeDate(39172, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20070331);
    EXPECT_EQ(platform::daysInMonth(2024, 2), 29);
}
