/*
 * Finds the user's and the system's folders from environment variables, the xdg-user-dirs file,
 * the password database and /proc, each function falling back step by step to its next candidate.
 * Values taken from the environment or the password database go through clean, so they do not end
 * in a delimiter. documentsDir, userAppDataDir and commonAppDataDir build on homeDir and exeDir,
 * and runtimeDir builds on tempDir.
 */
#include "platform/SpecialFolders.h"

#include "platform/Paths.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The value of an environment variable; "" when it is unset or empty.
std::string env(const char* name) {
    // A variable set to an empty value also gives "", so callers treat it as unset.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string clean(std::string path) {
    // An empty path is returned as it is, without calling excludeTrailingDelimiter.
    return path.empty() ? path : excludeTrailingDelimiter(path);
}

// XDG_DOCUMENTS_DIR from the xdg-user-dirs file: a shell line XDG_DOCUMENTS_DIR="$HOME/Documents" (only
// "$HOME/..." and absolute paths are allowed there).
std::string xdgUserDocuments(const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules demand absolute paths.
    if (config.empty() || config.front() != '/') {
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream f(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(f, line)) {
        std::size_t b = line.find_first_not_of(" \t");
        // Leading blanks are allowed; a commented-out line does not start with the key and is
        // skipped, and the first matching line decides.
        if (b == std::string::npos || line.compare(b, key.size(), key) != 0) continue;
        std::string v = line.substr(b + key.size());
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t'))
            v.pop_back();
        // For example the value "\"$HOME/Docs\"" loses its quotes, then "$HOME" is replaced below,
        // giving home + "/Docs".
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            // substr(5) drops the five characters of "$HOME" and keeps the "/" that follows.
            v = home + v.substr(5);
        }
        // Any other form, such as another variable or a relative path, gives "".
        if (v.empty() || v.front() != '/') return {};
        // "$HOME/" alone means the user turned the folder off.
        if (clean(v) == clean(home)) return {};
        return clean(v);
    }
    return {};
}

} // namespace

std::string exePath() {
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink does not add a terminator and writes at most buf.size() bytes; a result that
        // fills the buffer may be cut off, so the buffer doubles and the call is repeated.
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string exeDir() {
    return extractFileDir(exePath());
}

std::string homeDir() {
    std::string home = env("HOME");
    if (!home.empty()) return clean(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no suggested size, and then 16384 bytes are used.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return clean(result->pw_dir);
    return {};
}

std::string commonAppDataDir() {
    std::string v = env("MORVIK_COMMON_APPDATA");
    if (!v.empty()) return clean(v);
    // access checks the rights of the real user, not the effective one.
    if (::access("/var/lib", W_OK) == 0) return "/var/lib";
    return userAppDataDir();
}

std::string userAppDataDir() {
    std::string v = env("XDG_DATA_HOME");
    if (!v.empty() && v.front() == '/') return clean(v); // relative values are invalid and ignored
    std::string home = homeDir();
    if (!home.empty()) return joinPath(home, ".local/share");
    return exeDir();
}

std::string documentsDir() {
    std::string v = env("MORVIK_DOCUMENTS");
    if (!v.empty()) return clean(v);
    std::string home = homeDir();
    std::string xdg = xdgUserDocuments(home);
    // The XDG folder counts only when it exists; otherwise ~/Documents is tried.
    if (!xdg.empty() && directoryExists(xdg)) return xdg;
    if (!home.empty() && directoryExists(joinPath(home, "Documents"))) return joinPath(home, "Documents");
    return exeDir();
}

std::string tempDir() {
    std::string v = env("TEMP");
    if (v.empty()) v = env("TMPDIR");
    if (v.empty()) v = "/tmp";
    // Even the "/tmp" default gives "" when that folder does not exist.
    return directoryExists(v) ? clean(v) : std::string();
}

std::string runtimeDir() {
    std::string v = env("MORVIK_RUNTIME_DIR");
    if (v.empty()) v = env("XDG_RUNTIME_DIR");
    if (v.empty()) v = tempDir();
    // Here "/tmp" is used even when tempDir found no folder.
    if (v.empty()) v = "/tmp";
    return clean(v);
}

std::string systemDir() {
    return "/usr";
}

int windowsMajorVersion() {
    return 10;
}

} // namespace platform
