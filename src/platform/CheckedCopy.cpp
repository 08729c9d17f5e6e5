/*
 * Copies files and folder trees so that a target is replaced only by a copy that was written,
 * flushed and checked. copyFileChecked writes to a unique temporary beside the target, reserves
 * space, copies in blocks and restores owner, mode and times. It then fsyncs, compares sizes (for
 * databases also the header geometry from readDatabaseGeometry) and only then renames; a guard
 * unlinks the temporary on every earlier exit. For trees, a caller builds a staging folder named
 * by stagingFolderFor, which linkTree can fill from the old tree, then flushes it with syncTree,
 * swaps it in with swapFolderIn and removes the old tree with removeTree.
 */
#include "platform/CheckedCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The header page of a Firebird database: the page header (type 1 = header page at offset 0) and, after its
// 16 bytes, the page size and the on-disk structure version (little-endian, the engine's native order on
// every platform this program runs on).
constexpr unsigned char kHeaderPageType = 1;
constexpr std::size_t kPageSizeOffset = 16;
constexpr std::size_t kOdsOffset = 18;
// The header test requires this top bit of the on-disk structure version word to be set.
constexpr std::uint16_t kOdsFirebirdFlag = 0x8000;

// Copy block of 1 MiB (1048576 bytes), allocated on the heap below rather than on the stack.
constexpr std::size_t kBlock = 1 << 20;

std::string describe(const std::string& what, const std::string& path, int err) {
    std::string s = what + ": " + path;
    if (err != 0) s += ": " + std::string(std::strerror(err));
    return s;
}

[[noreturn]] void fail(CopyError::Kind kind, const std::string& path, int err, const std::string& what) {
    throw CopyError(kind, path, err, describe(what, path, err));
}

// The kind of a failed write: a full disk (or quota) is told apart, as is a folder that went away.
CopyError::Kind writeKind(int err) {
    if (err == ENOSPC || err == EDQUOT) return CopyError::Kind::NoSpace;
    // ESTALE, a handle on a share that went away, is grouped with a missing folder.
    if (err == ENOENT || err == ENOTDIR || err == ESTALE) return CopyError::Kind::FolderMissing;
    return CopyError::Kind::Io;
}

std::string uniqueSuffix(const char* end) {
    static std::atomic<unsigned> counter{0};
    // E.g. ".~1234.0.tmp"; one counter serves files and staging folders, so names stay distinct
    // within a process.
    return ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++) + end;
}

