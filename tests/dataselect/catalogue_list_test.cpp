// Loading the catalogue list: counts, the rows with and without data, the filters, the sort kinds in both
// directions, members attached to their parents; and the row rules every loaded row follows.

#include "DselSandbox.h"

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

std::vector<int> recs(const TDataSentakuRecArray& rows) {
    std::vector<int> out;
    for (const auto& r : rows)
        out.push_back(r.REC);
    return out;
}

// Names row `rec` (the rest of the row as the product pre-created it).
void name(DselSandbox& s, int rec, const std::string& entText, int nendo, const std::string& kishu,
          const std::string& version, const std::string& code) {
    // The version text is split by position: characters 0, 2 and 4 become major, minor1 and
    // minor2, so "9.3.1" gives 9, 3 and 1. This only works for single-digit parts with separators
    // at positions 1 and 3.
    const std::string major = version.substr(0, 1), minor1 = version.substr(2, 1),
                      minor2 = version.substr(4, 1);
    // SHOUGOU is built as "商事" followed by the area name, so area "A" gets company name "商事A",
    // which is the text the companyName filter case selects. Every value is spliced into the SQL
    // text as written.
    s.exec("UPDATE DATALIST SET ENTTEXT='" + entText + "', SHOUGOU='商事" + entText + "', NENDO=" +
           std::to_string(nendo) + ", KISHU='" + kishu + "', VER_MAJOR=" + major + ", VER_MINOR1=" + minor1 +
           ", VER_MINOR2=" + minor2 + ", DATACODE='" + code + "' WHERE REC=" + std::to_string(rec));
}

// On a catalogue with no rows, loading still succeeds and every count is zero.
// GetDataFolderName(1) returns 1, and no dialog is raised.
TEST(CatalogueList, EmptyCatalogueLoadsNothingAndNumbersFromOne) {
    DselSandbox s;
    TDataSentakuListCtl c = controller();
    ASSERT_TRUE(c.Execute(0, TSortKind::Number, "", false));
    EXPECT_EQ(c.RowCount, 0);
    EXPECT_TRUE(c.Rows.empty());
    EXPECT_EQ(c.AllChildCount, 0);
    EXPECT_EQ(c.GetDataFolderName(1), 1);
    EXPECT_TRUE(s.dialogs.messages().empty());
}

// Only rows 2 ("B") and 4 ("A") have names. The name sort puts them first as 4, 2, and the two
// unnamed rows follow in number order as 1, 3.
TEST(CatalogueList, SortByNamePutsNamedRowsFirstThenEmptyRowsByNumber) {
    DselSandbox s;
    s.precreateRows(4);
    s.exec("UPDATE DATALIST SET ENTTEXT='B' WHERE REC=2");
    s.exec("UPDATE DATALIST SET ENTTEXT='A' WHERE REC=4");
    TDataSentakuListCtl c = controller();
    ASSERT_TRUE(c.Execute(0, TSortKind::Name, "", false));
    EXPECT_EQ(recs(c.Rows), (std::vector<int>{4, 2, 1, 3}));
    EXPECT_EQ(c.RowCount, 4);
}

// One sort case holds a readable name, the sort kind, the direction passed to Execute, and the REC
// order the loaded rows must come out in.
struct SortCase {
    const char* name;
    TSortKind sortKind;
    bool descending;
    std::vector<int> expected;
};

// Without this, gtest would print the struct as raw bytes. With it, a failing case shows its name.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class CatalogueSort : public ::testing::TestWithParam<SortCase> {};

