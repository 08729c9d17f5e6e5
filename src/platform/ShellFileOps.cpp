/*
 * Implements copy, move, delete (optionally into the trash) and rename over std::filesystem and
 * POSIX calls, behind shellFileOperation. shellFileOperation strips trailing slashes, picks the
 * operation and turns any exception into a ShellResult. Each step throws through fail() rather
 * than returning a code, so the first failure in a recursive copy or move stops all further work
 * and its message is the one reported. Copy and move first expand a wildcard last part into a
 * sorted list of sources and pick each source's target. They then go through copyOne, which
 * recurses via copyTree, or through moveOne, which merges folders and copies then deletes across
 * file systems. Entries are examined with symlink_status and lstat, so a link is always handled as
 * an entry of its own. copyFile reuses copyRegularFile for the single-file interface.
 */
#include "platform/ShellFileOps.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

// A failed step; turned into ShellResult::error at the interface.
struct OpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both overloads always throw, so a caller can end a branch with them; the message is the action,
// then the path, then for this overload ": " and the error code's message.
[[noreturn]] void fail(const std::string& what, const fs::path& p, const std::error_code& ec) {
    throw OpError(what + " " + p.string() + ": " + ec.message());
}

[[noreturn]] void fail(const std::string& what, const fs::path& p) {
    throw OpError(what + " " + p.string());
}

// Removes trailing "/" (but keeps the root), so that the last part is the entry's name.
fs::path clean(const std::string& s) {
    // For example "/a/b//" becomes "/a/b" and "/" stays "/"; with a trailing slash filename()
    // would be empty, and neither wildcard detection nor the target's name would work.
    std::string t = s;
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    return fs::path(t);
}

// symlink_status makes a dangling link count as existing; a status that cannot be read counts as
// missing, because the error code is dropped.
bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A link to a folder is not a real folder here, so callers never descend into or merge through a
// link.
bool isRealDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// The same directory entry (not: two links to one file).
bool sameEntry(const fs::path& a, const fs::path& b) {
    // Compares device and inode of the entries themselves; false when either lstat fails, for
    // example when the target does not exist yet.
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool hasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Windows wildcard matching: ignoring case, "*.*" is everything and "name.*" also matches "name".
bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // fnmatch would demand a dot, so a name without one, such as "README", would not match "*.*"
    // without this case.
    if (pattern == "*.*") return true;
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    // For example "name.*" is retried as "name", so the entry "name" matches; the size check keeps
    // ".*" from shrinking to an empty pattern.
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return fnmatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return false;
}

// The sources `from` names: itself, or the entries of its folder that match its last part.
std::vector<fs::path> expandSources(const fs::path& from, bool& pattern) {
    // `pattern` is an out parameter that tells copyOrMove to treat `to` as a folder.
    std::string name = from.filename().string();
    pattern = hasWildcard(name);
    if (!pattern) {
        // A plain source must exist, but a pattern without matches returns an empty list without
        // error.
        if (!entryExists(from)) fail("cannot find", from);
        return {from};
    }
    fs::path dir = from.parent_path();
    std::error_code ec;
    std::vector<fs::path> out;
    // A bare pattern such as "*.txt" has an empty dir: "." is listed, but the results are just the
    // names, still relative.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (wildcardMatch(name, it->path().filename().string())) out.push_back(dir / it->path().filename());
    if (ec) fail("cannot list", dir, ec);
    // Sorting makes the order of the work independent of the directory's listing order.
    std::sort(out.begin(), out.end());
    return out;
}

// True when `inner` is `outer` or lies below it (after resolving links and "..").
bool isWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // Both sides are resolved the same way and then compared part by part, so "/x/ab" is not
    // within "/x/a" as a string-prefix test would claim.
    fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue; // a trailing "" part of a folder path
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// Adds owner write and search rights to the folders of a tree (not through links), so that a tree with
// read-only folders can be emptied, as the shell deletes read-only entries without asking.
void makeTreeWritable(const fs::path& root) {
    std::error_code ec;
    if (!isRealDir(root)) return;
    // The root comes first, because the iterator needs rights on a folder before it can list it;
    // links are skipped, so nothing outside the tree changes.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

void removeEntry(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec); // removes links themselves, never what they point to
    // Only a permission error is retried after making the tree writable; any other error fails at
    // once.
    if (ec && (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)) {
        makeTreeWritable(p);
        ec.clear();
        fs::remove_all(p, ec);
    }
    if (ec) fail("cannot delete", p, ec);
}

// Best effort: a time that cannot be read or set is ignored.
void copyTimes(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    auto t = fs::last_write_time(src, ec);
    if (!ec) fs::last_write_time(dst, t, ec);
}

// Declared ahead because copyTree and copyOne call each other for each level of the tree.
void copyOne(const fs::path& src, const fs::path& dst);

