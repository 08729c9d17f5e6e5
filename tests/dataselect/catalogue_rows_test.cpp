// Single catalogue rows: reading by number and by path, the conversion between working folders and
// registered paths, adding, updating, clearing and deleting rows and members, renumbering, and how a failure
// is shown or raised.

#include "DselSandbox.h"

#include "database/errors/ErrorLog.h"

#include <cctype>

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

// Row 12 registered on the file server, with member B below it.
void sharedRow12(DselSandbox& s, int kyoyuLock) {
    // Rows 1 to 12 are pre-created. Row 12 is then pointed at the server folder X as a
    // consolidated parent, and its one member B is also on the server.
    s.precreateRows(12);
    s.exec("UPDATE DATALIST SET ENTTEXT='共有', SHOUGOU='共有商事', NETDRIVE=1, GASSAN=1, KYOYULOCK=" +
           std::to_string(kyoyuLock) + ", PASNAME='" + s.server() + "/X' WHERE REC=12");
    s.exec(
        "INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME, NETDRIVE, GASSAN) VALUES (12, 1, 'B', '" +
        s.server() + "/X/B', 1, 10)");
}

// One conversion case. The path is expanded before the call, and netDrive and kyoyuLock are the
// flags the call must report.
struct ConvCase {
    const char* name;
    std::string path;       // relative to SysDir when it starts with "~"
    std::string registered; // "~" = SysDir, "@" = the server
    int netDrive;
    int kyoyuLock;
};

void PrintTo(const ConvCase& c, std::ostream* os) {
    *os << c.name;
}

// The expand helper turns a leading "~" into SysDir and a leading "@" into the server folder, so
// case tables can name sandbox paths.
std::string expand(const DselSandbox& s, const std::string& p) {
    if (!p.empty() && p[0] == '~') return s.sysDir() + p.substr(1);
    if (!p.empty() && p[0] == '@') return s.server() + p.substr(1);
    return p;
}

class ConvLocalPath : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ConvLocalPath, GivesTheRegisteredPathAndFlags) {
    DselSandbox s;
    sharedRow12(s, 1);
    const ConvCase& k = GetParam();
    TDataSentakuListCtl c = controller();
    // The outputs are preset to values the call never returns, so each assertion proves that the
    // call wrote them.
    std::string registered = "untouched";
    int lock = -1, net = -1;
    ASSERT_TRUE(c.ConvLocalPathToSharePath(expand(s, k.path), registered, lock, net));
    EXPECT_EQ(registered, expand(s, k.registered));
    EXPECT_EQ(net, k.netDrive);
    EXPECT_EQ(lock, k.kyoyuLock);
}

// A path that ends in a working-folder number of the shared row (0012), or its member folder below
// that, maps to the server path with both flags 1. Outside SysDir this needs a DATA segment,
// matched in any case. Paths with no DATA segment, or with an unknown number, come back unchanged
// with both flags 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConvLocalPath,
    ::testing::Values(
        // Row 3 is stored as the product writes it ("\" before the number): registered unchanged.
        ConvCase{"registeredPath", "~/0003", "~/0003", 0, 0},
        ConvCase{"workingCopyOfSharedRow", "~/0012", "@/X", 1, 1},
        ConvCase{"workingCopyOfMember", "~/0012/B", "@/X/B", 1, 1},
        ConvCase{"dataSegmentInUpperCase", "/elsewhere/DATA/0012", "@/X", 1, 1},
        ConvCase{"dataSegmentInMixedCase", "/elsewhere/Data/0012/B", "@/X/B", 1, 1},
        ConvCase{"noDataSegment", "/elsewhere/0012", "/elsewhere/0012", 0, 0},
        ConvCase{"unknownNumber", "~/0099", "~/0099", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueRows, ConvLocalPathOfAnEmptyPathFails) {
    DselSandbox s;
    TDataSentakuListCtl c = controller();
    std::string registered;
    int lock = 5, net = 5;
    // An empty path fails and still zeroes both flags.
    EXPECT_FALSE(c.ConvLocalPathToSharePath("", registered, lock, net));
    EXPECT_EQ(lock, 0);
    EXPECT_EQ(net, 0);
    // Client mode converts nothing.
    TDataSentakuListCtl client = controller(TConnectMode::Client);
    EXPECT_TRUE(client.ConvLocalPathToSharePath(s.work(12), registered, lock, net));
    EXPECT_EQ(registered, s.work(12));
}

TEST(CatalogueRows, APathOnAMappedNetworkDriveIsNeverTakenForAWorkingFolder) {
    // A folder on the file server that looks like a working folder ("DATA/0012") is a network path: it
    // converts to itself with both flags 0 and is not resolved to row 12.
    DselSandbox s;
    sharedRow12(s, 1);
    // Drive Z is mapped onto the server folder, so the path below counts as a network path.
    s.mapDrive('Z', s.server(), "//fileserver/share");
    const std::string onShare = s.server() + "/DATA/0012";
    TDataSentakuListCtl c = controller();
    std::string registered;
    int lock = -1, net = -1;
    ASSERT_TRUE(c.ConvLocalPathToSharePath(onShare, registered, lock, net));
    EXPECT_EQ(registered, onShare);
    EXPECT_EQ(net, 0);
    EXPECT_EQ(lock, 0);

    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, {});
    // GetLocalPathToData keeps the network path as PASNAME and leaves REC 0, matching the
    // conversion above.
    ASSERT_TRUE(c.GetLocalPathToData(onShare, row));
    EXPECT_EQ(row.PASNAME, onShare);
    EXPECT_EQ(row.REC, 0);

    // A local working folder of the shared row still resolves to it.
    ASSERT_TRUE(c.ConvLocalPathToSharePath(s.work(12), registered, lock, net));
    EXPECT_EQ(registered, s.server() + "/X");
    EXPECT_EQ(net, 1);
    ASSERT_TRUE(c.GetLocalPathToData(s.work(12), row));
    EXPECT_EQ(row.REC, 12);
    EXPECT_EQ(row.PASNAME, s.server() + "/X");
}

