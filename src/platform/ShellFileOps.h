#pragma once
// The shell's file operations (SHFileOperation with no confirmation, silent) without any guard: the core's
// error report adds the refusal of the root and the system folder, and its messages, on top.
//
// Copy and Move take a file or a whole folder tree. When `to` is an existing folder the source goes inside
// it under its own name, otherwise the source becomes `to` (missing parent folders are created). Files that
// exist at the target are overwritten; folders that exist there are merged. A last path part of `from` with
// "*" or "?" names every matching entry of its folder (compared ignoring case, "name.*" also matching
// "name"); `to` is then the folder they go into (created when missing); no match is no work and success.
// Delete removes a file or a folder tree (matching entries for a pattern), never following a symbolic link
// out of the tree: a link is removed, not what it points to. With allowUndo a deleted entry is moved to the
// freedesktop trash ($XDG_DATA_HOME/Trash) when it lies on the same file system, and deleted otherwise, as
// Windows deletes what its recycle bin cannot take. Rename gives `from` the path `to`, which must not exist.
// Symbolic links inside a copied tree are copied as links.
//
// Errors are returned with a message, never thrown.

#include <string>

namespace platform {

enum class ShellOp { Copy, Move, Delete, Rename };

struct ShellResult {
    bool ok = false;
    std::string error;
};

ShellResult shellFileOperation(ShellOp op, const std::string& from, const std::string& to,
                               bool allowUndo = false);

// CopyFile: copies one file (content, permissions, modification time) to the path `dst`, whose folder must
// exist; an existing `dst` is overwritten only when `overwrite`. False on any failure.
bool copyFile(const std::string& src, const std::string& dst, bool overwrite = true);

} // namespace platform