void copyRegularFile(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (isRealDir(dst)) fail("cannot overwrite the folder", dst);
    // Refused before anything at the target is touched.
    if (sameEntry(src, dst)) fail("source and target are the same:", dst);
    // Removing a link at the target makes copy_file write a new file instead of writing through
    // the link into its target.
    if (fs::is_symlink(fs::symlink_status(dst, ec))) fs::remove(dst, ec); // replace the link, not its target
    ec.clear();
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    // The retry only happens when something exists at the target; a missing parent folder or an
    // unreadable source fails without a second try.
    if (ec && entryExists(dst)) {
        // A read-only target: the shell overwrites it anyway.
        std::error_code ec2;
        fs::remove(dst, ec2);
        ec.clear();
        fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) fail("cannot copy " + src.string() + " to", dst, ec);
    copyTimes(src, dst);
}

void copyTree(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    // fs::is_directory follows links, so a link to a folder at the target is accepted and the copy
    // goes into it.
    if (entryExists(dst) && !fs::is_directory(dst, ec)) fail("cannot replace the file by a folder:", dst);
    fs::create_directories(dst, ec);
    if (ec) fail("cannot create the folder", dst, ec);
    for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec))
        copyOne(it->path(), dst / it->path().filename());
    if (ec) fail("cannot list", src, ec);
    // Permissions are copied only after the children, so a read-only source folder does not block
    // creating entries in the new one.
    fs::permissions(dst, fs::status(src, ec).permissions(), ec);
    copyTimes(src, dst);
}

void copyOne(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(src, ec);
    if (ec) fail("cannot read", src, ec);
    if (fs::is_symlink(st)) {
        if (isRealDir(dst)) fail("cannot overwrite the folder", dst);
        // copy_symlink does not replace an existing entry, so one is removed first; the error of
        // removing a missing one is cleared.
        fs::remove(dst, ec);
        ec.clear();
        fs::copy_symlink(src, dst, ec);
        if (ec) fail("cannot copy " + src.string() + " to", dst, ec);
    } else if (fs::is_directory(st)) {
        copyTree(src, dst);
    } else if (fs::is_regular_file(st)) {
        copyRegularFile(src, dst);
    }
    // Sockets, pipes and devices have no counterpart on Windows and are left out.
}

void moveOne(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    bool srcDir = isRealDir(src);
    if (entryExists(dst)) {
        bool dstDir = isRealDir(dst);
        if (srcDir && dstDir) {
            // Merge into the existing folder, then drop the emptied source.
            std::vector<fs::path> children;
            for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec))
                children.push_back(it->path());
            if (ec) fail("cannot list", src, ec);
            for (const fs::path& c : children)
                moveOne(c, dst / c.filename());
            // fs::remove deletes only an empty folder, so this fails when a child could not be
            // moved away.
            fs::remove(src, ec);
            if (ec) fail("cannot delete", src, ec);
            return;
        }
        // A folder never replaces a file, nor a file a folder; a file over a file falls through to
        // rename, which replaces it.
        if (srcDir != dstDir)
            fail(dstDir ? "cannot overwrite the folder" : "cannot replace the file by a folder:", dst);
        // rename onto the same entry succeeds without doing anything, so it is reported as an
        // error here.
        if (sameEntry(src, dst)) fail("source and target are the same:", dst);
    }
    if (::rename(src.c_str(), dst.c_str()) == 0) return;
    int err = errno;
    // Only EXDEV, another file system, falls back to copying; every other error is reported.
    if (err != EXDEV)
        fail("cannot move " + src.string() + " to", dst, std::error_code(err, std::generic_category()));
    // The source is removed only after the copy succeeded, so a failed copy leaves it in place.
    copyOne(src, dst); // another file system: copy, then delete the source
    removeEntry(src);
}

// Target of one source: inside `to` when that is an existing folder (or a pattern's folder), else `to`.
fs::path targetFor(const fs::path& src, const fs::path& to, bool intoFolder) {
    std::error_code ec;
    // intoFolder is set for a pattern, so the sources go inside `to` even though `to` may have
    // just been created.
    if (intoFolder || fs::is_directory(to, ec)) return to / src.filename();
    return to;
}

