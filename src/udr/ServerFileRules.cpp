#include "udr/ServerFileRules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvik::udr {

namespace {

#ifndef MORVIK_SERVER_FILES_CONF
#define MORVIK_SERVER_FILES_CONF "/etc/morvik/server-files.conf"
#endif
#ifndef MORVIK_SERVER_DATA_ROOT
#define MORVIK_SERVER_DATA_ROOT "/var/lib/firebird/3.0/data"
#endif

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// True when `path` is `root` or lies below it (both plain absolute paths).
bool within(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The real location of a path that may not exist yet: its deepest existing folder resolved, the rest
// appended. Empty when nothing of it can be resolved.
std::string realLocation(const std::string& path) {
    fs::path p(path);
    fs::path rest;
    std::error_code ec;
    while (!p.empty()) {
        if (fs::exists(fs::symlink_status(p, ec))) {
            const fs::path real = fs::canonical(p, ec);
            if (ec) return {};
            return (rest.empty() ? real : real / rest).lexically_normal().string();
        }
        rest = rest.empty() ? p.filename() : p.filename() / rest;
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return {};
}

// A name beside `target` that no other call uses, for writing a copy before it takes the target's place.
fs::path scratchBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / ("." + target.filename().string() + ".copy-" + std::to_string(getpid()) +
                                   "-" + std::to_string(counter++));
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

bool isPresent(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Copies one file to `target` through a scratch file and a rename, so that the target is either the old
// file or the complete copy, never a part of it.
bool copyFileWhole(const fs::path& source, const fs::path& target) {
    const fs::path scratch = scratchBeside(target);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(source, ec);
    if (fs::is_symlink(st))
        fs::copy_symlink(source, scratch, ec);
    else
        fs::copy_file(source, scratch, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(scratch, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(scratch, ignored);
        return false;
    }
    return true;
}

// Whether copying `source` onto `target` would put a file where a folder is, or the reverse.
bool clashes(const fs::path& source, const fs::path& target) {
    if (!isPresent(target)) return false;
    if (isFolder(source) != isFolder(target)) return true;
    if (!isFolder(source)) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(source, ec))
        if (clashes(entry.path(), target / entry.path().filename())) return true;
    return ec.operator bool();
}

// Copies a folder tree onto `target`, which is a folder already; files are replaced one by one.
bool mergeFolder(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        const fs::path to = target / entry.path().filename();
        if (isFolder(entry.path())) {
            if (!isPresent(to) && !fs::create_directory(to, ec)) return false;
            if (!mergeFolder(entry.path(), to)) return false;
        } else if (!copyFileWhole(entry.path(), to)) {
            return false;
        }
    }
    return !ec;
}

} // namespace

std::string ServerFileConfigPath() {
    const char* v = std::getenv("MORVIK_SERVER_FILES_CONF");
    return v && *v ? std::string(v) : std::string(MORVIK_SERVER_FILES_CONF);
}

std::vector<std::string> ParseDataRoots(const std::string& configText) {
    std::vector<std::string> roots;
    std::istringstream in(configText);
    std::string line;
    while (std::getline(in, line)) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (upper(trim(line.substr(0, eq))) != "DATAROOT") continue;
        const std::string root = NormalizeServerPath(trim(line.substr(eq + 1)));
        // "/" as a root would open the whole file system to every client.
        if (!root.empty() && root != "/") roots.push_back(root);
    }
    return roots;
}

std::vector<std::string> DataRoots() {
    std::ifstream in(ServerFileConfigPath(), std::ios::binary);
    if (!in) return {MORVIK_SERVER_DATA_ROOT};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseDataRoots(text.str());
}

std::string NormalizeServerPath(const std::string& path) {
    std::string p = trim(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || p[0] != '/') return {};
    if (p.size() > 1 && p[1] == '/') return {}; // a network share
    std::string plain;
    for (const std::string& s : segments(p)) {
        if (s == ".") continue;
        if (s == "..") return {};
        plain += "/" + s;
    }
    return plain.empty() ? "/" : plain;
}

std::string ShortFileName(const std::string& path) {
    std::string p = trim(path);
    if (p.empty()) return {};
    std::replace(p.begin(), p.end(), '\\', '/');
    const bool share = p.size() > 1 && p[0] == '/' && p[1] == '/';
    std::string out = share ? "/" : "";
    for (char c : p)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
    while (out.size() > 1 && out.back() == '/' && !(share && out.size() == 2))
        out.pop_back();
    return out;
}

ServerFileSystem::ServerFileSystem(std::vector<std::string> roots) {
    for (const std::string& r : roots) {
        const std::string plain = NormalizeServerPath(r);
        if (!plain.empty() && plain != "/") roots_.push_back(plain);
    }
}

std::optional<ServerFileSystem::Place> ServerFileSystem::place(const std::string& path) const {
    const std::string plain = NormalizeServerPath(path);
    if (plain.empty() || plain == "/") return std::nullopt;
    const std::string real = realLocation(plain);
    for (const std::string& root : roots_) {
        if (!within(plain, root)) continue;
        // A symbolic link inside the root must not lead out of it.
        const std::string realRoot = realLocation(root);
        if (real.empty() || realRoot.empty() || !within(real, realRoot)) continue;
        return Place{plain, plain == root};
    }
    return std::nullopt;
}

bool ServerFileSystem::fileOperation(const std::string& mode, const std::string& path1,
                                     const std::string& path2) const {
    const std::string m = upper(trim(mode));
    if (m == "FEXIST") return fileExists(path1);
    if (m == "FDEL") return deleteEntry(path1);
    if (m == "FCOPY") return copyEntry(path1, path2);
    return false;
}

bool ServerFileSystem::directoryTest(const std::string& mode, const std::string& path) const {
    const std::string m = upper(trim(mode));
    if (m == "DEXIST") return directoryExists(path);
    if (m == "MKDIR") return makeDirectory(path);
    if (m == "RMDIR") return removeDirectory(path);
    return false;
}

bool ServerFileSystem::fileExists(const std::string& path) const {
    const auto p = place(path);
    std::error_code ec;
    return p && fs::is_regular_file(p->path, ec);
}

bool ServerFileSystem::directoryExists(const std::string& path) const {
    const auto p = place(path);
    std::error_code ec;
    return p && fs::is_directory(p->path, ec);
}

bool ServerFileSystem::makeDirectory(const std::string& path) const {
    const auto p = place(path);
    if (!p) return false;
    std::error_code ec;
    fs::create_directories(p->path, ec);
    return fs::is_directory(p->path, ec);
}

bool ServerFileSystem::removeDirectory(const std::string& path) const {
    const auto p = place(path);
    if (!p || p->isRoot || !isFolder(p->path)) return false;
    std::error_code ec;
    fs::remove_all(p->path, ec);
    return !ec;
}

bool ServerFileSystem::deleteEntry(const std::string& path) const {
    const auto p = place(path);
    if (!p || p->isRoot || !isPresent(p->path)) return false;
    std::error_code ec;
    fs::remove_all(p->path, ec); // a symbolic link goes itself, not what it points to
    return !ec;
}

bool ServerFileSystem::copyEntry(const std::string& sourcePath, const std::string& targetPath) const {
    const auto source = place(sourcePath);
    auto target = place(targetPath);
    if (!source || source->isRoot || !target || !isPresent(source->path)) return false;
    // Into an existing folder the source goes under its own name.
    fs::path to = target->path;
    if (std::error_code dirEc; fs::is_directory(to, dirEc)) {
        to /= fs::path(source->path).filename();
        target = place(to.string());
        if (!target) return false;
    }
    if (target->isRoot || within(target->path, source->path)) return false;
    if (clashes(source->path, to)) return false;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!fs::is_directory(to.parent_path(), ec)) return false;
    if (!isFolder(source->path)) return copyFileWhole(source->path, to);
    if (isPresent(to)) return mergeFolder(source->path, to);
    // A new folder is built beside its place and moved in whole.
    const fs::path scratch = scratchBeside(to);
    fs::create_directory(scratch, ec);
    if (!ec && mergeFolder(source->path, scratch)) {
        fs::rename(scratch, to, ec);
        if (!ec) return true;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return false;
}

} // namespace morvik::udr
