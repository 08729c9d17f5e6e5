#pragma once
// The file name proposed for a data set's intermediate file: made from what tells the data set apart in an
// office that exports many clients (its data code, its name and the last day of its period), so that one
// client's file is never taken for another's and a season's files sort by client.
//
// The name must survive every place the file goes: this program's link settings (code page 932), the
// tax-return product on Windows, a file server. Characters that cannot stand in a file name there, or
// that code page 932 cannot hold, become "_"; the result is the same for the same data set every time.
// Where two data sets of one list would get the same name (Windows does not tell letter case apart), each
// of them gets its catalogue identity added, and any name still taken a counter.

#include "platform/DateUtil.h"

#include <string>
#include <vector>

namespace morvik {

struct TDataListRec;

// What a data set's file name is made from.
struct TExportNameFacts {
    std::string Code;                   // the user's data code (DATACODE)
    std::string Name;                   // the data set's name (its list name, else the company name)
    platform::SerialDate PeriodEnd = 0; // the last day of its period; 0 when unset
    // A short text that no other data set of the catalogue has (its catalogue number, with the member
    // number for a member); added only where two names clash.
    std::string Identity;
};

// The facts of a catalogue row: code, list name (the company name when the row has none), period end, and
// as identity the catalogue number "%.4d" ("%.4d-%.2d" with the member number for a member), preceded by
// `placePrefix` (the data place of client mode, e.g. "P03-"; empty for the standard place).
TExportNameFacts ExportNameFactsOf(const TDataListRec& row, const std::string& placePrefix = {});

// The name for one data set: code, name and period end ("yyyymmdd") joined by "_", with ".xml"; parts
// that are empty are left out.
std::string ProposedExportFileName(const TExportNameFacts& facts);

// Names for the data sets of a list, in the list's order, no two of them equal when letter case is
// ignored.
std::vector<std::string> ProposedExportFileNames(const std::vector<TExportNameFacts>& dataSets);

// The file extension of the intermediate file.
inline constexpr const char* ExportFileExtension = ".xml";

} // namespace morvik
