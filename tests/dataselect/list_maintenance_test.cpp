// The selection dialog's list maintenance without its window: the refresh of a row with the member rebuild
// of consolidated data, the new-data command around the data-creation process, and the lock column of
// client mode against the catalogue's own lock.

#include "DselSandbox.h"

#include "database/module/AppState.h"
#include "dataselect/DataSelect.h"
#include "dataselect/MessageForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Loads the catalogue through the controller and returns a copy of the row with this REC. EXPECT
// is used rather than ASSERT because gtest's ASSERT macros only work in functions returning void.
// A row that is not found records a failure and returns an empty row.
TDataSentakuRec loadedRow(TDataSentakuListCtl& c, int rec) {
    EXPECT_TRUE(c.Execute(0, TSortKind::Number, {}, false));
    for (const TDataSentakuRec& row : c.Rows)
        if (row.REC == rec) return row;
    ADD_FAILURE() << "row " << rec << " not listed";
    return {};
}

// The columns come in the order the test vectors compare them: row number, name, trade name,
// damage status and GASSAN.
std::vector<std::vector<std::string>> members(DselSandbox& s, int rec) {
    return s.rows("SELECT ROWNO, ENTTEXT, SHOUGOU, DATA_STATUS, GASSAN FROM CHILD_DATALIST WHERE REC=" +
                  std::to_string(rec) + " ORDER BY ROWNO");
}

// ---- the refresh of a row ------------------------------------------------------------------------------

TEST(ListRefresh, ConsolidatedDataGetsItsMembersFromTheSubFoldersThatHoldData) {
    DselSandbox s;
    s.precreateRows(3);
    const std::string parent = s.work(2);
    TDataInfomationRec info = DselSandbox::info("合算本社", "株式会社みどり", GassanConsolidated);
    // UpdateLock 1 on the parent's information is expected to appear in DATALIST's UPDATE_LOCK
    // after the refresh, while the member's own status file gets UPDATE_LOCK 0.
    info.UpdateLock = 1;
    s.dataFolder(parent, info);
    TDataInfomationRec branch = DselSandbox::info("大阪支店", "株式会社みどり大阪");
    s.dataFolder(parent + "/a-osaka", branch);
    // A database whose information cannot be read: it stays a member, marked damaged.
    writeBytes(fs::path(parent) / "b-kobe" / "tlvacc.fdb", "not a database");
    // A sub-folder without a database file is not made a member, so two member rows remain, not
    // three.
    fs::create_directories(parent + "/c-empty");
    // A member the list knew before and whose folder is gone.
    s.exec("UPDATE DATALIST SET ENTTEXT='旧名' WHERE REC=2");
    // This stale member (ROWNO 9, pointing at a folder that does not exist) is the only child
    // before the refresh and is gone after it. That shows the rebuild replaces the member table
    // rather than adding to it.
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) VALUES (2, 9, 10000, "
           "'消えた支店', '" +
           parent + "/gone', 10)");

    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = loadedRow(c, 2);
    ASSERT_EQ(row.Children.size(), 1u);
    // Starting at true proves that the refresh writes false when no existing member is damaged,
    // rather than leaving the flag as it was.
    bool membersDamaged = true;
    ASSERT_TRUE(c.RefreshListRow(row, membersDamaged));
    EXPECT_FALSE(membersDamaged);

    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=2"), "旧名"); // the list's name is kept
    // The consolidated parent is stored with GASSAN 1, while each member row carries 10.
    EXPECT_EQ(s.value("SELECT GASSAN FROM DATALIST WHERE REC=2"), "1");
    EXPECT_EQ(s.value("SELECT UPDATE_LOCK FROM DATALIST WHERE REC=2"), "1");
    const auto m = members(s, 2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (std::vector<std::string>{"1", "大阪支店", "株式会社みどり大阪", "0", "10"}));
    EXPECT_EQ(m[1], (std::vector<std::string>{"2", "破損データ", "株式会社みどり", "1", "10"}));
    ASSERT_EQ(row.Children.size(), 2u);
    EXPECT_EQ(row.Children[1].DisplayName, "旧名");
    EXPECT_EQ(row.Children[1].NENDO, row.NENDO);
    // The member's own information file says what the list says.
    EXPECT_EQ(DselSandbox::status(parent + "/a-osaka", "UPDATE_LOCK"), "0");
    platform::IniFile memberIni(parent + "/a-osaka/tlvacc.ini");
    EXPECT_EQ(memberIni.readString("DATAINFO", "DATALISTNAME", ""), "大阪支店");
}

