#pragma once
// The folders Windows programs ask the system for, in their Linux forms. Every function returns a folder
// without a trailing delimiter, or "" (or the documented fallback) when there is none; none throws.

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); "" when it cannot be read.
std::string exePath();
// Folder of the executable.
std::string exeDir();
// The user's home folder (HOME, else the password database); "" when unknown.
std::string homeDir();
// Common application data: MORVIK_COMMON_APPDATA when set; else "/var/lib" when this process may write
// there; else the per-user application data folder.
std::string commonAppDataDir();
// Per-user application data: XDG_DATA_HOME when set, else ~/.local/share; the executable's folder when
// there is no home folder.
std::string userAppDataDir();
// Documents: MORVIK_DOCUMENTS when set; else the XDG documents folder (XDG_DOCUMENTS_DIR of the user-dirs
// file when that folder exists, else ~/Documents when it exists); else the executable's folder.
std::string documentsDir();
// The TEMP folder: the first of TEMP, TMPDIR that is set, else "/tmp"; "" when that folder does not exist.
std::string tempDir();
// The folder for lock files and sockets shared with other processes of this user: MORVIK_RUNTIME_DIR, else
// XDG_RUNTIME_DIR, else the TEMP folder, else "/tmp".
std::string runtimeDir();
// The Windows system folder's stand-in.
std::string systemDir();
// The Windows major version reported to the program.
int windowsMajorVersion();

} // namespace platform
