#include "udr/ServerFileRules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/openat2.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvik::udr {

namespace {

#ifndef MORVIK_SERVER_FILES_CONF
#define MORVIK_SERVER_FILES_CONF "/etc/morvik/server-files.conf"
#endif
#ifndef MORVIK_SERVER_DATA_ROOT
#define MORVIK_SERVER_DATA_ROOT "/var/lib/firebird/3.0/data"
#endif

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// True when `path` is `root` or lies below it (both plain absolute paths).
bool within(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// One file descriptor, closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::atomic<bool> openat2Wanted{true};

// Whether the kernel knows openat2; asked once, the answer does not change while the server runs.
bool kernelHasOpenat2() {
    static const bool have = [] {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (fd >= 0) ::close(static_cast<int>(fd));
        return fd >= 0 || errno != ENOSYS;
    }();
    return have;
}

bool haveOpenat2() {
    return openat2Wanted && kernelHasOpenat2();
}

// Opens `rest` (plain segments joined by "/", no "." nor "..") below the folder `dir`, following no
// symbolic link on the way nor at the end and never leaving `dir`. An empty `rest` opens `dir` again.
Fd openBeneath(int dir, const std::string& rest, int flags, mode_t mode = 0) {
    const std::string name = rest.empty() ? std::string(".") : rest;
    flags |= O_CLOEXEC | O_NOFOLLOW;
    if (haveOpenat2()) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd;
        do
            fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
        while (fd < 0 && errno == EAGAIN);
        return Fd(static_cast<int>(fd));
    }
    // The walk: one component at a time, each opened without following a link.
    const std::vector<std::string> parts = segments(name);
    Fd current(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; current && i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") return Fd();
        current =
            Fd(::openat(current.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!current || parts.empty() || parts.back() == "..") return Fd();
    Fd last(::openat(current.get(), parts.back().c_str(), flags, mode));
    // O_PATH with O_NOFOLLOW opens a link itself rather than failing; a link is refused here as well.
    struct stat st {};
    if (last && (flags & O_PATH) && ::fstat(last.get(), &st) == 0 && S_ISLNK(st.st_mode)) return Fd();
    return last;
}

// The kind of an entry of a folder, without following a link.
enum class Kind { Missing, File, Folder, Other };

Kind kindAt(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

Kind kindOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

// The names in a folder, "." and ".." left out. Empty and false when it cannot be read or holds more than
// `limit` entries.
bool listFolder(int dir, std::vector<std::string>& names, std::size_t limit) {
    names.clear();
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (names.size() >= limit) {
            ok = false;
            break;
        }
        names.push_back(n);
    }
    ::closedir(d);
    return ok;
}

Fd openFolder(int dir, const std::string& name) {
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes the entry `name` of `dir` with everything below it. Links and other entries below are removed
// themselves (unlinkat never follows them).
bool removeTree(int dir, const std::string& name, unsigned depth) {
    if (kindAt(dir, name.c_str()) != Kind::Folder) return ::unlinkat(dir, name.c_str(), 0) == 0;
    if (depth > 4096) return false;
    Fd sub = openFolder(dir, name);
    if (!sub) return false;
    std::vector<std::string> names;
    for (;;) {
        // Read in batches so that a huge folder needs no huge list.
        if (!listFolder(sub.get(), names, 4096) && names.empty()) return false;
        if (names.empty()) break;
        for (const std::string& n : names)
            if (!removeTree(sub.get(), n, depth + 1)) return false;
    }
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

// A name beside the target that no other call uses, for writing a copy before it takes the target's place.
std::string scratchName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return "." + target + ".copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Copies the regular file `name` of `fromDir` to `to` in `toDir` through a scratch file and a rename, so
// that the target is either the old file or the complete copy.
bool copyFileWhole(int fromDir, const std::string& name, int toDir, const std::string& to) {
    Fd in(::openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string scratch = scratchName(to);
    Fd out(::openat(toDir, scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    st.st_mode & 0777));
    if (!out) return false;
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    ok = ok && ::fsync(out.get()) == 0;
    out.reset();
    ok = ok && ::renameat(toDir, scratch.c_str(), toDir, to.c_str()) == 0;
    if (!ok) ::unlinkat(toDir, scratch.c_str(), 0);
    return ok;
}

// Looks at a source tree before anything is written: false when it holds something other than files and
// folders, is larger or deeper than the limits, or would put a file where a folder is or the reverse in
// the target folder `to` (-1 when there is none yet).
bool fitForCopy(int from, int to, const CopyLimits& limits, unsigned depth, std::size_t& entries) {
    if (depth > limits.maxDepth) return false;
    std::vector<std::string> names;
    if (!listFolder(from, names, limits.maxEntries)) return false;
    entries += names.size();
    if (entries > limits.maxEntries) return false;
    for (const std::string& n : names) {
        const Kind kind = kindAt(from, n.c_str());
        if (kind != Kind::File && kind != Kind::Folder) return false; // a link is never reproduced
        const Kind there = to >= 0 ? kindAt(to, n.c_str()) : Kind::Missing;
        if (there != Kind::Missing && there != kind) return false;
        if (kind == Kind::Folder) {
            Fd sub = openFolder(from, n);
            Fd subTo = there == Kind::Folder ? openFolder(to, n) : Fd();
            if (!sub || (there == Kind::Folder && !subTo)) return false;
            if (!fitForCopy(sub.get(), subTo ? subTo.get() : -1, limits, depth + 1, entries)) return false;
        }
    }
    return true;
}

// Copies the folder `from` into the folder `to` (which exists); files are replaced one by one.
bool mergeFolder(int from, int to, const CopyLimits& limits, unsigned depth) {
    if (depth > limits.maxDepth) return false;
    std::vector<std::string> names;
    if (!listFolder(from, names, limits.maxEntries)) return false;
    for (const std::string& n : names) {
        const Kind kind = kindAt(from, n.c_str());
        if (kind == Kind::File) {
            if (!copyFileWhole(from, n, to, n)) return false;
        } else if (kind == Kind::Folder) {
            if (kindAt(to, n.c_str()) == Kind::Missing && ::mkdirat(to, n.c_str(), 0777) != 0) return false;
            Fd sub = openFolder(from, n);
            Fd subTo = openFolder(to, n);
            if (!sub || !subTo || !mergeFolder(sub.get(), subTo.get(), limits, depth + 1)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder `dir` is `folder` or lies below it, climbing from `dir` until the root `root` or the
// top of the file system.
bool insideOf(int dir, int folder, int root) {
    struct stat f {
    }, r{};
    if (::fstat(folder, &f) != 0 || ::fstat(root, &r) != 0) return true;
    Fd current(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (unsigned i = 0; current && i < 4096; ++i) {
        struct stat c {
        }, up{};
        if (::fstat(current.get(), &c) != 0) return true;
        if (sameEntry(c, f)) return true;
        if (sameEntry(c, r)) return false;
        Fd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent || ::fstat(parent.get(), &up) != 0) return true;
        if (sameEntry(up, c)) return false; // the top of the file system
        current = std::move(parent);
    }
    return true; // could not tell: treat as inside
}

std::string parentOf(const std::string& rest) {
    const auto slash = rest.rfind('/');
    return slash == std::string::npos ? std::string() : rest.substr(0, slash);
}

std::string nameOf(const std::string& rest) {
    const auto slash = rest.rfind('/');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

Fd openRoot(const std::string& root) {
    return Fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Creates the folders of `rest` below `dir` that are missing; the last one opened, or nothing.
Fd makeFolders(int dir, const std::string& rest) {
    Fd current(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& part : segments(rest)) {
        if (!current) break;
        if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return Fd();
        current = Fd(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

} // namespace

std::string ServerFileConfigPath() {
    const char* v = std::getenv("MORVIK_SERVER_FILES_CONF");
    return v && *v ? std::string(v) : std::string(MORVIK_SERVER_FILES_CONF);
}

std::vector<std::string> ParseDataRoots(const std::string& configText) {
    std::vector<std::string> roots;
    std::istringstream in(configText);
    std::string line;
    while (std::getline(in, line)) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (upper(trim(line.substr(0, eq))) != "DATAROOT") continue;
        const std::string root = NormalizeServerPath(trim(line.substr(eq + 1)));
        // "/" as a root would open the whole file system to every client.
        if (!root.empty() && root != "/") roots.push_back(root);
    }
    return roots;
}

std::vector<std::string> DataRoots() {
    std::ifstream in(ServerFileConfigPath(), std::ios::binary);
    if (!in) return {MORVIK_SERVER_DATA_ROOT};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseDataRoots(text.str());
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

std::string NormalizeServerPath(const std::string& path) {
    if (HasControlCharacter(path)) return {};
    std::string p = trim(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || p[0] != '/') return {};
    if (p.size() > 1 && p[1] == '/') return {}; // a network share
    std::string plain;
    for (const std::string& s : segments(p)) {
        if (s == ".") continue;
        if (s == "..") return {};
        plain += "/" + s;
    }
    return plain.empty() ? "/" : plain;
}

std::string ShortFileName(const std::string& path) {
    if (HasControlCharacter(path)) return {};
    std::string p = trim(path);
    if (p.empty()) return {};
    std::replace(p.begin(), p.end(), '\\', '/');
    // A universal name names a share of another computer, which no path of this server stands for.
    if (p.size() > 1 && p[0] == '/' && p[1] == '/') return {};
    std::string out = p[0] == '/' ? "/" : "";
    for (const std::string& s : segments(p)) {
        if (s == ".") continue;
        if (s == "..") return {};
        if (!out.empty() && out.back() != '/') out += '/';
        out += s;
    }
    return out.empty() ? std::string(".") : out;
}

void UseOpenat2(bool use) {
    openat2Wanted = use;
}

ServerFileSystem::ServerFileSystem(std::vector<std::string> roots, CopyLimits limits) : limits_(limits) {
    for (const std::string& r : roots) {
        const std::string plain = NormalizeServerPath(r);
        if (!plain.empty() && plain != "/") roots_.push_back(plain);
    }
}

std::optional<ServerFileSystem::Place> ServerFileSystem::place(const std::string& path) const {
    const std::string plain = NormalizeServerPath(path);
    if (plain.empty() || plain == "/") return std::nullopt;
    for (const std::string& root : roots_) {
        if (!within(plain, root)) continue;
        return Place{root, plain == root ? std::string() : plain.substr(root.size() + 1)};
    }
    return std::nullopt;
}

bool ServerFileSystem::fileOperation(const std::string& mode, const std::string& path1,
                                     const std::string& path2) const {
    if (HasControlCharacter(mode) || HasControlCharacter(path1) || HasControlCharacter(path2)) return false;
    const std::string m = upper(trim(mode));
    if (m == "FEXIST") return fileExists(path1);
    if (m == "FDEL") return deleteEntry(path1);
    if (m == "FCOPY") return copyEntry(path1, path2);
    return false;
}

bool ServerFileSystem::directoryTest(const std::string& mode, const std::string& path) const {
    if (HasControlCharacter(mode) || HasControlCharacter(path)) return false;
    const std::string m = upper(trim(mode));
    if (m == "DEXIST") return directoryExists(path);
    if (m == "MKDIR") return makeDirectory(path);
    if (m == "RMDIR") return removeDirectory(path);
    return false;
}

bool ServerFileSystem::fileExists(const std::string& path) const {
    const auto p = place(path);
    if (!p) return false;
    Fd root = openRoot(p->root);
    return root && kindOf(openBeneath(root.get(), p->rest, O_PATH).get()) == Kind::File;
}

bool ServerFileSystem::directoryExists(const std::string& path) const {
    const auto p = place(path);
    if (!p) return false;
    Fd root = openRoot(p->root);
    return root && kindOf(openBeneath(root.get(), p->rest, O_PATH | O_DIRECTORY).get()) == Kind::Folder;
}

bool ServerFileSystem::makeDirectory(const std::string& path) const {
    const auto p = place(path);
    if (!p) return false;
    Fd root = openRoot(p->root);
    return root && kindOf(makeFolders(root.get(), p->rest).get()) == Kind::Folder;
}

bool ServerFileSystem::removeDirectory(const std::string& path) const {
    const auto p = place(path);
    if (!p || p->isRoot()) return false;
    Fd root = openRoot(p->root);
    if (!root) return false;
    Fd parent = openBeneath(root.get(), parentOf(p->rest), O_PATH | O_DIRECTORY);
    const std::string name = nameOf(p->rest);
    if (!parent || kindAt(parent.get(), name.c_str()) != Kind::Folder) return false;
    return removeTree(parent.get(), name, 0);
}

bool ServerFileSystem::deleteEntry(const std::string& path) const {
    const auto p = place(path);
    if (!p || p->isRoot()) return false;
    Fd root = openRoot(p->root);
    if (!root) return false;
    Fd parent = openBeneath(root.get(), parentOf(p->rest), O_PATH | O_DIRECTORY);
    const std::string name = nameOf(p->rest);
    if (!parent) return false;
    const Kind kind = kindAt(parent.get(), name.c_str());
    if (kind == Kind::File) return ::unlinkat(parent.get(), name.c_str(), 0) == 0;
    if (kind == Kind::Folder) return removeTree(parent.get(), name, 0);
    return false;
}

bool ServerFileSystem::copyEntry(const std::string& sourcePath, const std::string& targetPath) const {
    const auto source = place(sourcePath);
    auto target = place(targetPath);
    if (!source || source->isRoot() || !target) return false;
    Fd sourceRoot = openRoot(source->root);
    Fd targetRoot = openRoot(target->root);
    if (!sourceRoot || !targetRoot) return false;
    Fd sourceParent = openBeneath(sourceRoot.get(), parentOf(source->rest), O_PATH | O_DIRECTORY);
    const std::string sourceName = nameOf(source->rest);
    if (!sourceParent) return false;
    const Kind kind = kindAt(sourceParent.get(), sourceName.c_str());
    if (kind != Kind::File && kind != Kind::Folder) return false;

    // Into an existing folder the source goes under its own name.
    if (kindOf(openBeneath(targetRoot.get(), target->rest, O_PATH | O_DIRECTORY).get()) == Kind::Folder)
        target->rest = target->rest.empty() ? sourceName : target->rest + "/" + sourceName;
    if (target->isRoot() || within(target->path(), source->path())) return false;

    Fd targetParent = makeFolders(targetRoot.get(), parentOf(target->rest));
    const std::string targetName = nameOf(target->rest);
    if (kindOf(targetParent.get()) != Kind::Folder) return false;
    const Kind there = kindAt(targetParent.get(), targetName.c_str());
    if (there != Kind::Missing && there != kind) return false;
    if (kind == Kind::File)
        return copyFileWhole(sourceParent.get(), sourceName, targetParent.get(), targetName);

    Fd from = openFolder(sourceParent.get(), sourceName);
    if (!from) return false;
    // The names checked above may be two names of one folder (a root inside another root, a folder
    // renamed meanwhile): the target's folder must not be the source or lie below it.
    if (insideOf(targetParent.get(), from.get(), targetRoot.get())) return false;
    Fd to = there == Kind::Folder ? openFolder(targetParent.get(), targetName) : Fd();
    if (there == Kind::Folder && !to) return false;
    std::size_t entries = 0;
    if (!fitForCopy(from.get(), to ? to.get() : -1, limits_, 0, entries)) return false;
    if (to) return mergeFolder(from.get(), to.get(), limits_, 0);

    // A new folder is built beside its place and moved in whole.
    const std::string scratch = scratchName(targetName);
    if (::mkdirat(targetParent.get(), scratch.c_str(), 0777) != 0) return false;
    Fd built = openFolder(targetParent.get(), scratch);
    if (built && mergeFolder(from.get(), built.get(), limits_, 0) &&
        ::renameat(targetParent.get(), scratch.c_str(), targetParent.get(), targetName.c_str()) == 0)
        return true;
    removeTree(targetParent.get(), scratch, 0);
    return false;
}

bool ServerFileSystem::databaseInUse(const std::string& path) const {
    const auto p = place(path);
    if (!p || p->isRoot()) return false;
    Fd root = openRoot(p->root);
    if (!root) return false;
    Fd file = openBeneath(root.get(), p->rest, O_RDONLY);
    if (kindOf(file.get()) != Kind::File) return false;
    int r;
    do
        r = ::flock(file.get(), LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) return errno == EWOULDBLOCK;
    ::flock(file.get(), LOCK_UN);
    return false;
}

} // namespace morvik::udr
