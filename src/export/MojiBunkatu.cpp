#include "export/MojiBunkatu.h"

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

std::string TMojiBunkatu::Item(int index) const {
    if (index < 0 || index >= Count()) return {};
    return items_[static_cast<std::size_t>(index)];
}

} // namespace morvik
