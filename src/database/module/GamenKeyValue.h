#pragma once
// Remembered screen values: a screen stores the last value of an entry under a key of its own and offers it
// again next time. The values are kept per operator in the system catalogue's STYLECOLOR rows, under the
// style name "020-" followed by the key.

#include "database/fb/FbQuery.h"
#include "platform/Text.h"

#include <string>
#include <string_view>

namespace morvik {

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
