// The selection dialog's rules without its window (TDataSelection): F12 on every kind of row, new data in
// an empty row, the keys, the list refresh with its progress, the data details of "情報", the checks before
// shared data goes back to the server, and what the dialog keeps when it closes. None of them writes the
// environment's DataPath: the dialog only answers with its choice.

#include "DselSandbox.h"

#include "database/module/AppState.h"
#include "dataselect/DataSelect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// The data set in force while the dialog is open; no test may see it change.
const std::string DataInForce = "/previous/0009";

// Each test opens selections over a fresh sandbox. The data check is routed through `damaged`, so
// a test marks a folder damaged by adding the folder there.
class DataSelection : public ::testing::Test {
protected:
    DataSelection() {
        // Eight rows, so a full list refresh reports eight times.
        s.precreateRows(8);
        // The operator's settings row, as the login makes it (its DataDir is where the dialog's close
        // writes).
        EXPECT_TRUE(DM().fnGetSysDef());
        Env().DataPath = DataInForce;
        // The data check: the folders the test names are damaged.
        appState().dataCheck.hook = [this](const std::string&, const std::string& folder, bool) {
            const bool sound = damaged.count(folder) == 0;
            Env().DamagedDataFlag = !sound;
            return sound;
        };
    }

    // A pre-created row that holds the data set `name` in its folder, with the status `status`.
    void dataSet(int rec, const std::string& name, int status = 1) {
        TDataInfomationRec info = DselSandbox::info(name, "株式会社" + name);
        info.Status = status;
        s.dataFolder(s.work(rec), info);
        // The catalogue row takes the name. The name is pasted into the SQL text, so it must
        // contain no apostrophe.
        s.exec("UPDATE DATALIST SET ENTTEXT='" + name +
               "', DATATYPE=1, VER_MAJOR=9 WHERE REC=" + std::to_string(rec));
    }
    // The grid row of a working folder.
    static int rowOf(const TDataSelection& selection, const std::string& folder) {
        // RowOfFolder gives a negative row when the folder is not listed. The expectation fails
        // the test, but the value is still returned to the caller.
        const int row = selection.RowOfFolder(folder);
        EXPECT_GE(row, 0) << folder << " is not listed";
        return row;
    }
    static TDataSelection opened() {
        // Each call builds and opens a new selection over the catalogue as it stands now, so a
        // case sees every change made before it.
        TDataSelection selection(appState());
        selection.Open({});
        return selection;
    }

    DselSandbox s;
    std::set<std::string> damaged;
};

