/*
 * Reads and writes the local settings file as a platform::IniFile, opened on env.LocalIniFile for
 * each call. Writers go through openLocalIni, so a file they create gets owner and group read and
 * write. They flush with updateFile, then take every permission away from others with
 * closeToOthers; readers open the file plainly. WriteLocalIni and LoadSection move the six
 * connection keys between the environment and [LOCAL] or [SERVER], while ReadConnectKind and
 * WriteConnectKind handle [APPLICATION] CONNECT.
 */
#include "settings/LocalIni.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/AppUtil.h"

#include <limits>

namespace morvik {

namespace {

platform::IniFile openLocalIni(const TEnvironment& env) {
    platform::IniFile ini(env.LocalIniFile);
    // The file holds the database password in plain text: the installation's users share it through their
    // group (as they share the database lock folder), nobody else reads it.
    namespace fs = std::filesystem;
    ini.setCreateMode(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::group_write);
    return ini;
}

// A file written by an earlier version, or copied in, may be open to everyone; it is closed to others
// whenever it is written.
void closeToOthers(const std::string& file) {
    // Errors go into ec, so a missing file or a refused change does not throw and the write still
    // counts as done.
    std::error_code ec;
    std::filesystem::permissions(file, std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::remove, ec);
}

const char* flagText(bool f) {
    return f ? "YES" : "NO";
}

void writeSix(platform::IniFile& ini, const char* section, const TEnvironment& env) {
    ini.writeString(section, "HOSTNAME", env.ServerHost);
    ini.writeString(section, "GOGLOBAL", flagText(env.GoGlobal));
    ini.writeString(section, "GROUP", flagText(env.GroupFlag));
    ini.writeString(section, "SYSDIR", env.SysDir);
    ini.writeString(section, "USER", env.DbUser);
    ini.writeString(section, "PASSWORD", env.DbPassword);
}

} // namespace

bool WriteLocalIni(bool initial, TEnvironment& env) {
    platform::IniFile ini = openLocalIni(env);
    if (initial) {
        // Cleared before writeSix so the new [LOCAL] keeps no host in stand-alone mode.
        if (env.ConnectMode == 0) env.ServerHost.clear();
        // Sections of older versions of the accounting product.
        ini.eraseSection("DATABASE");
        ini.eraseSection("MAINFORM");
        ini.writeString(ApplicationSection, "TOP", "0");
        ini.writeString(ApplicationSection, "LEFT", "0");
        ini.writeString(ApplicationSection, "WIDTH", "1024");
        ini.writeString(ApplicationSection, "HEIGHT", "738");
        ini.writeString(ApplicationSection, "CONNECT", "0");
        writeSix(ini, LocalSection, env);
        ini.writeString(ServerSection, "HOSTNAME", "");
        ini.writeString(ServerSection, "GOGLOBAL", "NO");
        ini.writeString(ServerSection, "GROUP", "NO");
        ini.writeString(ServerSection, "SYSDIR", "");
        ini.writeString(ServerSection, "USER", env.DbUser);
        ini.writeString(ServerSection, "PASSWORD", env.DbPassword);
    } else {
        // Any mode other than 0 writes [SERVER].
        writeSix(ini, env.ConnectMode == 0 ? LocalSection : ServerSection, env);
    }
    ini.updateFile();
    closeToOthers(env.LocalIniFile);
    return true;
}

int ReadConnectKind(const TEnvironment& env) {
    platform::IniFile ini(env.LocalIniFile);
    long long v = 0;
    // Text that is not a decimal number, or a number outside int, reads as 0. Other values, such
    // as 5, are returned as they are, while WriteConnectKind stores only 0 to 2.
    if (!parseDecimal(ini.readString(ApplicationSection, "CONNECT", "0"), v)) return 0;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(v);
}

void WriteConnectKind(int kind, const TEnvironment& env) {
    if (kind < 0 || kind > 2) return;
    platform::IniFile ini = openLocalIni(env);
    ini.writeString(ApplicationSection, "CONNECT", std::to_string(kind));
    ini.updateFile();
    closeToOthers(env.LocalIniFile);
}

int LoadSection(int kind, TEnvironment& env) {
    platform::IniFile ini(env.LocalIniFile);
    // Kind 0 reads [LOCAL]; every other kind reads [SERVER].
    const char* section = kind == 0 ? LocalSection : ServerSection;
    env.ServerHost = ini.readString(section, "HOSTNAME", "");
    env.GoGlobal = ini.readString(section, "GOGLOBAL", "NO") == "YES";
    env.SysDir = platform::fromStoredPath(ini.readString(section, "SYSDIR", ""));
    // A missing key falls back to the installation's credentials before the case is changed, so
    // those defaults are upper- and lower-cased too.
    env.DbUser = asciiUpper(ini.readString(section, "USER", env.DefaultDbUserSetting));
    env.DbPassword = asciiLower(ini.readString(section, "PASSWORD", env.DefaultDbPasswordSetting));
    env.GroupFlag = false;
    return 1;
}

} // namespace morvik
