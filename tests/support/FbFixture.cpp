#include "FbFixture.h"

#include "database/fb/FbSqlScript.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Built databases of this test program, by their list of scripts; the folder goes when the program ends.
struct Cache {
    std::mutex mutex;
    std::unique_ptr<TempDir> dir;
    std::map<std::string, std::string> built;
};

Cache& cache() {
    static Cache c;
    return c;
}

std::string builtDatabase(const std::vector<std::string>& scripts) {
    std::string key;
    for (const std::string& s : scripts)
        key += s + '\n';
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.built.find(key);
    if (it != c.built.end()) return it->second;
    if (!c.dir) c.dir = std::make_unique<TempDir>();
    std::string path = c.dir->file("db" + std::to_string(c.built.size()) + ".fdb");
    createDatabaseFromScripts(path, scripts, FbFixture::params());
    c.built.emplace(key, path);
    return path;
}

} // namespace

FbFixture::FbFixture(std::vector<std::string> scriptFiles) : scripts_(std::move(scriptFiles)) {}

std::string FbFixture::freshCopy(const TempDir& dir, const std::string& name) const {
    std::string source = builtDatabase(scripts_);
    fs::path target = dir.path() / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
}

FbConnectParams FbFixture::params() {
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

} // namespace morvik::test
