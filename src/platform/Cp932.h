#pragma once
// Code page 932 (Shift_JIS as Windows writes it) at the edges of the program. Inside, text is UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 -> CP932. Characters without a CP932 form raise EncodingError unless `lossy`, which writes "?".
std::string toCp932(std::string_view utf8, bool lossy = false);
// CP932 -> UTF-8. Bytes that are not CP932 raise EncodingError unless `lossy`, which writes U+FFFD.
std::string fromCp932(std::string_view cp932, bool lossy = false);

// Lead byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// Valid second byte of a double-byte character (0x40-0x7E, 0x80-0xFC).
constexpr bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Number of CP932 bytes of a UTF-8 text (lossy conversion, so it never throws).
std::size_t cp932Width(std::string_view utf8);

} // namespace platform
