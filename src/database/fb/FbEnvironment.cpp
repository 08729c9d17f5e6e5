#include "database/fb/FbEnvironment.h"

#include "database/fb/DbError.h"

#include <ibase.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvik {
namespace {

// Entries of the installed root that the engine reads through our root. The intl folder is handled apart.
constexpr const char* kLinkedEntries[] = {"plugins", "firebird.msg", "plugins.conf", "lib", "UDF"};

constexpr const char* kConfText =
    "# Firebird root of the Morvik link program. SuperClassic lets several\n"
    "# processes open one database file with the embedded engine.\nServerMode = SuperClassic\n";

[[noreturn]] void fail(const std::string& what) {
    throw EDatabaseError("Firebird root folder: " + what, 0, 0);
}

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool isDirectory(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// A name in `folder` that no other process or thread uses at the same time.
fs::path scratchName(const fs::path& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    return folder / ("." + base + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// Puts a symbolic link to `target` at `link`, replacing whatever link was there in one step.
void placeSymlink(const fs::path& target, const fs::path& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf && std::string(buf, n) == target.string()) return;
    fs::path tmp = scratchName(link.parent_path(), link.filename().string());
    if (symlink(target.c_str(), tmp.c_str()) != 0)
        fail("cannot create a link at " + tmp.string() + ": " + std::strerror(errno));
    if (rename(tmp.c_str(), link.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail("cannot replace " + link.string() + ": " + std::strerror(err));
    }
}

bool sameFileContent(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0) return false;
    return S_ISREG(sb.st_mode) && sa.st_size == sb.st_size && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec;
}

// Copies `source` to `dest` through a scratch file and a rename, keeping the source's modification time so
// that a later run sees the copy is current.
void placeCopy(const fs::path& source, const fs::path& dest) {
    if (sameFileContent(source, dest)) return;
    fs::path tmp = scratchName(dest.parent_path(), dest.filename().string());
    std::error_code ec;
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("cannot copy " + source.string() + ": " + ec.message());
    fs::last_write_time(tmp, fs::last_write_time(source, ec), ec);
    if (rename(tmp.c_str(), dest.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail("cannot replace " + dest.string() + ": " + std::strerror(err));
    }
}

void placeText(const fs::path& dest, const std::string& text) {
    fs::path tmp = scratchName(dest.parent_path(), dest.filename().string());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f.flush()) fail("cannot write " + tmp.string());
    }
    if (rename(tmp.c_str(), dest.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        fail("cannot replace " + dest.string() + ": " + std::strerror(err));
    }
}

// True when the configuration has an active "ServerMode = SuperClassic" line (names are case-insensitive).
bool asksForSuperClassic(const fs::path& conf) {
    std::ifstream f(conf, std::ios::binary);
    std::string line;
    bool found = false;
    while (std::getline(f, line)) {
        std::string compact;
        for (char c : line) {
            if (c == '#') break;
            if (c != ' ' && c != '\t' && c != '\r')
                compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (compact.rfind("servermode=", 0) == 0) found = compact == "servermode=superclassic";
    }
    return found;
}

// The intl module refuses to load through a link (the character sets then count as "not installed"), so
// shared libraries of the intl folder are copied; its configuration files are linked.
void fillIntl(const fs::path& root, const fs::path& home) {
    fs::path intl = root / "intl";
    struct stat st {};
    if (lstat(intl.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(intl.c_str());
    if (mkdir(intl.c_str(), 0755) != 0 && errno != EEXIST)
        fail("cannot create " + intl.string() + ": " + std::strerror(errno));
    if (lstat(intl.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail(intl.string() + " is not a folder");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "intl", ec)) {
        const fs::path& source = entry.path();
        fs::path dest = intl / source.filename();
        if (source.extension() == ".so" && entry.is_regular_file(ec))
            placeCopy(source, dest);
        else
            placeSymlink(source, dest);
    }
    if (ec) fail("cannot read " + (home / "intl").string() + ": " + ec.message());
}

void fill(const fs::path& root, const fs::path& home) {
    for (const char* name : kLinkedEntries) {
        std::error_code ec;
        if (fs::exists(home / name, ec)) placeSymlink(home / name, root / name);
    }
    fillIntl(root, home);
    if (!asksForSuperClassic(root / "firebird.conf")) placeText(root / "firebird.conf", kConfText);
}

bool ctypeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    std::string cs = codeset ? codeset : "";
    for (char& c : cs)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return cs == "UTF-8" || cs == "UTF8";
}

// The engine converts database file names between UTF-8 and the character type of the process as it is at
// the first attachment, and keeps that converter; in the "C" locale every non-ASCII path then fails.
void useUtf8CharacterType() {
    if (ctypeIsUtf8()) return;
    if (std::setlocale(LC_CTYPE, "") && ctypeIsUtf8()) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

void checkPrivateFolder(const fs::path& root) {
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0) fail("cannot read " + root.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) fail(root.string() + " is not a folder");
    // A root the administrator prepared (owned by root) serves every user; any other owner could have put
    // plugins of their own there.
    if (st.st_uid != geteuid() && st.st_uid != 0) fail(root.string() + " belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) fail(root.string() + " is writable by other users");
}

} // namespace

std::string FbEnvironment::installedHome() {
    std::string home = envValue("MORVIK_FIREBIRD_HOME");
#ifdef MORVIK_FIREBIRD_HOME
    if (home.empty()) home = MORVIK_FIREBIRD_HOME;
#endif
    return home;
}

std::string FbEnvironment::rootFolder() {
    std::string root = envValue("MORVIK_FIREBIRD_ROOT");
    if (!root.empty()) return root;
    std::string runtime;
    for (const char* name : {"MORVIK_RUNTIME_DIR", "XDG_RUNTIME_DIR", "TEMP", "TMPDIR"}) {
        runtime = envValue(name);
        if (isDirectory(runtime)) break;
        runtime.clear();
    }
    if (runtime.empty()) runtime = "/tmp";
    while (runtime.size() > 1 && runtime.back() == '/')
        runtime.pop_back();
    return runtime + "/morvik-firebird-" + std::to_string(geteuid());
}

void FbEnvironment::prepareRoot(const std::string& rootText, const std::string& homeText) {
    const fs::path root(rootText), home(homeText);
    std::error_code ec;
    if (!fs::is_directory(home, ec)) fail("the installed Firebird was not found at " + homeText);
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0) {
        // Build the whole root beside its place and move it in with one rename, so that a process starting
        // at the same moment sees either no root or a complete one.
        fs::path parent = root.parent_path();
        fs::create_directories(parent, ec);
        std::string tmpl = (parent / ("." + root.filename().string() + ".new-XXXXXX")).string();
        if (!mkdtemp(tmpl.data()))
            fail("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
        try {
            fill(tmpl, home);
        } catch (...) {
            fs::remove_all(tmpl, ec);
            throw;
        }
        if (rename(tmpl.c_str(), root.c_str()) != 0) {
            int err = errno;
            fs::remove_all(tmpl, ec);
            // Another process won the race: its root is used below.
            if (err != EEXIST && err != ENOTEMPTY)
                fail("cannot create " + rootText + ": " + std::strerror(err));
        }
    }
    checkPrivateFolder(root);
    fill(root, home);
}

std::string FbEnvironment::lockFolder() {
    const std::string folder = envValue("FIREBIRD_LOCK");
    return folder.empty() ? "/tmp/firebird" : folder;
}

std::string FbEnvironment::lockFolderProblem(const std::string& folder) {
    const std::string advice = ": the users of the data need one lock folder their group shares "
                               "(FIREBIRD_LOCK, mode 2770)";
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return "the database lock folder " + folder + " cannot be read: " + std::strerror(errno);
        // The engine creates it on the first attachment.
        const fs::path parent = fs::path(folder).parent_path();
        if (access(parent.c_str(), W_OK | X_OK) != 0)
            return "the database lock folder " + folder + " cannot be created: " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) return "the database lock folder " + folder + " is not a folder";
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return "the database lock folder " + folder + " cannot be used by this user (" +
               std::strerror(errno) + ")" + advice;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (access(entry.path().c_str(), R_OK | W_OK) != 0)
            return "the database lock file " + entry.path().string() + " cannot be used by this user (" +
                   std::strerror(errno) + ")" + advice;
    }
    return {};
}

void FbEnvironment::ensure() {
    static std::mutex mutex;
    static bool done = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    std::string root = rootFolder();
    prepareRoot(root, installedHome());
    if (setenv("FIREBIRD", root.c_str(), 1) != 0) fail("cannot set FIREBIRD");
    if (const std::string problem = lockFolderProblem(lockFolder()); !problem.empty())
        throw EDatabaseError(problem, 0, 0);
    useUtf8CharacterType();
    done = true;
}

void FbEnvironment::keepConnectionsOnStopSignals() {
    ensure();
    // A shutdown the library starts for a signal is asked for confirmation first; it is declined.
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(
        status, [](const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; },
        fb_shut_confirmation, nullptr);
    if (status[0] == 1 && status[1] != 0)
        throw EDatabaseError("The client library does not take the shutdown confirmation", status[1], 0);
}

} // namespace morvik
