#pragma once
// TMojiBunkatu: splits a text into items the way the Windows string lists read delimited text, so that
// texts written by the accounting product (version numbers, comma lists) split exactly as there.

#include <string>
#include <string_view>
#include <vector>

namespace morvik {

using TMojiArray = std::vector<std::string>;

class TMojiBunkatu {
public:
    // "," by default. A comma uses the comma-text rules; any other character the plain delimited-text
    // rules with that character. In both, the double quote quotes an item and blanks around items are
    // dropped (a blank outside quotes also separates items, as in the Windows string lists).
    char Delimiter = ',';

    const TMojiArray& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // Replaces the items by the parts of `text`. A text without parts gives one empty item.
    void Split(std::string_view text);
    // Replaces the items by pieces of at most `width` bytes of the text's code-page-932 form, cut from the
    // left. A double-byte character that would straddle the end of a piece starts the next piece instead,
    // so no character is ever split; with a width of 1 such a character makes a piece of its own. An
    // empty text gives one empty item, a width below 1 the whole text as one item.
    void SplitFixed(std::string_view text, int width);
    // The item at `index` (0 to Count() - 1); empty for any other index.
    std::string Item(int index) const;
    void Clear() { items_.clear(); }

private:
    TMojiArray items_;
};

} // namespace morvik
