#pragma once
// Replacing a file so that a reader sees the old content or the new one and never a part, and so that a
// writer killed at any moment leaves no temporary file behind for long: the new content goes to a file in
// the target's folder (an unnamed O_TMPFILE file where the file system supports it; otherwise a named one,
// which the next write into that folder removes when its process is gone), is flushed, takes the old
// file's owner and mode, and is renamed over the target. Only a regular file is ever replaced.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class LinkPolicy {
    Follow, // a symbolic link is followed and the file it names is replaced, in its own folder
    Refuse, // a symbolic link is refused (files that anyone able to write the folder could redirect)
};

class AtomicFileError : public std::runtime_error {
public:
    enum class Kind {
        MissingFolder,     // the folder does not exist or is not a folder
        FolderNotWritable, // no file can be created in the folder
        IsFolder,          // the target is a folder
        NotRegular,        // a device, FIFO or socket
        IsLink,            // a symbolic link under LinkPolicy::Refuse
        ReadOnlyFile,      // an existing file this process may not write
        Io,                // writing, flushing or renaming failed
    };
    AtomicFileError(Kind kind, std::string path, int err, const std::string& what)
        : std::runtime_error(what), kind_(kind), path_(std::move(path)), err_(err) {}
    Kind kind() const { return kind_; }
    // The file or folder the error is about.
    const std::string& path() const { return path_; }
    int systemError() const { return err_; }

private:
    Kind kind_;
    std::string path_;
    int err_;
};

struct AtomicFileOptions {
    LinkPolicy links = LinkPolicy::Follow;
    // The mode of a new file, set exactly (without the umask); without it 0666 less the umask.
    std::optional<mode_t> createMode;
    // An existing file the process may not write is refused instead of replaced.
    bool refuseReadOnlyFile = false;
    // When no file can be created in the folder but the existing file may be written, it is written in
    // place (as Windows programs do in such folders); the atomicity is then lost.
    bool inPlaceWhenFolderIsReadOnly = false;
    // The unnamed temporary file where the file system supports it; off, the named form is used (tests).
    bool unnamedTemporary = true;
};

// The file a write to `path` replaces: `path` itself, or under LinkPolicy::Follow the file a symbolic link
// names. Raises AtomicFileError for a refused link.
std::string atomicWriteTarget(const std::string& path, LinkPolicy links);

// Writes the file through `write`, which receives the descriptor to write to and raises on failure; nothing
// is replaced unless it returns. Raises AtomicFileError (or what `write` raised).
void writeFileAtomically(const std::string& path, const std::function<void(int fd)>& write,
                         const AtomicFileOptions& options = {});
void writeFileAtomically(const std::string& path, std::string_view content,
                         const AtomicFileOptions& options = {});

// Writes all of `bytes` to `fd`; false with errno set on failure.
bool writeAllBytes(int fd, std::string_view bytes);

// Whether the temporary file name `name` was left by a process that is gone (tests and the clean-up).
bool isStaleTemporaryName(std::string_view name);

} // namespace platform
