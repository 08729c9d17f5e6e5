/*
 * Lays out the preview's tables as printed schedules. laidOut turns each table with rows into a
 * TPrintSchedule, computing its cells, column widths, font size, heading lines and rows per sheet.
 * BuildPrintBook then cuts those rows into sheets numbered across the whole book. Widths are
 * counted in half-width columns straight from UTF-8 (one for ASCII and half-width katakana, two
 * otherwise) and become millimetres through HalfWidthMm at the chosen font size. The file also
 * builds the sheets' header, groups amounts with thousand separators and checks the PDF file's
 * path.
 */
#include "print/SchedulePrint.h"

#include "database/module/AppState.h"
#include "database/records/Gengo.h"
#include "export/ComDataExp.h"
#include "export/ExportTarget.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace morvik {
namespace {

// A point is 1/72 inch and an inch 25.4 mm, so about 0.3528 mm.
constexpr double kMmPerPt = 25.4 / 72.0;

// ScheduleFormOf searches this by TableName; a table not listed prints under its own name and
// title.
constexpr std::array<TScheduleForm, 6> kForms = {{
    {"HJK160119", "別表十六(一)", "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書"},
    {"HJK160219", "別表十六(二)", "旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書"},
    {"HJK160419", "別表十六(四)",
     "旧国外リース期間定額法若しくは旧リース期間定額法又はリース期間定額法による償却額の計算に関する明細書"},
    {"HJK160619", "別表十六(六)", "繰延資産の償却額の計算に関する明細書"},
    {"HJK160719", "別表十六(七)", "少額減価償却資産の取得価額の損金算入の特例に関する明細書"},
    {"HJK160819", "別表十六(八)", "一括償却資産の損金算入に関する明細書"},
}};

// The length of one UTF-8 sequence from its lead byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A continuation byte or an invalid lead counts as one byte, so the scanning loops always
    // advance.
    return 1;
}

