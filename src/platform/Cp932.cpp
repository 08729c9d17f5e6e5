/*
 * Converts text between UTF-8 and CP932 with iconv. Pure ASCII is returned unchanged because both
 * encodings spell it alike. Otherwise convert() feeds the input through a 4096-byte buffer and, in
 * lossy mode, writes a replacement and skips ahead on each bad sequence. cp932Width measures a
 * text by converting it lossily.
 */
#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// One conversion with iconv. On an invalid or unconvertible sequence either throws or writes
// `replacement` and skips one input byte (a whole UTF-8 character when the input is UTF-8).
std::string convert(std::string_view in, const char* to, const char* from, bool lossy,
                    std::string_view replacement, bool inputIsUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EncodingError(std::string("iconv cannot convert ") + from + " to " + to);
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        int err = errno;
        out.append(buf, dst - buf);
        // E2BIG only means the buffer is full; once it is appended, the loop calls iconv again
        // with the rest.
        if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
        if (!lossy) {
            iconv_close(cd);
            throw EncodingError(std::string("text cannot be converted from ") + from + " to " + to);
        }
        out.append(replacement);
        std::size_t skip = 1;
        if (inputIsUtf8) {
            unsigned char c = static_cast<unsigned char>(*src);
            // Skips a whole UTF-8 character by its lead byte, e.g. 0xE3 gives 3, clamped so that a
            // character cut off at the end cannot run past the input.
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > srcLeft) skip = srcLeft;
        }
        src += skip;
        srcLeft -= skip;
    }
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    // The call with no input flushes whatever shift state the converter still holds.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
    iconv_close(cd);
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

std::string toCp932(std::string_view utf8, bool lossy) {
    if (isAscii(utf8)) return std::string(utf8);
    return convert(utf8, "CP932", "UTF-8", lossy, "?", true);
}

std::string fromCp932(std::string_view cp932, bool lossy) {
    if (isAscii(cp932)) return std::string(cp932);
    return convert(cp932, "UTF-8", "CP932", lossy, "\xEF\xBF\xBD", false);
}

std::size_t cp932Width(std::string_view utf8) {
    // Each unconvertible character counts as one byte, the width of its "?".
    return toCp932(utf8, true).size();
}

} // namespace platform
