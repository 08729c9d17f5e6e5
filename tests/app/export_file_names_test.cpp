// The file name proposed for a data set: code, name and period end, every character that cannot stand in a
// name on Windows or in code page 932 replaced, and clashes within a list resolved the same way every time.
#include "app/ExportFileNames.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/DateUtil.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace morvik;

namespace {

platform::SerialDate date(int y, int m, int d) {
    return platform::encodeDate(y, m, d);
}

TExportNameFacts facts(std::string code, std::string name, platform::SerialDate end,
                       std::string identity = {}) {
    return {std::move(code), std::move(name), end, std::move(identity)};
}

} // namespace

TEST(ProposedExportFileName, JoinsCodeNameAndPeriodEndAndReplacesWhatCannotStandInAName) {
    const platform::SerialDate end = date(2026, 3, 31);
    struct Case {
        const char* what;
        TExportNameFacts facts;
        const char* expected;
    };
    const Case cases[] = {
        {"all three parts", facts("1001", "みなと精機 第32期", end), "1001_みなと精機_第32期_20260331.xml"},
        {"no code", facts("", "株式会社みなと精機", end), "株式会社みなと精機_20260331.xml"},
        {"no period", facts("1001", "みなと精機", 0), "1001_みなと精機.xml"},
        {"nothing but the identity", facts("", "　", 0, "0007"), "0007.xml"},
        {"nothing at all", facts("", "", 0), "data.xml"},
        {"Windows' reserved characters", facts("A/B", "a\\b:c*d?e\"f<g>h|i", end),
         "A_B_a_b_c_d_e_f_g_h_i_20260331.xml"},
        {"control characters and tabs", facts("10\t01", "x\ny\x7f", end), "10_01_x_y_20260331.xml"},
        {"full-width blanks inside and around", facts(" 1001 ", "　さくら　食品　", end),
         "1001_さくら_食品_20260331.xml"},
        {"trailing dots and underscores go", facts("1001.", "..名前..__", end), "1001_名前_20260331.xml"},
        {"characters code page 932 lacks", facts("1001", "한국🍣商事", end), "1001_商事_20260331.xml"},
        {"half-width katakana and NEC signs stay", facts("1001", "ｻｸﾗ①", end), "1001_ｻｸﾗ①_20260331.xml"},
        {"a broken UTF-8 byte", facts("1001", std::string("ab\xff") + "c", end), "1001_ab_c_20260331.xml"},
        {"a leading dash is no option", facts("-1", "x", 0), "_1_x.xml"},
        {"a device name of Windows", facts("", "CON", 0), "_CON.xml"},
        {"a device name with a dot", facts("", "nul.txt", 0), "_nul.txt.xml"},
    };
    for (const Case& c : cases) {
        const std::string name = ProposedExportFileName(c.facts);
        EXPECT_EQ(name, c.expected) << c.what;
        EXPECT_TRUE(platform::canEncodeCp932(name)) << c.what;
    }
}

TEST(ProposedExportFileName, KeepsALongNameWithinItsWidthWithoutSplittingACharacter) {
    const std::string name =
        ProposedExportFileName(facts("1001", std::string(50, 'x') + std::string(40, 'y') + "名前", 0));
    // The name part takes at most 60 code page 932 bytes.
    EXPECT_EQ(name, "1001_" + std::string(50, 'x') + std::string(10, 'y') + ".xml");
    const std::string wide = ProposedExportFileName(facts("", std::string(59, 'x') + "名", 0));
    EXPECT_EQ(wide, std::string(59, 'x') + ".xml");
}

TEST(ProposedExportFileNames, ClashesTakeTheCatalogueIdentityThenACounter) {
    const platform::SerialDate end = date(2026, 3, 31);
    const std::vector<TExportNameFacts> list = {
        facts("1001", "みなと精機", end, "0001"),
        facts("2001", "青葉会", end, "0002"),
        facts("1001", "みなと精機", end, "0005-01"),
        // Windows does not tell letter case apart: the same name for the file server.
        facts("abc", "x", 0, "0008"),
        facts("ABC", "x", 0, "0009"),
        // Without an identity the counter decides, in the list's order.
        facts("", "同名", 0),
        facts("", "同名", 0),
        facts("", "同名", 0),
        // A counted name that another data set has as its own is not given twice.
        facts("", "同名_2", 0, "0012"),
    };
    const std::vector<std::string> names = ProposedExportFileNames(list);
    const std::vector<std::string> expected = {
        "1001_みなと精機_20260331_0001.xml",
        "2001_青葉会_20260331.xml",
        "1001_みなと精機_20260331_0005-01.xml",
        "abc_x_0008.xml",
        "ABC_x_0009.xml",
        "同名.xml",
        "同名_2.xml",
        "同名_3.xml",
        "同名_2_2.xml",
    };
    EXPECT_EQ(names, expected);
    std::set<std::string> folded;
    for (const std::string& n : names)
        EXPECT_TRUE(folded.insert(asciiLower(n)).second) << n;
    // The same list gives the same names every time.
    EXPECT_EQ(ProposedExportFileNames(list), names);
}

TEST(ExportNameFactsOf, TakesTheRowsCodeNamePeriodEndAndIdentity) {
    TDataListRec row;
    row.REC = 5;
    row.DATACODE = "5001";
    row.ENTTEXT = "さくら食品 合算";
    row.SHOUGOU = "さくら食品株式会社";
    row.KIMATU = date(2026, 3, 31);
    TExportNameFacts f = ExportNameFactsOf(row);
    EXPECT_EQ(f.Code, "5001");
    EXPECT_EQ(f.Name, "さくら食品 合算");
    EXPECT_EQ(f.PeriodEnd, row.KIMATU);
    EXPECT_EQ(f.Identity, "0005");

    // A member, in a data place of client mode, without a list name: the company name.
    row.ROWNO = 2;
    row.ENTTEXT = "　";
    f = ExportNameFactsOf(row, "P03-");
    EXPECT_EQ(f.Name, "さくら食品株式会社");
    EXPECT_EQ(f.Identity, "P03-0005-02");
}
