// The preview's rows and totals as the core hands them to the window and to a printer: every figure is the
// file's, amounts read with separators, the lump-sum totals line is the file's own, cut names keep their
// whole text for the tooltip, and the first year of an era reads 元年 on screen while the file keeps 01.

#include "ScheduleFixture.h"

#include "depreciation/GenkaPreview.h"
#include "depreciation/GenkaRules.h"

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

TEST(GenkaPreviewTexts, AmountsReadWithSeparatorsAndZeroAlike) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"},           {"0", "0"},        {"5", "5"},
        {"999", "999"},      {"1000", "1,000"}, {"5949636", "5,949,636"},
        {"-1234", "-1,234"}, {"-123", "-123"},  {"123456789012", "123,456,789,012"},
    };
    for (const auto& [written, shown] : cases)
        EXPECT_EQ(PreviewAmount(written), shown) << written;
}

TEST(GenkaPreviewTexts, FirstYearOfAnEraReadsGannenAndBusinessYearsFollowTheCompanysYearStart) {
    const std::string_view first[] = {"令和", "01", "05", "01"};
    EXPECT_EQ(EraDateOnScreen(first, 4), "令和元年05月01日");
    const std::string_view later[] = {"平成", "31", "04", "30"};
    EXPECT_EQ(EraDateOnScreen(later, 4), "平成31年04月30日");
    const std::string_view month[] = {"令和", "02", "11"};
    EXPECT_EQ(EraDateOnScreen(month, 3), "令和02年11月");
    const std::string_view none[] = {"", "", ""};
    EXPECT_EQ(EraDateOnScreen(none, 3), "");

    struct Case {
        platform::SerialDate date, yearStart;
        const char* shown;
    };
    const Case years[] = {
        {D(2023, 6, 15), D(2023, 4, 1), "令和05年04月01日～令和06年03月31日"},
        {D(2024, 3, 31), D(2023, 4, 1), "令和05年04月01日～令和06年03月31日"},
        {D(2019, 5, 1), D(2023, 4, 1), "平成31年04月01日～令和02年03月31日"},
        {D(2019, 12, 31), D(2023, 1, 1), "平成31年01月01日～令和元年12月31日"},
        {0, D(2023, 4, 1), ""},
    };
    for (const Case& c : years)
        EXPECT_EQ(BusinessYearOnScreen(c.date, c.yearStart), c.shown) << c.shown;
}

class PreviewRows : public InMemorySchedules {
protected:
    TGenkaPreview preview(const std::vector<Asset>& assets) {
        give(assets);
        return BuildGenkaPreview(&q);
    }
};

TEST_F(PreviewRows, LumpSumTotalsLineIsTheFilesOwnNotTheSumOfTheRows) {
    // A third of each base, rounded per row in the ledger, sums to one yen more than a third of the total.
    Asset a;
    a.GSHOUHOU = 4;
    a.KISOKIN = Y(100001);
    a.SYOUKINKEI = Y(33334);
    a.MEISYOU = "パソコン";
    a.SYUTODATE = D(2023, 5, 10);
    const TGenkaPreview p = preview({a, a});
    const TGenkaPreviewTable& t = p.Tables[5];
    ASSERT_EQ(t.RowCount(), 2u);
    std::map<std::string, std::string> totals, firstRow;
    for (std::size_t c = 0; c < t.ColumnCount(); ++c) {
        totals[std::string(t.Column(c).Heading)] = t.Total(c);
        firstRow[std::string(t.Column(c).Heading)] = t.Cell(0, c);
    }
    EXPECT_EQ(totals["損金算入対象額"], "200,002");
    EXPECT_EQ(totals["当期の月数"], "12");
    EXPECT_EQ(totals["損金算入限度額"], "66,667") << "IKKATU_TOUKI_0400, not 66,668";
    EXPECT_EQ(totals["損金経理額"], "66,667");
    EXPECT_EQ(firstRow["損金算入限度額"], "33,334");
    // What tells the rows apart, which the file does not carry.
    EXPECT_EQ(firstRow["事業の用に供した事業年度"], "令和05年04月01日～令和06年03月31日");
    EXPECT_EQ(firstRow["細目"], "パソコン");
    EXPECT_FALSE(firstRow["管理番号"].empty());
    EXPECT_EQ(t.Total(0), "");
}

TEST_F(PreviewRows, CutNamesKeepTheirWholeTextAndZeroReadsAlikeInEveryAmountColumn) {
    Asset longName;
    longName.MEISYOU = "営業部ノートパソコン一式"; // 24 bytes in code page 932
    longName.KNAME = "工具器具備品";               // 12 bytes: not cut
    longName.SYUTOKIN = 0;                         // pattern "#": an empty text in the file
    longName.SYUTODATE = D(2019, 5, 1);
    const TGenkaPreview p = preview({longName});
    const TGenkaPreviewTable& t = p.Tables[0];
    ASSERT_EQ(t.RowCount(), 1u);
    for (std::size_t c = 0; c < t.ColumnCount(); ++c) {
        const std::string heading(t.Column(c).Heading);
        SCOPED_TRACE(heading);
        if (heading == "細目") {
            EXPECT_EQ(t.Cell(0, c), "営業部ノートパソ");
            EXPECT_EQ(t.FullText(0, c), "営業部ノートパソコン一式");
        } else if (heading == "種類") {
            EXPECT_EQ(t.Cell(0, c), "工具器具備品    ");
            EXPECT_EQ(t.FullText(0, c), "") << "a name the file holds whole has no tooltip";
        } else if (heading == "取得年月日") {
            EXPECT_EQ(t.Cell(0, c), "令和元年05月01日");
        } else if (heading == "取得価額") {
            EXPECT_EQ(t.Cell(0, c), "0");
            EXPECT_EQ(t.Total(c), "0");
        } else {
            EXPECT_EQ(t.FullText(0, c), "");
        }
    }
    // The file keeps its own digits.
    reset();
    const ParsedData data = exported({longName});
    EXPECT_EQ(only(data, "HJK160119")["TEIGAKU_MEISAI_19_0420"], "01");
}

TEST_F(PreviewRows, ARangeCopiesAsTabSeparatedLines) {
    Asset a, b;
    a.MEISYOU = "机";
    b.MEISYOU = "椅子\t脚";
    b.SYUTOKIN = Y(1234567);
    const TGenkaPreview p = preview({a, b});
    const TGenkaPreviewTable& t = p.Tables[0];
    // 細目, 取得年月日 ... 取得価額 of both rows.
    std::size_t name = 0, price = 0;
    for (std::size_t c = 0; c < t.ColumnCount(); ++c) {
        if (t.Column(c).Heading == "細目") name = c;
        if (t.Column(c).Heading == "取得価額") price = c;
    }
    const std::string text = t.CopyText(0, 1, name, price);
    std::string expected;
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t c = name; c <= price; ++c) {
            std::string cell = t.Cell(r, c);
            for (char& ch : cell)
                if (ch == '\t') ch = ' ';
            expected += (c > name ? "\t" : "") + cell;
        }
        expected += "\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("\t1,000,000\n"), std::string::npos);
    EXPECT_NE(text.find("\t1,234,567\n"), std::string::npos);
    EXPECT_NE(text.find("椅子 脚"), std::string::npos) << "a tab of a name does not split its cell";
}

} // namespace
} // namespace morvik::test
