#pragma once
// Runs SQL script files (UTF-8 text) the way isql reads them: statements end with the current terminator,
// "SET TERM <x> ;" changes it for procedure bodies, "--" and "/* */" are comments, COMMIT [WORK] and
// ROLLBACK [WORK] end the script's transaction. DDL is committed at once (isql's AUTODDL; "SET AUTODDL
// OFF" turns that off), and the end of the script commits. An error rolls back the uncommitted work and
// raises EDatabaseError naming the file, the line and the first line of the statement, followed by the
// Firebird message; its status code and SQL code are Firebird's.

#include "database/fb/FbAttachment.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class SqlScript final {
public:
    explicit SqlScript(FbAttachment& attachment);

    void runFile(const std::string& path);
    // `sourceName` names the text in error messages.
    void runText(std::string_view text, const std::string& sourceName = "script");

    // Number of SQL statements executed so far (isql commands not counted).
    int statementsExecuted() const { return executed_; }

private:
    FbAttachment& attachment_;
    int executed_ = 0;
};

// Creates the database file `path` (default character set SJIS_0208, page size 8192, dialect 3) and runs
// the script files in order. On failure the half-built file is removed and the error is raised.
void createDatabaseFromScripts(const std::string& path, const std::vector<std::string>& scriptFiles,
                               const FbConnectParams& params);

} // namespace morvik
