/*
 * Converts typed ACCREG and SYSREG setting values between their stored text and the TRegValue
 * variant. RegTextToValue parses the text by the type word with the Parse helpers, and a failed
 * parse gives a zero value of that kind. RegValueToText first coerces a value of any kind to the
 * type word's kind through plainText, asInteger or asCurrency, then writes it in the matching text
 * form. Currency is held as 1/10000 yen, and parsing or writing it rounds to whole yen with ties
 * to even.
 */
#include "database/records/TypedSettings.h"
#include "platform/Text.h"

#include <climits>
#include <cstdio>

namespace morvik {
namespace {

constexpr std::int64_t kCurrencyScale = 10000;
// The largest whole-yen amount a currency value holds.
constexpr std::int64_t kMaxYen = INT64_MAX / kCurrencyScale;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    // The strings are equal only when both end together, so "TRU" and "TRUE1" do not match "TRUE".
    return i == a.size() && b[i] == 0;
}

int clampToInt(std::int64_t v) {
    // An out-of-range value becomes 0, not the nearest limit, so a currency of three billion yen
    // read as an integer gives 0.
    return (v < INT_MIN || v > INT_MAX) ? 0 : static_cast<int>(v);
}

std::string yenText(std::int64_t currency) {
    // Rounds first: 12345 (1.2345 yen) gives "1" and 25000 (2.5 yen) gives "2".
    return std::to_string(RoundCurrencyToYen(currency) / kCurrencyScale);
}

// Every value as the text of its own kind, for a "文字" setting given another kind.
std::string plainText(const TRegValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
    if (auto d = std::get_if<TRegDate>(&v)) return RegDateText(d->value);
    if (auto i = std::get_if<int>(&v)) return std::to_string(*i);
    // Currency is the only kind left at this point, so std::get here cannot throw.
    return yenText(std::get<TRegCurrency>(v).value);
}

std::int64_t asCurrency(const TRegValue& v) {
    if (auto s = std::get_if<std::string>(&v)) {
        std::int64_t c = 0;
        return ParseRegCurrency(*s, c) ? c : 0;
    }
    if (auto b = std::get_if<bool>(&v)) return *b ? kCurrencyScale : 0;
    // A date counts as its serial number in whole yen.
    if (auto d = std::get_if<TRegDate>(&v)) return static_cast<std::int64_t>(d->value) * kCurrencyScale;
    if (auto i = std::get_if<int>(&v)) return static_cast<std::int64_t>(*i) * kCurrencyScale;
    return std::get<TRegCurrency>(v).value;
}

int asInteger(const TRegValue& v) {
    if (auto s = std::get_if<std::string>(&v)) {
        int i = 0;
        return ParseRegInteger(*s, i) ? i : 0;
    }
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto d = std::get_if<TRegDate>(&v)) return d->value;
    if (auto i = std::get_if<int>(&v)) return *i;
    // Currency is rounded to whole yen before it is narrowed to int.
    return clampToInt(RoundCurrencyToYen(std::get<TRegCurrency>(v).value) / kCurrencyScale);
}

} // namespace

std::string RegDateText(platform::SerialDate date) {
    // Serial 0 writes as empty text, and reading that text back gives 0 again because the parse
    // fails.
    if (date == 0) return {};
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4d/%.2d/%.2d", y, m, d);
    return buf;
}

