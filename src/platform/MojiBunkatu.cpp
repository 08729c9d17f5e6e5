#include "platform/MojiBunkatu.h"

#include "platform/Text.h"

#include <algorithm>

namespace morvik {

namespace {

constexpr char Quote = '"';

// Control characters and the blank separate items outside quotes; NUL never occurs in a std::string
// item list the accounting product writes, but counts as a blank here rather than ending the text.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Reads a quoted item starting at text[pos] == '"'. A doubled quote inside stands for one quote. An
// unterminated quote takes the rest of the text, so nothing of the input is lost.
std::string extractQuoted(std::string_view text, std::size_t& pos) {
    std::string s;
    ++pos;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == Quote) {
            if (pos + 1 < text.size() && text[pos + 1] == Quote) {
                s += Quote;
                pos += 2;
                continue;
            }
            ++pos;
            return s;
        }
        s += c;
        ++pos;
    }
    return s;
}

} // namespace

void TMojiBunkatu::Split(std::string_view text) {
    items_.clear();
    std::size_t p = 0;
    const std::size_t n = text.size();
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        std::string item;
        if (text[p] == Quote) {
            item = extractQuoted(text, p);
        } else {
            std::size_t start = p;
            while (p < n && !isBlank(text[p]) && text[p] != Delimiter)
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items_.push_back(std::move(item));
        while (p < n && isBlank(text[p]))
            ++p;
        if (p < n && text[p] == Delimiter) {
            // A delimiter at the very end still closes an (empty) last item.
            if (p + 1 == n) items_.emplace_back();
            do {
                ++p;
            } while (p < n && isBlank(text[p]));
        }
    }
    if (items_.empty()) items_.emplace_back();
}

namespace {

// Length of the UTF-8 sequence that starts with `lead` (a stray continuation byte counts as one).
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

void TMojiBunkatu::SplitFixed(std::string_view text, int width) {
    items_.clear();
    if (text.empty() || width < 1) {
        items_.emplace_back(text);
        return;
    }
    // The text stays UTF-8; each character is measured by its code-page-932 bytes (one or two; a character
    // without a code-page-932 form is written as "?", one byte). Walking whole characters from the start
    // is the same as scanning the code-page-932 bytes from the start, where a second byte is never taken
    // for a lead byte.
    const auto limit = static_cast<std::size_t>(width);
    std::string piece;
    std::size_t pieceBytes = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t len = std::min(utf8Length(static_cast<unsigned char>(text[p])), text.size() - p);
        const std::string_view ch = text.substr(p, len);
        const std::size_t bytes = static_cast<unsigned char>(ch[0]) < 0x80 ? 1 : platform::cp932Width(ch);
        if (pieceBytes > 0 && pieceBytes + bytes > limit) {
            items_.push_back(std::move(piece));
            piece.clear();
            pieceBytes = 0;
        }
        piece.append(ch);
        pieceBytes += bytes;
        p += len;
    }
    items_.push_back(std::move(piece));
}

std::string TMojiBunkatu::Item(int index) const {
    if (index < 0 || index >= Count()) return {};
    return items_[static_cast<std::size_t>(index)];
}

} // namespace morvik
