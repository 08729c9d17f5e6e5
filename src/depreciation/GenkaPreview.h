#pragma once
// The preview of the six depreciation schedules ("明細の確認" of the wizard's last page): the rows the
// builder reads, kept as it makes them (a few bytes per cell), and shown cell by cell on request. Each table
// keeps the columns of its schedule that carry a reading (GenkaColumns.h names them beside the columns),
// under the schedule's own headings. Every figure is the file's: a cell joins the texts the file carries,
// amounts with thousands separators and zero as "0" in every amount column; the totals line sums the
// amount columns as written, except where the file has a totals line of its own (the lump-sum schedule's
// IKKATU_TOUKI), which it shows as written. The form and a printer read the same rows and totals.

#include "depreciation/hj19.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvik {

class AccQuery;

// One schedule's rows as the preview shows them.
class TGenkaPreviewTable {
public:
    explicit TGenkaPreviewTable(const TGenkaSchedule& schedule);

    const TGenkaSchedule& Schedule() const { return *schedule_; }
    std::size_t RowCount() const { return rows_; }
    std::size_t ColumnCount() const { return schedule_->Preview.size(); }
    const TGenkaPreviewColumnSpec& Column(std::size_t c) const { return schedule_->Preview[c]; }
    // The item codes whose texts column c joins (none for a text the file does not carry).
    std::vector<std::string> Codes(std::size_t c) const;
    // Amounts and counts are read right-aligned.
    bool Numeric(std::size_t c) const { return Column(c).Kind != TGenkaPreviewKind::Text; }

    // What row r (from 0, the file's line r + 1) shows in column c.
    std::string Cell(std::size_t r, std::size_t c) const;
    // The whole ledger text of a cell that shows it cut to the form's width; empty for any other cell.
    std::string FullText(std::size_t r, std::size_t c) const;
    // The totals line: empty for a column that has no total.
    std::string Total(std::size_t c) const;
    // Rows r0..r1 and columns c0..c1 (inclusive) as tab-separated lines, as a spreadsheet takes them.
    std::string CopyText(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) const;

    // Filled by the reading.
    void Add(TGenkaRows& rows);
    void SetClosing(std::span<const std::string> values);

private:
    // The part holding row r, and the row's place in it.
    std::pair<const TGenkaRows*, std::size_t> locate(std::size_t r) const;

    const TGenkaSchedule* schedule_;
    std::vector<TGenkaRows> parts_;
    std::vector<std::size_t> starts_; // first row of each part
    std::size_t rows_ = 0;
    std::vector<std::int64_t> sums_;   // per column: the amounts as written, in whole yen
    std::vector<std::string> closing_; // the file's closing line, when the schedule has one
};

class TGenkaPreview final : public TGenkaSink {
public:
    TGenkaPreview();
    // The six tables in the file's order; a schedule without rows gives an empty table.
    std::vector<TGenkaPreviewTable> Tables;

    void Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) override;
    void Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) override;
};

// An amount in whole yen as the preview shows it: thousands separators, "0" for an empty text.
std::string PreviewAmount(std::string_view written);

// Reads the schedules through `query` as the export does and returns their preview. Raises what the export
// raises for the same data: EDataExportError code 16 (no depreciable asset) or code 7 (reading failed,
// after the builder's message box).
TGenkaPreview BuildGenkaPreview(AccQuery* query);

} // namespace morvik
