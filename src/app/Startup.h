#pragma once
// Program entry rules that need no window: the single-instance names, the launch argument, the start-up
// failure texts and the checks both entries make before they start (the installed accounting product). The
// entries (GUI and batch) show the texts and stop.

#include "app/LaunchArgument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class NamedMutex;
}

namespace morvik {

class TComDataExport;
struct TAppInfoRec;

// Names of the single-instance mutexes.
inline constexpr const char* MutexBrevant = "SORVANE000";
inline constexpr const char* MutexBrevantTools = "SORVANE_TOOLS";
inline constexpr const char* MutexRendo = "MORVIK_RENDO";

// Start-up texts.
inline constexpr const char* MsgBrevantRunning =
    "Brevant財務が起動しています。同時に起動することは出来ません。";
inline constexpr const char* MsgBrevantToolsRunning =
    "Brevant財務ツールが起動しています。同時に起動することは出来ません。";
inline constexpr const char* MsgAlreadyRunning = "アプリケーションは既に起動しています。";
inline constexpr const char* MsgInvalidArgument =
    "不正な引数が渡されました。\r\rアプリケーションを強制終了します。";
inline constexpr const char* MsgAppInfoNotFound =
    "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。";
inline constexpr const char* MsgAppInfoNoValue =
    "アプリケーションの設定ファイル(AppInfo.ini)"
    "の値を参照できませんでした。\rアプリケーションを強制終了します。";
inline constexpr const char* MsgAppInfoUnreadable =
    "アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。";

// A value of AppInfo.ini that would place files outside the program's own folders (AppInfoValueProblem).
std::string appInfoValueMessage(const std::string& problem);

enum class InstanceConflict { None, Brevant, BrevantTools, AlreadyRunning };

// Entry steps 1 to 3: which of the three names exists, tested in this order ("SORVANE000",
// "SORVANE_TOOLS", "MORVIK_RENDO"); the first that exists decides. `exists` defaults to the platform's
// named-mutex test.
InstanceConflict checkSingleInstance(const std::function<bool(const std::string&)>& exists = {});
// The information text for a conflict; empty for None.
std::string instanceConflictMessage(InstanceConflict c);

// Creates "MORVIK_RENDO" for the whole run (entry step 5). Null when it could not be created.
std::unique_ptr<platform::NamedMutex> createInstanceMutex();

// The start-up text for a ReadAppInfo result (0, -1, below -1); empty for 1.
std::string appInfoResultMessage(int result);

inline constexpr const char* MsgStartInfoFailed =
    "起動情報の初期化に失敗しました。アプリケーションを強制終了します。";
// The version message of the start-up: the product's title and the minimum version.
std::string VersionMismatchMessage(const std::string& productTitle, const std::string& minVersion);
// The start-up's check of the installed accounting product (its registry entry): the message that stops
// the run (MsgStartInfoFailed, or the version message when the installed version is below the exporter's
// minimum or missing), empty when the product may be linked. The wizard and the batch entry both make it.
std::string InstalledProductProblem(const TComDataExport& exporter, const TAppInfoRec& appInfo);

} // namespace morvik