// Half-width columns of one character: ASCII and the half-width katakana take one (one byte in Shift_JIS),
// every other character two. Counted here rather than by converting, as a book of many thousand rows
// measures every cell.
int charColumns(std::string_view c) {
    if (c.size() == 1) return 1;
    if (c.size() == 3) {
        // Decodes a three-byte sequence; U+FF61 to U+FF9F are the half-width katakana, so "ｱ"
        // (U+FF71) counts 1.
        const unsigned cp = ((static_cast<unsigned char>(c[0]) & 0x0Fu) << 12) |
                            ((static_cast<unsigned char>(c[1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(c[2]) & 0x3Fu);
        if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;
    }
    return 2;
}

int textColumns(std::string_view text) {
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len =
            std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        n += charColumns(text.substr(i, len));
        i += len;
    }
    return n;
}

// Lines of at most `columns` half-width columns, a character never split.
std::vector<std::string> wrapText(std::string_view text, int columns) {
    std::vector<std::string> lines(1);
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len =
            std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view c = text.substr(i, len);
        const int w = charColumns(c);
        // With used > 0, a character wider than `columns` goes on a line of its own without an
        // empty line before it. With 4 columns, "期末帳簿記" gives "期末", "帳簿", "記".
        if (used + w > columns && used > 0) {
            lines.emplace_back();
            used = 0;
        }
        lines.back().append(c);
        used += w;
        i += len;
    }
    return lines;
}

// A heading in as few lines as `columns` allow, the lines of about equal length: "期末帳簿/記載金額" rather
// than "期末帳簿記載金/額".
std::vector<std::string> wrapHeading(std::string_view text, int columns) {
    const int total = textColumns(text);
    if (total <= columns) return {std::string(text)};
    const int lines = (total + columns - 1) / columns;
    // Example: "期末帳簿記載金額" is 16 columns; with 14 allowed, lines = 2 and target = 8, giving "期末帳簿"
    // / "記載金額" instead of 14 + 2.
    int target = (total + lines - 1) / lines;
    target += target % 2; // whole double-byte characters
    std::vector<std::string> even = wrapText(text, std::min(target, columns));
    // With half-width characters mixed in, the even width can need more lines; then the full width
    // is used.
    if (static_cast<int>(even.size()) <= lines) return even;
    return wrapText(text, columns);
}

bool wholeNumber(std::string_view s) {
    // One leading minus is allowed; "" and "-" are not whole numbers, and neither is a plus sign,
    // blank or separator.
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string eraDate(platform::SerialDate date, const std::vector<TGengoRec>& eras) {
    // A date of 0 or less prints as empty.
    if (date <= 0) return {};
    const TWarekiRec w = ToWareki(date, eras);
    // The first year of a named era prints as 元; without an era name, year 1 stays a digit.
    const std::string year = w.Name.empty() || w.Year != 1 ? std::to_string(w.Year) : "元";
    return w.Name + year + "年" + std::to_string(w.Month) + "月" + std::to_string(w.Day) + "日";
}

TPrintSchedule laidOut(const TGenkaPreviewTable& table, const TScheduleForm* form, const TPrintGeometry& g) {
    TPrintSchedule s;
    s.TableName = table.TableName;
    s.FormName = form ? std::string(form->FormName) : table.TableName;
    s.Title = form ? std::string(form->Title) : table.Title;

    // One more than the table's columns, for the line number.
    const std::size_t n = table.Columns.size() + 1;
    std::vector<std::string> headings;
    std::vector<TPrintAlign> aligns;
    headings.push_back("No.");
    aligns.push_back(TPrintAlign::Right);
    for (const TGenkaPreviewColumn& c : table.Columns) {
        headings.push_back(c.Heading);
        aligns.push_back(c.Numeric ? TPrintAlign::Right : TPrintAlign::Left);
    }

    s.Rows.reserve(table.Rows.size());
    std::vector<int> widest(n, 0);
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
        std::vector<std::string> cells;
        cells.reserve(n);
        cells.push_back(std::to_string(r + 1));
        for (std::size_t c = 0; c + 1 < n; ++c) {
            // A row shorter than the columns gets empty cells; cells beyond the columns are left
            // out.
            const std::string& text = c < table.Rows[r].size() ? table.Rows[r][c] : std::string();
            cells.push_back(table.Columns[c].Amount && wholeNumber(text) ? GroupThousands(text) : text);
        }
        for (std::size_t c = 0; c < n; ++c)
            widest[c] = std::max(widest[c], textColumns(cells[c]));
        s.Rows.push_back(std::move(cells));
    }
    // "合計" sits in the line-number column.
    s.Totals.push_back("合計");
    for (std::size_t c = 0; c + 1 < n; ++c) {
        const std::string& text = c < table.Totals.size() ? table.Totals[c] : std::string();
        s.Totals.push_back(table.Columns[c].Amount && wholeNumber(text) ? GroupThousands(text) : text);
    }
    for (std::size_t c = 0; c < n; ++c)
        widest[c] = std::max(widest[c], textColumns(s.Totals[c]));

    // Each column as wide as its widest text, and wide enough for its heading in the lines allowed; a
    // heading that fits its column's width in fewer lines takes fewer.
    std::vector<int> columns(n);
    int total = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const int heading = textColumns(headings[c]);
        const int lines = std::max(1, g.MaxHeadingLines);
        // At least 4 columns, and wide enough for the heading in the allowed lines: a 20-column
        // heading over 3 lines needs 7, rounded up to 8 below.
        int w = std::max({widest[c], 4, (heading + lines - 1) / lines});
        w += w % 2; // whole double-byte characters per heading line
        columns[c] = w;
        total += w + 2; // a half-width column of padding on either side
    }

    // The largest table font (at most TablePt) at which the table fits the sheet's width; a table narrower
    // than the sheet gives its columns the room left, up to half as wide again, for fewer heading lines.
    const double width = g.PrintableWidth();
    // width / (total * HalfWidthMm(1.0)) is the size at which the table exactly fills the
    // printable width. 273 mm over 200 columns gives 273 / 35.28 = about 7.74 pt, then clamped.
    s.FontPt = std::clamp(width / (total * HalfWidthMm(1.0)), g.MinTablePt, g.TablePt);
    const double hw = HalfWidthMm(s.FontPt);
    // At 8.5 pt, 100 columns take about 149.9 mm of 273, a ratio of 1.82, so the columns widen by
    // 1.5.
    const double stretch = std::clamp(width / (total * hw), 1.0, 1.5);
    s.Padding = hw;
    double x = g.MarginLeft;
    std::size_t headingLines = 1;
    for (std::size_t c = 0; c < n; ++c) {
        TPrintColumn col;
        col.X = x;
        col.Width = (columns[c] + 2) * hw * stretch;
        col.Align = aligns[c];
        // Room inside the padding, at least 2 so one double-byte character fits; the 1e-6 keeps a
        // quotient like 9.9999999 from flooring to 9.
        const int room = std::max(2, static_cast<int>(std::floor((col.Width - 2 * hw) / hw + 1e-6)));
        col.Heading = wrapHeading(headings[c], room);
        headingLines = std::max(headingLines, col.Heading.size());
        x += col.Width;
        s.Columns.push_back(std::move(col));
    }
    const double line = s.FontPt * kMmPerPt * 1.25;
    s.HeadingHeight = static_cast<double>(headingLines) * line + 2.0 * 1.2;
    s.RowHeight = s.FontPt * kMmPerPt * 1.75;
    // Every sheet keeps a line's room for the totals, so that the last one never needs a sheet of its own.
    const double rowsRoom = g.PageHeight - g.MarginBottom - g.FooterHeight - (g.MarginTop + g.HeaderHeight) -
                            s.HeadingHeight - s.RowHeight;
    // At least one row per sheet, even when the heading leaves no room; the 1e-9 keeps an exact
    // fit from losing a row.
    s.RowsPerPage =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rowsRoom / s.RowHeight + 1e-9)));
    return s;
}

} // namespace

const TScheduleForm* ScheduleFormOf(std::string_view tableName) {
    for (const TScheduleForm& f : kForms)
        if (f.TableName == tableName) return &f;
    return nullptr;
}