TEST_F(DataSelection, F12DecidesByTheRowAndItsFolder) {
    const std::string server = s.server() + "/sv0005";
    dataSet(1, "空き会社");
    dataSet(2, "使用中会社", 2);
    // Row 3 holds nothing and its folder does not exist.
    // Row 4: a database file that opens as none and is found damaged.
    writeBytes(fs::path(s.work(4)) / "tlvacc.fdb", std::string(16384, 'x'));
    // Added to `damaged` so that the check fails for row 4.
    damaged.insert(s.work(4));
    s.exec("UPDATE DATALIST SET ENTTEXT='壊れた会社' WHERE REC=4");
    // Row 5: shared data kept on the server.
    s.dataFolder(server, DselSandbox::info("共有会社", "株式会社共有"));
    // NETDRIVE=1 with KYOYULOCK=0 is the shape of data kept on the server; PASNAME points at the
    // server copy.
    s.exec("UPDATE DATALIST SET ENTTEXT='共有会社', NETDRIVE=1, KYOYULOCK=0, PASNAME='" + server +
           "' WHERE REC=5");
    // Row 6: consolidated data whose member's folder holds no database.
    dataSet(6, "合算会社");
    s.exec("UPDATE DATALIST SET GASSAN=1 WHERE REC=6");
    // The member's PASNAME is subfolder "a" of row 6's folder, where no data set was written.
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) VALUES (6, 1, 10000, "
           "'支店', '" +
           s.work(6) + "/a', 10)");
    // Row 7: marked damaged in the catalogue.
    dataSet(7, "印の会社");
    s.exec("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=7");

    struct Case {
        const char* name;
        std::string folder;
        bool automatic;
        TSelectOutcome outcome;
        std::vector<std::string> texts; // each the start of the message shown
        // How many notices the case raises. Notices are counted apart from the texts.
        std::size_t notices;
        // An empty choice means that no choice was made.
        TDataSentakuChoice choice;
    };
    // Stored shared data is ignored when chosen by hand but chosen under the automatic option.
    // That choice keeps the working folder as Path and the server copy as RegPath, while free data
    // gives the same folder for both.
    const Case cases[] = {
        {"free data", s.work(1), false, TSelectOutcome::Chosen, {}, 0, FolderChoice(s.work(1), s.work(1))},
        {"data in use", s.work(2), false, TSelectOutcome::Refused, {}, 1, {}},
        {"empty row", s.work(3), false, TSelectOutcome::NoData, {}, 0, {}},
        {"damaged data", s.work(4), false, TSelectOutcome::Damaged, {MsgAccDatConnect}, 0, {}},
        {"stored shared data", s.work(5), false, TSelectOutcome::Ignored, {}, 0, {}},
        {"stored shared data, automatic",
         s.work(5),
         true,
         TSelectOutcome::Chosen,
         {},
         0,
         FolderChoice(s.work(5), server)},
        {"member without data",
         s.work(6) + "/a",
         false,
         TSelectOutcome::MemberWithoutData,
         {MsgNoFinanceData},
         0,
         {}},
        {"marked damaged", s.work(7), false, TSelectOutcome::Ignored, {}, 0, {}},
    };
    // Each case gets a fresh selection, but catalogue and folder changes from earlier cases
    // remain. Row 3's new folder and row 4's damage mark stay, and no later case uses those rows.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s.dialogs.clear();
        // Reserve4[0] is the automatic option that the cases switch.
        SysDef().Options.Reserve4[0] = k.automatic;
        TDataSelection selection = opened();
        const int row = rowOf(selection, k.folder);
        const TSelectResult r = selection.Select(row);
        EXPECT_EQ(r.Outcome, k.outcome);
        const std::vector<std::string> texts = s.dialogs.texts();
        ASSERT_EQ(texts.size(), k.texts.size()) << ::testing::PrintToString(texts);
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(k.texts[i], 0), 0u) << texts[i];
        EXPECT_EQ(s.dialogs.notices().size(), k.notices);
        EXPECT_EQ(selection.Choice().Path, k.choice.Path);
        EXPECT_EQ(selection.Choice().RegPath, k.choice.RegPath);
        // No outcome changes the environment's data path.
        EXPECT_EQ(Env().DataPath, DataInForce);
        if (k.outcome == TSelectOutcome::NoData) {
            // FolderCreated tells the caller that the folder was made for this row.
            EXPECT_TRUE(r.FolderCreated);
            EXPECT_TRUE(fs::is_directory(k.folder)) << "the folder is made before new data is offered";
        }
        if (k.outcome == TSelectOutcome::Damaged) {
            // A failed check marks the record and the grid row, and it turns off selection for
            // that row.
            EXPECT_EQ(selection.Record(row)->DATA_STATUS, 1);
            EXPECT_TRUE(selection.GridRow(row).Damaged);
            EXPECT_FALSE(selection.Keys(row).Select);
        }
    }
    // Set back to off so that no later test starts with the automatic option on.
    SysDef().Options.Reserve4[0] = false;
}

