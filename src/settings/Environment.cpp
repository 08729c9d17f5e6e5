/*
 * Fills the process environment at start-up in two passes. applyAppInfo copies the installation's
 * AppInfo values, then BuildEnvironment derives names, folders and connection defaults from them
 * and the executable's path, and reads the local settings file. applyAppInfo must run first, since
 * BuildEnvironment reads the HomeDir, AppName, EChoboDataDir and default credentials it sets.
 * Failures reach the caller as EEnvironmentError, carrying a start-up text filled with the title.
 */
#include "settings/Environment.h"
#include "platform/Text.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemNames.h"
#include "settings/LocalIni.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace morvik {

std::string formatStartupText(const char* text, const std::string& appTitle) {
    std::string s(text);
    // Only the first "%s" is replaced, and the title goes in by replace, so a "%" inside it stays
    // plain text.
    auto pos = s.find("%s");
    // Before the window first shows the name text is not set yet; the texts still name the product.
    if (pos != std::string::npos) s.replace(pos, 2, appTitle.empty() ? std::string(MainTitleText) : appTitle);
    return s;
}

std::string formatNumberPattern(const std::string& pattern, int n) {
    std::string out;
    // done marks that the one placeholder has been used; later "%d" sequences are copied as
    // written, so "a%d%d" with 1 gives "a1%d".
    bool done = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%" [-] [width] [. precision] "d"
        std::size_t j = i + 1;
        bool left = false;
        if (j < pattern.size() && pattern[j] == '-') {
            left = true;
            ++j;
        }
        std::size_t width = 0, precision = 0;
        // A digit extends the number only while it is below 100, so at most 999 is read. A longer
        // run leaves a digit where "d" is expected, and the placeholder is then copied as text.
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) && width < 100)
            width = width * 10 + static_cast<std::size_t>(pattern[j++] - '0');
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) &&
                   precision < 100)
                precision = precision * 10 + static_cast<std::size_t>(pattern[j++] - '0');
        }
        // A "%" without a complete placeholder, such as a trailing one or "%x", is copied alone,
        // and the characters after it follow as plain text.
        if (done || j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'D')) {
            out += c;
            continue;
        }
        // The sign is taken off in long long, where negating INT_MIN cannot overflow. Zeros are
        // padded before the sign goes back and spaces after, so "%5.3d" with -7 gives " -007".
        std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n));
        if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
        if (n < 0) digits.insert(0, 1, '-');
        if (digits.size() < width) {
            if (left)
                digits.append(width - digits.size(), ' ');
            else
                digits.insert(0, width - digits.size(), ' ');
        }
        out += digits;
        done = true;
        i = j;
    }
    return out;
}

void applyAppInfo(const TAppInfoRec& info, TEnvironment& env) {
    env.OemKind = info.OEM == OemHalvernData ? 1 : 0;
    env.AppName = info.AppName;
    env.HomeDir = info.HomeDir;
    env.ShareDir = info.ShareDir;
    env.ServerDir = info.ServerDir;
    env.ServerTempDir = info.ServerTempDir;
    env.SystemDbFile = info.DataDefFile;
    env.CompanyDbFile = info.DataFile;
    env.BackupDbFile = info.DataBackupFile;
    env.DataIniFile = info.DataIniFile;
    env.DataListCnt = info.DataListCnt;
    env.EChoboDataDir = info.EChoboDataDir;
    env.SuitochoDataDir = info.SuitochoDataDir;
    env.SuitochoBackupFile = info.SuitochoDataBackupFile;
    // Each number fills the pattern in turn: a DataInitFile of "init%d.dat" gives "init11.dat" up
    // to "init31.dat".
    const int initNumbers[5] = {11, 21, 22, 23, 31};
    for (int i = 0; i < 5; ++i)
        env.InitDataFiles[i] = formatNumberPattern(info.DataInitFile, initNumbers[i]);
    // Only the edition named by OemHalvernData replaces the colours; otherwise they keep the
    // values they had.
    if (env.OemKind != 0) {
        env.ClientColor2 = 0x00F2FFEE;
        env.TotalColor = 0x00D6FFC8;
        env.ActiveColor = 0x00008000;
    }
    env.DefaultDbUserSetting = info.DbUser;
    env.DefaultDbPasswordSetting = info.DbPassword;
}

namespace {

// `folder` + "/" + `name` without a trailing delimiter; `folder` alone when `name` is empty.
std::string sub(const std::string& folder, std::string_view name) {
    if (name.empty()) return platform::excludeTrailingDelimiter(folder);
    return platform::excludeTrailingDelimiter(platform::joinPath(folder, name));
}

// The text of the [LOCAL] section: its lines joined, comments left out.
std::string localSectionText(const std::string& file) {
    platform::IniFile ini(file);
    std::string text;
    for (const auto& line : ini.readSectionValues(LocalSection))
        text += line + "\n";
    return TrimWhite(text);
}

bool writeDefaults(TEnvironment& env, std::string& reason) {
    try {
        if (WriteLocalIni(true, env)) return true;
    } catch (const std::exception& e) {
        // A std::exception from writing becomes the reason shown in the start-up text, and the
        // function reports false.
        reason = e.what();
    }
    return false;
}

// A start-up text that names the local settings file and, when known, why it could not be used.
std::string localSettingsText(const char* text, const TEnvironment& env, const std::string& reason) {
    // The parts are joined by "\r", the message boxes' line break, so the file path and the reason
    // each get their own line.
    std::string s = formatStartupText(text, env.AppTitleText) + "\r【設定ファイル】" + env.LocalIniFile;
    if (!reason.empty()) s += "\r" + reason;
    return s;
}

} // namespace

