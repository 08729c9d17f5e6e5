// The list of data areas on shared drives: rebuilding it from a share's folders, loading it, writing its rows
// and members, and naming the next area folder.

#include "DselSandbox.h"
#include "dataselect/DataSentakuInternal.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Server list mode is required for ServerExecute to list anything; the second test shows that a
// controller without it lists nothing.
TDataSentakuListCtl serverController() {
    TDataSentakuListCtl c = controller();
    c.ServerListMode = true;
    return c;
}

// Inserts a server-list row for group 10000 named old. The drive letter defaults to '/', which is
// the letter an unmapped path gets.
void serverRow(DselSandbox& s, int rec, const std::string& path, const std::string& drive = "/") {
    s.exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, ENTTEXT, PASNAME) VALUES (10000, '" +
           drive + "', " + std::to_string(rec) + ", 'old', '" + path + "')");
}

TDataListRec sharedArea(const std::string& path, const std::string& name) {
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, path);
    row.NETDRIVE = 1;
    row.ENTTEXT = name;
    row.SHOUGOU = name + "商事";
    row.KISHU = platform::encodeDate(2025, 1, 1);
    row.KIMATU = platform::encodeDate(2025, 12, 31);
    // DATALOCK 7 serves as a marker: the tests check that writing the row copies it into the
    // catalogue tables.
    row.DATALOCK = 7;
    return row;
}

TEST(ServerList, RebuildListsTheShareFoldersAndEmptiesTheDrive) {
    // A and D are top-level areas. A/C is created before A/B, yet the members come out as B then C
    // with ROWNO 1 and 2, so they are ordered by name.
    DselSandbox s;
    for (const char* sub : {"A/C", "A/B", "D"})
        fs::create_directories(fs::path(s.server()) / sub);
    // A stale row and member on drive '/' plus a row on drive C: the rebuild must drop the first
    // two and keep the C row.
    serverRow(s, 1, s.server() + "/gone");
    s.exec("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) VALUES (10000, '/', "
           "1, 1, "
           "'" +
           s.server() + "/gone/M')");
    serverRow(s, 1, "C:\\other", "C");

    TDataSentakuListCtl c = serverController();
    // A first argument of 1 rebuilds from the share's folders and empties that drive's rows; 0, as
    // used below, loads what the table holds.
    ASSERT_TRUE(c.ServerExecute(1, s.server(), false, TSortKind::Number));
    // Only the two top-level folders become rows. The sub-folders are members of A, counted as 2
    // in AllChildCount.
    ASSERT_EQ(c.RowCount, 2);
    EXPECT_EQ(c.Rows[0].PASNAME, s.server() + "/A");
    EXPECT_EQ(c.Rows[1].PASNAME, s.server() + "/D");
    for (const auto& row : c.Rows) {
        EXPECT_EQ(row.ENTTEXT, EmptyAreaName);
        EXPECT_EQ(row.NENDO, 0);
        // A row without dates shows only the range sign as its period.
        EXPECT_EQ(row.PeriodText, "～");
        EXPECT_EQ(row.NETDRIVE, 1);
    }
    ASSERT_EQ(c.Rows[0].ChildCount, 2);
    EXPECT_EQ(c.Rows[0].Children[0].PASNAME, s.server() + "/A/B");
    EXPECT_EQ(c.Rows[0].Children[0].ROWNO, 1);
    EXPECT_EQ(c.Rows[0].Children[1].PASNAME, s.server() + "/A/C");
    EXPECT_EQ(c.Rows[0].Children[1].ROWNO, 2);
    EXPECT_EQ(c.Rows[0].Children[1].GASSAN, 10);
    EXPECT_EQ(c.Rows[1].ChildCount, 0);
    EXPECT_EQ(c.AllChildCount, 2);
    // Nothing is written until the rows are saved; other drives keep their rows.
    EXPECT_EQ(s.column("SELECT DRIVELETTER FROM SERVERDATALIST"), (std::vector<std::string>{"C"}));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");

    // Written row by row, then loaded: the areas with data first.
    TDataSentakuRec a = c.Rows[0];
    // Rows from a rebuild reach the table only through these calls: the parent first, then each
    // member under it.
    ASSERT_TRUE(c.UpdateServerDataListRecord(a, 1, true));
    for (const auto& member : a.Children)
        ASSERT_TRUE(c.UpdateServerDataListChildRecord(member, 1, true));
    TDataListRec d = sharedArea(s.server() + "/D", "データD");
    ASSERT_TRUE(c.UpdateServerDataListRecord(d, 1, true));
    // Loading returns D with its written name, and A still empty but with both members read back
    // from the member table.
    ASSERT_TRUE(c.ServerExecute(0, s.server(), false, TSortKind::Name));
    ASSERT_EQ(c.RowCount, 2);
    EXPECT_EQ(c.Rows[0].ENTTEXT, "データD");
    EXPECT_EQ(c.Rows[0].NETDRIVE, 1);
    EXPECT_EQ(c.Rows[1].ENTTEXT, EmptyAreaName);
    ASSERT_EQ(c.Rows[1].ChildCount, 2);
    EXPECT_EQ(c.Rows[1].Children[1].PASNAME, s.server() + "/A/C");
    // With the third argument true and the folder sort, the D area comes first.
    ASSERT_TRUE(c.ServerExecute(0, s.server(), true, TSortKind::Folder));
    EXPECT_EQ(c.Rows[0].PASNAME, s.server() + "/D");
}

