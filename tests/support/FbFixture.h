#pragma once
// Firebird databases for tests: a database is built from SQL script files once, into the template folder of
// the build (keyed by the scripts' content, so a changed script builds a new template and an unchanged one is
// never built twice, whichever test program or shard asks first), and every test gets a fresh copy of the
// closed file in its own TempDir.

#include "TempDir.h"
#include "database/fb/FbAttachment.h"

#include <string>
#include <vector>

namespace morvik::test {

class FbFixture {
public:
    // Script files are paths; see dataScript() and sqlScript() for the repository's folders.
    explicit FbFixture(std::vector<std::string> scriptFiles);

    // A copy of the built database in `dir`; returns its path.
    std::string freshCopy(const TempDir& dir, const std::string& name = "test.fdb") const;
    // The built template itself (never to be opened for writing).
    std::string templateFile() const;

    // Connection parameters of the test databases (the program's default user, SJIS_0208).
    static FbConnectParams params();
    // tests/data/fb/<name>
    static std::string dataScript(const std::string& name);
    // sql/<name>, the program's schema scripts
    static std::string sqlScript(const std::string& name);

private:
    std::vector<std::string> scripts_;
};

// Runs SQL statements (isql style, ";" ends each) on a database file with the test user.
void runSql(const std::string& database, const std::string& sql);
// The first column of the first row of a query on a database file, as text ("" when there is no row).
std::string queryText(const std::string& database, const std::string& sql);
// The error of preparing the statement (its lines) on `db`; empty when it compiles. Nothing is run.
std::string prepareError(FbAttachment& db, const std::vector<std::string>& sql);

// The system catalogue with its seed rows, and the company database, as the accounting product builds them.
const FbFixture& catalogueFixture();
const FbFixture& companyFixture();

} // namespace morvik::test
