// The data places: which places are offered and in which order, naming a place (its pre-created rows, made
// once), clearing a name, the refusals that write nothing, a path change and its limits, several places
// stored together, and a failed store that leaves the catalogue as it was.
#include "DselSandbox.h"
#include "database/errors/ErrorLog.h"
#include "dataselect/DataPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik::test {
namespace {

// Lists the REC of each place in the order given, so a whole offered list can be checked with one
// comparison, such as {0, 7, 3}.
std::vector<int> recs(const std::vector<TDataPlace>& places) {
    std::vector<int> out;
    for (const TDataPlace& p : places)
        out.push_back(p.REC);
    return out;
}

// Builds a place from its number, name and path only; every other field keeps what a default
// TDataPlace holds.
TDataPlace place(int rec, const std::string& name, const std::string& path) {
    TDataPlace p;
    p.REC = rec;
    p.NAME = name;
    p.PATH = path;
    return p;
}

// Joins n copies of s. The refusal and longest-value cases use it to reach a length exactly at a
// column's limit or one past it.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Each test gets its own fixture and so its own sandbox catalogue. The helpers read that catalogue
// back as text values and rows.
class DataPlaces : public ::testing::Test {
protected:
    // Counts the DATALIST_EX rows of one place. s.value returns the count as text, which is "120"
    // once a place has been named.
    std::string placeRows(int place) {
        return s.value("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = " + std::to_string(place));
    }
    // All of DATAPLACEMAN, ordered by number. Taken before and after a refused or failed store, it
    // shows that no row changed.
    std::vector<std::vector<std::string>> stored() {
        return s.rows("SELECT REC, ORDERKBN, NAME, PATH FROM DATAPLACEMAN ORDER BY REC");
    }
    // Lays out the catalogue's places from the sandbox's system folder. Before this DATAPLACEMAN
    // holds no rows, yet the loaders still answer, as the first test shows.
    void initPlaces() { s.exec("EXECUTE PROCEDURE SP_DATAPLACEMAN_INIT('" + s.sysDir() + "')"); }

    DselSandbox s;
};

TEST_F(DataPlaces, TheStandardPlaceIsAlwaysOfferedAndNamedPlacesFollowInTheirOrder) {
    // A catalogue without its places yet: place 0 as the installer lays it out (the sandbox's system folder
    // is longer than 40 bytes, so the place has the standard name).
    ASSERT_GT(s.sysDir().size(), 40u);
    // Before the layout exists, only place 0 is offered, and it is built from the system folder.
    std::vector<TDataPlace> offered = LoadDataPlaces();
    ASSERT_EQ(recs(offered), std::vector<int>{0});
    EXPECT_EQ(offered[0].NAME, "標準の場所");
    EXPECT_EQ(offered[0].PATH, s.sysDir());
    // All 100 places come back anyway, each path being the system folder plus the two-digit
    // number: place 5 gives sysDir + "05" and has no name.
    std::vector<TDataPlace> all = LoadAllDataPlaces();
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all[5].REC, 5);
    EXPECT_EQ(all[5].PATH, s.sysDir() + "05");
    EXPECT_TRUE(all[5].NAME.empty());

    // After the layout the offer is unchanged, because no place other than 0 has a name yet.
    initPlaces();
    offered = LoadDataPlaces();
    ASSERT_EQ(recs(offered), std::vector<int>{0});
    EXPECT_EQ(offered[0].NAME, "標準の場所");
    EXPECT_EQ(offered[0].PATH, s.sysDir());
    s.exec("UPDATE DATAPLACEMAN SET NAME = '支店' WHERE REC = 3");
    s.exec("UPDATE DATAPLACEMAN SET NAME = '本社', ORDERKBN = 2 WHERE REC = 7");
    s.exec("UPDATE DATAPLACEMAN SET NAME = '   ' WHERE REC = 5"); // blanks are no name
    // Place 7's order value of 2 sorts it before place 3, whose order value stays as laid out.
    // Place 5 is left out because its name is only blanks.
    EXPECT_EQ(recs(LoadDataPlaces()), (std::vector<int>{0, 7, 3}));
    all = LoadAllDataPlaces();
    ASSERT_EQ(all.size(), 100u);
    // Places of one order value follow each other by number.
    EXPECT_EQ(all[1].REC, 1);
    // Place 7 comes at index 2, after place 1: the two share an order value and 1 is the lower
    // number.
    EXPECT_EQ(all[2].REC, 7);
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST_F(DataPlaces, NamingAPlaceCreatesItsRowsOnceAndClearingTheNameKeepsThem) {
    // No layout is made first, so storing creates the place's DATAPLACEMAN row itself. The name
    // loses its leading full-width blank and its trailing half-width blank, the path loses its
    // trailing slash, and the order value becomes REC + 1, here 4.
    ASSERT_TRUE(StoreDataPlace(place(3, "　支店 ", "/srv/place3/")));
    EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"3", "4", "支店", "/srv/place3"}}));
    // Naming a place creates its 120 data rows.
    EXPECT_EQ(placeRows(3), "120");
    // Each row's PASNAME is the place path plus the row number in four digits: row 7 gives
    // /srv/place3/0007.
    EXPECT_EQ(s.value("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND REC = 7"),
              "/srv/place3/0007");
    EXPECT_EQ(recs(LoadDataPlaces()), (std::vector<int>{0, 3}));

    // Data in one row; renaming, clearing and naming again neither duplicate nor remove rows.
    s.exec("UPDATE DATALIST_EX SET ENTTEXT = '会社' WHERE DATAPLACEREC = 3 AND REC = 2");
    // A rename with the same path, written without the slash the store drops anyway, so nothing
    // moves.
    ASSERT_TRUE(StoreDataPlace(place(3, "大阪支店", "/srv/place3")));
    ASSERT_TRUE(StoreDataPlace(place(3, "", "/srv/place3")));
    // With its name cleared the place is no longer offered, but its rows remain.
    EXPECT_EQ(recs(LoadDataPlaces()), std::vector<int>{0});
    EXPECT_EQ(placeRows(3), "120");
    ASSERT_TRUE(StoreDataPlace(place(3, "支店", "/srv/place3")));
    EXPECT_EQ(placeRows(3), "120");
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND REC = 2"), "会社");
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM DATALIST"), "0") << "the standard place's rows are not touched";
    EXPECT_TRUE(s.dialogs.messages().empty());
}