void copyOrMove(ShellOp op, const fs::path& from, const fs::path& to) {
    if (to.empty()) throw OpError("no target given");
    bool pattern = false;
    std::vector<fs::path> sources = expandSources(from, pattern);
    std::error_code ec;
    // No matches creates no folder and leaves the loop empty, which is success.
    if (pattern && !sources.empty()) {
        if (entryExists(to) && !fs::is_directory(to, ec)) fail("the target is not a folder:", to);
        fs::create_directories(to, ec);
        if (ec) fail("cannot create the folder", to, ec);
    }
    for (const fs::path& src : sources) {
        fs::path dst = targetFor(src, to, pattern);
        // For example copying "/d" to "/d/sub" would copy the new folder into itself again and
        // again, so it is refused.
        if (isRealDir(src) && isWithin(dst, src))
            fail("cannot " + std::string(op == ShellOp::Copy ? "copy" : "move") + " a folder into itself:",
                 dst);
        if (dst.has_parent_path() && !fs::is_directory(dst.parent_path(), ec)) {
            fs::create_directories(dst.parent_path(), ec);
            if (ec) fail("cannot create the folder", dst.parent_path(), ec);
        }
        if (op == ShellOp::Copy) {
            // moveOne checks for the same entry itself, so this check is needed only for Copy.
            if (sameEntry(src, dst)) fail("source and target are the same:", dst);
            copyOne(src, dst);
        } else {
            moveOne(src, dst);
        }
    }
}

// Keeps letters, digits and "/-_.~", and writes every other byte as "%" and two hex digits; for
// example a space (0x20) gives "%20": 0x20 >> 4 is 2, and 0x20 & 15 is 0.
std::string percentEncode(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Moves an entry into the user's freedesktop trash; false when that is not possible (no home, another
// file system), leaving the entry where it was.
bool moveToTrash(const fs::path& p) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME counts only when absolute; otherwise $HOME/.local/share, and with neither set
    // there is no trash.
    fs::path data = (xdg && *xdg == '/') ? fs::path(xdg)
                    : (home && *home)    ? fs::path(home) / ".local/share"
                                         : fs::path();
    if (data.empty()) return false;
    std::error_code ec;
    fs::path trash = data / "Trash";
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    if (!fs::is_directory(trash / "files", ec) || !fs::is_directory(trash / "info", ec)) return false;
    // Replacing the permissions leaves the trash folder to its owner only.
    fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);

    fs::path absolute = fs::absolute(p, ec);
    if (ec) return false;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string info = "[Trash Info]\nPath=" + percentEncode(absolute.lexically_normal().string()) +
                       "\nDeletionDate=" + date + "\n";

    std::string base = p.filename().string();
    // Tries "name", "name.2", "name.3" and so on; creating the info file with O_EXCL reserves the
    // name against other processes before the entry is moved.
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoPath = trash / "info" / (name + ".trashinfo");
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        ::close(fd);
        fs::path target = trash / "files" / name;
        // rename fails across file systems, so the caller then deletes the entry instead.
        if (written && !entryExists(target) && ::rename(p.c_str(), target.c_str()) == 0) return true;
        ::unlink(infoPath.c_str());
        // A files entry with this name but no info file: the next number is tried.
        if (written && entryExists(target)) continue;
        return false;
    }
    return false;
}

// Each matching entry is handled on its own: moved to the trash when allowed and possible, deleted
// otherwise.
void deleteEntries(const fs::path& from, bool allowUndo) {
    bool pattern = false;
    for (const fs::path& p : expandSources(from, pattern))
        if (!(allowUndo && moveToTrash(p))) removeEntry(p);
}

void renameEntry(const fs::path& from, const fs::path& to) {
    if (to.empty()) throw OpError("no target given");
    if (!entryExists(from)) fail("cannot find", from);
    if (entryExists(to)) fail("the target exists already:", to);
    // RENAME_NOREPLACE also refuses a target created after the check above, instead of replacing
    // it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    // The plain rename fallback can replace a target created after the check.
    if (err == EINVAL || err == ENOSYS) { // a file system without the no-replace form
        if (::rename(from.c_str(), to.c_str()) == 0) return;
        err = errno;
    }
    fail("cannot rename " + from.string() + " to", to, std::error_code(err, std::generic_category()));
}

} // namespace

ShellResult shellFileOperation(ShellOp op, const std::string& from, const std::string& to, bool allowUndo) {
    ShellResult r;
    try {
        if (from.empty()) throw OpError("no source given");
        fs::path src = clean(from);
        // An empty `to` stays empty, so copyOrMove and renameEntry can report "no target given".
        fs::path dst = to.empty() ? fs::path() : clean(to);
        switch (op) {
        case ShellOp::Copy:
        case ShellOp::Move:
            copyOrMove(op, src, dst);
            break;
        case ShellOp::Delete:
            deleteEntries(src, allowUndo);
            break;
        case ShellOp::Rename:
            renameEntry(src, dst);
            break;
        }
        // ok is set only when the operation returned without throwing.
        r.ok = true;
    } catch (const std::exception& e) {
        r.error = e.what();
    } catch (...) {
        r.error = "file operation failed";
    }
    return r;
}

// is_regular_file follows links, so a link to a file is accepted as the source; with overwrite
// false an existing target returns false before anything is written.
bool copyFile(const std::string& src, const std::string& dst, bool overwrite) {
    try {
        std::error_code ec;
        if (!fs::is_regular_file(src, ec)) return false;
        if (!overwrite && entryExists(dst)) return false;
        copyRegularFile(src, dst);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace platform