// The share path points at an sv0001 folder that is never created, so the refresh cannot read the
// area. It still returns true and leaves the name, trade name, NENDO and KYOYULOCK untouched in
// both table and row. It raises one notice whose second and third lines give the path and the
// unreachable message.
TEST(ListRefresh, ASharedRowWhoseShareCannotBeReachedKeepsWhatTheListKnows) {
    DselSandbox s;
    s.precreateRows(3);
    const std::string gone = s.box.dir("unmounted/TlvShare") + "/sv0001";
    s.exec("UPDATE DATALIST SET ENTTEXT='共有データ', SHOUGOU='共有商事', NENDO=21, NETDRIVE=1, KYOYULOCK=0, "
           "PASNAME='" +
           gone + "' WHERE REC=3");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = loadedRow(c, 3);
    bool membersDamaged = false;
    ASSERT_TRUE(c.RefreshListRow(row, membersDamaged));
    EXPECT_EQ(s.rows("SELECT ENTTEXT, SHOUGOU, NENDO, KYOYULOCK FROM DATALIST WHERE REC=3"),
              (std::vector<std::vector<std::string>>{{"共有データ", "共有商事", "21", "0"}}));
    EXPECT_EQ(row.ENTTEXT, "共有データ");
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[1].text, gone);
    EXPECT_EQ(s.dialogs.notices()[0].lines[2].text, MsgServerUnreachable);
}

// An existing member already marked damaged (DATA_STATUS 1) makes the refresh report
// membersDamaged. The member table is left as it was, even though the a-osaka folder would give a
// valid member.
TEST(ListRefresh, ADamagedMemberStopsTheRebuild) {
    DselSandbox s;
    s.precreateRows(2);
    const std::string parent = s.work(2);
    s.dataFolder(parent, DselSandbox::info("合算本社", "株式会社みどり", GassanConsolidated));
    s.dataFolder(parent + "/a-osaka", DselSandbox::info("大阪支店", "株式会社みどり大阪"));
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN, DATA_STATUS) VALUES "
           "(2, 4, 10000, '壊れた支店', '" +
           parent + "/old', 10, 1)");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = loadedRow(c, 2);
    bool membersDamaged = false;
    ASSERT_TRUE(c.RefreshListRow(row, membersDamaged));
    EXPECT_TRUE(membersDamaged);
    const auto m = members(s, 2);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][1], "壊れた支店");
}

// ---- new data ------------------------------------------------------------------------------------------

struct LaunchRecord {
    std::string process;
    std::string params;
    std::string statusDuringRun;
};

class NewData : public ::testing::Test {
protected:
    void SetUp() override { s.precreateRows(5); }
    void TearDown() override { appState().hooks.ProcessLaunch = nullptr; }

    // The data-creation process as a stand-in: it records how it was started and answers `result`, after
    // making the data set when `create` is set.
    void installCreator(int result, bool create) {
        // The unnamed int and output-list parameters are ignored; only the process name and the
        // parameter text are recorded.
        appState().hooks.ProcessLaunch = [this, result, create](const std::string& name, int,
                                                                const std::string& params,
                                                                std::vector<std::string>*) {
            launched.push_back({name, params, DselSandbox::status(s.work(5), "STATUS")});
            if (create) s.dataFolder(s.work(5), DselSandbox::info("新会社", "株式会社あおば"));
            return result;
        };
    }

    DselSandbox s;
    std::vector<LaunchRecord> launched;
};

TEST_F(NewData, TheCreatedDataSetIsReadIntoItsRowAndLeftFree) {
    installCreator(1, true);
    fs::create_directories(s.work(5));
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = loadedRow(c, 5);
    // The return value is the process's answer passed through. The last argument appears as
    // PHandle in the parameter text, whose fields are separated by carriage returns.
    ASSERT_EQ(CreateNewData(c, row, s.work(5), true, 4711), 1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].process, "SzKihonWiz");
    EXPECT_EQ(launched[0].params, "DataPath=" + s.work(5) + "\rDataListRec=5\rPHandle=4711");
    // STATUS reads 9 while the process runs and 1 after CreateNewData returns, so the folder is
    // marked for the run and then left free.
    EXPECT_EQ(launched[0].statusDuringRun, "9");
    EXPECT_EQ(DselSandbox::status(s.work(5), "STATUS"), "1");
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=5"), "新会社");
}

// When the launcher answers -1, CreateNewData returns -1 and undoes only what belongs to this
// call. The folder is removed only when the folderCreated argument is true, and a status file that
// was there before is kept with STATUS 1. No status file is left where none was, and the row's
// name stays empty.
TEST_F(NewData, WithoutTheCreationProcessTheFolderIsPutBack) {
    struct Case {
        const char* name;
        bool folderCreated;
        bool statusFileBefore;
    };
    for (const Case& k : {Case{"new folder", true, false}, Case{"folder that was there", false, false},
                          Case{"folder with a status file", false, true}}) {
        SCOPED_TRACE(k.name);
        // The cases share one fixture, so each one starts by recreating the work folder from
        // nothing.
        fs::remove_all(s.work(5));
        fs::create_directories(s.work(5));
        if (k.statusFileBefore) writeBytes(fs::path(s.work(5)) / "tlvacc.ini", "[DATASTS]\r\nSTATUS=1\r\n");
        // No process registered under the name: the launcher answers -1.
        installCreator(-1, false);
        TDataSentakuListCtl c = controller();
        TDataSentakuRec row = loadedRow(c, 5);
        EXPECT_EQ(CreateNewData(c, row, s.work(5), k.folderCreated, 1), -1);
        EXPECT_EQ(fs::exists(s.work(5)), !k.folderCreated);
        EXPECT_EQ(fs::exists(s.work(5) + "/tlvacc.ini"), k.statusFileBefore);
        if (k.statusFileBefore) {
            EXPECT_EQ(DselSandbox::status(s.work(5), "STATUS"), "1");
        }
        EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=5"), "");
    }
}

