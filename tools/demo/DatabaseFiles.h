#pragma once
// Building database files quickly. A new Firebird database writes every page synchronously (forced writes),
// which makes a schema script of a few hundred statements take many seconds on a busy disk. The demo builds
// its files with forced writes off and switches them on again when the files are finished, so that the
// installation's databases end up as the accounting product keeps them.

#include "database/fb/FbAttachment.h"

#include <string>
#include <vector>

namespace morvik::demo {

// Switches the forced writes of a database file that no one has open (the setting is kept in the file).
void SetForcedWrites(const std::string& path, const FbConnectParams& params, bool on);

// Creates `path` (default character set SJIS_0208, page size 8192, dialect 3) with forced writes off and runs
// the scripts on it. On failure the half-built file is removed and the error is raised.
void CreateDatabaseQuickly(const std::string& path, const std::vector<std::string>& scriptFiles,
                           const FbConnectParams& params);

} // namespace morvik::demo
