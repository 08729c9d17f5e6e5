// The server file procedures as a client drives them: a mode word and one or two paths, any bytes. The
// operations run for real on a scratch data root beside a folder that stands for the rest of the server.
// Invariants after every input: an accepted path holds no control character, is absolute, has no ".." and
// lies in its root; a short name has neither a control character nor ".." nor a share; the folder outside
// the root is untouched and the root itself still there; no link exists in the root but the fixture's own.

#include "udr/ServerFileRules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvik::udr;

namespace {

struct Scratch {
    fs::path base, root, outside;
    std::set<fs::path> fixtureLinks;
};

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const Scratch& scratch() {
    static const Scratch s = [] {
        const char* dir = std::getenv("TMPDIR");
        Scratch r;
        r.base = fs::path(dir && *dir ? dir : "/tmp") / ("morvik-fuzz-files-" + std::to_string(::getpid()));
        r.root = r.base / "root";
        r.outside = r.base / "outside";
        r.fixtureLinks = {r.root / "DATA/out", r.root / "DATA/0001/up", r.root / "DATA/0001/same.fdb"};
        return r;
    }();
    return s;
}

void resetFixture(const Scratch& s) {
    std::error_code ec;
    fs::remove_all(s.base, ec);
    writeFile(s.root / "DATA/0001/tlvacc.fdb", "company");
    writeFile(s.root / "DATA/0001/sub/tlvacc.ini", "[DATASTS]");
    writeFile(s.outside / "keep.txt", "keep");
    fs::create_directory_symlink(s.outside, s.root / "DATA/out");
    fs::create_symlink("../../../outside", s.root / "DATA/0001/up");
    fs::create_symlink("tlvacc.fdb", s.root / "DATA/0001/same.fdb");
}

bool hasDotDot(const std::string& p) {
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find('/', start);
        if (p.compare(start, (end == std::string::npos ? p.size() : end) - start, "..") == 0 &&
            (end == std::string::npos ? p.size() : end) - start == 2)
            return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void checkPath(const ServerFileSystem& files, const std::string& text, const std::string& root) {
    const std::string plain = NormalizeServerPath(text);
    if (!plain.empty()) check(!HasControlCharacter(plain) && plain[0] == '/' && !hasDotDot(plain));
    if (const auto place = files.place(text)) {
        const std::string p = place->path();
        check(p == root || (p.compare(0, root.size() + 1, root + "/") == 0));
        check(!HasControlCharacter(p) && !hasDotDot(p));
    }
    const std::string shortName = ShortFileName(text);
    if (!shortName.empty())
        check(!HasControlCharacter(shortName) && !hasDotDot(shortName) && shortName.rfind("//", 0) != 0);
}

std::string pathFrom(FuzzedDataProvider& in, const Scratch& s) {
    const int kind = in.ConsumeIntegralInRange(0, 3);
    std::string rest = in.ConsumeRandomLengthString(260);
    if (kind == 0) return rest;
    if (kind == 1) return s.root.string() + "/" + rest;
    if (kind == 2) return s.root.string() + "/DATA/0001/" + rest;
    return s.root.string() + "\\DATA\\" + rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = scratch();
    resetFixture(s);
    FuzzedDataProvider in(data, size);
    static const char* const modes[] = {"FEXIST", "FDEL",  "FCOPY", "DEXIST",
                                        "MKDIR",  "RMDIR", "fcopy", "Fdel"};
    const int op = in.ConsumeIntegralInRange(0, 9);
    const bool walk = in.ConsumeBool();
    UseOpenat2(!walk);
    const std::string mode = op < 8 ? std::string(modes[op]) : in.ConsumeRandomLengthString(12);
    const std::string path1 = pathFrom(in, s);
    const std::string path2 = pathFrom(in, s);
    const ServerFileSystem files({s.root.string()}, CopyLimits{200, 8});

    files.fileOperation(mode, path1, path2);
    files.directoryTest(mode, path1);
    files.databaseInUse(path1);
    checkPath(files, path1, s.root.string());
    checkPath(files, path2, s.root.string());

    // Nothing outside the root was touched, the root is still there, and no new link appeared in it.
    check(fs::is_directory(fs::symlink_status(s.root)));
    check(readFile(s.outside / "keep.txt") == "keep");
    std::size_t outsideEntries = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.outside)) {
        (void)e;
        ++outsideEntries;
    }
    check(outsideEntries == 1);
    std::size_t baseEntries = 0;
    for (const auto& e : fs::directory_iterator(s.base)) {
        (void)e;
        ++baseEntries;
    }
    check(baseEntries == 2);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(s.root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_symlink()) check(s.fixtureLinks.count(it->path()) == 1);
    return 0;
}
