// The catalogue controller in client mode through the server: data places, the renumbering of added rows
// and the rebuilt server data list.

#include "ServerSandbox.h"

#include "dataselect/z5DataSentaku.h"

namespace morvik {
namespace {

using test::ServerSandbox;

// Builds a catalogue controller in client mode for data place `place`; with place 3 the test below
// finds it working on DATALIST_EX.
TDataSentakuListCtl clientController(int place = 0) {
    TDataSentakuListCtl c;
    c.ConnectMode = TConnectMode::Client;
    c.SetDataPlace(place);
    return c;
}

// Folds column X of the select into one semicolon-separated string with the server's LIST
// aggregate, so a whole table compares as one string; an empty table gives "".
std::string rows(ServerSandbox& s, const std::string& select) {
    return test::queryText(s.catalogue(), "SELECT LIST(X, ';') FROM (" + select + ")");
}

TEST(ServerCatalogue, DataPlacesHaveRowsOfTheirOwn) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    // Sets up the data-place rows for the system folder on the server before the module connects
    // to the catalogue.
    test::runSql(s.catalogue(), "EXECUTE PROCEDURE SP_DATAPLACEMAN_INIT('" + s.sysDir + "');");
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    TDataSentakuListCtl c = clientController(3);
    EXPECT_EQ(c.TableName, "DATALIST_EX");
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, s.sysDir + "03/0001");
    row.ENTTEXT = NewAreaName;
    ASSERT_TRUE(c.InsertDataListRecord(row, true));
    // The first row added under place 3 is numbered 1.
    EXPECT_EQ(row.REC, 1);
    row.ENTTEXT = "拠点";
    ASSERT_TRUE(c.UpdateDataListRecord(row, 1, true));
    ASSERT_TRUE(c.Execute(0, TSortKind::Name, "", false));
    ASSERT_EQ(c.RowCount, 1);
    EXPECT_EQ(c.Rows[0].ENTTEXT, "拠点");
    EXPECT_TRUE(c.IsDataPathToroku(s.sysDir + "03/0001"));
    EXPECT_EQ(rows(s, "SELECT DATAPLACEREC || ':' || REC || ':' || ENTTEXT AS X FROM DATALIST_EX"),
              "3:1:拠点");
    // Under place 4 the path registered under place 3 is not found: each place keeps rows of its
    // own.
    c.SetDataPlace(4);
    EXPECT_FALSE(c.IsDataPathToroku(s.sysDir + "03/0001"));
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

TEST(ServerCatalogue, AddedRowsAreRenumberedWithoutGaps) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    // The procedure adds three rows with an empty ENTTEXT; the inserts that follow leave gaps at
    // 121, 123 and 130, inserted out of order.
    test::runSql(s.catalogue(), "SELECT COUNT(*) FROM SP_DATALIST_INSERT(0, '" + s.sysDir + "', 3);");
    for (int rec : {130, 121, 123})
        test::runSql(s.catalogue(), "INSERT INTO DATALIST (REC, PASNAME, ENTTEXT) VALUES (" +
                                        std::to_string(rec) + ", '/a/" + std::to_string(rec) + "', 'r" +
                                        std::to_string(rec) + "');");
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    clientController().CompactRecNumbers();
    // Rows 1 to 3 keep their numbers; the added rows keep their order and close up from 121, so
    // 123 becomes 122 and 130 becomes 123.
    EXPECT_EQ(rows(s, "SELECT REC || ':' || ENTTEXT AS X FROM DATALIST ORDER BY REC"),
              "1:;2:;3:;121:r121;122:r123;123:r130");
}

TEST(ServerCatalogue, ServerDataListIsRebuiltFromTheShare) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    const std::string share = s.area.file("share");
    for (const char* d : {"A/B", "A/C", "D"})
        std::filesystem::create_directories(share + "/" + d);
    // A stale row naming a folder that does not exist under the share.
    test::runSql(s.catalogue(), "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES "
                                "(10000, '/', 1, '" +
                                    share + "/gone');");
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    TDataSentakuListCtl c = clientController();
    c.ServerListMode = true;
    // The scan returns the top-level folders A and D, A with its two children B and C.
    ASSERT_TRUE(c.ServerExecute(1, share, false, TSortKind::Number));
    ASSERT_EQ(c.RowCount, 2);
    EXPECT_EQ(c.Rows[0].PASNAME, share + "/A");
    EXPECT_EQ(c.Rows[1].PASNAME, share + "/D");
    ASSERT_EQ(c.Rows[0].ChildCount, 2);
    EXPECT_EQ(c.Rows[0].Children[1].PASNAME, share + "/A/C");
    // Right after the scan the table is empty: the stale row is gone and the scanned rows are not
    // yet stored.
    EXPECT_EQ(rows(s, "SELECT PASNAME AS X FROM SERVERDATALIST"), "");
    // Stored one by one, the rows are numbered 1 and 2 in the scan's order.
    for (TDataListRec row : c.Rows)
        ASSERT_TRUE(c.UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(rows(s, "SELECT REC || ':' || PASNAME AS X FROM SERVERDATALIST ORDER BY REC"),
              "1:" + share + "/A;2:" + share + "/D");
    EXPECT_TRUE(s.s.dialogs.messages().empty());
}

} // namespace
} // namespace morvik