TEST_F(DataSelection, NewDataMadeByTheCreationProcessBecomesTheChoice) {
    // The launch hook checks the process name, writes a data set into row 3's folder and returns
    // 1. CreateNewData then takes that data as the choice.
    appState().hooks.ProcessLaunch = [this](const std::string& name, int, const std::string&,
                                            std::vector<std::string>*) {
        EXPECT_EQ(name, ProcessKihonWiz);
        s.dataFolder(s.work(3), DselSandbox::info("新会社", "株式会社あおば"));
        return 1;
    };
    TDataSelection selection = opened();
    const int row = rowOf(selection, s.work(3));
    const TSelectResult r = selection.Select(row);
    ASSERT_EQ(r.Outcome, TSelectOutcome::NoData);
    ASSERT_TRUE(selection.CreateNewData(row, r.FolderCreated, 4711));
    EXPECT_EQ(selection.Choice().Path, s.work(3));
    // The catalogue row takes its name from the data set that was written.
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=3"), "新会社");
    EXPECT_EQ(Env().DataPath, DataInForce);

    // A creation process that makes nothing leaves no choice.
    appState().hooks.ProcessLaunch = [](const std::string&, int, const std::string&,
                                        std::vector<std::string>*) { return 2; };
    TDataSelection again = opened();
    const int empty = rowOf(again, s.work(4));
    ASSERT_EQ(again.Select(empty).Outcome, TSelectOutcome::NoData);
    // Passing true marks the folder as made for this row, which lets the failed creation remove
    // it.
    EXPECT_FALSE(again.CreateNewData(empty, true, 4711));
    EXPECT_TRUE(again.Choice().Path.empty());
    EXPECT_FALSE(fs::exists(s.work(4))) << "the folder made for it goes again";
    // Cleared so that no later test launches through this hook.
    appState().hooks.ProcessLaunch = nullptr;
}

TEST_F(DataSelection, KeysFollowTheRowTheAutomaticOptionAndWhetherTheListResponds) {
    dataSet(1, "ローカル");
    s.exec("UPDATE DATALIST SET ENTTEXT='保管中', NETDRIVE=1, KYOYULOCK=0, PASNAME='" + s.server() +
           "/sv0005' WHERE REC=5");
    dataSet(6, "取得済");
    s.exec("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=1, PASNAME='" + s.server() + "/sv0006' WHERE REC=6");
    dataSet(7, "破損");
    s.exec("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=7");
    struct Case {
        const char* name;
        int rec;
        TSelectionKeys manual;    // the automatic option off
        TSelectionKeys automatic; // on
    };
    // The fields run Select, SharedButtons, Receive, Send. With the option off, local data may be
    // selected and may use the shared buttons. An empty row and server data may also receive, but
    // server data cannot be selected. Received data may send, and damaged data keeps only the
    // shared buttons. With the option on only Select remains, and damaged data loses even that.
    const Case cases[] = {
        {"local data", 1, {true, true, false, false}, {true, false, false, false}},
        {"empty row", 3, {true, true, true, false}, {true, false, false, false}},
        {"stored on the server", 5, {false, true, true, false}, {true, false, false, false}},
        {"received", 6, {true, true, false, true}, {true, false, false, false}},
        {"damaged", 7, {false, true, false, false}, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row is checked with the option both off and on.
        for (bool automatic : {false, true}) {
            SysDef().Options.Reserve4[0] = automatic;
            TDataSelection selection = opened();
            const int row = rowOf(selection, s.work(k.rec));
            const TSelectionKeys want = automatic ? k.automatic : k.manual;
            const TSelectionKeys got = selection.Keys(row);
            EXPECT_EQ(got.Select, want.Select) << automatic;
            EXPECT_EQ(got.SharedButtons, want.SharedButtons) << automatic;
            EXPECT_EQ(got.Receive, want.Receive) << automatic;
            EXPECT_EQ(got.Send, want.Send) << automatic;
            // While a data place is being chosen nothing may be selected.
            selection.SetResponding(false);
            EXPECT_FALSE(selection.Keys(row).Select);
            EXPECT_EQ(selection.Select(row).Outcome, TSelectOutcome::Ignored);
        }
    }
    SysDef().Options.Reserve4[0] = false;
}

TEST_F(DataSelection, TheListRefreshTellsEachRowAndStopsWhenAsked) {
    dataSet(1, "残る会社");
    dataSet(2, "消えた会社");
    // Row 2 loses its database, so the refresh should clear that row.
    fs::remove(s.work(2) + "/tlvacc.fdb");
    TDataSelection selection = opened();
    std::vector<int> told;
    // The callback is told of each row before the row is handled, and returning false stops the
    // refresh there. It answers true for row 1 and false for row 2, so the refresh ends Cancelled
    // with row 2 untouched.
    TRefreshResult r = selection.RefreshList([&](int row) {
        told.push_back(row);
        return row < 2;
    });
    EXPECT_EQ(r.Outcome, TRefreshOutcome::Cancelled);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=2"), "消えた会社") << "stopped before row 2";

    told.clear();
    // A callback that never stops lets all eight rows through.
    r = selection.RefreshList([&](int row) {
        told.push_back(row);
        return true;
    });
    EXPECT_EQ(r.Outcome, TRefreshOutcome::Done);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(told.size(), 8u);
    // Row 2 lost its database, so its name is cleared in the catalogue.
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=2"), "");
    EXPECT_FALSE(fs::exists(s.work(2) + "/tlvacc.ini")) << "the left-over status file goes";
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=1"), "残る会社");
    EXPECT_EQ(selection.GridRow(rowOf(selection, s.work(2))).Cells[4], "～") << "the list was loaded again";
    EXPECT_TRUE(s.dialogs.texts().empty());
}

TEST_F(DataSelection, TheDetailsRenameClearAStatusLeftInUseAndMarkDamagedData) {
    // Status 2 leaves row 1 marked as in use.
    dataSet(1, "旧名称", 2);
    dataSet(2, "壊れた会社");
    damaged.insert(s.work(2));
    TDataSelection selection = opened();

    const int row = rowOf(selection, s.work(1));
    const std::optional<TDataDetails> details = selection.PrepareDetails(row);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Name, "旧名称");
    EXPECT_EQ(details->Folder, s.work(1)) << "shown as it is";
    // With these flags the new name reaches both the catalogue and the folder's ini file,
    // UPDATE_LOCK becomes 1, and status 2 is reset to 1.
    selection.ApplyDetails(row, {"新名称", true, true, false});
    EXPECT_EQ(s.value("SELECT ENTTEXT FROM DATALIST WHERE REC=1"), "新名称");
    EXPECT_EQ(s.value("SELECT UPDATE_LOCK FROM DATALIST WHERE REC=1"), "1");
    platform::IniFile ini(s.work(1) + "/tlvacc.ini");
    EXPECT_EQ(ini.readString("DATAINFO", "DATALISTNAME", ""), "新名称");
    EXPECT_EQ(DselSandbox::status(s.work(1), "STATUS"), "1");

    // Data that fails the check is marked before its details show.
    const int broken = rowOf(selection, s.work(2));
    // Preparing the details runs the data check; row 2 fails it, so its record is marked.
    ASSERT_TRUE(selection.PrepareDetails(broken));
    EXPECT_EQ(selection.Record(broken)->DATA_STATUS, 1);
    selection.ApplyDetails(broken, {"壊れた会社", false, false, true});
    EXPECT_EQ(s.value("SELECT DATA_STATUS FROM DATALIST WHERE REC=2"), "0") << "the mark cleared on request";
    EXPECT_EQ(Env().DataPath, DataInForce);
}