// Owns one descriptor and closes it on every exit, including exceptions thrown by fail; copying is
// deleted so that two owners never close the same number.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool readFull(int fd, unsigned char* buf, std::size_t n, off_t offset) {
    std::size_t done = 0;
    while (done < n) {
        // pread at an explicit offset leaves the descriptor's position alone, so reading a header
        // before copyFileChecked's sequential loop does not move it. End of file before n bytes
        // counts as failure.
        const ssize_t r = ::pread(fd, buf + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace

DatabaseGeometry readDatabaseGeometry(int fd) {
    DatabaseGeometry g;
    struct stat st {};
    // A bad descriptor or a non-regular file returns everything false or zero; the path overload
    // relies on this for a failed open.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return g;
    g.size = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[20] = {};
    // A file under 20 bytes counts as readable but without a header, so databaseProblem reports a
    // missing header; a failed read of a longer file leaves readable false.
    if (g.size < sizeof head || !readFull(fd, head, sizeof head, 0)) {
        g.readable = g.size < sizeof head;
        return g;
    }
    g.readable = true;
    // Little-endian: bytes 0x00 0x10 at offset 16 give 4096.
    const std::uint16_t pageSize =
        static_cast<std::uint16_t>(head[kPageSizeOffset] | head[kPageSizeOffset + 1] << 8);
    const std::uint16_t ods = static_cast<std::uint16_t>(head[kOdsOffset] | head[kOdsOffset + 1] << 8);
    // The page size is stored in 16 bits; 65536 cannot be and is not a size the engine makes.
    const bool powerOfTwo = pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0;
    g.header = head[0] == kHeaderPageType && powerOfTwo && (ods & kOdsFirebirdFlag) != 0;
    // pageSize stays 0 without a header; complete() and databaseProblem test header first, so
    // their modulus never divides by 0.
    if (g.header) g.pageSize = pageSize;
    return g;
}

DatabaseGeometry readDatabaseGeometry(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link fail to open, which yields the unreadable result.
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return readDatabaseGeometry(f.fd);
}

std::string databaseProblem(const DatabaseGeometry& g) {
    if (!g.readable) return "the file cannot be read";
    if (!g.header) return "the file has no database header";
    // Example: 10000 bytes with 4096-byte pages is reported, since 10000 % 4096 = 1808.
    if (g.size < g.pageSize || g.size % g.pageSize != 0)
        return "the file size " + std::to_string(g.size) + " is not a whole number of its " +
               std::to_string(g.pageSize) + "-byte pages (a partial copy)";
    return {};
}

void syncFolder(const std::string& folder) {
    // Best effort: open and fsync errors are ignored. An empty folder string means the current
    // folder.
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void copyFileChecked(const std::string& src, const std::string& dst, const CheckedCopyOptions& options) {
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.fd < 0)
        fail(errno == ENOENT ? CopyError::Kind::SourceMissing : CopyError::Kind::Io, src, errno,
             "cannot read");
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) fail(CopyError::Kind::Io, src, errno, "cannot read");
    // Anything but a regular file, such as a device, FIFO or folder, is reported as a missing
    // source.
    if (!S_ISREG(st.st_mode)) fail(CopyError::Kind::SourceMissing, src, 0, "not a regular file");
    if (options.database) {
        // A broken source would replace a sound target with a broken copy.
        const DatabaseGeometry g = readDatabaseGeometry(in.fd);
        if (!g.complete()) fail(CopyError::Kind::BadSource, src, 0, "not copied: " + databaseProblem(g));
    }

    const fs::path target(dst);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat dirSt {};
    if (::stat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode))
        fail(CopyError::Kind::FolderMissing, dir.string(), errno, "the folder does not exist");
    struct stat old {};
    // A file or link at dst is left for the rename to replace; only a folder is refused, with
    // EISDIR as the code.
    if (::lstat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode))
        fail(CopyError::Kind::Io, dst, EISDIR, "a folder of that name exists");

    // The temporary sits in the target's folder so the final rename stays within one file system;
    // dst /b/x.fdb gives /b/.x.fdb.~1234.0.tmp.
    const std::string tmp = (dir / ("." + target.filename().string() + uniqueSuffix(".tmp"))).string();
    // 0600 until the source's mode is applied; read-write because the database check reads the
    // header back through this descriptor.
    Fd out(::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) fail(writeKind(errno), tmp, errno, "cannot create");
    bool keep = false;
    // Runs on every exit, exceptions from fail included; keep is set only after the successful
    // rename, so the renamed file is not removed.
    struct Cleanup {
        const std::string& path;
        bool& keep;
        ~Cleanup() {
            if (!keep) ::unlink(path.c_str());
        }
    } cleanup{tmp, keep};

    // Reserving the space first turns a full disk into an error before anything is written, where the
    // file system can tell.
    if (st.st_size > 0) {
        const int rc = ::posix_fallocate(out.fd, 0, st.st_size);
        // posix_fallocate returns its error instead of setting errno. Only a lack of space stops
        // the copy; any other result is ignored.
        if (rc == ENOSPC || rc == EDQUOT) fail(CopyError::Kind::NoSpace, tmp, rc, "cannot write");
    }
    std::unique_ptr<char[]> buf(new char[kBlock]);
    std::uint64_t copied = 0;
    for (;;) {
        // Reads until end of file rather than st_size bytes, so a source that grew or shrank
        // meanwhile is caught by the size check below.
        const ssize_t n = ::read(in.fd, buf.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(CopyError::Kind::Io, src, errno, "cannot read");
        if (n == 0) break;
        for (ssize_t w = 0; w < n;) {
            const ssize_t m = ::write(out.fd, buf.get() + w, static_cast<std::size_t>(n - w));
            if (m < 0 && errno == EINTR) continue;
            if (m < 0) fail(writeKind(errno), dst, errno, "cannot write");
            w += m;
        }
        copied += static_cast<std::uint64_t>(n);
        if (options.onProgress) options.onProgress(copied);
    }
    // Trims reserved space beyond the bytes copied: a source that shrank from 100 to 60 bytes
    // leaves a 60-byte copy, which the check then rejects.
    if (::ftruncate(out.fd, static_cast<off_t>(copied)) != 0)
        fail(writeKind(errno), dst, errno, "cannot write");
    // Owner, mode and times are best effort and their results ignored; the mode follows the chown,
    // which may clear set-id bits.
    [[maybe_unused]] const int chowned = ::fchown(out.fd, st.st_uid, st.st_gid);
    ::fchmod(out.fd, st.st_mode & 07777);
    // The times are set after the last write, which would otherwise update the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.fd, times);
    if (::fsync(out.fd) != 0) fail(writeKind(errno), dst, errno, "cannot write");

    // The check: the copy holds as many bytes as the source had, and a database copy is a whole database.
    struct stat now {};
    if (::fstat(out.fd, &now) != 0) fail(CopyError::Kind::Io, tmp, errno, "cannot check");
    struct stat srcNow {};
    if (::fstat(in.fd, &srcNow) != 0) fail(CopyError::Kind::Io, src, errno, "cannot check");
    // Three sizes must agree: the copy on disk, the bytes read, and the source now. A source that
    // changed length during the copy fails even when the copy equals what was read.
    if (now.st_size != st.st_size || copied != static_cast<std::uint64_t>(st.st_size) ||
        srcNow.st_size != st.st_size)
        fail(CopyError::Kind::Mismatch, dst, 0,
             "the copy has " + std::to_string(now.st_size) + " bytes, its source " +
                 std::to_string(st.st_size));
    if (options.database) {
        // Reading the copy's own header shows that the bytes about to be renamed form a whole
        // database.
        const DatabaseGeometry g = readDatabaseGeometry(out.fd);
        if (!g.complete()) fail(CopyError::Kind::Mismatch, dst, 0, "the copy is " + databaseProblem(g));
    }
    // close can report delayed write errors, so it is checked before the rename; out.fd is cleared
    // so the Fd destructor does not close it again.
    const int rc = ::close(out.fd);
    out.fd = -1;
    if (rc != 0) fail(writeKind(errno), dst, errno, "cannot write");
    // On a failed rename keep stays false and the guard removes the temporary; the old target
    // stays as it was.
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail(writeKind(errno), dst, errno, "cannot replace");
    keep = true;
    syncFolder(dir.string());
}

