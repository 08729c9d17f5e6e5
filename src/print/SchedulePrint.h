#pragma once
// The printed depreciation schedules: the six tables of the preview laid out on A4 sheets in landscape, as
// the schedule forms 別表十六(一) ... 別表十六(八) are filed. Each schedule starts on a sheet of its own
// under a header with its form name and title, the business year and the company; its rows follow in the
// order they are written to the file, numbered by their line; its totals line closes its last sheet; every
// sheet carries its number. Amounts are printed with thousand separators, every other text as the table holds
// it.
//
// Everything here is measured in millimetres and points, without a painter: the printing font is of fixed
// pitch (a Shift_JIS double-byte character takes two half-width columns), so the width of a text is its
// Shift_JIS byte count. print/pdf/ paints a book onto a printer or into a PDF file.

#include "depreciation/GenkaPreview.h"
#include "platform/DateUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class AccQuery;
class TComDataExport;
struct TGengoRec;

// The schedule form of a table element: 別表十六(一) for HJK160119 ...
struct TScheduleForm {
    std::string_view TableName; // "HJK160119"
    std::string_view FormName;  // "別表十六(一)"
    std::string_view Title;     // the form's own title
};

// The form of `tableName`; null for a table that is none of the six.
const TScheduleForm* ScheduleFormOf(std::string_view tableName);

// An amount in whole yen with thousand separators: "1234567" -> "1,234,567", "-1234" -> "-1,234". A text
// that is not a whole number stays as it is.
std::string GroupThousands(std::string_view amount);

// What the header of every sheet says of the data.
struct TPrintHeader {
    std::string Company; // 法人名
    std::string Period;  // the business year, "自 令和7年4月1日　至 令和8年3月31日"
};

// The header of a company's sheets: its name and its business year from `kishu` to `kimatu` in era dates
// (元年 for the first year of an era); an empty date leaves the period empty.
TPrintHeader PrintHeaderOf(const std::string& company, platform::SerialDate kishu,
                           platform::SerialDate kimatu, const std::vector<TGengoRec>& eras);

// The header of the exporter's selected data (company name and period), with the era list of the run.
TPrintHeader PrintHeaderOf(const TComDataExport& exporter);

// What printing from the preview needs of the run besides the tables.
struct TPrintSource {
    TPrintHeader Header;
    std::string LinkSettingsFile; // the exporter's Morvik.ini: never a PDF file's target
    std::string ExportFile;       // the intermediate file: a PDF file is proposed beside it, never over it
};

TPrintSource PrintSourceOf(const TComDataExport& exporter);

// The PDF file proposed for an intermediate file: its name with the extension ".pdf" (beside it); empty for
// none.
std::string PdfFileBeside(const std::string& exportFile);

inline constexpr const char* MsgPdfSameAsExportFile =
    "PDFファイルの保存先に中間ファイルと同じファイルは指定できません。\r";

// Why `pdf` may not receive the printed schedules, as the sentence to show (with the file's path); empty
// when it may. The intermediate file's target rules hold (export/ExportTarget.h, with `linkSettingsFile`),
// and the intermediate file `exportFile` itself is refused.
std::string RefusedPdfTarget(const std::string& pdf, const std::string& linkSettingsFile,
                             const std::string& exportFile);

// The sheet and its fixed parts, in millimetres; font sizes in points.
struct TPrintGeometry {
    double PageWidth = 297.0; // A4, landscape
    double PageHeight = 210.0;
    double MarginLeft = 12.0;
    double MarginRight = 12.0;
    double MarginTop = 10.0;
    double MarginBottom = 9.0;
    double FormNamePt = 13.0;   // 別表十六(一)
    double TitlePt = 10.0;      // the form's title
    double HeaderPt = 9.0;      // business year and company
    double FooterPt = 8.0;      // sheet numbers
    double HeaderHeight = 16.0; // from the top margin to the table
    double FooterHeight = 6.0;  // from the table's last line to the bottom margin
    double TablePt = 8.5;       // the table's text at most ...
    double MinTablePt = 5.5;    // ... and at least, when a wide schedule must fit the sheet
    int MaxHeadingLines = 3;    // a heading wraps into at most this many lines

    double PrintableWidth() const { return PageWidth - MarginLeft - MarginRight; }
};

// The millimetres of a half-width column (half an em) at `pt` points.
double HalfWidthMm(double pt);

enum class TPrintAlign : std::uint8_t { Left, Center, Right };

struct TPrintColumn {
    std::vector<std::string> Heading; // its lines, top to bottom
    double X = 0.0;                   // the column's left edge on the sheet
    double Width = 0.0;
    TPrintAlign Align = TPrintAlign::Left;
};

struct TPrintSchedule {
    std::string TableName; // "HJK160119"
    std::string FormName;  // "別表十六(一)"
    std::string Title;
    // The line number first, then the table's columns.
    std::vector<TPrintColumn> Columns;
    std::vector<std::vector<std::string>> Rows; // as printed, one text per column
    std::vector<std::string> Totals;            // "合計", then the totals line of the table
    double FontPt = 0.0;                        // of the heading, rows and totals
    double Padding = 0.0;                       // between a cell's edge and its text
    double HeadingHeight = 0.0;                 // of the heading row
    double RowHeight = 0.0;                     // of a row and of the totals line
    std::size_t RowsPerPage = 0;
};

struct TPrintPage {
    std::size_t Schedule = 0; // index in TPrintBook::Schedules
    std::size_t FirstRow = 0; // the rows [FirstRow, FirstRow + RowCount) of the schedule
    std::size_t RowCount = 0;
    bool Totals = false;  // the schedule's totals line under the rows: its last sheet
    int Number = 0;       // 1 ... the sheets of the book
    int SchedulePage = 0; // 1 ... the sheets of the schedule
    int SchedulePages = 0;
};

struct TPrintBook {
    TPrintGeometry Geometry;
    TPrintHeader Header;
    std::vector<TPrintSchedule> Schedules; // those with rows, in the file's order
    std::vector<TPrintPage> Pages;

    // The top of the table on every sheet.
    double TableTop() const { return Geometry.MarginTop + Geometry.HeaderHeight; }
    // "3 / 40": the sheet of the book.
    std::string PageNumberText(const TPrintPage& page) const;
    // "HJK160119  2 / 5": the table's code and the sheet of the schedule.
    std::string SchedulePageText(const TPrintPage& page) const;
};

// Lays out the tables of the preview. A table without rows prints no sheet; a book of no table has no page.
TPrintBook BuildPrintBook(const std::vector<TGenkaPreviewTable>& tables, TPrintHeader header,
                          const TPrintGeometry& geometry = {});

// Reads the schedules through `query` as the preview does (BuildGenkaPreview, with what it raises) and lays
// them out under `header`.
TPrintBook ReadPrintBook(AccQuery* query, TPrintHeader header);

} // namespace morvik