TEST(CatalogueRows, GetDataListRecordByNumberAndByWorkingFolder) {
    DselSandbox s;
    sharedRow12(s, 0);
    TDataSentakuListCtl c = controller();

    // Mode 0 reads by REC. The row comes back with its server PASNAME and its working folder as
    // LocalPath.
    TDataListRec byRec;
    TDataSentakuListCtl::InitDataListRec(byRec, {});
    byRec.REC = 12;
    ASSERT_TRUE(c.GetDataListRecord(0, byRec, true));
    EXPECT_EQ(byRec.PASNAME, s.server() + "/X");
    EXPECT_EQ(byRec.LocalPath, s.work(12));
    EXPECT_EQ(byRec.NETDRIVE, 1);

    TDataListRec byPath;
    TDataSentakuListCtl::InitDataListRec(byPath, s.work(12));
    // Mode 1 reads by path. The working folder of row 12 resolves to the shared row itself.
    ASSERT_TRUE(c.GetDataListRecord(1, byPath, true));
    EXPECT_EQ(byPath.REC, 12);
    EXPECT_EQ(byPath.ENTTEXT, "共有");

    TDataListRec member;
    TDataSentakuListCtl::InitDataListRec(member, s.work(12) + "/B");
    // GASSAN 10 makes the path lookup search the members, so the result is parent REC 12 with
    // ROWNO 1.
    member.GASSAN = 10;
    ASSERT_TRUE(c.GetDataListRecord(1, member, true));
    EXPECT_EQ(member.REC, 12);
    EXPECT_EQ(member.ROWNO, 1);
    EXPECT_EQ(member.LocalPath, s.work(12) + "/B");

    TDataListRec local;
    TDataSentakuListCtl::InitDataListRec(local, s.work(3));
    ASSERT_TRUE(c.GetDataListRecord(1, local, true));
    EXPECT_EQ(local.REC, 3);
    EXPECT_EQ(local.NETDRIVE, 0);

    TDataSentakuRec withMembers;
    withMembers.REC = 12;
    // The result of this read is not checked. It only fills row 12 so that its members can be read
    // next.
    c.GetDataListRecord(0, withMembers, true);
    ASSERT_TRUE(c.GetDataListChildRecord(withMembers, true));
    ASSERT_EQ(withMembers.ChildCount, 1);
    EXPECT_EQ(withMembers.Children[0].PASNAME, s.server() + "/X/B");
}

TEST(CatalogueRows, PathLookupsCompareAsTheyShould) {
    DselSandbox s;
    s.precreateRows(3);
    TDataSentakuListCtl c = controller();
    std::string upper = s.work(2);
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Registration lookup ignores case, but FindRecByPath compares the exact text. GetRecOfPath
    // gives 0 for a blank path.
    EXPECT_TRUE(c.IsDataPathToroku(s.work(2)));
    EXPECT_TRUE(c.IsDataPathToroku(upper)); // registration ignores case
    EXPECT_FALSE(c.IsDataPathToroku(s.work(7)));
    EXPECT_EQ(c.FindRecByPath(s.work(2)), 2);
    EXPECT_EQ(c.FindRecByPath(upper), 0); // an exact path
    EXPECT_EQ(c.GetRecOfPath(s.work(3)), 3);
    EXPECT_EQ(c.GetRecOfPath("  "), 0);
    // With three pre-created rows, GetDataFolderName(2) returns 5.
    EXPECT_EQ(c.GetDataFolderName(2), 5);
}

