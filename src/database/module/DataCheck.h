#pragma once
// The data integrity check: the database module's RunDataCheck asks the check proper, a hook the host
// program installs, whether a company database is sound. The check proper validates the database with the
// server's validation service and marks damaged data in the catalogue and in the data set's information
// file; DefaultDataCheck is that check, which the main form installs as DataCheckHook.

#include <functional>
#include <string>

namespace morvik {

// The check proper: (server host, data folder, quiet) -> the data is sound.
using TDataCheckHook = std::function<bool(const std::string& host, const std::string& dataPath, bool quiet)>;

// The check's state in the application state (AppState::dataCheck).
struct TDataCheckState {
    // 1 when the operator's settings ask for the check ("データ破損チェック区"); the settings set it at
    // login.
    int setting = 1;
    // Empty until the host program installs its check; RunDataCheck then reports every data set as sound.
    TDataCheckHook hook;
};

inline constexpr const char* MsgDataDamaged =
    "データ検証の結果、このデータは破損している恐れがあります。\rデータのバックアップを行っている場合は、"
    "適正な方法で破損前の状態へ戻して下さい。\rご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下"
    "さい。";

// The data check: clears DamagedDataFlag, validates the folder's company database (over the network on
// `host` unless it is empty or "127.0.0.1") and, when it is damaged, sets DamagedDataFlag, shows the
// damage message unless `quiet`, sets DATA_STATUS 1 in its catalogue row (DATALIST, or CHILD_DATALIST for
// a member data set) and status 10 in its information file. Failures of the marking are ignored. Returns
// whether the data is sound.
bool DefaultDataCheck(const std::string& host, const std::string& dataPath, bool quiet);

} // namespace morvik
