/*
 * Startup checks that turn their findings into the messages shown before the program stops. One
 * checks the named mutexes of other programs and returns the first conflict found; the result and
 * value messages for AppInfo.ini come from shared text. Another creates this program's own mutex,
 * and the last compares the installed product's version with the minimum the exporter reports.
 */
#include "app/Startup.h"

#include "export/ComDataExp.h"
#include "settings/AppInfo.h"

#include "platform/NamedMutex.h"
#include "settings/AppUtil.h"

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

std::string appInfoResultMessage(int result) {
    // 1 is success and gives no message; 0 and -1 have their own texts, anything below -1 reads as
    // unreadable, and values above 1 also give none.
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
    // Uses the given check when one is set, else asks the platform whether the named mutex exists.
    auto test = [&exists](const char* name) {
        return exists ? exists(name) : platform::NamedMutex::exists(name);
    };
    // The order decides which conflict wins when several programs are running.
    if (test(MutexBrevant)) return InstanceConflict::Brevant;
    if (test(MutexBrevantTools)) return InstanceConflict::BrevantTools;
    if (test(MutexRendo)) return InstanceConflict::AlreadyRunning;
    return InstanceConflict::None;
}

std::unique_ptr<platform::NamedMutex> createInstanceMutex() {
    auto m = std::make_unique<platform::NamedMutex>(MutexRendo);
    // Null means the mutex could not be held.
    if (!m->held()) return nullptr;
    return m;
}

std::string VersionMismatchMessage(const std::string& productTitle, const std::string& minVersion) {
    return "このアプリケーションはインストールされている「" + productTitle +
           "」のバージョンに対応していません。" + "\r" + "バージョン:" + minVersion +
           "以降をインストールしてください。" + "\r" + "\r" + "アプリケーションを強制終了します。";
}

std::string InstalledProductProblem(const TComDataExport& exporter, const TAppInfoRec& appInfo) {
    // An empty product name counts as failed start info, before any version is compared.
    if (exporter.FProductName.empty()) return MsgStartInfoFailed;
    if (!CompareVersions(exporter.FProgramVer, exporter.FMinVersion))
        return VersionMismatchMessage(appInfo.AppTitle, exporter.FMinVersion);
    return {};
}

} // namespace morvik
