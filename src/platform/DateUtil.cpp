/*
 * Serial dates are std::chrono day counts from 1970-01-01 shifted by kSerialEpochOffset.
 * Conversions go through year_month_day, and today() reads the local calendar date.
 */
#include "platform/DateUtil.h"

#include <chrono>
#include <ctime>

namespace platform {
namespace {
// Days from 1970-01-01 to 1899-12-30.
constexpr int kSerialEpochOffset = 25569;
} // namespace

SerialDate encodeDate(int year, int month, int day) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                std::chrono::day{static_cast<unsigned>(day)}};
    // 1970-01-01 gives 0 + 25569 = 25569, and 1899-12-30 gives -25569 + 25569 = 0.
    return static_cast<int>(d.time_since_epoch().count()) + kSerialEpochOffset;
}

void decodeDate(SerialDate d, int& year, int& month, int& day) {
    using namespace std::chrono;
    year_month_day ymd{sys_days{days{d - kSerialEpochOffset}}};
    year = static_cast<int>(ymd.year());
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

bool isValidDate(int year, int month, int day) {
    using namespace std::chrono;
    // The range check keeps negative values out of the unsigned casts, and ok() then rejects days
    // past the month's end, such as February 30.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

int daysInMonth(int year, int month) {
    using namespace std::chrono;
    auto last = year_month_day_last{std::chrono::year{year},
                                    month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    // year_month_day_last yields the month's last day, so February 2024 gives 29.
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

SerialDate today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0.
    return encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

} // namespace platform