// One refused store: name becomes the test's name suffix, place is the input, and text is the
// exact warning expected.
struct Refusal {
    const char* name;
    TDataPlace place;
    std::string text;
};

// Reuses the sandbox fixture and adds the Refusal parameter.
class DataPlaceRefusals : public DataPlaces, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DataPlaceRefusals, AreShownAndWriteNothing) {
    // Each case meets an initialised catalogue with place 4 stored at /srv/place4, so a path clash
    // has something to hit.
    initPlaces();
    ASSERT_TRUE(StoreDataPlace(place(4, "倉庫", "/srv/place4")));
    const auto before = stored();
    const std::string rowsBefore = s.value("SELECT COUNT(*) FROM DATALIST_EX");
    // Cleared so that the only message counted is the refusal's own.
    s.dialogs.clear();

    TDataPlace p = GetParam().place;
    // "<sysdir>" is replaced here because the sandbox folder is known only at run time. The added
    // trailing slash shows that the comparison ignores it.
    if (p.PATH == "<sysdir>") p.PATH = s.sysDir() + "/";
    EXPECT_FALSE(StoreDataPlace(p));
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Warning);
    EXPECT_EQ(s.dialogs.messages()[0].text, GetParam().text);
    // A refusal writes nothing: the catalogue and the row count are the same as before.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(s.value("SELECT COUNT(*) FROM DATALIST_EX"), rowsBefore);
}

// Each limit is probed one step past it: 20 "あ" plus "a" is the 41 bytes of the case name, one
// over the 40 allowed, and "/" plus 127 "p" is 128 bytes, one over 127. "/SRV/PLACE4\\" clashes
// with "/srv/place4", so letter case and a trailing backslash are ignored. Full-width and
// half-width blanks count as an empty path, place 0 cannot lose its name, and number 100 lies
// outside 0 to 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPlaceRefusals,
    ::testing::Values(Refusal{"nameOf41Bytes", place(3, repeat("あ", 20) + "a", "/srv/place3"),
                              "番号3の名前が長すぎます。\r全角20文字（半角40文字）以内で入力して下さい。"},
                      Refusal{"pathOfAnotherPlace", place(3, "支店", "/SRV/PLACE4\\"),
                              "番号3のパスは番号4のパスと同じです。\r別のパスを入力して下さい。"},
                      Refusal{"pathOfTheStandardPlace", place(3, "支店", "<sysdir>"),
                              "番号3のパスは番号0のパスと同じです。\r別のパスを入力して下さい。"},
                      Refusal{"emptyPath", place(3, "支店", "　 "), "番号3のパスを入力して下さい。"},
                      Refusal{"pathOf128Bytes", place(3, "支店", "/" + repeat("p", 127)),
                              "番号3のパスが長すぎます。\r半角127文字（全角63文字）以内で入力して下さい。"},
                      Refusal{"characterWithoutShiftJis", place(3, "支店😀", "/srv/place3"),
                              "番号3の名前に使用できない文字があります。"},
                      Refusal{"standardPlaceWithoutName", place(0, "", "/srv/x"),
                              "番号0（標準の場所）の名前を入力して下さい。"},
                      Refusal{"noSuchPlace", place(100, "支店", "/srv/place100"),
                              "番号100のデータの場所はありません。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataPlaces, TheLongestNameAndPathTheColumnsHoldAreStored) {
    const std::string name = repeat("あ", 20);
    const std::string path = "/" + repeat("p", 126);
    // The limits themselves are accepted: 20 "あ" and a 127-byte path are stored unchanged, with
    // order value 10 and 120 rows.
    ASSERT_TRUE(StoreDataPlace(place(9, name, path)));
    EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"9", "10", name, path}}));
    EXPECT_EQ(placeRows(9), "120");
}

