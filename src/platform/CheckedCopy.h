#pragma once
// Copies of a user's books that are complete or absent. A file goes to a temporary name in the target's
// folder (the same file system), is flushed, checked against its source (the size, and for a database its
// header: a page size it can have and a file that is a whole number of those pages) and only then renamed
// over the target; the folder is flushed after the rename. A folder tree is built beside the old one and
// swapped with it in one step (renameat2 RENAME_EXCHANGE), the old tree removed only after the swap. A
// source is only ever read; a target is never deleted because a copy failed, and what a failed copy wrote
// is removed again.
//
// Errors raise CopyError with its kind, so that callers can tell a full disk or a vanished folder from the
// rest and say so.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

class CopyError : public std::runtime_error {
public:
    enum class Kind {
        SourceMissing, // the source file or folder is not there (or is no regular file)
        FolderMissing, // the target's folder does not exist (a share that went away)
        NoSpace,       // the target's file system is full (or the user's quota)
        BadSource,     // the source is not a complete database
        Mismatch,      // the copy does not match its source after it was written
        Io,            // any other failure of reading, writing, flushing or renaming
    };
    CopyError(Kind kind, std::string path, int err, const std::string& what)
        : std::runtime_error(what), kind_(kind), path_(std::move(path)), err_(err) {}
    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    int systemError() const { return err_; }

private:
    Kind kind_;
    std::string path_;
    int err_;
};

// What the header and the size of a database file say.
struct DatabaseGeometry {
    bool readable = false; // the file could be opened and its header read
    bool header = false;   // the first page is a database header with a page size a database can have
    std::uint32_t pageSize = 0;
    std::uint64_t size = 0;
    // A database that the engine may attach: a header, and a whole number (at least one) of its pages.
    bool complete() const { return header && size >= pageSize && size % pageSize == 0; }
};

// Reads the header of the database file `path` (not following a symbolic link). Never raises.
DatabaseGeometry readDatabaseGeometry(const std::string& path);
// The same for an open descriptor (its header at offset 0, its size by fstat).
DatabaseGeometry readDatabaseGeometry(int fd);
// Why the file is not a complete database (English, for logs and details); empty when it is one.
std::string databaseProblem(const DatabaseGeometry& g);

struct CheckedCopyOptions {
    // The file is a database: source and copy must both be complete databases.
    bool database = false;
    // Called after each block with the bytes copied so far; a test's hook and a progress.
    std::function<void(std::uint64_t)> onProgress;
};

// Copies the regular file `src` to the path `dst` (whose folder must exist), replacing a file there only
// once the copy is complete and checked. The copy keeps the source's mode and modification time.
void copyFileChecked(const std::string& src, const std::string& dst, const CheckedCopyOptions& options = {});

// A sibling of `folder` to build its replacement in: ".<name>.~<pid>.<n>.new" in the same parent folder.
std::string stagingFolderFor(const std::string& folder);
// Whether `name` is a staging or temporary name this module makes (".<name>.~<pid>.<n>.new|.tmp").
bool isTransferTemporaryName(const std::string& name);

// Flushes every folder of a tree (the files in it were flushed when they were written), and the tree's
// parent, so that its entries survive a crash.
void syncTree(const std::string& folder);

// Puts the complete tree `staging` in the place of `target`: exchanged with it in one step when `target`
// exists (the old tree is then at `staging`, for the caller to remove), renamed to it when it does not.
// Returns whether an old tree was exchanged. Raises CopyError (FolderMissing when the target's parent is
// gone, nothing changed then).
bool swapFolderIn(const std::string& staging, const std::string& target);

// Removes a tree (links removed, never followed). False when anything is left.
bool removeTree(const std::string& folder);

// Carries the entry `from` into `to` without copying its data where the file system allows it: files are
// hard-linked (copied when a link is not possible), folders made and filled the same way, symbolic links
// copied as links. For the entries of an old tree that a new one keeps.
void linkTree(const std::string& from, const std::string& to);

// Flushes one folder (its entries: names made, renamed or removed in it).
void syncFolder(const std::string& folder);

} // namespace platform