TEST(ServerList, ServerOperationsNeedServerListMode) {
    DselSandbox s;
    fs::create_directories(fs::path(s.server()) / "A");
    TDataSentakuListCtl c = controller();
    // Without server list mode the call still returns true but lists no row, even though folder A
    // exists.
    ASSERT_TRUE(c.ServerExecute(1, s.server(), false, TSortKind::Number));
    EXPECT_EQ(c.RowCount, 0);
    // ... and the catalogue operations succeed at once in it.
    TDataSentakuListCtl server = serverController();
    EXPECT_TRUE(server.Execute(0, TSortKind::Number, "", false));
    // In server list mode the catalogue calls succeed without doing any work. Execute returns
    // true, GetDataFolderName returns 0, and IsDataPathToroku reports true even for a path that
    // does not exist.
    EXPECT_EQ(server.GetDataFolderName(1), 0);
    EXPECT_TRUE(server.IsDataPathToroku("/nowhere"));
}

TEST(ServerList, APathListedTwiceIsWrittenOnceWhenItsFolderExists) {
    DselSandbox s;
    s.precreateRows(2);
    const std::string area = s.server() + "/sv0001";
    // The same area path is listed under REC 1 and REC 2, with REC 3 being another area.
    serverRow(s, 1, area);
    serverRow(s, 2, area);
    serverRow(s, 3, s.server() + "/sv0002");
    s.exec("UPDATE DATALIST SET NETDRIVE=1, PASNAME='" + area + "' WHERE REC=2");
    TDataSentakuListCtl c = controller();

    TDataListRec row = sharedArea(area, "共有");
    row.REC = 2;
    // The area's folder does not exist yet, so both rows for its path are deleted and none is
    // written. REC 3 stays, and the caller's REC is left at 2.
    ASSERT_TRUE(c.UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(s.column("SELECT REC FROM SERVERDATALIST ORDER BY REC"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(s.value("SELECT DATALOCK FROM DATALIST WHERE REC=2"), "7"); // the lock is copied all the same
    EXPECT_EQ(row.REC, 2);

    serverRow(s, 1, area);
    serverRow(s, 2, area);
    fs::create_directories(area);
    // With the folder present the two duplicate rows still go, and a single row is written as REC
    // 4, one above the 3 that remains.
    ASSERT_TRUE(c.UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(s.rows("SELECT REC, PASNAME, ENTTEXT, SHOUGOU FROM SERVERDATALIST ORDER BY REC"),
              (std::vector<std::vector<std::string>>{{"3", s.server() + "/sv0002", "old", ""},
                                                     {"4", area, "共有", "共有商事"}}));
    // Once listed the row is updated in place; names only when asked.
    row.ENTTEXT = "改名";
    row.NENDO = 22;
    // A second argument of 0 finds the existing REC 4 and writes NENDO 22 while keeping the
    // earlier name.
    ASSERT_TRUE(c.UpdateServerDataListRecord(row, 0, true));
    EXPECT_EQ(s.rows("SELECT REC, ENTTEXT, NENDO FROM SERVERDATALIST WHERE REC=4"),
              (std::vector<std::vector<std::string>>{{"4", "共有", "22"}}));
}

TEST(ServerList, AClearedAreaLeavesTheListOfItsDriveOnly) {
    DselSandbox s;
    const std::string area = s.server() + "/sv0001";
    fs::create_directories(area);
    serverRow(s, 1, area);
    // A row with the same folder name on drive C must survive, since clearing is limited to the
    // path's own drive.
    serverRow(s, 1, "C:\\share\\sv0001", "C");
    TDataSentakuListCtl c = controller();
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, area);
    row.NETDRIVE = 1;
    // The cleared row has no name, and writing it removes the '/' row for the area instead of
    // updating it.
    ASSERT_TRUE(c.UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(s.column("SELECT DRIVELETTER FROM SERVERDATALIST"), (std::vector<std::string>{"C"}));
}

TEST(ServerList, AMemberIsWrittenBelowItsParentsServerRowOnly) {
    DselSandbox s;
    s.precreateRows(2);
    const std::string parent = s.server() + "/sv0001";
    TDataSentakuListCtl c = controller();
    TDataListRec member = sharedArea(parent + "/B", "分散B");
    member.REC = 2;
    member.ROWNO = 1;
    member.GASSAN = 10;
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, NETDRIVE, GASSAN) VALUES (2, 1, '" + parent +
           "/B', 1, 10)");

    ASSERT_TRUE(c.UpdateServerDataListRecord(member, 1, true)); // a member goes to the member table
    // No server row exists for the parent yet, so the server member table stays empty while the
    // catalogue member receives lock 7.
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");
    EXPECT_EQ(s.value("SELECT DATALOCK FROM CHILD_DATALIST"), "7");

    serverRow(s, 5, parent);
    // Once the parent's path has a server row (REC 5), the member is written under that REC with
    // its ROWNO.
    ASSERT_TRUE(c.UpdateServerDataListChildRecord(member, 1, true));
    EXPECT_EQ(s.rows("SELECT REC, ROWNO, ENTTEXT FROM CHILD_SERVERDATALIST"),
              (std::vector<std::vector<std::string>>{{"5", "1", "分散B"}}));

    TDataListRec serverMember = member;
    // Deleting matches the member by the server row's REC, 5, not by the catalogue REC 2.
    serverMember.REC = 5;
    ASSERT_TRUE(c.DeleteServerDataListChildRecord(serverMember, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");
    TDataListRec local = member;
    local.NETDRIVE = 0;
    // A member with NETDRIVE 0 is not shared, so the call reports success and writes nothing.
    EXPECT_TRUE(c.UpdateServerDataListChildRecord(local, 1, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");
}

TEST(ServerList, NextServerFolderNameFollowsTheHighestOfTheShare) {
    DselSandbox s;
    TDataSentakuListCtl c = controller();
    // With no row under the share, the numbering starts at sv0001.
    EXPECT_EQ(c.NextServerFolderName(s.server(), 1), "sv0001");
    serverRow(s, 1, s.server() + "/sv0003");
    serverRow(s, 2, s.server() + "/sv0007");
    serverRow(s, 3, s.server() + "x/sv0009"); // another share
    // The highest number under this share is sv0007, so a step of 1 gives sv0008. The sv0009 row
    // belongs to a share whose path only begins with the same text, so it is not counted.
    EXPECT_EQ(c.NextServerFolderName(s.server(), 1), "sv0008");
    // A trailing slash on the share is accepted, and the second argument is added to the highest
    // number: 7 + 2 gives sv0009.
    EXPECT_EQ(c.NextServerFolderName(s.server() + "/", 2), "sv0009");
    // A share whose name holds LIKE wildcards is matched as written.
    serverRow(s, 4, s.server() + "_%/sv0042");
    EXPECT_EQ(c.NextServerFolderName(s.server() + "_%", 1), "sv0043");
    // A literal match finds no row under the share ending in a lone underscore, so numbering
    // starts again at sv0001.
    EXPECT_EQ(c.NextServerFolderName(s.server() + "_", 1), "sv0001");
}

TEST(ServerList, EachMappedShareKeepsItsOwnRowsUnderItsDriveLetter) {
    // Two shares mounted side by side: rebuilding the list of one leaves the other's rows alone, and a row is
    // filed under the letter of the drive its path lies on (also when the path is the share's own name).
    DselSandbox s;
    const std::string kyoyu = s.server() + "/kyoyu", keiri = s.server() + "/keiri";
    // Maps the letters S and T to the two folders, each with a network name.
    s.mapDrive('S', kyoyu, "//fileserver/kyoyu");
    s.mapDrive('T', keiri, "//fileserver/keiri");
    for (const std::string& area : {kyoyu + "/sv0001", keiri + "/sv0001", keiri + "/sv0002"})
        fs::create_directories(area);

    TDataSentakuListCtl c = serverController();
    // Rebuilding keiri gives its two areas, which are written; kyoyu then gives its single area.
    ASSERT_TRUE(c.ServerExecute(1, keiri, false, TSortKind::Number));
    ASSERT_EQ(c.RowCount, 2);
    for (const auto& row : c.Rows)
        ASSERT_TRUE(c.UpdateServerDataListRecord(row, 1, true));
    ASSERT_TRUE(c.ServerExecute(1, kyoyu, false, TSortKind::Number));
    ASSERT_EQ(c.RowCount, 1);
    ASSERT_TRUE(c.UpdateServerDataListRecord(c.Rows[0], 1, true));
    EXPECT_EQ(s.rows("SELECT DRIVELETTER, PASNAME FROM SERVERDATALIST ORDER BY DRIVELETTER, PASNAME"),
              (std::vector<std::vector<std::string>>{
                  {"S", kyoyu + "/sv0001"}, {"T", keiri + "/sv0001"}, {"T", keiri + "/sv0002"}}));

    // Rebuilding the first share again empties its drive only.
    ASSERT_TRUE(c.ServerExecute(1, kyoyu, false, TSortKind::Number));
    // Only the two T rows remain after the second rebuild of kyoyu.
    EXPECT_EQ(s.column("SELECT DRIVELETTER FROM SERVERDATALIST ORDER BY PASNAME"),
              (std::vector<std::string>{"T", "T"}));
    ASSERT_TRUE(c.ServerExecute(0, keiri, false, TSortKind::Number));
    EXPECT_EQ(c.RowCount, 2);

    EXPECT_EQ(dsel::driveLetter(kyoyu + "/sv0001"), "S");
    // The network name matches even though its letter case differs from the one mapped, giving T.
    EXPECT_EQ(dsel::driveLetter("//FileServer/keiri/sv0002"), "T");
    EXPECT_EQ(dsel::driveLetter(s.server() + "/other"), "/"); // an unmapped path keeps its first character
}

} // namespace
} // namespace morvik::test
