#pragma once
// The command lines of the database product's backup tool gbak. The tool is started without a shell with
// its arguments as a list; the password never appears among them (other users can read a process's
// arguments) but reaches the tool through the environment variable ISC_PASSWORD, which the Firebird client
// reads when no password is given.

#include <string>
#include <utility>
#include <vector>

namespace morvik {

struct TGbakCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

// gbak beside the executable (in `exeDir`), else the one on PATH; empty when there is none.
std::string findGbak(const std::string& exeDir);

// Backup without garbage collection: gbak -b -g -user <user> -y <log> <database> <backup>.
TGbakCommand gbakBackupCommand(const std::string& tool, const std::string& user, const std::string& password,
                               const std::string& logFile, const std::string& database,
                               const std::string& backupFile);
// Restore replacing the database, 4096 page buffers, page size 16384:
// gbak -rep -bu 4096 -p 16384 -user <user> -y <log> <backup> <database>.
TGbakCommand gbakRestoreCommand(const std::string& tool, const std::string& user, const std::string& password,
                                const std::string& logFile, const std::string& backupFile,
                                const std::string& database);

// The text of a gbak log file (code page 932 or UTF-8) as UTF-8; empty when it cannot be read.
std::string readGbakLog(const std::string& logFile);

} // namespace morvik