void applyLocalSection(const platform::IniFile& ini, TEnvironment& env) {
    env.ServerHost = ini.readString(LocalSection, "HOSTNAME", "");
    // GOGLOBAL and GROUP are compared after upper-casing, so "yes" counts. LoadSection instead
    // compares GOGLOBAL exactly and clears GroupFlag.
    env.GoGlobal = asciiUpper(ini.readString(LocalSection, "GOGLOBAL", "")) == "YES";
    env.GroupFlag = asciiUpper(ini.readString(LocalSection, "GROUP", "")) == "YES";
    env.SysDir = platform::fromStoredPath(ini.readString(LocalSection, "SYSDIR", ""));
    env.DbUser = asciiUpper(ini.readString(LocalSection, "USER", ""));
    env.DbPassword = asciiLower(ini.readString(LocalSection, "PASSWORD", ""));
}

void BuildEnvironment(const std::string& exePath, TEnvironment& env) {
    // 1. Names and metrics.
    env.AppTitleText.clear();
    env.WinMajorVersion = platform::windowsMajorVersion();
    // A FrameHeight of 6 gives 4; any height of 4 or less gives 0.
    env.FrameExtra = env.FrameHeight > 4 ? 2 * (env.FrameHeight - 4) : 0;

    // 2. User and computer.
    env.WinUserName = platform::userName();
    env.PcName = platform::computerName();
    // The fallback keeps the computer name, and with it the default ServerHost below, from being
    // empty.
    if (env.PcName.empty()) env.PcName = "PCNAME-ERROR";

    // 3. The installation's folders.
    env.ExeDir = platform::extractFileDir(exePath);
    env.BaseDir = platform::extractFileDir(env.ExeDir);
    env.PrintDir = sub(env.BaseDir, "print");
    env.HelpDir = sub(env.BaseDir, "help");
    env.SqlDir = sub(env.BaseDir, "sql");

    // 4. The data folder.
    std::string common = platform::commonAppDataDir();
    // Without a common data folder the executable's folder stands in; only when both are empty
    // does the start-up stop.
    if (common.empty()) common = env.ExeDir;
    if (common.empty()) throw EEnvironmentError(formatStartupText(MsgDataDirFailed, env.AppTitleText));
    env.DataDir = sub(common, env.HomeDir);
    env.IniDir = sub(env.DataDir, "ini");
    env.LogDir = sub(env.DataDir, "log");
    env.TempDir = sub(env.DataDir, "temp");

    // 5. Temporary, system and Documents folders; the catalogue's default place.
    env.WinTempDir = platform::tempDir();
    env.SystemDir = platform::systemDir();
    env.DocumentsDir = platform::documentsDir();
    if (env.DocumentsDir.empty()) env.DocumentsDir = env.ExeDir;
    env.DocumentsProductDir = sub(env.DocumentsDir, env.HomeDir);
    env.EChoboTempDir = env.WinTempDir.empty() ? std::string() : sub(env.WinTempDir, env.EChoboDataDir);
    // This SysDir, like the connection defaults set below, is what writeDefaults puts into a new
    // [LOCAL] section; a stored SYSDIR replaces it afterwards.
    env.SysDir = sub(env.DataDir, "data");

    // 6. Connection defaults.
    env.DataPath.clear();
    env.ServerHost = env.PcName;
    env.DbUser = env.DefaultDbUserSetting;
    env.DbPassword = env.DefaultDbPasswordSetting;
    env.ConnectMode = 0;

    // 8. Writable folders; a folder that cannot be made shows itself when it is used.
    platform::forceDirectories(env.IniDir);
    platform::forceDirectories(env.LogDir);
    platform::forceDirectories(env.TempDir);
    platform::forceDirectories(env.DocumentsProductDir);

    // 9. The local settings file, the same in every connection mode.
    env.LocalIniFile = platform::joinPath(env.DataDir, env.AppName + ".ini");

    // 10. Local settings.
    try {
        std::string reason;
        // There are four outcomes. An unreadable existing file stops with the system's reason, and
        // a missing file is written with defaults. An existing file with an empty [LOCAL] section
        // is rewritten with defaults; otherwise the file is used as it is.
        const bool usable = platform::fileExists(env.LocalIniFile);
        if (usable && ::access(env.LocalIniFile.c_str(), R_OK) != 0)
            throw EEnvironmentError(localSettingsText(MsgInitFailed, env, std::strerror(errno)));
        const bool wrote = !usable && writeDefaults(env, reason);
        if (!usable && !wrote) throw EEnvironmentError(localSettingsText(MsgNotInitialised, env, reason));
        if (localSectionText(env.LocalIniFile).empty()) {
            if (!writeDefaults(env, reason))
                throw EEnvironmentError(localSettingsText(MsgNotInitialised, env, reason));
        }
        applyLocalSection(platform::IniFile(env.LocalIniFile), env);
    } catch (const EEnvironmentError&) {
        throw;
    } catch (const std::exception& e) {
        // The file exists but cannot be read (another user's file, a file the permissions close).
        throw EEnvironmentError(localSettingsText(MsgInitFailed, env, e.what()));
    }
    // ConnectMode was set to 0 above, so here the host and GoGlobal read from [LOCAL] are cleared
    // and the catalogue group is reset to 10000.
    if (env.ConnectMode == 0) {
        env.ServerHost.clear();
        env.GoGlobal = false;
        env.CatalogueGroupId = 10000;
    }
}

} // namespace morvik