TEST_F(DataSelection, ADamagedMemberKeepsReceivedDataFromTheServer) {
    dataSet(7, "合算本社");
    // Row 7 is consolidated data received from the server (KYOYULOCK=1), and its one member lives
    // in subfolder "a" on the server.
    s.exec("UPDATE DATALIST SET GASSAN=1, NETDRIVE=1, KYOYULOCK=1, PASNAME='" + s.server() +
           "/sv0007' WHERE REC=7");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN, NETDRIVE, KYOYULOCK) "
           "VALUES (7, 1, 10000, '支店', '" +
           s.server() + "/sv0007/a', 10, 1, 1)");
    const std::string member = s.work(7) + "/a";
    TDataSelection selection = opened();
    const int row = rowOf(selection, s.work(7));
    // Nothing is damaged yet, so the check passes.
    EXPECT_EQ(selection.CheckBeforeSend(row, false), TSendCheck::Sound);

    damaged.insert(member);
    // A second argument of true keeps the check quiet: the result is the same, but no notice is
    // raised.
    EXPECT_EQ(selection.CheckBeforeSend(row, true), TSendCheck::MemberDamaged);
    EXPECT_TRUE(s.dialogs.notices().empty()) << "quiet";
    EXPECT_EQ(selection.CheckBeforeSend(row, false), TSendCheck::MemberDamaged);
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[0].text,
              "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。");
    // The failing member's DATA_STATUS is set to 1 among the parent's children.
    EXPECT_EQ(selection.Parent(row)->Children.at(0).DATA_STATUS, 1);

    damaged.insert(s.work(7));
    // With the parent's own folder damaged as well, the result is Damaged rather than
    // MemberDamaged, and the parent itself is marked.
    EXPECT_EQ(selection.CheckBeforeSend(row, true), TSendCheck::Damaged);
    EXPECT_EQ(selection.Parent(row)->DATA_STATUS, 1);
    // A negative row gives NoRow.
    EXPECT_EQ(selection.CheckBeforeSend(-1, false), TSendCheck::NoRow);
}