std::string GroupThousands(std::string_view amount) {
    // A text that is not a whole number returns here, so digits below holds at least one digit.
    if (!wholeNumber(amount)) return std::string(amount);
    std::string out;
    std::string_view digits = amount;
    if (digits.front() == '-') {
        out += '-';
        digits.remove_prefix(1);
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of 3:
        // "1234567" gets commas before indexes 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

double HalfWidthMm(double pt) {
    // A half-width column is half an em, and the em equals the point size.
    return pt * kMmPerPt / 2.0;
}

TPrintHeader PrintHeaderOf(const std::string& company, platform::SerialDate kishu,
                           platform::SerialDate kimatu, const std::vector<TGengoRec>& eras) {
    TPrintHeader h;
    h.Company = company;
    if (kishu > 0 || kimatu > 0) h.Period = "自 " + eraDate(kishu, eras) + "　至 " + eraDate(kimatu, eras);
    return h;
}

TPrintHeader PrintHeaderOf(const TComDataExport& exporter) {
    return PrintHeaderOf(exporter.FKomonsakiName, exporter.FKishu, exporter.FKimatu, EraList());
}

TPrintSource PrintSourceOf(const TComDataExport& exporter) {
    TPrintSource source;
    source.Header = PrintHeaderOf(exporter);
    source.LinkSettingsFile = exporter.LinkSettingsFile();
    source.ExportFile = exporter.FExportFile;
    return source;
}

std::string PdfFileBeside(const std::string& exportFile) {
    if (exportFile.empty()) return {};
    return platform::changeFileExt(exportFile, ".pdf");
}

std::string RefusedPdfTarget(const std::string& pdf, const std::string& linkSettingsFile,
                             const std::string& exportFile) {
    if (std::string why = RefusedExportTarget(pdf, linkSettingsFile, "PDFファイル"); !why.empty()) return why;
    if (exportFile.empty()) return {};
    // The same file, whether it exists yet or not, however the two paths spell it.
    std::error_code ec;
    // equivalent() is asked only when both files exist. Otherwise the absolute paths are compared
    // after normalising, so "./out/a.xml" and "out/a.xml" match.
    const bool same =
        std::filesystem::exists(pdf, ec) && std::filesystem::exists(exportFile, ec)
            ? std::filesystem::equivalent(pdf, exportFile, ec)
            : std::filesystem::weakly_canonical(std::filesystem::absolute(pdf, ec), ec) ==
                  std::filesystem::weakly_canonical(std::filesystem::absolute(exportFile, ec), ec);
    return same ? MsgPdfSameAsExportFile + pdf : std::string();
}

std::string TPrintBook::PageNumberText(const TPrintPage& page) const {
    // The denominator counts every sheet of the book.
    return std::to_string(page.Number) + " / " + std::to_string(Pages.size());
}

std::string TPrintBook::SchedulePageText(const TPrintPage& page) const {
    // page.Schedule must index Schedules, as it does for the pages BuildPrintBook makes.
    return Schedules[page.Schedule].TableName + "  " + std::to_string(page.SchedulePage) + " / " +
           std::to_string(page.SchedulePages);
}

TPrintBook BuildPrintBook(const std::vector<TGenkaPreviewTable>& tables, TPrintHeader header,
                          const TPrintGeometry& geometry) {
    TPrintBook book;
    book.Geometry = geometry;
    book.Header = std::move(header);
    for (const TGenkaPreviewTable& t : tables) {
        // Skipped tables get neither a schedule nor sheets, so schedule indexes and sheet numbers
        // count printed tables only.
        if (t.Rows.empty()) continue;
        book.Schedules.push_back(laidOut(t, ScheduleFormOf(t.TableName), geometry));
        const std::size_t index = book.Schedules.size() - 1;
        const TPrintSchedule& s = book.Schedules.back();
        // Ceiling division: 45 rows at 20 per sheet give 3 sheets of 20, 20 and 5 rows, with the
        // totals on the third. RowsPerPage is at least 1, so this never divides by zero.
        const std::size_t pages = (s.Rows.size() + s.RowsPerPage - 1) / s.RowsPerPage;
        for (std::size_t p = 0; p < pages; ++p) {
            TPrintPage page;
            page.Schedule = index;
            page.FirstRow = p * s.RowsPerPage;
            page.RowCount = std::min(s.RowsPerPage, s.Rows.size() - page.FirstRow);
            page.Totals = p + 1 == pages;
            // Book numbers continue across schedules, while SchedulePage restarts at 1.
            page.Number = static_cast<int>(book.Pages.size()) + 1;
            page.SchedulePage = static_cast<int>(p) + 1;
            page.SchedulePages = static_cast<int>(pages);
            book.Pages.push_back(page);
        }
    }
    return book;
}

TPrintBook ReadPrintBook(AccQuery* query, TPrintHeader header) {
    // The layout uses the default geometry.
    return BuildPrintBook(BuildGenkaPreview(query), std::move(header));
}

} // namespace morvik
