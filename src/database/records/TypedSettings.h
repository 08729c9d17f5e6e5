#pragma once
// Typed settings of the tables ACCREG (per company) and SYSREG (per operator): each row stores a type word
// and the value as text. These two conversions are the whole of the typing; reading and writing the rows
// belongs to the database module.

#include "platform/DateUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace morvik {

// The type words as stored in ATYPE / STYPE.
inline constexpr const char* kRegTypeText = "文字";
inline constexpr const char* kRegTypeBool = "論理";
inline constexpr const char* kRegTypeDate = "日付";
inline constexpr const char* kRegTypeInteger = "整数";
inline constexpr const char* kRegTypeCurrency = "金額";
// What reading a setting of an unknown type word gives.
inline constexpr const char* kRegDataTypeError = "Data Type Error";

struct TRegDate {
    platform::SerialDate value = 0;
    bool operator==(const TRegDate&) const = default;
};
// A currency value in units of 1/10000 yen.
struct TRegCurrency {
    std::int64_t value = 0;
    bool operator==(const TRegCurrency&) const = default;
};

// A setting's value: text ("文字", and the error text of an unknown type word), boolean ("論理"), date
// ("日付"), integer ("整数") or currency ("金額").
using TRegValue = std::variant<std::string, bool, TRegDate, int, TRegCurrency>;

// The two tables differ in one rule: ACCREG reads "論理" as true for "TRUE" in any case, SYSREG only for
// exactly "TRUE".
enum class TRegTable { AccReg, SysReg };

// Stored text -> value by the type word. An empty stored text is read as one blank first, as the
// accounting product does, so an empty "文字" setting reads as " ".
TRegValue RegTextToValue(const std::string& typeWord, const std::string& storedText, TRegTable table);

// Value -> stored text by the type word; nothing (nullopt) for an unknown type word, which is not written.
// A value of another kind is converted through its text: a text is read by the type word first, a boolean
// counts 1 or 0, a date its serial number.
std::optional<std::string> RegValueToText(const std::string& typeWord, const TRegValue& value);

// Text forms used by the conversions, usable on their own.
std::string RegDateText(platform::SerialDate date);                     // "yyyy/mm/dd", "" for 0
bool ParseRegDate(const std::string& text, platform::SerialDate& date); // "yyyy/m/d"
bool ParseRegInteger(const std::string& text, int& value);
// A decimal number rounded to whole yen (nearest, ties to even), as 1/10000 yen.
bool ParseRegCurrency(const std::string& text, std::int64_t& value);
// The currency rounded to whole yen (nearest, ties to even).
std::int64_t RoundCurrencyToYen(std::int64_t value);

} // namespace morvik
