#pragma once
// The text module: code page 932 (Shift_JIS as Windows writes it) at the edges of the program, the checks
// and case rules of the texts the program reads, the trims, and the byte-width rules the accounting
// product's fixed-width texts follow. Inside the program text is UTF-8; every conversion goes through this
// file. TMojiBunkatu (MojiBunkatu.h) splits texts on top of it.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 -> CP932. Characters without a CP932 form raise EncodingError unless `lossy`, which writes "?".
std::string toCp932(std::string_view utf8, bool lossy = false);
// Whether every character of the UTF-8 text has a CP932 form.
bool canEncodeCp932(std::string_view utf8);
// CP932 -> UTF-8. Bytes that are not CP932 raise EncodingError unless `lossy`, which writes U+FFFD.
std::string fromCp932(std::string_view cp932, bool lossy = false);
// Appends the UTF-8 form of CP932 bytes to `out` (lossy), reusing its storage: the fetch loop's form.
void appendFromCp932(std::string& out, std::string_view cp932);
// The CP932 bytes (one or two) of one UTF-8 character into `out`; 0 when it has no CP932 form.
std::size_t cp932OfCharacter(std::string_view utf8Character, char out[2]);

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

bool isAscii(std::string_view text);
// Well-formed UTF-8 (no overlong or surrogate checks: a test of which encoding a text is in).
bool isValidUtf8(std::string_view text);

} // namespace platform

namespace morvik {

// ASCII case changes, as the accounting product applies them to names and credentials; other bytes stay.
std::string asciiUpper(std::string s);
std::string asciiLower(std::string s);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Nothing but blanks and control characters (every byte up to " "); an empty text is blank.
bool isBlank(std::string_view text);
// Without half-width blanks and tabs at either end.
std::string TrimBlanks(std::string_view text);
// Without blanks and control characters (every byte up to " ") at either end.
std::string TrimWhite(std::string_view text);
// Without half-width blanks, tabs and full-width blanks ("　") at either end, removed repeatedly until
// neither end has one.
std::string FullTrim(std::string_view text);

// Exactly `width` bytes: padded with blanks, or cut; a double-byte character cut by the width, or a lead
// byte without a valid second byte, becomes blanks. Text in and out is UTF-8.
std::string FitBytes(std::string_view text, int width);
// Pieces of at most `width` bytes, a double-byte character never split (the piece then has width - 1
// bytes); not padded. An empty text gives one empty piece. Text in and out is UTF-8.
std::vector<std::string> SplitBytes(std::string_view text, int width);
// The same two operations on code page 932 bytes.
std::string FitBytesCp932(std::string_view bytes, int width);
std::vector<std::string> SplitBytesCp932(std::string_view bytes, int width);
// The leading part of `text` of at most `width` code-page-932 bytes; a double-byte character that does not
// fit whole is left out.
std::string FitLeftBytes(std::string_view text, int width);

} // namespace morvik
