// The page layout of the printed schedules: every row on exactly one sheet in the file's order, the totals
// on the last sheet of each schedule, sheets numbered through the book and within each schedule, amounts
// as the preview shows them, every table within the sheet's width, the form names of the six tables and the
// business year in era dates.
#include "database/records/Gengo.h"
#include "platform/DateUtil.h"
#include "platform/Text.h"
#include "print/SchedulePrint.h"

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvik::test {
namespace {

// The text of a column of row r in the fixture's ledger, by the column's heading; the parts of a date are
// separated by '/'. Empty for any other column.
using CellText = std::function<std::string(std::string_view heading, std::size_t r)>;

// A building per row: a kind, a name, a life and a price; the book value is left empty.
std::string building(std::string_view heading, std::size_t r) {
    if (heading == "種類") return "建物";
    if (heading == "細目") return "本社社屋 ｻｸﾗ" + std::to_string(r);
    if (heading == "耐用年数") return "50";
    if (heading == "取得価額") return std::to_string(1234567 + r);
    return "";
}

// Hands `rows` rows of schedule `no` to the preview as the reading does.
void give(TGenkaPreview& preview, std::int32_t no, std::size_t rows, const CellText& text = building) {
    const TGenkaSchedule& s = *GenkaSchedule(no);
    TGenkaRows part(s.Codes.size());
    for (std::size_t r = 0; r < rows; ++r) {
        TGenkaText* row = part.add();
        for (const TGenkaPreviewColumnSpec& c : s.Preview) {
            const std::string t = text(c.Heading, r);
            if (c.Shows != TGenkaExtra::None) {
                row[part.extraPosition(c.Shows)] = part.text(t);
                continue;
            }
            std::size_t from = 0;
            for (std::size_t k = 0; k < c.Count && from <= t.size(); ++k) {
                const std::size_t to = std::min(t.find('/', from), t.size());
                row[c.Positions[k]] = part.text(std::string_view(t).substr(from, to - from));
                from = to + 1;
            }
        }
    }
    preview.Rows(s, part);
}

TGenkaPreview buildings(std::size_t rows) {
    TGenkaPreview p;
    give(p, 1, rows);
    return p;
}

TEST(ScheduleForms, NameTheSixTablesByTheirForms) {
    const struct {
        const char *table, *form;
    } cases[] = {{"HJK160119", "別表十六(一)"}, {"HJK160219", "別表十六(二)"}, {"HJK160419", "別表十六(四)"},
                 {"HJK160619", "別表十六(六)"}, {"HJK160719", "別表十六(七)"}, {"HJK160819", "別表十六(八)"}};
    ASSERT_EQ(GenkaSchedules().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TGenkaSchedule& s = GenkaSchedules()[i];
        EXPECT_EQ(s.TableName, cases[i].table);
        EXPECT_EQ(s.FormName, cases[i].form);
        EXPECT_NE(s.FormTitle.find("明細書"), std::string_view::npos) << s.FormTitle;
    }
}

TEST(PrintHeader, BusinessYearInEraDatesWithTheFirstYearAsGannen) {
    const TGengoList& eras = BuiltInEraList();
    const TPrintHeader h = PrintHeaderOf("さくら食品株式会社", platform::encodeDate(2019, 5, 1),
                                         platform::encodeDate(2020, 3, 31), eras);
    EXPECT_EQ(h.Company, "さくら食品株式会社");
    EXPECT_EQ(h.Period, "自 令和元年5月1日　至 令和2年3月31日");
    EXPECT_EQ(
        PrintHeaderOf("x", platform::encodeDate(2018, 4, 1), platform::encodeDate(2019, 3, 31), eras).Period,
        "自 平成30年4月1日　至 平成31年3月31日");
    EXPECT_EQ(PrintHeaderOf("x", 0, 0, eras).Period, "") << "no period read";
}

TEST(PrintBook, EveryRowOnOneSheetAndTheTotalsOnTheLastSheetOfEachSchedule) {
    // Row counts around a sheet's capacity: none, one, a full sheet, one more, several sheets.
    const TPrintBook probe = BuildPrintBook(buildings(1), {});
    ASSERT_EQ(probe.Pages.size(), 1u);
    const std::size_t perPage = probe.Schedules[0].RowsPerPage;
    ASSERT_GE(perPage, 20u) << "an A4 sheet holds a useful number of rows";

    for (std::size_t rows : {std::size_t{0}, std::size_t{1}, perPage, perPage + 1, 3 * perPage + 7}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        TGenkaPreview preview = buildings(rows);
        give(preview, 6, 2);
        const TPrintBook book = BuildPrintBook(preview, {});
        const std::size_t sheets = (rows + perPage - 1) / perPage;
        ASSERT_EQ(book.Pages.size(), sheets + 1) << "a schedule without rows prints no sheet";
        ASSERT_EQ(book.Schedules.size(), rows ? 2u : 1u);

        std::size_t next = 0;
        for (std::size_t p = 0; p < book.Pages.size(); ++p) {
            const TPrintPage& page = book.Pages[p];
            EXPECT_EQ(page.Number, static_cast<int>(p) + 1);
            EXPECT_EQ(book.PageNumberText(page),
                      std::to_string(p + 1) + " / " + std::to_string(book.Pages.size()));
            if (book.Schedules[page.Schedule].TableName != "HJK160119") continue;
            EXPECT_EQ(page.FirstRow, next) << "rows in the file's order, none left out or repeated";
            EXPECT_LE(page.RowCount, perPage);
            next += page.RowCount;
            EXPECT_EQ(page.SchedulePage, static_cast<int>(p) + 1);
            EXPECT_EQ(page.SchedulePages, static_cast<int>(sheets));
            EXPECT_EQ(page.Totals, next == rows) << "the totals close the schedule's last sheet only";
        }
        EXPECT_EQ(next, rows);
        const TPrintPage& last = book.Pages.back();
        EXPECT_EQ(book.Schedules[last.Schedule].TableName, "HJK160819");
        EXPECT_TRUE(last.Totals);
        EXPECT_EQ(book.SchedulePageText(last), "HJK160819  1 / 1");
    }
}

TEST(PrintBook, RowsNumberedAndTextsAsThePreviewShowsThem) {
    const TGenkaPreview preview = buildings(3);
    const TPrintBook book = BuildPrintBook(preview, {});
    const TPrintSchedule& s = book.Schedules.at(0);
    EXPECT_EQ(s.FormName, "別表十六(一)");
    EXPECT_EQ(s.Title, "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書");
    const TGenkaPreviewTable& table = preview.Tables[0];
    ASSERT_EQ(s.Columns.size(), table.ColumnCount() + 1) << "the line number, then the table's columns";
    for (std::size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(s.Rows[r].size(), s.Columns.size());
        EXPECT_EQ(s.Rows[r][0], std::to_string(r + 1));
        for (std::size_t c = 0; c < table.ColumnCount(); ++c)
            EXPECT_EQ(s.Rows[r][c + 1], table.Cell(r, c)) << "amounts are not separated twice";
    }
    // Kind, name, the two dates, the life, the price, the book value, ...
    EXPECT_EQ(s.Rows[0][1], "建物");
    EXPECT_EQ(s.Rows[0][2], "本社社屋 ｻｸﾗ0");
    EXPECT_EQ(s.Rows[0][5], "50") << "a life is a number, not an amount: no separator";
    EXPECT_EQ(s.Rows[0][6], "1,234,567");
    EXPECT_EQ(s.Rows[2][6], "1,234,569");
    EXPECT_EQ(s.Rows[0][7], "0") << "an empty amount reads zero";
    // The totals keep a text column empty and an amount column's zero zero.
    ASSERT_EQ(s.Totals.size(), s.Columns.size());
    EXPECT_EQ(s.Totals[0], "合計");
    EXPECT_EQ(s.Totals[1], "");
    EXPECT_EQ(s.Totals[5], "");
    EXPECT_EQ(s.Totals[6], "3,703,704");
    EXPECT_EQ(s.Totals[7], "0");
    EXPECT_EQ(s.Columns[0].Align, TPrintAlign::Right);
    EXPECT_EQ(s.Columns[1].Align, TPrintAlign::Left);
    EXPECT_EQ(s.Columns[5].Align, TPrintAlign::Right);
    EXPECT_EQ(s.Columns[6].Align, TPrintAlign::Right);
}

TEST(PrintBook, LumpSumTotalsAreTheFilesTotalsLine) {
    TGenkaPreview preview;
    give(preview, 6, 2, [](std::string_view heading, std::size_t) {
        return heading == "損金算入限度額" ? std::string("1000") : std::string();
    });
    const TGenkaSchedule& s = *GenkaSchedule(6);
    std::vector<std::string> closing(s.ClosingCodes.size(), "1999");
    preview.Closing(s, closing);
    const TPrintBook book = BuildPrintBook(preview, {});
    ASSERT_EQ(book.Schedules.size(), 1u);
    const TPrintSchedule& printed = book.Schedules[0];
    for (std::size_t c = 0; c < preview.Tables[5].ColumnCount(); ++c)
        EXPECT_EQ(printed.Totals[c + 1], preview.Tables[5].Total(c)) << c;
    EXPECT_NE(std::find(printed.Totals.begin(), printed.Totals.end(), "1,999"), printed.Totals.end())
        << "not the sum of the rows, 2,000";
}

TEST(PrintBook, EveryScheduleFitsTheSheetWithItsHeadingsInThreeLinesAtMost) {
    // A narrow table keeps the full size; a wide one (the declining-balance schedule with long names,
    // every date and twelve-digit amounts) is set smaller, down to the smallest size, and still fits.
    TGenkaPreview preview = buildings(5);
    give(preview, 2, 5, [](std::string_view heading, std::size_t) -> std::string {
        if (heading == "種類") return "機械及び装置（食料品製造業用設備）";
        if (heading == "細目") return "第二工場　冷凍食品製造ライン一式（包装機械を含む）";
        if (heading == "取得年月日") return "令和/07/04/01";
        if (heading == "事業の用に供した年月") return "令和/07/04";
        if (heading == "耐用年数") return "10";
        if (heading.find("率") != std::string_view::npos) return "0.200";
        return "123456789012";
    });

    const TPrintBook book = BuildPrintBook(preview, {});
    const TPrintGeometry& g = book.Geometry;
    ASSERT_EQ(book.Schedules.size(), 2u);
    EXPECT_DOUBLE_EQ(book.Schedules[0].FontPt, g.TablePt);
    EXPECT_LT(book.Schedules[1].FontPt, g.TablePt);
    EXPECT_GE(book.Schedules[1].FontPt, g.MinTablePt);
    for (const TPrintSchedule& s : book.Schedules) {
        SCOPED_TRACE(s.TableName);
        const TPrintColumn& last = s.Columns.back();
        EXPECT_LE(last.X + last.Width, g.PageWidth - g.MarginRight + 1e-6);
        EXPECT_GE(s.Columns.front().X, g.MarginLeft - 1e-6);
        const double hw = HalfWidthMm(s.FontPt);
        for (std::size_t c = 0; c < s.Columns.size(); ++c) {
            const TPrintColumn& col = s.Columns[c];
            EXPECT_LE(col.Heading.size(), static_cast<std::size_t>(g.MaxHeadingLines));
            // Every text of the column fits between its paddings (a double-byte character is two columns).
            const double room = col.Width - 2 * s.Padding + 1e-6;
            for (const std::string& line : col.Heading)
                EXPECT_LE(static_cast<double>(platform::cp932Width(line)) * hw, room) << line;
            for (const auto& row : s.Rows)
                EXPECT_LE(static_cast<double>(platform::cp932Width(row[c])) * hw, room) << row[c];
            EXPECT_LE(static_cast<double>(platform::cp932Width(s.Totals[c])) * hw, room) << s.Totals[c];
        }
        // The sheet holds its rows, the heading and the totals line above the footer.
        const double bottom =
            book.TableTop() + s.HeadingHeight + static_cast<double>(s.RowsPerPage + 1) * s.RowHeight;
        EXPECT_LE(bottom, g.PageHeight - g.MarginBottom - g.FooterHeight + 1e-6);
    }
    // A heading wraps into lines of about equal length.
    EXPECT_EQ(book.Schedules[1].Columns[4].Heading, (std::vector<std::string>{"事業の用に", "供した年月"}));
}

TEST(PdfTarget, RefusedOverTheIntermediateFileHoweverSpelledAndOverTheSettingsFile) {
    TempDir dir;
    const std::string xml = dir.file("out/rc25.xml"), ini = dir.file("ini/Morvik.ini");
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("ini"));
    const std::string same = std::string(MsgPdfSameAsExportFile);
    EXPECT_EQ(RefusedPdfTarget(dir.file("out/rc25.pdf"), ini, xml), "");
    EXPECT_EQ(RefusedPdfTarget(dir.file("out/rc25.pdf"), ini, ""), "") << "no intermediate file known";
    EXPECT_EQ(RefusedPdfTarget(xml, ini, xml), same + xml);
    EXPECT_EQ(RefusedPdfTarget(dir.file("out/../out/./rc25.xml"), ini, xml),
              same + dir.file("out/../out/./rc25.xml"));
    // An existing intermediate file reached through a link.
    writeBytes(xml, "<REPORT/>");
    std::filesystem::create_symlink(xml, dir.file("link.pdf"));
    EXPECT_EQ(RefusedPdfTarget(dir.file("link.pdf"), ini, xml), same + dir.file("link.pdf"));
    EXPECT_EQ(RefusedPdfTarget(ini, ini, xml),
              "PDFファイルの保存先にこのプログラムの設定ファイルは指定できません。\r" + ini);
}

} // namespace
} // namespace morvik::test
