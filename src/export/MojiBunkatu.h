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
    // The item at `index` (0 to Count() - 1); empty for any other index.
    std::string Item(int index) const;
    void Clear() { items_.clear(); }

private:
    TMojiArray items_;
};

} // namespace morvik