// Rows 1 and 3 hold no data; 2, 4 and 5 differ in every sorted column.
TEST_P(CatalogueSort, OrdersTheRowsOfDataThenTheEmptyRows) {
    // The data rows differ in every sorted column. Row 2 has B, year 3, start 2024-04-01, version
    // 9.1.0, code C2. Row 4 has A, 5, 2023-01-01, 9.3.1, C1. Row 5 has C, 3, 2025-01-01, 8.0.0,
    // C3.
    DselSandbox s;
    s.precreateRows(5);
    name(s, 2, "B", 3, "2024-04-01", "9.1.0", "C2");
    name(s, 4, "A", 5, "2023-01-01", "9.3.1", "C1");
    name(s, 5, "C", 3, "2025-01-01", "8.0.0", "C3");
    const SortCase& k = GetParam();
    TDataSentakuListCtl c = controller();
    // OwnOrder is the only kind that takes an SQL order clause. With SHOUGOU DESC, REC the company
    // names 商事C, 商事B, 商事A give rows 5, 2, 4, and the empty names of rows 1 and 3 sort last in
    // number order.
    ASSERT_TRUE(c.Execute(0, k.sortKind, k.sortKind == TSortKind::OwnOrder ? "ORDER BY SHOUGOU DESC,REC" : "",
                          k.descending));
    EXPECT_EQ(recs(c.Rows), k.expected);
}