TEST(CatalogueRows, DeleteOfAPreCreatedRowRemovesItsMembersOnly) {
    DselSandbox s;
    s.precreateRows(8);
    const std::string path = s.value("SELECT PASNAME FROM DATALIST WHERE REC=7");
    s.exec("UPDATE DATALIST SET GASSAN=1 WHERE REC=7");
    // Row 121 is added on the same folder as pre-created row 7. The member of row 8 must survive
    // the deletion.
    s.exec("INSERT INTO DATALIST (REC, PASNAME) VALUES (121, '" + path + "')");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (7, 1, '" + path + "\\A', 10)");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (8, 1, 'other', 10)");
    TDataSentakuListCtl c = controller();
    TDataListRec row;
    row.REC = 7;
    ASSERT_TRUE(c.GetDataListRecord(0, row, true));
    ASSERT_TRUE(c.DeleteDataListRecord(row, true));
    // Deleting pre-created row 7 keeps row 7, removes the added row 121 that shares its path, and
    // removes only the members of row 7.
    EXPECT_EQ(s.column("SELECT REC FROM DATALIST WHERE REC IN (7, 121) ORDER BY REC"),
              (std::vector<std::string>{"7"})); // the added row of the same folder goes, row 7 stays
    EXPECT_EQ(s.column("SELECT REC FROM CHILD_DATALIST"), (std::vector<std::string>{"8"}));
}

TEST(CatalogueRows, CompactRecNumbersClosesTheGapsOfAddedRows) {
    DselSandbox s;
    s.precreateRows(3);
    for (int rec : {130, 121, 123})
        s.exec("INSERT INTO DATALIST (REC, PASNAME, ENTTEXT) VALUES (" + std::to_string(rec) + ", '/a/" +
               std::to_string(rec) + "', 'r" + std::to_string(rec) + "')");
    // The member of row 130 checks that renumbering carries members along with their parent.
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (130, 1, '/a/130/M', 10)");
    TDataSentakuListCtl client = controller(TConnectMode::Client);
    client.CompactRecNumbers();
    // Added rows 121, 123 and 130 close up to 121, 122 and 123 in their old order, and pre-created
    // rows 1 to 3 keep their numbers.
    EXPECT_EQ(s.rows("SELECT REC, ENTTEXT FROM DATALIST ORDER BY REC"),
              (std::vector<std::vector<std::string>>{
                  {"1", ""}, {"2", ""}, {"3", ""}, {"121", "r121"}, {"122", "r123"}, {"123", "r130"}}));
    EXPECT_EQ(s.value("SELECT REC FROM CHILD_DATALIST"), "123"); // members follow their parent
    // Stand-alone catalogues are never renumbered.
    s.exec("UPDATE DATALIST SET REC=140 WHERE REC=123");
    // A controller that is not in client mode leaves REC 140 as it is.
    controller().CompactRecNumbers();
    EXPECT_EQ(s.value("SELECT MAX(REC) FROM DATALIST"), "140");
}