bool ParseRegDate(const std::string& text, platform::SerialDate& date) {
    std::string t = TrimBlanks(text);
    int parts[3] = {0, 0, 0};
    int widths[3] = {0, 0, 0};
    int n = 0;
    // Slashes are counted in n and digits per part. A third slash or a fifth digit returns at
    // once, so widths is never indexed past 2 and no part exceeds 9999.
    for (char c : t) {
        if (c == '/') {
            if (++n > 2) return false;
        } else if (isDigit(c)) {
            if (++widths[n] > 4) return false;
            parts[n] = parts[n] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    // A year of four digits, as the dates are written; month and day of one or two.
    if (n != 2 || widths[0] != 4 || widths[1] < 1 || widths[1] > 2 || widths[2] < 1 || widths[2] > 2)
        return false;
    // The width checks alone would accept 2023/2/30, and isValidDate rejects it.
    if (!platform::isValidDate(parts[0], parts[1], parts[2])) return false;
    date = platform::encodeDate(parts[0], parts[1], parts[2]);
    return true;
}

bool ParseRegInteger(const std::string& text, int& value) {
    // Leading blanks, a sign, then decimal digits or "$" / "0x" hexadecimal, nothing after them.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    // The sign comes before the prefix, so "-$1F" reads as -31 while "$-1F" fails.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A bare sign or prefix, an empty text and an all-blank text all fail here. Trailing blanks
    // are not skipped, so "12 " fails in the loop.
    if (i >= text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (isDigit(c))
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        // A limit of INT_MAX + 1 lets "-2147483648" through and keeps the int64 sum from
        // overflowing. "2147483648" passes this check and fails the range test below.
        if (v > static_cast<std::int64_t>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseRegCurrency(const std::string& text, std::int64_t& value) {
    std::string t = TrimBlanks(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;
    int fractionDigits = 0;
    bool any = false;
    // Digits on both sides of the point go into one string, with the fraction digits counted. "5."
    // and ".5" pass, while "." alone or a bare sign sets no digit and fails.
    for (; i < t.size() && isDigit(t[i]); ++i, any = true)
        digits += t[i];
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && isDigit(t[i]); ++i, any = true, ++fractionDigits)
            digits += t[i];
    }
    if (!any) return false;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negExp = t[i++] == '-';
        if (i >= t.size() || !isDigit(t[i])) return false;
        for (; i < t.size() && isDigit(t[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
        if (negExp) exponent = -exponent;
    }
    if (i != t.size()) return false;

    // value = digits × 10^shift; split into whole yen and the digits after the point.
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return true;
    }
    digits.erase(0, first);
    // For example, "1.25e1" gives digits "125", fractionDigits 2, exponent 1 and shift -1. That
    // leaves whole "12" and rest "5", and the tie keeps the even 12, giving 120000.
    long shift = exponent - fractionDigits;
    std::string whole, rest;
    if (shift >= 0) {
        // Rejecting more than 19 digits here keeps a huge exponent from building a long string.
        // The 18-digit check below keeps stoll inside int64.
        if (static_cast<long>(digits.size()) + shift > 19) return false;
        whole = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else if (static_cast<long>(digits.size()) + shift > 0) {
        whole = digits.substr(0, digits.size() + shift);
        rest = digits.substr(digits.size() + shift);
    } else if (static_cast<long>(digits.size()) + shift == 0) {
        rest = digits;
    } else {
        rest = "0"; // below half a yen
    }
    if (whole.size() > 18) return false;
    std::int64_t yen = whole.empty() ? 0 : std::stoll(whole);
    if (!rest.empty()) {
        bool up = rest[0] > '5';
        // An exact half rounds to the even yen: 2.5 gives 2, 3.5 gives 4, and 2.51 gives 3 because
        // a nonzero digit follows the 5.
        if (rest[0] == '5') up = rest.find_first_not_of('0', 1) != std::string::npos || (yen % 2) != 0;
        if (up) ++yen;
    }
    // The check runs before the multiplication by 10000, so the product stays inside int64, and a
    // negative amount has the same limit.
    if (yen > kMaxYen) return false;
    value = (negative ? -yen : yen) * kCurrencyScale;
    return true;
}

std::int64_t RoundCurrencyToYen(std::int64_t value) {
    std::int64_t q = value / kCurrencyScale;
    std::int64_t r = value % kCurrencyScale; // same sign as value
    std::int64_t ar = r < 0 ? -r : r;
    // Division truncates toward zero, so q and r carry the value's sign and the step goes away
    // from zero. For example, -25000 (-2.5 yen) stays at -2 yen and -35000 becomes -4 yen.
    if (ar > kCurrencyScale / 2 || (ar == kCurrencyScale / 2 && (q % 2) != 0)) q += value < 0 ? -1 : 1;
    return q * kCurrencyScale;
}

TRegValue RegTextToValue(const std::string& typeWord, const std::string& storedText, TRegTable table) {
    // Because of the blank, an empty integer, date, currency or boolean text fails its parse or
    // match and reads as 0 or false.
    const std::string text = storedText.empty() ? std::string(" ") : storedText;
    if (typeWord == kRegTypeText) return text;
    if (typeWord == kRegTypeBool)
        return table == TRegTable::AccReg ? equalsIgnoringAsciiCase(text, "TRUE") : text == "TRUE";
    if (typeWord == kRegTypeDate) {
        platform::SerialDate d = 0;
        return TRegDate{ParseRegDate(text, d) ? d : 0};
    }
    if (typeWord == kRegTypeInteger) {
        int i = 0;
        return ParseRegInteger(text, i) ? i : 0;
    }
    if (typeWord == kRegTypeCurrency) {
        std::int64_t c = 0;
        return TRegCurrency{ParseRegCurrency(text, c) ? c : 0};
    }
    // An unknown type word yields a text value rather than an error. RegValueToText gives nullopt
    // for the same word.
    return std::string(kRegDataTypeError);
}

std::optional<std::string> RegValueToText(const std::string& typeWord, const TRegValue& value) {
    // The text type writes any kind in its own text form, so a currency of 25000 is written as
    // "2".
    if (typeWord == kRegTypeText) return plainText(value);
    if (typeWord == kRegTypeBool) {
        bool b = false;
        if (auto p = std::get_if<bool>(&value))
            b = *p;
        else if (auto s = std::get_if<std::string>(&value))
            b = equalsIgnoringAsciiCase(*s, "TRUE");
        else
            b = asInteger(value) != 0;
        return std::string(b ? "TRUE" : "FALSE");
    }
    if (typeWord == kRegTypeDate) {
        platform::SerialDate d = 0;
        if (auto p = std::get_if<TRegDate>(&value))
            d = p->value;
        else if (auto s = std::get_if<std::string>(&value))
            d = ParseRegDate(*s, d) ? d : 0;
        else
            d = asInteger(value);
        return RegDateText(d);
    }
    if (typeWord == kRegTypeInteger) return std::to_string(asInteger(value));
    if (typeWord == kRegTypeCurrency) return yenText(asCurrency(value));
    return std::nullopt;
}

} // namespace morvik