std::string stagingFolderFor(const std::string& folder) {
    fs::path p(folder);
    // Strips trailing separators: "/data/books/" has an empty filename, so "/data/books" is used,
    // giving "/data/.books.~1234.0.new".
    while (!p.empty() && p.filename().empty())
        p = p.parent_path();
    return (p.parent_path() / ("." + p.filename().string() + uniqueSuffix(".new"))).string();
}

bool isTransferTemporaryName(const std::string& name) {
    if (name.size() < 4 || name[0] != '.') return false;
    const bool tmp = name.ends_with(".tmp"), staged = name.ends_with(".new");
    if (!tmp && !staged) return false;
    const std::size_t mark = name.rfind(".~");
    if (mark == std::string::npos || mark == 0) return false;
    // Drops ".~" and the four-character suffix: for ".a.~12.3.tmp" the mark is at 2 and rest is
    // "12.3".
    const std::string rest = name.substr(mark + 2, name.size() - mark - 6);
    const std::size_t dot = rest.find('.');
    // Requires digits on both sides of the dot; unlike the atomic-file check no process is probed,
    // so the names of a live writer match too.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dot && (rest[i] < '0' || rest[i] > '9')) return false;
    return true;
}

void syncTree(const std::string& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) syncFolder(it->path().string());
    syncFolder(folder);
    // The parent holds the entry of the tree itself, which must also survive a crash.
    syncFolder(fs::path(folder).parent_path().string());
}

bool swapFolderIn(const std::string& staging, const std::string& target) {
    const fs::path parent = fs::path(target).parent_path();
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(CopyError::Kind::FolderMissing, parent.string(), errno, "the folder does not exist");
    // lstat: a link at target is refused with ENOTDIR rather than exchanged.
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fail(CopyError::Kind::Io, target, ENOTDIR, "not a folder");
        // RENAME_EXCHANGE swaps both names in one step, so target always names a complete tree;
        // the old tree ends up at staging.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            fail(writeKind(errno), target, errno, "cannot exchange the folder with " + staging);
        syncFolder(parent.string());
        return true;
    }
    // RENAME_NOREPLACE fails with EEXIST if something appeared at target since the lstat, rather
    // than overwriting it.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        fail(writeKind(errno), target, errno, "cannot rename " + staging + " to");
    syncFolder(parent.string());
    return false;
}

bool removeTree(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        // Read-only folders of the old tree are emptied as the shell would.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        ec.clear();
        fs::remove_all(folder, ec);
    }
    // symlink_status sees a dangling link at folder as existing, so a leftover link counts as
    // something left.
    return !fs::exists(fs::symlink_status(folder, ec));
}

void linkTree(const std::string& from, const std::string& to) {
    struct stat st {};
    // lstat, so a link at from is copied as a link and never followed.
    if (::lstat(from.c_str(), &st) != 0) fail(CopyError::Kind::SourceMissing, from, errno, "cannot read");
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::copy_symlink(from, to, ec);
        if (ec) fail(writeKind(ec.value()), to, ec.value(), "cannot copy the link");
    } else if (S_ISDIR(st.st_mode)) {
        // EEXIST is tolerated, so a folder that already exists is filled rather than refused.
        if (::mkdir(to.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST)
            fail(writeKind(errno), to, errno, "cannot create the folder");
        // Names are gathered and the stream closed before recursing, so open directory streams do
        // not pile up with depth.
        std::vector<std::string> names;
        if (DIR* d = ::opendir(from.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        } else {
            fail(CopyError::Kind::Io, from, errno, "cannot list");
        }
        for (const std::string& n : names)
            linkTree(from + "/" + n, to + "/" + n);
    } else if (S_ISREG(st.st_mode)) {
        // A hard link shares the data with the old tree. Where linking fails, for example across
        // file systems, a checked copy with default options replaces it.
        if (::link(from.c_str(), to.c_str()) != 0) copyFileChecked(from, to);
    }
    // Sockets, pipes and devices are not the data's.
}

} // namespace platform
