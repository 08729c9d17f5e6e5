/*
 * Converts between UTF-8 and CP932 with iconv converters kept open for each thread, and builds
 * byte-width helpers on top of them, in which a CP932 byte count stands for a display width. Pure
 * ASCII input is returned unchanged without iconv. The morvik functions trim blanks and compare
 * ignoring ASCII case. They also cut or split text to a number of CP932 bytes without splitting a
 * double-byte character, converting UTF-8 to CP932 and back around the byte-level FitBytesCp932
 * and SplitBytesCp932.
 */
#include "platform/Text.h"

#include "platform/MojiBunkatu.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// One kept-open iconv converter. Opening one costs more than converting a name, so each thread keeps one
// per direction for the life of the thread.
class Converter {
public:
    // to_ and from_ keep the pointers as given, which are string literals here; fromUtf8_ decides
    // how many bytes an unconvertible character spans.
    Converter(const char* to, const char* from)
        : cd_(iconv_open(to, from)), to_(to), from_(from), fromUtf8_(std::string_view(from) == "UTF-8") {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open returns (iconv_t)-1 on failure; run then throws, and one returns 0.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends `in` converted to `out`. An invalid or unconvertible sequence raises EncodingError, or with
    // `lossy` writes `replacement` and skips one character.
    void run(std::string_view in, std::string& out, bool lossy, std::string_view replacement) {
        if (!ok()) throw EncodingError(std::string("iconv cannot convert ") + from_ + " to " + to_);
        // Resets the conversion state so that nothing left from an earlier call affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(buf, static_cast<std::size_t>(dst - buf));
            // E2BIG only means buf is full: what was converted has been appended, and the loop
            // continues from src; any other error is one bad character.
            if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
            if (!lossy)
                throw EncodingError(std::string("text cannot be converted from ") + from_ + " to " + to_);
            out.append(replacement);
            std::size_t skip = 1;
            if (fromUtf8_) {
                const auto c = static_cast<unsigned char>(*src);
                // The length comes from the lead byte, for example 0xE3 gives 3 bytes; a stray
                // continuation byte is skipped alone.
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            // Capped so that a cut-off sequence at the end of the input cannot step past it.
            skip = std::min(skip, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

    // One character into at most `room` bytes; the number of bytes, 0 when it cannot be converted whole.
    std::size_t one(std::string_view in, char* out, std::size_t room) {
        if (!ok()) return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size(), dstLeft = room;
        char* dst = out;
        const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        // All input must be used, so more than one character, or output larger than `room`, gives
        // 0.
        if (rc == static_cast<std::size_t>(-1) || srcLeft != 0) return 0;
        return room - dstLeft;
    }

private:
    iconv_t cd_;
    const char* to_;
    const char* from_;
    bool fromUtf8_;
};

Converter& utf8ToCp932() {
    // thread_local gives each thread its own descriptor, opened on first use and closed when the
    // thread ends, so one is never used by two threads at once.
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& cp932ToUtf8() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the form of the lead byte and of the continuation bytes is checked; a lead byte
        // whose sequence runs past the end fails the size test.
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Relies on toCp932 throwing EncodingError for text it cannot convert.
bool canEncodeCp932(std::string_view utf8) {
    try {
        (void)toCp932(utf8);
        return true;
    } catch (const EncodingError&) {
        return false;
    }
}

std::string toCp932(std::string_view utf8, bool lossy) {
    if (isAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    utf8ToCp932().run(utf8, out, lossy, "?");
    return out;
}

std::string fromCp932(std::string_view cp932, bool lossy) {
    if (isAscii(cp932)) return std::string(cp932);
    std::string out;
    // Only a reservation: out grows as needed when the estimate is too small.
    out.reserve(cp932.size() * 3 / 2 + 4);
    cp932ToUtf8().run(cp932, out, lossy, kReplacementCharacter);
    return out;
}

// Always lossy, and what out already holds is kept.
void appendFromCp932(std::string& out, std::string_view cp932) {
    if (isAscii(cp932)) {
        out.append(cp932);
        return;
    }
    cp932ToUtf8().run(cp932, out, true, kReplacementCharacter);
}

// Writes one or two bytes into out; 0 means the character cannot be converted whole into two
// bytes.
std::size_t cp932OfCharacter(std::string_view utf8Character, char out[2]) {
    return utf8ToCp932().one(utf8Character, out, 2);
}

// Lossy, so an unconvertible character counts as the one byte of "?".
std::size_t cp932Width(std::string_view utf8) {
    return toCp932(utf8, true).size();
}

} // namespace platform

namespace morvik {

std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Only ASCII letters are folded; bytes of 0x80 and above must be equal.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// True for empty text and for text of spaces and control characters only.
bool isBlank(std::string_view text) {
    for (unsigned char c : text)
        if (c > ' ') return false;
    return true;
}

std::string TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string TrimWhite(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

std::string FullTrim(std::string_view text) {
    constexpr std::string_view kFullWidthBlank = "　";
    // One blank is removed per pass, in any order, so mixed blanks at either end are trimmed
    // fully.
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        } else if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        } else if (text.starts_with(kFullWidthBlank)) {
            text.remove_prefix(kFullWidthBlank.size());
        } else if (text.ends_with(kFullWidthBlank)) {
            text.remove_suffix(kFullWidthBlank.size());
        } else {
            return std::string(text);
        }
    }
}

// Cuts or pads with spaces to exactly `width` bytes; for example "abc" followed by a double-byte
// character, at width 4, becomes "abc " because the lead byte would be last.
std::string FitBytesCp932(std::string_view bytes, int width) {
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    std::string s(bytes.substr(0, w));
    s.resize(w, ' ');
    for (std::size_t i = 0; i < w;) {
        if (!platform::isLeadByte(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (i + 1 >= w) {
            s[i] = ' ';
            break;
        }
        // A lead byte not followed by a trail byte is blanked together with that byte.
        if (!platform::isTrailByte(static_cast<unsigned char>(s[i + 1]))) s[i] = s[i + 1] = ' ';
        i += 2;
    }
    return s;
}

std::vector<std::string> SplitBytesCp932(std::string_view bytes, int width) {
    std::vector<std::string> pieces;
    // Empty input or a width below one gives one piece holding all the bytes.
    if (bytes.empty() || width <= 0) {
        pieces.emplace_back(bytes);
        return pieces;
    }
    const std::size_t n = bytes.size();
    std::size_t pos = 0; // always the first byte of a character
    while (pos < n) {
        std::size_t take = std::min(static_cast<std::size_t>(width), n - pos);
        for (std::size_t i = pos; i < pos + take;) {
            if (!platform::isLeadByte(static_cast<unsigned char>(bytes[i]))) {
                ++i;
                continue;
            }
            // For example width 3 over "ab" and a double-byte character: the lead byte sits last,
            // so take drops to 2 and the character starts the next piece.
            if (i == pos + take - 1) {
                --take;
                break;
            }
            i += 2;
        }
        // A width of one byte cannot hold a double-byte character: the character is taken whole rather
        // than never moving on.
        if (take == 0) take = std::min<std::size_t>(2, n - pos);
        pieces.emplace_back(bytes.substr(pos, take));
        pos += take;
    }
    return pieces;
}

std::string FitBytes(std::string_view text, int width) {
    if (platform::isAscii(text)) return FitBytesCp932(text, width);
    // Lossy both ways: a character CP932 lacks becomes "?" and is counted as one byte.
    return platform::fromCp932(FitBytesCp932(platform::toCp932(text, true), width), true);
}

std::vector<std::string> SplitBytes(std::string_view text, int width) {
    if (platform::isAscii(text)) return SplitBytesCp932(text, width);
    std::vector<std::string> pieces = SplitBytesCp932(platform::toCp932(text, true), width);
    for (std::string& p : pieces)
        p = platform::fromCp932(p, true);
    return pieces;
}

std::string FitLeftBytes(std::string_view text, int width) {
    if (width < 1) return {};
    // Text that already fits is returned unchanged; otherwise the first piece from TMojiBunkatu's
    // SplitFixed is used, if its CP932 width fits.
    if (platform::cp932Width(text) <= static_cast<std::size_t>(width)) return std::string(text);
    TMojiBunkatu pieces;
    pieces.SplitFixed(text, width);
    std::string first = pieces.Item(0);
    // A width of 1 lets a double-byte character make a piece of its own; it does not fit.
    return platform::cp932Width(first) <= static_cast<std::size_t>(width) ? first : std::string();
}

} // namespace morvik
