#pragma once
// The preview of the six depreciation schedules ("明細の確認" of the wizard's last page): the rows the
// builder made, as tables a person reads. Each table keeps the columns of its schedule that carry a
// reading (the kind and name of the asset, its dates, life, amounts and rates; not the item codes' blanks
// and repetitions), under the schedule's own headings, with the cell texts exactly as they are written
// and the totals of the amount columns.

#include <cstdint>
#include <string>
#include <vector>

namespace morvik {

class AccQuery;
class THojinZeiGenka19DataMake;

struct TGenkaPreviewColumn {
    std::string Heading;
    bool Amount = false;  // summed in the totals line
    bool Numeric = false; // amounts, counts and rates: right-aligned
    // The item codes whose texts the cell joins (a date's era, year, month and day; a name's two pieces).
    std::vector<std::string> Codes;
};

struct TGenkaPreviewTable {
    std::string TableName; // the schedule's table element, "HJK160119" ...
    std::string Title;     // what it lists, "定額法" ...
    std::vector<TGenkaPreviewColumn> Columns;
    std::vector<std::vector<std::string>> Rows; // in the order they are written
    // One text per column: the sum of an amount column in whole yen ("0" for none), empty otherwise; the
    // lump-sum schedule's are those of its totals line in the file (IKKATU_TOUKI).
    std::vector<std::string> Totals;
};

// The six tables (schedules 1 to 6 in the file's order; a schedule without rows gives an empty table) of
// the rows a builder has read.
std::vector<TGenkaPreviewTable> GenkaPreviewTables(const THojinZeiGenka19DataMake& maker);

// Reads the schedules through `query` as the export does and returns their tables. Raises what the
// export raises for the same data: EDataExportError code 16 (no depreciable asset) or code 7 (reading
// failed, after the builder's message box).
std::vector<TGenkaPreviewTable> BuildGenkaPreview(AccQuery* query);

} // namespace morvik
