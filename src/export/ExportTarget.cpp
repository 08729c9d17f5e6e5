/*
 * Decides whether a target path may receive the intermediate file. RefusedExportTarget resolves
 * the target by following links and checks four rules: the file's header is a Firebird database;
 * its name matches a configured database file; its name matches the company data's status file; or
 * it is the same file as one of this program's settings or log files. The first rule that matches
 * gives the sentence, which shows the target as it was given.
 */
#include "export/ExportTarget.h"

#include "database/errors/ErrorLog.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace morvik {
namespace {

// When both paths exist they are compared by file identity, so different spellings of one file
// match. Otherwise the normalised paths are compared, which lets a target not yet created match a
// settings file's path.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

std::string refused(std::string_view fileKind, const std::string& what, const std::string& path) {
    return std::string(fileKind) + "の保存先に" + what + "は指定できません。\r" + path;
}

} // namespace

bool IsFirebirdDatabaseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 20> head{};
    // A file shorter than 20 bytes, or one that cannot be read, counts as no database.
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    // The header page: page type 1, then after the 16-byte page header the page size and the on-disk
    // structure version (with the Firebird flag 0x8000).
    const unsigned pageSize = head[16] | (head[17] << 8);
    // The mask drops the Firebird flag, so the bytes 0x0C 0x80 give 12.
    const unsigned ods = (head[18] | (head[19] << 8)) & 0x7FFFu;
    const bool knownPageSize = pageSize == 1024 || pageSize == 2048 || pageSize == 4096 || pageSize == 8192 ||
                               pageSize == 16384 || pageSize == 32768;
    return head[0] == 1 && knownPageSize && ods >= 8 && ods <= 13;
}

std::string RefusedExportTarget(const std::string& target, const std::string& linkSettingsFile,
                                std::string_view fileKind) {
    std::string file;
    try {
        file = platform::atomicWriteTarget(target, platform::LinkPolicy::Follow);
    } catch (const std::exception&) {
        // A target that cannot be resolved is judged by the path as given.
        file = target;
    }
    const TEnvironment& env = Env();
    const std::string name = fs::path(file).filename().string();

    std::error_code ec;
    if (fs::is_regular_file(file, ec) && IsFirebirdDatabaseFile(file))
        return refused(fileKind, "データベースファイル", target);
    // Compared by file name only, ignoring ASCII case, so a file with one of these names is
    // refused in any folder.
    for (const std::string& db : {env.CompanyDbFile, env.SystemDbFile, env.BackupDbFile})
        if (!db.empty() && equalsIgnoringAsciiCase(name, db))
            return refused(fileKind, "データベースファイル", target);
    // The status file has the company database's name with the extension ".ini".
    const std::string statusFile = platform::changeFileExt(env.CompanyDbFile, ".ini");
    if (equalsIgnoringAsciiCase(name, statusFile)) return refused(fileKind, "データの状態ファイル", target);

    // An entry whose folder is not configured stays empty and is skipped in the loop below.
    const std::vector<std::string> own = {
        env.ExeDir.empty() ? std::string() : platform::joinPath(env.ExeDir, "AppInfo.ini"),
        env.LocalIniFile,
        linkSettingsFile,
        platform::RegistryStore::defaultPath(),
        env.LogDir.empty() ? std::string() : errorLogFile(),
        env.LogDir.empty() ? std::string() : errorLogLastFile(),
    };
    for (const std::string& p : own)
        if (!p.empty() && samePath(file, p)) return refused(fileKind, "このプログラムの設定ファイル", target);
    return {};
}

} // namespace morvik
