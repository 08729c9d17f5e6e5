#pragma once
// What the intermediate file may be written over. The target is chosen by the user or the launching
// program, so it can name anything writable: the company database, the system catalogue, a data set's
// status file or one of this program's own settings files. Replacing one of those with the XML file
// destroys it (and a remembered target would destroy it again at the next run), so such a target is
// refused before anything is written or remembered.

#include <string>
#include <string_view>

namespace morvik {

// Why `target` may not receive the intermediate file, as the sentence to show (with the file's path);
// empty when it may. `linkSettingsFile` is the exporter's Morvik.ini. A symbolic link is judged by the file
// it names. `fileKind` names the file in the sentence: the printed schedules' PDF file is held to the same
// rules.
std::string RefusedExportTarget(const std::string& target, const std::string& linkSettingsFile,
                                std::string_view fileKind = "中間ファイル");

// Whether `path` is a Firebird (or InterBase) database file, by its header page.
bool IsFirebirdDatabaseFile(const std::string& path);

} // namespace morvik