TEST_F(DataSelection, ClosingKeepsTheSortAndTheOperatorsLastDataFolder) {
    dataSet(1, "空き会社");
    // Reads the DATADIR of the operator's SYSDEF row, where closing writes the last data folder.
    const auto dataDir = [this] {
        return s.value("SELECT DATADIR FROM SYSDEF WHERE OPCODE=" + std::to_string(Env().OperatorCode));
    };
    {
        TDataSelection selection = opened();
        // Sorting the same column twice turns it to descending, which is stored below as SORTTYPE
        // 1.
        selection.SortBy(3);
        selection.SortBy(3);
        ASSERT_EQ(selection.Select(rowOf(selection, s.work(1))).Outcome, TSelectOutcome::Chosen);
        // Closing with a choice writes the chosen folder to DATADIR and the sort to the operator's
        // search conditions.
        selection.StoreOnClose(true);
    }
    EXPECT_EQ(dataDir(), s.work(1));
    TDataKensakuRec stored;
    ASSERT_TRUE(LoadKensakuJyoken(Env().OperatorCode, 0, stored));
    EXPECT_EQ(stored.SORTCOL, 3);
    EXPECT_EQ(stored.SORTTYPE, 1);
    EXPECT_EQ(Env().DataPath, DataInForce);

    // Closed without a choice: the data selected at opening stays the last one; its folder has gone, which
    // the user is told.
    TDataSelection cancelled = opened();
    EXPECT_TRUE(cancelled.SortDescending()) << "the stored sort";
    // DataInForce names a folder that does not exist, so examining it shows MsgPreviousDeleted.
    cancelled.ExamineOpeningData();
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgPreviousDeleted});
    cancelled.StoreOnClose(false);
    EXPECT_EQ(dataDir(), DataInForce);
}

TEST(DataSentakuAnswer, CarriesTheChoiceBothWays) {
    TDataSentakuChoice choice = FolderChoice("/data/0003/01", "//srv/share/sv0003/01");
    choice.Code = "0301";
    choice.Name = "大阪支店";
    choice.ParentCode = "0300";
    choice.ParentName = "さくら食品";
    // Six KEY=value lines in a fixed order, which ParseDataSentakuAnswer reads back.
    const std::vector<std::string> lines = DataSentakuAnswerLines(choice);
    EXPECT_EQ(lines, (std::vector<std::string>{"DataPath=/data/0003/01", "DataRegPath=//srv/share/sv0003/01",
                                               "DataCode=0301", "DataName=大阪支店", "ParentCode=0300",
                                               "ParentName=さくら食品"}));
    // Parsing gives each field back unchanged.
    const TDataSentakuChoice back = ParseDataSentakuAnswer(lines);
    EXPECT_EQ(back.Path, choice.Path);
    EXPECT_EQ(back.RegPath, choice.RegPath);
    EXPECT_EQ(back.Code, choice.Code);
    EXPECT_EQ(back.Name, choice.Name);
    EXPECT_EQ(back.ParentCode, choice.ParentCode);
    EXPECT_EQ(back.ParentName, choice.ParentName);
    // With no lines nothing is set, so the path stays empty.
    EXPECT_TRUE(ParseDataSentakuAnswer({}).Path.empty());
    // A name with a line break would end its line early: it is left out rather than cut.
    choice.Name = "大阪\r支店";
    EXPECT_TRUE(ParseDataSentakuAnswer(DataSentakuAnswerLines(choice)).Name.empty());
}

} // namespace
} // namespace morvik::test