// In every kind except Number, rows 1 and 3 come after the data rows: as 1, 3 ascending and as 3,
// 1 descending. Version compares numerically, so 8.0.0 (row 5) comes before 9.1.0 (row 2) and
// 9.3.1 (row 4). Rows 2 and 5 tie on year 3. Ascending keeps them as 2, 5, and descending reverses
// the tie as well, giving 4, 5, 2.
INSTANTIATE_TEST_SUITE_P(Kinds, CatalogueSort,
                         ::testing::Values(SortCase{"ownOrder", TSortKind::OwnOrder, false, {5, 2, 4, 1, 3}},
                                           SortCase{"numberAsc", TSortKind::Number, false, {1, 2, 3, 4, 5}},
                                           SortCase{"numberDesc", TSortKind::Number, true, {5, 4, 3, 2, 1}},
                                           SortCase{"nameAsc", TSortKind::Name, false, {4, 2, 5, 1, 3}},
                                           SortCase{"nameDesc", TSortKind::Name, true, {5, 2, 4, 3, 1}},
                                           SortCase{"yearAsc", TSortKind::Year, false, {2, 5, 4, 1, 3}},
                                           SortCase{"yearDesc", TSortKind::Year, true, {4, 5, 2, 3, 1}},
                                           SortCase{"periodAsc", TSortKind::Period, false, {4, 2, 5, 1, 3}},
                                           SortCase{"periodDesc", TSortKind::Period, true, {5, 2, 4, 3, 1}},
                                           SortCase{"folderAsc", TSortKind::Folder, false, {2, 4, 5, 1, 3}},
                                           SortCase{"folderDesc", TSortKind::Folder, true, {5, 4, 2, 3, 1}},
                                           SortCase{"versionAsc", TSortKind::Version, false, {5, 2, 4, 1, 3}},
                                           SortCase{"versionDesc", TSortKind::Version, true, {4, 2, 5, 3, 1}},
                                           SortCase{"codeAsc", TSortKind::Code, false, {4, 2, 5, 1, 3}},
                                           SortCase{"codeDesc", TSortKind::Code, true, {5, 2, 4, 3, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One filter case. The three filter values are set on the controller before loading.
// excludeReceived is passed as Execute's first argument, and expected is the REC order that must
// remain.
struct FilterCase {
    const char* name;
    TListFilter listFilter;
    int nendo;
    const char* shougou;
    int excludeReceived;
    TSortKind sortKind;
    std::vector<int> expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class CatalogueFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CatalogueFilter, ListsOnlyTheMatchingRows) {
    DselSandbox s;
    s.precreateRows(5);
    name(s, 2, "B", 3, "2024-04-01", "9.1.0", "C2");
    name(s, 4, "A", 5, "2023-01-01", "9.3.1", "C1");
    name(s, 5, "C", 3, "2025-01-01", "8.0.0", "C3");
    // Only row 5 is marked with KYOYULOCK=1, NETDRIVE=1 and a server path, and it is the row the
    // excludeReceived cases expect to disappear.
    s.exec("UPDATE DATALIST SET KYOYULOCK=1, NETDRIVE=1, PASNAME='/srv/x' WHERE REC=5");
    const FilterCase& k = GetParam();
    TDataSentakuListCtl c = controller();
    // The filters are plain fields read by Execute, so they must be set before it runs.
    c.ListFilter = k.listFilter;
    c.NendoFilter = k.nendo;
    c.ShougouFilter = k.shougou;
    ASSERT_TRUE(c.Execute(k.excludeReceived, k.sortKind, "", false));
    EXPECT_EQ(recs(c.Rows), k.expected);
}

// Year 3 keeps rows 2 and 5, and "商事A" keeps only row 4. Filtering without data by name still
// gives 1, 3, because both rows are unnamed. Excluding row 5 and sorting by name leaves 4 (A), 2
// (B), then 1, 3.
INSTANTIATE_TEST_SUITE_P(
    Filters, CatalogueFilter,
    ::testing::Values(
        FilterCase{"withData", TListFilter::WithData, 0, "", 0, TSortKind::Number, {2, 4, 5}},
        FilterCase{"withoutData", TListFilter::WithoutData, 0, "", 0, TSortKind::Number, {1, 3}},
        FilterCase{"withoutDataByName", TListFilter::WithoutData, 0, "", 0, TSortKind::Name, {1, 3}},
        FilterCase{"fiscalYear", TListFilter::All, 3, "", 0, TSortKind::Number, {2, 5}},
        FilterCase{"companyName", TListFilter::All, 0, "商事A", 0, TSortKind::Number, {4}},
        FilterCase{"excludeReceived", TListFilter::All, 0, "", 1, TSortKind::Number, {1, 2, 3, 4}},
        FilterCase{"excludeReceivedByName", TListFilter::All, 0, "", 1, TSortKind::Name, {4, 2, 1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueList, MembersAreAttachedToTheirParents) {
    DselSandbox s;
    s.precreateRows(3);
    // Row 2 becomes a consolidated parent (GASSAN=1). Its members are inserted with GASSAN 10, in
    // reverse ROWNO order, and with "\" separators, so the load must both reorder them and rewrite
    // the paths.
    s.exec("UPDATE DATALIST SET ENTTEXT='合算', GASSAN=1 WHERE REC=2");
    const std::string parent = s.work(2);
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME, GASSAN) VALUES (2, 2, '支店', '" +
           parent + "\\B', 10)");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME, GASSAN) VALUES (2, 1, '本店', '" +
           parent + "\\A', 10)");
    TDataSentakuListCtl c = controller();
    ASSERT_TRUE(c.Execute(0, TSortKind::Number, "", false));
    // AllChildCount totals the members over every loaded row, here the two members of row 2.
    ASSERT_EQ(c.AllChildCount, 2);
    // Rows are sorted by number, so index 1 is REC 2, the parent.
    const TDataSentakuRec& row = c.Rows.at(1);
    ASSERT_EQ(row.ChildCount, 2);
    EXPECT_EQ(row.Children[0].PASNAME, parent + "/A"); // read in folder order, "\" read as "/"
    EXPECT_EQ(row.Children[0].ROWNO, 1);
    // The member below a local parent gets a LocalPath equal to its converted PASNAME.
    EXPECT_EQ(row.Children[1].LocalPath, parent + "/B");
    EXPECT_EQ(c.Rows[0].ChildCount, 0);
    // Renumbering and removal work on a copy, so the controller's loaded Rows stay as loaded.
    TDataSentakuRec copy = row;
    TDataSentakuListCtl::NumberChildNames(copy);
    // NumberChildNames prefixes each member's ENTTEXT with its two-digit position and a space, in
    // the order the members are held.
    EXPECT_EQ(copy.Children[0].DisplayName, "01 本店");
    EXPECT_EQ(copy.Children[1].DisplayName, "02 支店");
    // Removing index 0 shifts the remaining member down and lowers ChildCount from 2 to 1.
    TDataSentakuListCtl::RemoveChild(copy, 0);
    ASSERT_EQ(copy.ChildCount, 1);
    EXPECT_EQ(copy.Children[0].ENTTEXT, "支店");
}

TEST(CatalogueList, LoadedRowsCarryTheirDerivedFields) {
    DselSandbox s;
    s.precreateRows(2);
    // Row 2 is registered on the server path with NETDRIVE=1 and a full period, so the load has to
    // derive its working folder and its period text.
    s.exec("UPDATE DATALIST SET ENTTEXT='共有', SHOUGOU='株式会社共有', NETDRIVE=1, "
           "PASNAME='/srv/share/sv0001', "
           "KISHU='2025-01-01', KIMATU='2025-12-31' WHERE REC=2");
    // A shared row registered on its own working folder is local.
    s.exec("UPDATE DATALIST SET NETDRIVE=1, PASNAME='" + s.work(1) + "' WHERE REC=1");
    TDataSentakuListCtl c = controller();
    ASSERT_TRUE(c.Execute(0, TSortKind::Number, "", false));
    ASSERT_EQ(c.RowCount, 2);
    // Row 1 was stored with NETDRIVE=1, but its registered path is its own working folder, so it
    // loads with 0.
    EXPECT_EQ(c.Rows[0].NETDRIVE, 0);
    const TDataSentakuRec& shared = c.Rows[1];
    EXPECT_EQ(shared.NETDRIVE, 1);
    // A shared row's LocalPath is its working folder in the sandbox, not the server path held in
    // PASNAME.
    EXPECT_EQ(shared.LocalPath, s.work(2));
    EXPECT_EQ(shared.DisplayName, "共有");
    // The period joins the start and end dates, each as yyyy/mm/dd, with " ～ ".
    EXPECT_EQ(shared.PeriodText, "2025/01/01 ～ 2025/12/31");
    EXPECT_EQ(shared.GROUPID, 10000);
}

struct StatusCase {
    int status;
    const char* text;
};

TEST(CatalogueRows, StatusTextOfEveryValue) {
    // Values 2 to 10 each have their own text, and 0 and 1 share one dash. Both 11 and -1 fall to
    // the same fallback text.
    const StatusCase cases[] = {{0, "－"},       {1, "－"},         {2, "使用中"},   {3, "データロック中"},
                                {4, "保存中"},   {5, "復元中"},     {6, "コピー中"}, {7, "貼り付け中"},
                                {8, "削除中"},   {9, "新規作成中"}, {10, "破損"},    {11, "状態不明"},
                                {-1, "状態不明"}};
    // Streaming the status number names the failing value in the message.
    for (const StatusCase& k : cases)
        EXPECT_EQ(TDataSentakuListCtl::StatusText(k.status), k.text) << k.status;
}

TEST(CatalogueRows, LocalDataPathOfLocalSharedAndMemberRows) {
    AppSandbox box;
    // SysDir is fixed so that the working folders of shared rows and members have known paths.
    Env().SysDir = "/inst/data";
    TDataListRec local;
    local.REC = 3;
    local.PASNAME = "/x/DATA/0003/";
    // For a local row, LocalDataPath drops the trailing separator, and the backslash form below
    // also has its separators turned into "/".
    EXPECT_EQ(TDataSentakuListCtl::LocalDataPath(local), "/x/DATA/0003");
    local.PASNAME = "C:\\X\\DATA\\0003\\";
    EXPECT_EQ(TDataSentakuListCtl::LocalDataPath(local), "C:/X/DATA/0003");

    TDataListRec shared;
    shared.REC = 5;
    shared.NETDRIVE = 1;
    shared.GASSAN = 1;
    shared.PASNAME = "//SRV/share/DATA/A";
    // For a shared row, the path is SysDir plus REC in four digits: 5 gives "/inst/data/0005". The
    // server path itself is not used.
    EXPECT_EQ(TDataSentakuListCtl::LocalDataPath(shared), "/inst/data/0005");
    TDataListRec member = shared;
    member.GASSAN = 10;
    member.PASNAME = "//SRV/share/DATA/A/B/";
    // A member (GASSAN 10) takes its parent's working folder plus the last folder of its own path,
    // here "B" once the trailing "/" is dropped.
    EXPECT_EQ(TDataSentakuListCtl::LocalDataPath(member), "/inst/data/0005/B");
    // Without a registered path there is nothing to work on.
    shared.PASNAME.clear();
    EXPECT_EQ(TDataSentakuListCtl::LocalDataPath(shared), "");
}

TEST(CatalogueRows, FillFromDataInfoTakesTheFolderInformation) {
    AppSandbox box;
    Env().SysDir = "/inst/data";
    Env().OperatorCode = TestOperatorCode;
    TDataInfomationRec info = DselSandbox::info("", "株式会社みなと");
    info.Status = 3;
    // With Status 3 and this OpCode the row comes out with DATALOCK 23.
    info.OpCode = 100000023;
    info.ShareStatus = 2;
    // The share is held (ShareStatus 2) by the current operator, which is what gives KYOYULOCK 1
    // below.
    info.ShareOpCode = TestOperatorCode;
    info.UpdateLock = 1;

    TDataSentakuListCtl c;
    TDataListRec row;
    // InitDataListRec resets the row to defaults with the given path, so only the fields set after
    // it carry over into FillFromDataInfo.
    TDataSentakuListCtl::InitDataListRec(row, "/srv/share/sv0001");
    row.REC = 6;
    row.NETDRIVE = 1;
    row.ENTTEXT = EmptyAreaName;
    c.FillFromDataInfo(info, row);
    EXPECT_EQ(row.ENTTEXT, "株式会社みなと"); // an unnamed shared area takes the company name
    EXPECT_EQ(row.DisplayName, row.ENTTEXT);
    EXPECT_EQ(row.DATALOCK, 23);
    EXPECT_EQ(row.KYOYULOCK, 1);
    EXPECT_EQ(row.KISHU, platform::encodeDate(2025, 1, 1));
    EXPECT_EQ(row.PeriodText, "2025/01/01 ～ 2025/12/31");
    EXPECT_EQ(row.UPDATE_LOCK, 1);
    EXPECT_EQ(row.REC, 6);
    // The working folder is derived from SysDir and REC 6, as LocalDataPath does for a shared row.
    EXPECT_EQ(row.LocalPath, "/inst/data/0006");

    TDataListRec member;
    TDataSentakuListCtl::InitDataListRec(member, "/srv/share/sv0001/B");
    member.ROWNO = 2;
    info = DselSandbox::info("分散B", "B社");
    // A start date that cannot be parsed leaves KISHU at 0 instead of failing the fill.
    info.Kishu = "not a date";
    c.FillFromDataInfo(info, member);
    // The row is filled from a path ending in "/B" with ROWNO 2, and it comes out marked as a
    // member with GASSAN 10.
    EXPECT_EQ(member.GASSAN, 10);
    EXPECT_EQ(member.ENTTEXT, "分散B");
    EXPECT_EQ(member.KISHU, 0);
    EXPECT_EQ(member.DATALOCK, 0);
    EXPECT_EQ(member.KYOYULOCK, 0);
}

TEST(CatalogueRows, PeriodTextsFollowTheOperatorsCalendarSetting) {
    // Bit 9 of the operator's Reserve4 writes the period with era signs, in the loaded list and in a row
    // filled from a folder's information alike.
    struct Case {
        bool eraCalendar;
        const char* period;
    } cases[] = {{false, "2025/01/01 ～ 2025/12/31"}, {true, "R 07/01/01 ～ R 07/12/31"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.period);
        DselSandbox s;
        // The era list is loaded before the options so that the era sign for 2025 can be found.
        EraList() = BuiltInEraList();
        // 512 is 1 << 9, the bit named above, and 0 leaves it clear.
        SysDef().Options = DecodeSysDefOptions(0, k.eraCalendar ? 512 : 0);
        s.precreateRows(1);
        s.exec("UPDATE DATALIST SET ENTTEXT='商事', KISHU='2025-01-01', KIMATU='2025-12-31' WHERE REC=1");
        TDataSentakuListCtl c = controller();
        // EraMode is taken when the controller is built, so the options must be set before
        // controller() is called.
        EXPECT_EQ(c.EraMode, k.eraCalendar);
        ASSERT_TRUE(c.Execute(0, TSortKind::Number, "", false));
        ASSERT_EQ(c.RowCount, 1);
        // In era mode the year 2025 is written as "R 07", and the month and day are kept.
        EXPECT_EQ(c.Rows[0].PeriodText, k.period);

        TDataListRec row;
        TDataSentakuListCtl::InitDataListRec(row, s.work(1));
        c.FillFromDataInfo(DselSandbox::info("商事", "株式会社商事"), row);
        EXPECT_EQ(row.PeriodText, k.period);
    }
}

} // namespace
} // namespace morvik::test
