#include "app/Startup.h"

#include "export/ComDataExp.h"
#include "settings/AppInfo.h"

#include "platform/NamedMutex.h"
#include "settings/AppUtil.h"

#include <limits>

namespace morvik {

std::string instanceConflictMessage(InstanceConflict c) {
    switch (c) {
    case InstanceConflict::None:
        return {};
    case InstanceConflict::Brevant:
        return MsgBrevantRunning;
    case InstanceConflict::BrevantTools:
        return MsgBrevantToolsRunning;
    case InstanceConflict::AlreadyRunning:
        return MsgAlreadyRunning;
    }
    return {};
}

namespace {

template <typename T> bool parseField(const std::string& text, T& out) {
    long long v = 0;
    if (!parseDecimal(text, v)) return false;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
}

} // namespace

LaunchParse parseLaunchArguments(const std::vector<std::string>& args, TLaunchArgs& out) {
    out = TLaunchArgs{};
    if (args.empty()) return LaunchParse::Standalone;
    if (args.size() > 1) return LaunchParse::Invalid;
    const std::string& a = args.front();
    TLaunchArgs r;
    if (!parseField(SplitField(a, ",", 1), r.ParentWnd) || !parseField(SplitField(a, ",", 2), r.NotifyMsg) ||
        !parseField(SplitField(a, ",", 3), r.NotifyWParam))
        return LaunchParse::Invalid;
    r.TargetPath = SplitField(a, ",", 4);
    out = r;
    return LaunchParse::Launched;
}

std::string appInfoResultMessage(int result) {
    if (result == 1) return {};
    if (result == 0) return MsgAppInfoNotFound;
    if (result == -1) return MsgAppInfoNoValue;
    if (result < -1) return MsgAppInfoUnreadable;
    return {};
}

std::string appInfoValueMessage(const std::string& problem) {
    return "アプリケーションの設定ファイル(AppInfo.ini)の値が正しくありません。\r" + problem +
           "\rアプリケーションを強制終了します。";
}

InstanceConflict checkSingleInstance(const std::function<bool(const std::string&)>& exists) {
    auto test = [&exists](const char* name) {
        return exists ? exists(name) : platform::NamedMutex::exists(name);
    };
    if (test(MutexBrevant)) return InstanceConflict::Brevant;
    if (test(MutexBrevantTools)) return InstanceConflict::BrevantTools;
    if (test(MutexRendo)) return InstanceConflict::AlreadyRunning;
    return InstanceConflict::None;
}

std::unique_ptr<platform::NamedMutex> createInstanceMutex() {
    auto m = std::make_unique<platform::NamedMutex>(MutexRendo);
    if (!m->held()) return nullptr;
    return m;
}

std::string VersionMismatchMessage(const std::string& productTitle, const std::string& minVersion) {
    return "このアプリケーションはインストールされている「" + productTitle +
           "」のバージョンに対応していません。" + "\r" + "バージョン:" + minVersion +
           "以降をインストールしてください。" + "\r" + "\r" + "アプリケーションを強制終了します。";
}

std::string InstalledProductProblem(const TComDataExport& exporter, const TAppInfoRec& appInfo) {
    if (exporter.FProductName.empty()) return MsgStartInfoFailed;
    if (!CompareVersions(exporter.FProgramVer, exporter.FMinVersion))
        return VersionMismatchMessage(appInfo.AppTitle, exporter.FMinVersion);
    return {};
}

} // namespace morvik
