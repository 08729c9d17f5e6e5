#pragma once
// Paths as the program stores them. Windows programs write "\"; on Linux the delimiter is "/" and a stored
// path written with "\" is converted when read (fromStoredPath).

#include <string>
#include <string_view>

namespace platform {

inline constexpr char PathDelim = '/';

std::string includeTrailingDelimiter(std::string_view path);
// Removes one trailing delimiter, never reducing the root "/" to empty.
std::string excludeTrailingDelimiter(std::string_view path);
// Joins with exactly one delimiter between the parts.
std::string joinPath(std::string_view folder, std::string_view name);
// Converts "\" to "/" (a stored Windows-form path); a drive prefix like "C:" is kept as text.
std::string fromStoredPath(std::string_view path);
// True for "/" (and "//"), the Linux form of a drive root.
bool isRootPath(std::string_view path);
// Creates the folder with all missing parents unless it exists or it is the root. Returns whether the folder
// exists afterwards. Never throws.
bool forceDirectories(std::string_view path);
std::string extractFileName(std::string_view path);
// Folder part without trailing delimiter ("" for a bare name).
std::string extractFileDir(std::string_view path);
std::string changeFileExt(std::string_view path, std::string_view ext);
bool fileExists(std::string_view path);
bool directoryExists(std::string_view path);

} // namespace platform
