// The page layout of the printed schedules: every row on exactly one sheet in the file's order, the totals
// on the last sheet of each schedule, sheets numbered through the book and within each schedule, amounts
// with thousand separators, every table within the sheet's width, the form names of the six tables and the
// business year in era dates.
#include "database/records/Gengo.h"
#include "platform/DateUtil.h"
#include "platform/Text.h"
#include "print/SchedulePrint.h"

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace morvik::test {
namespace {

TGenkaPreviewColumn column(const char* heading, bool amount, bool numeric) {
    TGenkaPreviewColumn c;
    c.Heading = heading;
    c.Amount = amount;
    c.Numeric = numeric;
    return c;
}

// A schedule of `rows` assets: a kind, a name, a life and two amounts, the totals of the amounts.
TGenkaPreviewTable table(const std::string& name, std::size_t rows) {
    TGenkaPreviewTable t;
    t.TableName = name;
    t.Title = "定額法";
    t.Columns = {column("種類", false, false), column("細目", false, false), column("耐用年数", false, true),
                 column("取得価額", true, true), column("期末帳簿記載金額", true, true)};
    long long sum = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const long long amount = 1234567 + static_cast<long long>(r);
        sum += amount;
        t.Rows.push_back({"建物", "本社社屋 ｻｸﾗ" + std::to_string(r), "50", std::to_string(amount), ""});
    }
    t.Totals = {"", "", "", std::to_string(sum), "0"};
    return t;
}

TEST(GroupThousands, SeparatesWholeAmountsOnly) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"5949636", "5,949,636"},
        {"-1234", "-1,234"},
        {"-100", "-100"},
        {"1234567890123", "1,234,567,890,123"},
        {"", ""},
        {"0.020", "0.020"},
        {"12a", "12a"},
        {"-", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupThousands(c.in), c.out) << c.in;
}

TEST(ScheduleForms, NameTheSixTablesByTheirForms) {
    const struct {
        const char *table, *form;
    } cases[] = {{"HJK160119", "別表十六(一)"}, {"HJK160219", "別表十六(二)"}, {"HJK160419", "別表十六(四)"},
                 {"HJK160619", "別表十六(六)"}, {"HJK160719", "別表十六(七)"}, {"HJK160819", "別表十六(八)"}};
    for (const auto& c : cases) {
        const TScheduleForm* f = ScheduleFormOf(c.table);
        ASSERT_NE(f, nullptr) << c.table;
        EXPECT_EQ(f->FormName, c.form);
        EXPECT_NE(f->Title.find("明細書"), std::string_view::npos);
    }
    EXPECT_EQ(ScheduleFormOf("HJK160319"), nullptr);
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
    const TPrintBook probe = BuildPrintBook({table("HJK160119", 1)}, {});
    ASSERT_EQ(probe.Pages.size(), 1u);
    const std::size_t perPage = probe.Schedules[0].RowsPerPage;
    ASSERT_GE(perPage, 20u) << "an A4 sheet holds a useful number of rows";

    for (std::size_t rows : {std::size_t{0}, std::size_t{1}, perPage, perPage + 1, 3 * perPage + 7}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const TPrintBook book =
            BuildPrintBook({table("HJK160119", rows), table("HJK160219", 0), table("HJK160819", 2)}, {});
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

TEST(PrintBook, RowsNumberedAndAmountsSeparatedAsTheFileHasThem) {
    const TPrintBook book = BuildPrintBook({table("HJK160119", 3)}, {});
    const TPrintSchedule& s = book.Schedules.at(0);
    EXPECT_EQ(s.FormName, "別表十六(一)");
    EXPECT_EQ(s.Title, "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書");
    ASSERT_EQ(s.Columns.size(), 6u) << "the line number, then the table's columns";
    EXPECT_EQ(s.Rows[0], (std::vector<std::string>{"1", "建物", "本社社屋 ｻｸﾗ0", "50", "1,234,567", ""}));
    EXPECT_EQ(s.Rows[2][0], "3");
    EXPECT_EQ(s.Rows[2][4], "1,234,569");
    // A life is a number, not an amount: no separator; the totals keep an empty cell empty and a zero zero.
    EXPECT_EQ(s.Totals, (std::vector<std::string>{"合計", "", "", "", "3,703,704", "0"}));
    EXPECT_EQ(s.Columns[0].Align, TPrintAlign::Right);
    EXPECT_EQ(s.Columns[1].Align, TPrintAlign::Left);
    EXPECT_EQ(s.Columns[4].Align, TPrintAlign::Right);
}

TEST(PrintBook, EveryScheduleFitsTheSheetWithItsHeadingsInThreeLinesAtMost) {
    // A narrow table keeps the full size; a wide one (the declining-balance schedule has twelve columns,
    // a ledger may carry long names) is set smaller, down to the smallest size, and still fits.
    TGenkaPreviewTable wide = table("HJK160219", 5);
    for (int i = 0; i < 9; ++i)
        wide.Columns.push_back(column("旧定率法の改定取得価額", true, true));
    for (auto& row : wide.Rows)
        row.resize(wide.Columns.size(), "123456789012");
    wide.Totals.resize(wide.Columns.size(), "1234567890123");

    const TPrintBook book = BuildPrintBook({table("HJK160119", 5), wide}, {});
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
    EXPECT_EQ(book.Schedules[1].Columns.back().Heading,
              (std::vector<std::string>{"旧定率法の改", "定取得価額"}));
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