TEST_F(DataPlaces, APathMovesTheRowsWhileNoneHoldsDataAndTheStandardPathNeverChanges) {
    initPlaces();
    // The first store names place 3 and creates its rows under /srv/old3; the second store moves
    // those rows.
    ASSERT_TRUE(StoreDataPlace(place(3, "支店", "/srv/old3")));
    ASSERT_TRUE(StoreDataPlace(place(3, "支店", "/srv/new3")));
    EXPECT_EQ(s.value("SELECT PATH FROM DATAPLACEMAN WHERE REC = 3"), "/srv/new3");
    // Each of the 120 rows' PASNAME now begins with the new path.
    EXPECT_EQ(
        s.value("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND PASNAME LIKE '/srv/new3/0%'"),
        "120");

    // One row with DATALOCK set counts as holding data, so the next path change is refused and no
    // row moves.
    s.exec("UPDATE DATALIST_EX SET DATALOCK = 11 WHERE DATAPLACEREC = 3 AND REC = 8"); // data being created
    EXPECT_FALSE(StoreDataPlace(place(3, "支店", "/srv/other")));
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{"番号3のデータの場所にはデータがあるため、パスは変更できません。"});
    EXPECT_EQ(s.value("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND REC = 8"),
              "/srv/new3/0008");
    s.dialogs.clear();
    // A trailing slash gives the same path, so only the name changes, and the store succeeds
    // despite the locked row.
    ASSERT_TRUE(StoreDataPlace(place(3, "支店（本館）", "/srv/new3/"))) << "a renaming keeps the path";

    // Place 0 accepts a new name, but its path stays the system folder whatever path is given.
    ASSERT_TRUE(StoreDataPlace(place(0, "標準", "/srv/elsewhere")));
    EXPECT_EQ(s.rows("SELECT NAME, PATH FROM DATAPLACEMAN WHERE REC = 0"),
              (std::vector<std::vector<std::string>>{{"標準", s.sysDir()}}));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST_F(DataPlaces, SeveralPlacesAreCheckedTogetherAndStoredAllOrNothing) {
    initPlaces();
    // Two places exchanging their paths clash with neither the other's old nor its new path.
    ASSERT_TRUE(StoreDataPlaces({place(3, "東", s.sysDir() + "04"), place(4, "西", s.sysDir() + "03")}));
    EXPECT_EQ(s.rows("SELECT REC, PATH FROM DATAPLACEMAN WHERE REC IN (3, 4) ORDER BY REC"),
              (std::vector<std::vector<std::string>>{{"3", s.sysDir() + "04"}, {"4", s.sysDir() + "03"}}));

    const auto before = stored();
    int refused = 0;
    // "/SRV/FIVE" and "/srv/five" clash once case is ignored; refused receives 5, the place the
    // message names first.
    EXPECT_FALSE(StoreDataPlaces({place(5, "南", "/srv/five"), place(6, "北", "/SRV/FIVE")}, &refused));
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{"番号5のパスは番号6のパスと同じです。\r別のパスを入力して下さい。"});
    // All or nothing: neither place is stored, and place 5 gets no rows.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(placeRows(5), "0");
}

TEST_F(DataPlaces, AFailedStoreIsReportedAndRolledBack) {
    initPlaces();
    const auto before = stored();
    // Dropping the procedure that inserts data rows makes creating place 3's rows fail.
    runSql(s.catalogue(), "DROP PROCEDURE SP_DATALIST_INSERT;");
    EXPECT_FALSE(StoreDataPlace(place(3, "支店", "/srv/place3")));
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    // rfind(text, 0) == 0 tests that the message starts with the failure text; more detail may
    // follow it.
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind("データの場所の更新に失敗しました。", 0), 0u)
        << s.dialogs.messages()[0].text;
    // The failure is also written to the latest error log file, naming where it happened.
    EXPECT_NE(readBytes(errorLogLastFile()).find("TDataPlaceBox.StorePlaces"), std::string::npos);
    EXPECT_EQ(stored(), before) << "the name is not kept without its rows";
    // The rollback leaves the default transaction closed.
    EXPECT_FALSE(DM().IBTransactionDEF.active());
}

} // namespace
} // namespace morvik::test
