#pragma once
// The local settings file (LocalIniFile): its database sections [LOCAL] (stand-alone) and [SERVER] (client
// of a database server) and the last connection kind [APPLICATION] CONNECT. The data-server settings form
// and the login call these; the start-up writes the default file through WriteLocalIni(true).
//
// The file keeps the database password as plain text because the accounting product reads it there; a
// file this program creates is therefore readable and writable by its owner only.

#include "settings/Environment.h"

namespace morvik {

// Writes the local settings file and flushes it; the result is true. A failure to write raises
// std::runtime_error to the caller.
//  initial: the whole default file: in stand-alone mode ServerHost is cleared first; [DATABASE] and
//           [MAINFORM] are erased; [APPLICATION] TOP "0", LEFT "0", WIDTH "1024", HEIGHT "738", CONNECT "0";
//           [LOCAL] from the current settings; [SERVER] with empty HOSTNAME and SYSDIR, "NO" flags and the
//           current USER and PASSWORD.
//  current: the six keys of [LOCAL] (stand-alone) or [SERVER] (client) from the current settings.
bool WriteLocalIni(bool initial, TEnvironment& env = Env());

// [APPLICATION] CONNECT; 0 when missing or not a decimal number.
int ReadConnectKind(const TEnvironment& env = Env());

// Stores `kind` (0 to 2) as [APPLICATION] CONNECT; any other kind is ignored.
void WriteConnectKind(int kind, const TEnvironment& env = Env());

// Loads [LOCAL] (kind 0) or [SERVER] (kind 1): ServerHost := HOSTNAME; the GOGLOBAL flag := GOGLOBAL is
// exactly "YES"; SysDir := SYSDIR (a stored "\" read as "/"; the case is kept, Linux paths are
// case-sensitive); DbUser := USER upper-cased (default the installation's user); DbPassword := PASSWORD
// lower-cased (default the installation's password); the GROUP flag is cleared. The result is 1.
int LoadSection(int kind, TEnvironment& env = Env());

// Section names and flag texts of the file.
inline constexpr const char* LocalSection = "LOCAL";
inline constexpr const char* ServerSection = "SERVER";
inline constexpr const char* ApplicationSection = "APPLICATION";

} // namespace morvik
