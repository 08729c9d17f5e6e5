/*
 * Builds Firebird databases from SQL scripts into the build's template folder and hands tests
 * copies of them, plus small helpers that attach with the test user to run SQL, read one value or
 * compile a statement. templateFile() and freshCopy() both go through builtTemplate(), which
 * returns at once when the file named by the scripts' hash exists and otherwise builds it under a
 * file lock. The two fixtures are function-local statics, made on their first use.
 */
#include "FbFixture.h"

#include "database/fb/FbQuery.h"
#include "database/fb/FbSqlScript.h"
#include "database/fb/FbTransaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// FNV-1a over the scripts' names and contents: a template's name changes with any script.
std::string templateKey(const std::vector<std::string>& scripts) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
        // A separator is mixed in after each string, so the same bytes split differently (say "ab"
        // then "c" against "a" then "bc") give different keys.
        h ^= 0xff;
        h *= 1099511628211ull;
    };
    for (const std::string& s : scripts) {
        // The file name goes in as well as the content, so renaming or reordering the scripts also
        // gives a new template.
        mix(fs::path(s).filename().string());
        std::ifstream in(s, std::ios::binary);
        // A missing script throws, so no template is ever keyed or built without it.
        if (!in) throw std::runtime_error("missing fixture script " + s);
        std::ostringstream content;
        content << in.rdbuf();
        mix(content.str());
    }
    char name[32];
    // The 64-bit hash as 16 zero-padded lowercase hex digits, the template's file name.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return name;
}

// Builds the template under an exclusive lock of its own, into a temporary name renamed into place, so
// that programs running side by side build it once and never see half a file.
std::string builtTemplate(const std::vector<std::string>& scripts) {
    const fs::path folder = MORVIK_TEST_TEMPLATE_DIR;
    const fs::path file = folder / (templateKey(scripts) + ".fdb");
    // No lock is needed here: the file only appears through the rename below, so if it exists it
    // is complete.
    if (fs::exists(file)) return file.string();
    fs::create_directories(folder);
    const std::string lockPath = file.string() + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) throw std::runtime_error("cannot open " + lockPath);
    ::flock(lock, LOCK_EX);
    try {
        if (!fs::exists(file)) {
            const fs::path partial = file.string() + ".part" + std::to_string(::getpid());
            // A partial file left by an earlier run that failed is dropped before building.
            fs::remove(partial);
            createDatabaseFromScripts(partial.string(), scripts, FbFixture::params());
            // The rename stays inside the template folder, so readers see either no file or the
            // whole one.
            fs::rename(partial, file);
        }
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
    return file.string();
}

} // namespace

FbFixture::FbFixture(std::vector<std::string> scriptFiles) : scripts_(std::move(scriptFiles)) {}

std::string FbFixture::templateFile() const {
    return builtTemplate(scripts_);
}

std::string FbFixture::freshCopy(const TempDir& dir, const std::string& name) const {
    const std::string source = templateFile();
    fs::path target = dir.path() / name;
    fs::create_directories(target.parent_path());
    // Overwriting lets a test call this again with the same name for a clean copy.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    // The copy is given owner read and write whatever mode the template has, so tests can open it
    // for writing.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target.string();
}

FbConnectParams FbFixture::params() {
    // Only user and password are set; every other parameter keeps FbConnectParams' defaults.
    FbConnectParams p;
    p.userName = "TOLVAN";
    p.password = "qopzel";
    return p;
}

std::string FbFixture::dataScript(const std::string& name) {
    return std::string(MORVIK_TEST_DATA_DIR) + "/fb/" + name;
}

std::string FbFixture::sqlScript(const std::string& name) {
    return std::string(MORVIK_TEST_SQL_DIR) + "/" + name;
}

// Runs SQL statements (isql style, ";" ends each) on a database file with the test user.
void runSql(const std::string& database, const std::string& sql) {
    // Each call is its own attachment, detached at the end, so nothing stays open on the file.
    FbAttachment att;
    att.open(database, FbFixture::params());
    SqlScript(att).runText(sql, "test");
    att.detach();
}

// The first column of the first row of a query on a database file, as text ("" when there is no row).
std::string queryText(const std::string& database, const std::string& sql) {
    FbAttachment att;
    att.open(database, FbFixture::params());
    std::string value;
    {
        // Read committed with record versions and nowait: reads the latest committed rows and
        // fails at once on a lock conflict instead of waiting.
        FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        q.setSql(sql);
        q.open();
        // Only the first column of the first row is read; with no row the result stays "".
        if (q.next()) value = q.asText(0);
        q.close();
        t.commit();
    }
    att.detach();
    return value;
}

const FbFixture& catalogueFixture() {
    // A function-local static: built once per process on first call, and thread-safe to
    // initialise.
    static const FbFixture f(
        {FbFixture::sqlScript("catalogue.sql"), FbFixture::sqlScript("catalogue_seed.sql")});
    return f;
}

const FbFixture& companyFixture() {
    static const FbFixture f({FbFixture::sqlScript("company.sql")});
    return f;
}

std::string prepareError(FbAttachment& db, const std::vector<std::string>& sql) {
    FbTransaction t(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    // Only prepared, never executed; the transaction is rolled back on both paths and the
    // exception's text becomes the result.
    try {
        FbQuery q(t);
        q.setSql(sql);
        q.prepare();
        t.rollback();
        return {};
    } catch (const std::exception& e) {
        t.rollback();
        return e.what();
    }
}

} // namespace morvik::test
