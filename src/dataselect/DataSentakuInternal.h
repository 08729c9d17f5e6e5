#pragma once
// Pieces shared by the catalogue controller's source files: the label of its operations and the path forms
// the statements compare. Every operation runs through RunModuleOp on the catalogue's transaction; the list
// tables' columns are described in CatalogueColumns.h.

#include "database/fb/FbQuery.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "dataselect/CatalogueColumns.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Text.h"

#include <string>
#include <vector>

namespace morvik::dsel {

// The stored path in its "/" form: rows written by the accounting product join their paths with "\".
inline constexpr const char* PasCol = "REPLACE(PASNAME,'\\','/')";
// The escape character of the LIKE patterns built from paths.
inline constexpr char LikeEscapeChar = '!';

// The error log's label of an operation: "TDataSentakuListCtl." and its name.
std::string label(const char* operation);

// A path as the program uses it: "\" read as "/".
std::string normalPath(const std::string& path);
// The same without a trailing delimiter.
std::string normalFolder(const std::string& path);
// The comparison form of UPPER(PasCol): the "/" form, ASCII upper-cased.
std::string pathKey(const std::string& path);
// The last folder name of a path (trailing delimiters ignored).
std::string lastFolderName(const std::string& path);
// The folder above a path (trailing delimiters ignored).
std::string parentFolder(const std::string& path);
// The drive letter of the server list: the letter of the mapped network drive the path lies on (named by
// its mount or by the share's universal name); otherwise the first character, blank-padded to one, a
// character that is not ASCII (the lead byte of a double-byte character) becoming a blank.
std::string driveLetter(const std::string& path);
// `text` with the LIKE wildcards "%" and "_" and the escape character escaped by LikeEscapeChar.
std::string likeEscape(const std::string& text);
// The number a folder name or text stands for; 0 when it is not one.
int numberOf(const std::string& text);
// Whether `inner` is `outer` or lies below it (by the paths' text, "." and ".." resolved).
bool isSameOrInside(const std::string& inner, const std::string& outer);

} // namespace morvik::dsel
