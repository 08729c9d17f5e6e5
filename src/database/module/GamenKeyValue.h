#pragma once
// Remembered screen values: a screen stores the last value of an entry under a key of its own and offers it
// again next time. The values are kept per operator in the system catalogue's STYLECOLOR rows, under the
// style name "020-" followed by the key.
//
// Also the two text rules the stored names follow: the full trim and the left-aligned fitting by
// code-page-932 bytes.

#include "database/fb/FbQuery.h"

#include <string>
#include <string_view>

namespace morvik {

// Removes half-width and full-width ("　") blanks from both ends, repeatedly, until neither end has one.
std::string FullTrim(std::string_view text);
// The leading part of `text` of at most `width` code-page-932 bytes; a double-byte character that does not
// fit whole is left out.
std::string FitLeftBytes(std::string_view text, int width);

inline constexpr const char* MsgGamenValueLoad = "前回の画面値の取得に失敗しました。";
inline constexpr const char* MsgGamenValueSave = "画面値の保存に失敗しました。";

class TGamenKeyValue {
public:
    // Takes OperatorCode as the operator; the statement runs on the system catalogue's transaction.
    TGamenKeyValue();

    int OperatorCode = 0;
    const std::string Prefix = "020-";
    std::string StyleName; // the style name of the last key used
    std::string ValueText; // the last value loaded or saved

    // "020-" + key, upper-cased, fitted to 40 bytes and trimmed.
    std::string StyleNameOf(const std::string& key) const;

    // The stored value of `key`; empty when there is none, when the operator code is 0 or the key is empty.
    std::string LoadValue(const std::string& key);
    // Stores the trimmed text (at most 1024 bytes) under `key`.
    void SaveValue(const std::string& key, const std::string& text);

private:
    FbQuery query_;
};

} // namespace morvik
