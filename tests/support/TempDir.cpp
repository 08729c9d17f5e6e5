/*
 * Makes a unique temporary folder with mkdtemp and removes it with everything inside when the
 * object ends; also reads and writes whole files as raw bytes.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvik::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "morvik-test-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so the buffer must be writable.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test must still go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing; failures are ignored.
    fs::remove_all(path_, ec);
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    // Parent folders are created first, so a path deep inside a new folder can be written.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened gives an empty string, with no error.
    ss << f.rdbuf();
    return ss.str();
}

} // namespace morvik::test
