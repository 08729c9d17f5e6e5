/*
 * String helpers for "/"-delimited paths, plus folder and file checks. The text helpers work on
 * characters only and never touch the disk, while forceDirectories, fileExists and directoryExists
 * query the filesystem through std::filesystem with error codes, so none of them throws.
 */
#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::string includeTrailingDelimiter(std::string_view path) {
    std::string s(path);
    // An empty path becomes "/"; joinPath avoids that by returning the bare name for an empty
    // folder.
    if (s.empty() || s.back() != PathDelim) s += PathDelim;
    return s;
}

std::string excludeTrailingDelimiter(std::string_view path) {
    std::string s(path);
    // Only one delimiter goes, so "a//" gives "a/".
    if (s.size() > 1 && s.back() == PathDelim) s.pop_back();
    return s;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string s = includeTrailingDelimiter(folder);
    // Leading delimiters of the name are dropped, so "/usr/" and "/bin" give "/usr/bin".
    while (!name.empty() && name.front() == PathDelim)
        name.remove_prefix(1);
    return s.append(name);
}

std::string fromStoredPath(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool isRootPath(std::string_view path) {
    if (path.empty()) return false;
    for (char c : path)
        if (c != '/') return false;
    return true;
}

bool forceDirectories(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::path p{std::string(path)};
    // The root cannot be created, so it is only checked.
    if (isRootPath(path)) return fs::is_directory(p, ec);
    if (fs::is_directory(p, ec)) return true;
    // The error is left in ec and success is judged by is_directory afterwards, which also holds
    // when another process made the folder meanwhile.
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

std::string extractFileName(std::string_view path) {
    auto pos = path.find_last_of(PathDelim);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string extractFileDir(std::string_view path) {
    auto pos = path.find_last_of(PathDelim);
    if (pos == std::string_view::npos) return {};
    // A file in the root keeps "/" as its folder rather than "".
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

std::string changeFileExt(std::string_view path, std::string_view ext) {
    std::string s(path);
    auto slash = s.find_last_of(PathDelim);
    auto dot = s.find_last_of('.');
    // A dot counts as an extension only after the last delimiter: "/a.b/c" with ".txt" gives
    // "/a.b/c.txt", while "/a/c.ini" gives "/a/c.txt".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
    return s.append(ext);
}

bool fileExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(std::string(path)), ec);
}

bool directoryExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(std::string(path)), ec);
}

} // namespace platform