TEST(CatalogueRows, ClearingARowRemovesItsMembers) {
    DselSandbox s;
    s.precreateRows(2);
    s.exec("UPDATE DATALIST SET ENTTEXT='合算', SHOUGOU='商事', GASSAN=1, KISHU='2025-01-01', "
           "KIMATU='2025-12-31' "
           "WHERE REC=2");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (2, 1, '" + s.work(2) +
           "/A', 10)");
    TDataSentakuListCtl c = controller();
    TDataListRec row;
    row.REC = 2;
    ASSERT_TRUE(c.GetDataListRecord(0, row, true));

    row.ENTTEXT = "改名";
    // While the row still has a name, updating with mode 1 rewrites the row and keeps its member.
    ASSERT_TRUE(c.UpdateDataListRecord(row, 1, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_DATALIST"), "1");
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=2"), "改名");

    const std::string path = row.PASNAME;
    // Re-initialising the row with only its path and number clears it. Writing that removes the
    // members and blanks SHOUGOU.
    TDataSentakuListCtl::InitDataListRec(row, path);
    row.REC = 2;
    ASSERT_TRUE(c.UpdateDataListRecord(row, 1, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
    EXPECT_EQ(s.value("SELECT SHOUGOU FROM DATALIST WHERE REC=2"), "");
    // Without a number or a path nothing is written.
    row.REC = 0;
    EXPECT_FALSE(c.UpdateDataListRecord(row, 1, true));
}

TEST(CatalogueRows, InsertWritesOnlyInClientMode) {
    DselSandbox s;
    s.precreateRows(2);
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, "/srv/DATA/new");
    row.ENTTEXT = NewAreaName;
    // A stand-alone controller reports success, but the row count stays at 2.
    EXPECT_TRUE(controller().InsertDataListRecord(row, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM DATALIST"), "2");

    TDataSentakuListCtl client = controller(TConnectMode::Client);
    ASSERT_TRUE(client.InsertDataListRecord(row, true));
    // Client mode numbers the new row after the highest existing REC: 2 rows give REC 3.
    EXPECT_EQ(row.REC, 3);
    EXPECT_EQ(s.rows("SELECT PASNAME, ENTTEXT, UPDATE_LOCK FROM DATALIST WHERE REC=3"),
              (std::vector<std::vector<std::string>>{{"/srv/DATA/new", NewAreaName, "0"}}));
    TDataListRec blank;
    // A path made only of an ASCII space and a full-width space is rejected.
    TDataSentakuListCtl::InitDataListRec(blank, " 　");
    EXPECT_FALSE(client.InsertDataListRecord(blank, true));
}

TEST(CatalogueRows, AMemberIsInsertedThenUpdated) {
    DselSandbox s;
    s.precreateRows(2);
    TDataSentakuListCtl c = controller();
    TDataListRec member;
    TDataSentakuListCtl::InitDataListRec(member, s.work(2) + "/A");
    member.REC = 2;
    member.ROWNO = 1;
    member.GASSAN = 10;
    member.ENTTEXT = "本店";
    // ROWNO 1 does not exist yet under row 2, so the first update inserts the member and the
    // second rewrites it.
    ASSERT_TRUE(c.UpdateDataListRecord(member, 1, true));
    member.ENTTEXT = "本店改";
    ASSERT_TRUE(c.UpdateDataListRecord(member, 1, true));
    EXPECT_EQ(s.rows("SELECT REC, ROWNO, ENTTEXT, GASSAN FROM CHILD_DATALIST"),
              (std::vector<std::vector<std::string>>{{"2", "1", "本店改", "10"}}));
    ASSERT_TRUE(c.DeleteDataListRecord(member, true));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
}

TEST(CatalogueRows, AFailureIsShownWithShowAndRaisedWithout) {
    DselSandbox s;
    TDataSentakuListCtl c = controller();
    TDataListRec orphan; // a member of a parent that does not exist
    TDataSentakuListCtl::InitDataListRec(orphan, "/srv/DATA/0999/A");
    orphan.REC = 999;
    orphan.ROWNO = 1;
    orphan.GASSAN = 10;

    // With show set, the failure returns false, shows a dialog, writes the method name to the
    // error log, and ends the transaction it opened.
    EXPECT_FALSE(c.UpdateDataListChildRecord(orphan, true));
    ASSERT_FALSE(s.dialogs.messages().empty());
    EXPECT_NE(s.dialogs.lastText().find("(子)データリストの更新に失敗しました。"), std::string::npos);
    EXPECT_NE(readBytes(errorLogFile()).find("TDataSentakuListCtl.UpdateDataListChildRecord"),
              std::string::npos);
    EXPECT_FALSE(DM().IBTransactionDEF.active());

    // Inside the caller's transaction: raised, and the transaction is left to its owner.
    TTransactionUse tx(DM().IBTransactionDEF);
    EXPECT_THROW(c.UpdateDataListChildRecord(orphan, false), EDatabaseError);
    EXPECT_TRUE(DM().IBTransactionDEF.active());
    tx.rollback();
}

struct LikeCase {
    const char* name;
    std::string parent; // below the server folder
    std::string other;  // another parent whose members must stay
};

void PrintTo(const LikeCase& c, std::ostream* os) {
    *os << c.name;
}

class MemberDeletion : public ::testing::TestWithParam<LikeCase> {};

// The server members below a shared parent go, and only those, whatever characters the folder names hold.
TEST_P(MemberDeletion, DeletesExactlyTheMembersBelowTheParentFolder) {
    DselSandbox s;
    s.precreateRows(2);
    const LikeCase& k = GetParam();
    const std::string parent = s.server() + "/" + k.parent;
    const std::string other = s.server() + "/" + k.other;
    // The quoted helper doubles each single quote so that the folder name can be written as an SQL
    // string literal.
    auto quoted = [](std::string t) {
        std::string out;
        for (char ch : t) {
            out += ch;
            if (ch == '\'') out += '\'';
        }
        return "'" + out + "'";
    };
    int rec = 0;
    // Each of the two server parents gets REC 1 or 2 in group 10000, with one member folder "M"
    // below it.
    for (const std::string& p : {parent, other}) {
        ++rec;
        s.exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', " +
               std::to_string(rec) + ", " + quoted(p) + ")");
        s.exec("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) VALUES (10000, "
               "'/', " +
               std::to_string(rec) + ", 1, " + quoted(p + "/M") + ")");
    }
    s.exec("UPDATE DATALIST SET NETDRIVE=1, GASSAN=1, PASNAME=" + quoted(parent) + " WHERE REC=2");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, NETDRIVE, GASSAN) VALUES (2, 1, " +
           quoted(parent + "/M") + ", 1, 10)");
    TDataSentakuListCtl c = controller();
    TDataListRec row;
    row.REC = 2;
    ASSERT_TRUE(c.GetDataListRecord(0, row, true));
    ASSERT_TRUE(c.DeleteDataListChildRecord(row, true));
    // Only the other parent's member remains, so the match covered exactly the folder below the
    // parent, and nothing that merely shares its characters.
    EXPECT_EQ(s.column("SELECT PASNAME FROM CHILD_SERVERDATALIST"), (std::vector<std::string>{other + "/M"}));
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
}

// Each other folder name lies close to its parent name, differing only around quotes, "%", "_" or
// "!". A match that took these characters as patterns or escapes, or matched on a bare prefix,
// could catch the other member too.
INSTANTIATE_TEST_SUITE_P(Names, MemberDeletion,
                         ::testing::Values(LikeCase{"quoteAndPercent", "it's 100%", "it's 100%-old"},
                                           LikeCase{"percentAlone", "a%", "abc"},
                                           LikeCase{"underscore", "a_b", "axb"},
                                           LikeCase{"escapeCharacter", "a!b", "a!bc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueRows, AClientDataPlaceUsesItsOwnTable) {
    DselSandbox s;
    s.precreateRows(2);
    s.exec("EXECUTE PROCEDURE SP_DATAPLACEMAN_INIT('" + s.sysDir() + "')");
    TDataSentakuListCtl standAlone = controller();
    standAlone.SetDataPlace(3);
    // In stand-alone mode SetDataPlace changes neither the place number nor the table.
    EXPECT_EQ(standAlone.DataPlaceRec, 0);
    EXPECT_EQ(standAlone.TableName, "DATALIST");

    TDataSentakuListCtl c = controller(TConnectMode::Client);
    c.SetDataPlace(3);
    // In client mode place 3 switches every read and write to DATALIST_EX, with rows keyed by
    // DATAPLACEREC and numbered from 1 within the place.
    EXPECT_EQ(c.TableName, "DATALIST_EX");
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, "/srv/place3/0001");
    row.ENTTEXT = NewAreaName;
    ASSERT_TRUE(c.InsertDataListRecord(row, true));
    EXPECT_EQ(row.REC, 1);
    row.ENTTEXT = "拠点";
    ASSERT_TRUE(c.UpdateDataListRecord(row, 1, true));
    EXPECT_EQ(s.rows("SELECT DATAPLACEREC, REC, ENTTEXT FROM DATALIST_EX"),
              (std::vector<std::vector<std::string>>{{"3", "1", "拠点"}}));
    ASSERT_TRUE(c.Execute(0, TSortKind::Name, "", false));
    ASSERT_EQ(c.RowCount, 1);
    EXPECT_EQ(c.Rows[0].ENTTEXT, "拠点");
    EXPECT_EQ(c.FindRecByPath("/srv/place3/0001"), 1);
    EXPECT_TRUE(c.IsDataPathToroku("/SRV/PLACE3/0001"));
    // After switching to place 4, none of place 3's rows are registered or loaded.
    c.SetDataPlace(4);
    EXPECT_FALSE(c.IsDataPathToroku("/srv/place3/0001"));
    ASSERT_TRUE(c.Execute(0, TSortKind::Number, "", false));
    EXPECT_EQ(c.RowCount, 0);
}

} // namespace
} // namespace morvik::test