// ---- the lock column of client mode ---------------------------------------------------------------------

// Client mode whose database server is this computer: the catalogue's own file procedures answer whether a
// database file is there, and a lock is the catalogue row's DATALOCK.
class LockColumn : public ::testing::Test {
protected:
    // Points the server file configuration at a file whose DataRoot is the sandbox and adds
    // operator 22 so the lock form has a name to show. It copies the template database into row
    // 7's work folder, while row 8 gets none.
    LockColumn() {
        s.box.set("MORVIK_SERVER_FILES_CONF", s.box.dir("server-files.conf"));
        writeBytes(s.box.dir("server-files.conf"), "DataRoot = " + s.box.dir("") + "\n");
        s.precreateRows(8);
        runSql(s.catalogue(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 22, "
                              "'別担当', 1);");
        const std::string db = s.work(7) + "/tlvacc.fdb";
        fs::create_directories(s.work(7));
        fs::copy_file(companyFixture().templateFile(), db);
        // The copy gains owner read and write so the database can be opened for writing, whatever
        // mode the template file has.
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        s.exec("UPDATE DATALIST SET ENTTEXT='ロック対象' WHERE REC=7");
        Env().ConnectMode = 1;
        Env().ServerHost = LocalHostAddress;
    }
    // A fresh controller per call means the returned row reflects what the catalogue table holds
    // at that moment.
    TDataSentakuRec row(int rec) {
        TDataSentakuListCtl c = controller(TConnectMode::Client);
        return loadedRow(c, rec);
    }
    std::string lock(int rec) {
        return s.value("SELECT DATALOCK FROM DATALIST WHERE REC=" + std::to_string(rec));
    }

    DselSandbox s;
};

TEST_F(LockColumn, TheOwnLockIsTakenAndLifted) {
    TDataSentakuListCtl c = controller(TConnectMode::Client);
    TDataSentakuRec r = row(7);
    // Clicking a free row writes 11 into both the row and the table's DATALOCK. The second click,
    // on a row reloaded so that it carries 11, sets the lock back to 0.
    EXPECT_EQ(ClickLockColumn(c, r), TLockOutcome::Locked);
    EXPECT_EQ(r.DATALOCK, 11);
    EXPECT_EQ(lock(7), "11");
    r = row(7);
    EXPECT_EQ(ClickLockColumn(c, r), TLockOutcome::Unlocked);
    EXPECT_EQ(lock(7), "0");
    EXPECT_TRUE(s.dialogs.notices().empty());
}

TEST_F(LockColumn, AnotherOperatorsLockIsRefusedWithTheLockForm) {
    s.exec("UPDATE DATALIST SET DATALOCK=22 WHERE REC=7");
    TDataSentakuListCtl c = controller(TConnectMode::Client);
    TDataSentakuRec r = row(7);
    EXPECT_EQ(ClickLockColumn(c, r), TLockOutcome::Refused);
    EXPECT_EQ(lock(7), "22");
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    const TMessage2InfoRec& form = s.dialogs.notices()[0];
    EXPECT_EQ(form.title, "ロックデータの状態");
    std::vector<std::string> lines;
    for (const auto& l : form.lines)
        lines.push_back(l.text);
    // The operator's code and name each appear as a line of their own, led by an ideographic
    // space.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "　22"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "　別担当"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), MsgLockedByOtherOperator), lines.end());

    // The row as loaded before the lock was taken does not let this operator take it over either.
    r.DATALOCK = 0;
    // The click is refused even though the row says 0, which shows that it checks the table's
    // DATALOCK and not just the row's copy.
    EXPECT_EQ(ClickLockColumn(c, r), TLockOutcome::Refused);
    EXPECT_EQ(lock(7), "22");
}

TEST_F(LockColumn, AFolderWithoutDataIsOnlyWarnedAbout) {
    TDataSentakuListCtl c = controller(TConnectMode::Client);
    TDataSentakuRec r = row(8);
    // Row 8's folder has no database file, so the click shows only the no-data text and changes no
    // lock.
    EXPECT_EQ(ClickLockColumn(c, r), TLockOutcome::Unchanged);
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgNoFinanceData});
    EXPECT_EQ(lock(8), "0");
}

} // namespace
} // namespace morvik::test
