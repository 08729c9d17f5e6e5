#pragma once
// File operations on data folders with guards: no copy, move, delete or rename of the root folder, a drive
// root, or the system folder, whatever a stored path says. Also the split of a data folder path into its
// catalogue numbers.

#include "platform/ShellFileOps.h"
#include "settings/Dialogs.h"

#include <string>

namespace morvik {

using platform::ShellOp;

// Splits a data folder at "/" (and at "\" of a stored Windows path), all blanks removed (half- and
// full-width): `rec` is the part after the first part named "DATA" or "CB_DATA" (any case), `rowNo` the
// part after that; each empty when missing, both empty when there is no such part.
void SplitDataPath(const std::string& folder, std::string& rec, std::string& rowNo);

// False for a blank path, the root folder, the system folder ("/usr") and a Windows drive root ("C:\",
// "C:"); true otherwise.
bool IsSafeFolder(const std::string& path);

// Deletes (ShellOp::Delete) or renames (ShellOp::Rename, to `newPath`) a file or folder tree; any other
// operation gives false. A path that IsSafeFolder refuses is shown as an error and not touched. With
// `showErrors` a failure is shown as an error. `allowUndo` moves deleted entries to the trash.
bool ShellDelete(const std::string& path, ShellOp op, bool allowUndo, bool showErrors,
                 const std::string& newPath = {});

// Copies or moves a file or folder tree (ShellOp::Copy, ShellOp::Move); any other operation gives false.
// Both paths must pass IsSafeFolder, else an error is shown. A failure is shown as an error.
bool ShellCopy(const std::string& source, const std::string& target, ShellOp op);

// Copies one file; an existing target is overwritten.
bool CopyOneFile(const std::string& source, const std::string& target);

// Shows a comma-separated text as lines: everything from "//" on is dropped, the rest is cut at every ","
// into at most 51 parts (the last part keeps any further commas), each part ends with a line break.
void ShowLines(const std::string& text, MsgKind kind);

} // namespace morvik
