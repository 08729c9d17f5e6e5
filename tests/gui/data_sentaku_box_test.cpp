// The data selection dialog driven through its real widgets: the parameter hand-over, the wizard's filter,
// the grid's columns and icons, F12 on an empty row whose folder is missing, on a shared row stored on the
// server, on data in use, the incremental search, the header sort, the list refresh after a database was
// removed by hand, and the closing query when the data selected at opening was deleted.
#include "../support/DmSandbox.h"
#include "GuiTestUtil.h"
#include "app/ProcessRegistry.h"
#include "controls/forms/QtDialogs.h"
#include "controls/forms/xAnimeProgressDialog.h"
#include "database/module/AppState.h"
#include "database/records/SysRegSettings.h"
#include "database/records/uAccClasses.h"
#include "dataselect/DataPlaces.h"
#include "dataselect/forms/DataPlaceBox.h"
#include "dataselect/forms/DataSentakuBox.h"
#include "dataselect/forms/DataSyosaiInfoBox.h"
#include "platform/FileLock.h"
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace morvik::test {
namespace {

namespace fs = std::filesystem;

// Parameters as the wizard passes them. JyokenSet=1 turns the conditions on, and without it they
// are ignored. With DataType=-13 and DataVerMajor=9 only kinds 1 and 3 of major version 9 are
// listed.
const std::vector<std::string> WizardParams{"SyoriType=3", "JyokenSet=1",    "DataType=-13",
                                            "CodeType=0",  "DataVerMajor=9", "FormStyle=2"};

class DataSentakuBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DM().fnAccDefConnected({}, true));
        // System defaults are reset here and again in TearDown, so an option such as Reserve4[0]
        // set by one test does not reach the next one.
        SysDef() = TSysDefSettings{};
        // With no current data path, no row counts as the data selected at opening; one test sets
        // it on purpose. DataDir points into the sandbox.
        Env().DataPath.clear();
        Env().DataDir = s.dbs.file("");
    }
    void TearDown() override { SysDef() = TSysDefSettings{}; }

    // A catalogue row; `folder` empty gives a folder of its own below the sandbox (not created).
    std::string row(int rec, const std::string& code, const std::string& name, int dataType, int verMajor,
                    std::string folder = {}, const std::string& extra = {},
                    const std::string& extraValues = {}) {
        // The default folder is DATA/ plus REC padded to four digits; rec 7 gives ".../DATA/0007".
        // It is not created, so F12 finds it missing.
        if (folder.empty()) {
            char n[16];
            std::snprintf(n, sizeof n, "DATA/%04d", rec);
            folder = s.dbs.file(n);
        }
        // The SQL is built by concatenation with no escaping, so code, name and folder must
        // already have any quote doubled, and `extra` and `extraValues` must each begin with ", ".
        // NENDO is set to REC, so row 3 shows "3 期". VER_TEXT becomes, for example, "9.1".
        runSql(
            s.catalogue(),
            "INSERT INTO DATALIST (REC, DATACODE, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, VER_MAJOR, VER_MINOR1, "
            "VER_TEXT, NENDO, KISHU, KIMATU" +
                extra + ") VALUES (" + std::to_string(rec) + ", '" + code + "', '" + name + "', '" + name +
                "', '" + folder + "', " + std::to_string(dataType) + ", " + std::to_string(verMajor) +
                ", 1, '" + std::to_string(verMajor) + ".1', " + std::to_string(rec) +
                ", TIMESTAMP '2023-04-01 00:00:00', TIMESTAMP '2024-03-31 00:00:00'" + extraValues + ");");
        return folder;
    }
    // A data folder with a stand-in database file and a status file.
    static void dataFolder(const std::string& folder, int status = 1, int opCode = 0,
                           const std::string& opName = {}) {
        // Data counts as present through the tlvacc.fdb file. The status file holds STATUS, OPCODE
        // and OPERATOR under DATASTS. The tests use status 1 for free data and 2 for data in use.
        fs::create_directories(folder);
        std::ofstream(folder + "/tlvacc.fdb") << "stand-in";
        platform::IniFile ini(folder + "/tlvacc.ini");
        ini.writeInteger("DATASTS", "STATUS", status);
        ini.writeInteger("DATASTS", "OPCODE", opCode);
        ini.writeString("DATASTS", "OPERATOR", opName);
        ini.updateFile();
    }

    // Cells are read from the model in its current order, so a sort done through the header shows
    // up here.
    static QStringList column(TDataSentakuBox& box, int c) {
        QStringList out;
        for (int i = 0; i < box.model()->count(); ++i)
            out << box.model()->row(i).cells[static_cast<std::size_t>(c)];
        return out;
    }
    static QString header(TDataSentakuBox& box, int c) {
        return box.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    static void open(TDataSentakuBox& box, const std::vector<std::string>& params) {
        // The order matters: the parameters must be set before OpenList loads the rows, and the
        // dialog is shown only afterwards.
        box.SetParams(params);
        ASSERT_TRUE(box.OpenList());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    DmSandbox s;
};

TEST_F(DataSentakuBoxTest, ProcessingTypeOutOfRangeIsRefusedWithoutShowing) {
    TDataSentakuBox box;
    box.SetParams({"SyoriType=6"});
    // A processing type of 6 is out of range. Execute returns -1 after the message and never shows
    // the dialog.
    EXPECT_EQ(box.Execute(true), -1);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{"処理タイプに範囲外の値が設定されました。"});

    // A value that is not a number keeps type 0; without "JyokenSet" the conditions are ignored.
    const TDataSentakuParams p = ParseDataSentakuParams({"SyoriType=x", "DataType=-13", "DataVerMajor=9"});
    EXPECT_EQ(p.SyoriType, 0);
    EXPECT_EQ(p.Conditions.JYOKENUSE, 0);
    EXPECT_TRUE(p.Conditions.DATAVER.empty());
}

TEST_F(DataSentakuBoxTest, TheWizardsFilterListsKindsOneAndThreeOfItsMajorVersion) {
    row(1, "K1", "法人一", 1, 9);
    row(2, "K2", "個人", 2, 9);
    row(3, "K3", "法人三", 3, 9);
    row(4, "K4", "旧版", 1, 8);
    // The empty row has type 0 and version 0, so the wizard's filter drops it.
    row(5, "", "", 0, 0); // an empty row
    TDataSentakuBox box;
    open(box, WizardParams);
    EXPECT_EQ(column(box, 1), (QStringList{"K1", "K3"}));
    EXPECT_EQ(column(box, 3), (QStringList{"1 期", "3 期"}));
    EXPECT_EQ(box.F12->text(), QStringLiteral("F12:選択"));
    EXPECT_EQ(box.FKeys[1]->text(), QStringLiteral("F2:"));
    EXPECT_FALSE(box.btnSearch->isEnabled());

    // Without conditions every row is listed; the empty row shows "～" as its period.
    TDataSentakuBox all;
    open(all, {"SyoriType=3"});
    EXPECT_EQ(column(all, 0), (QStringList{"1", "2", "3", "4", "5"}));
    // The empty row has no period text in column 3, but column 4 shows "～".
    EXPECT_EQ(column(all, 4)[4], QStringLiteral("～"));
    EXPECT_EQ(column(all, 3)[4], QString());
}

TEST_F(DataSentakuBoxTest, ColumnsAndIconsFollowTheConnectionMode) {
    // This row carries DATALOCK 22 and DATA_STATUS 1, which give the lock icon, the "22" in cell
    // 9, the red code cell and an empty F12 label.
    row(1, "K1", "法人一", 1, 9, {}, ", DATALOCK, DATA_STATUS", ", 22, 1");
    // The constructor alone sets which columns and controls are visible for each connection mode;
    // no list is opened in this loop.
    for (int mode : {0, 1}) {
        Env().ConnectMode = mode;
        TDataSentakuBox box;
        EXPECT_EQ(box.windowTitle(),
                  mode == 0 ? QStringLiteral("データ選択") : QStringLiteral("データ選択（サーバー）"));
        EXPECT_EQ(box.PerfectGrid1->isColumnHidden(7), mode == 0) << mode;
        EXPECT_EQ(box.PerfectGrid1->isColumnHidden(8), mode == 1) << mode;
        EXPECT_EQ(box.cboxKyoyuDataAuto->isHidden(), mode == 1);
        EXPECT_EQ(box.pnlDataMan->isHidden(), mode == 0);
        EXPECT_EQ(box.PerfectGrid1->columnWidth(2), 248);
        EXPECT_TRUE(box.PerfectGrid1->isColumnHidden(16));
    }
    // The connection mode is set back to 0 so that the boxes built below, and later tests, are
    // stand-alone.
    Env().ConnectMode = 0;
    TDataSentakuBox box;
    open(box, {"SyoriType=3"});
    // Column 7 is hidden in stand-alone mode, yet the model still supplies its icon, so the data
    // is checked through the model and not the view.
    const QModelIndex lock = box.model()->index(0, 7);
    EXPECT_FALSE(box.model()->data(lock, Qt::DecorationRole).isNull()) << "locked by another operator";
    EXPECT_EQ(box.model()->row(0).cells[9], QStringLiteral("22"));
    EXPECT_EQ(box.model()->data(box.model()->index(0, 1), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_EQ(box.F12->text(), QStringLiteral("F12:")) << "damaged data cannot be chosen";
}

TEST_F(DataSentakuBoxTest, F12OnAnEmptyRowWhoseFolderIsMissingCreatesItAndOffersNewData) {
    const std::string folder = row(7, "", "", 0, 0);
    ASSERT_FALSE(fs::exists(folder));
    TDataSentakuBox box;
    open(box, {"SyoriType=3"});
    // The recorded answer is queued before F12 and is given to the next question the dialog asks.
    s.dialogs.answer(MsgResult::No);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
    // The missing folder is created before the question, so it exists even when the answer is No.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgNewDataQuestion});
    EXPECT_TRUE(box.isVisible()) << "No stays in the dialog";
    EXPECT_TRUE(box.ChosenPath().empty());

    // Yes starts the data-creation process, which this installation does not have: the registry says so,
    // the folder is left as it was before the mark and the dialog stays.
    InstallFrameworkHooks();
    s.dialogs.clear();
    s.dialogs.answer(MsgResult::Yes);
    // Return takes the same path as F12.
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Return);
    EXPECT_EQ(s.dialogs.texts(), (std::vector<std::string>{MsgNewDataQuestion, MsgNoProcessInterface}));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder + "/tlvacc.ini"));
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.ChosenPath().empty());

    // A creation process that makes the data: the row lists it and the dialog closes with its folder.
    std::string statusWhileCreating;
    // The launch hook reads the status while "creation" runs and then writes free data with status
    // 1. Returning 1 leads the dialog to list the new data and close.
    appState().hooks.ProcessLaunch = [&](const std::string& name, int, const std::string&,
                                         std::vector<std::string>*) {
        EXPECT_EQ(name, ProcessKihonWiz);
        statusWhileCreating = DmSandbox::statusValue(folder, "DATASTS", "STATUS");
        dataFolder(folder, 1);
        return 1;
    };
    s.dialogs.answer(MsgResult::Yes);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Return);
    RemoveFrameworkHooks();
    EXPECT_EQ(statusWhileCreating, "9");
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ChosenPath(), folder);
    // For local data the chosen path and the registered path are the same folder.
    EXPECT_EQ(box.Answer(), DataSentakuAnswerLines(FolderChoice(folder, folder)));
    EXPECT_TRUE(Env().DataPath.empty()) << "the dialog answers; it never writes the environment";
}

TEST_F(DataSentakuBoxTest, F12OnASharedRowStoredOnTheServerNeedsTheAutomaticOption) {
    const std::string server = s.dbs.file("server/sv0001");
    // The row is stored with NETDRIVE 1 and KYOYULOCK 0 in a server folder that is never created.
    row(3, "S1", "共有会社", 1, 9, server, ", NETDRIVE, KYOYULOCK", ", 1, 0");
    for (bool autoOn : {false, true}) {
        // The automatic option is read at opening, and the checkbox mirrors it, as the next check
        // shows.
        SysDef().Options.Reserve4[0] = autoOn;
        Env().DataPath.clear();
        TDataSentakuBox box;
        open(box, WizardParams);
        ASSERT_EQ(box.model()->count(), 1);
        EXPECT_FALSE(box.model()->data(box.model()->index(0, 8), Qt::DecorationRole).isNull());
        EXPECT_EQ(box.cboxKyoyuDataAuto->isChecked(), autoOn);
        QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
        if (!autoOn) {
            EXPECT_EQ(box.F12->text(), QStringLiteral("F12:"));
            EXPECT_TRUE(box.isVisible());
            EXPECT_TRUE(box.ChosenPath().empty());
            EXPECT_TRUE(box.btnKyoyuDataDown->isEnabled()) << "the row can be received by hand";
            EXPECT_FALSE(box.btnKyoyuDataUp->isEnabled());
        } else {
            EXPECT_EQ(box.result(), QDialog::Accepted);
            // With the option on, the data is chosen in its working folder, the system folder plus
            // REC padded to four digits ("0003"), while the registered path stays the server
            // folder.
            EXPECT_EQ(box.ChosenPath(), platform::joinPath(Env().SysDir, "0003")) << "its working folder";
            EXPECT_EQ(box.ChosenRegPath(), server);
        }
    }
}

TEST_F(DataSentakuBoxTest, DataInUseShowsTheStatusFormInStandAloneMode) {
    const std::string folder = row(2, "U1", "使用中会社", 1, 9);
    // Status 2 marks the data as in use, with an operator code and name that the notice then
    // shows.
    dataFolder(folder, 2, 100000022, "他の担当");
    TDataSentakuBox box;
    open(box, WizardParams);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.ChosenPath().empty());
    // On failure, the texts actually shown are printed.
    ASSERT_EQ(s.dialogs.notices().size(), 1u) << ::testing::PrintToString(s.dialogs.texts());
    const TMessage2InfoRec& n = s.dialogs.notices()[0];
    EXPECT_EQ(n.title, "選択データの状態");
    // The notice has fixed line positions (1 for the folder, 4 for the code, 7 for the operator, 8
    // for the reason), and each value starts with a full-width space.
    EXPECT_EQ(n.lines[1].text, "　" + folder);
    EXPECT_EQ(n.lines[4].text, "　22");
    EXPECT_EQ(n.lines[7].text, "　他の担当");
    EXPECT_EQ(n.lines[8].text,
              "このデータは、" + TDataSentakuListCtl::StatusText(2) +
                  "のため処理が行えません。\r前回、異常終了した場合は情報ボタンを押してデータの状態を"
                  "クリアして下さい。");
}

TEST_F(DataSentakuBoxTest, FreeDataIsChosen) {
    const std::string folder = row(2, "F1", "空き会社", 1, 9);
    dataFolder(folder, 1);
    TDataSentakuBox box;
    open(box, WizardParams);
    const QPoint cell = box.PerfectGrid1->visualRect(box.model()->index(0, 1)).center();
    // The single click makes the row current, and the double click on the same point then chooses
    // it.
    QTest::mouseClick(box.PerfectGrid1->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(box.PerfectGrid1->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ChosenPath(), folder);
    EXPECT_TRUE(Env().DataPath.empty());
    EXPECT_TRUE(s.dialogs.texts().empty()) << ::testing::PrintToString(s.dialogs.texts());
}

TEST_F(DataSentakuBoxTest, IncrementalSearchFindsTheNextCodeAndWraps) {
    // Focus starts on AB1 at row 0. Typing "AB" searches from the row after the focused one and
    // ignores case, so it reaches ab2 at row 2. The same search from row 2 finds nothing below it
    // and wraps to AB1.
    row(1, "AB1", "一", 1, 9);
    row(2, "X9", "二", 1, 9);
    row(3, "ab2", "三", 1, 9);
    row(4, "AC", "四", 1, 9);
    TDataSentakuBox box;
    open(box, WizardParams);
    ASSERT_EQ(box.FocusedRow(), 0);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_A);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_B);
    EXPECT_TRUE(box.txtIncSerch->isVisible());
    EXPECT_EQ(box.txtIncSerch->text(), QStringLiteral("AB"));
    EXPECT_EQ(box.IncSerchTimer->interval(), 1000);
    // The search is applied when the 1000 ms timer hides the field, so the test waits for that
    // before checking the row.
    EXPECT_TRUE(waitFor([&] { return !box.txtIncSerch->isVisible(); }));
    EXPECT_EQ(box.FocusedRow(), 2) << "the row after the focused one";
    QTest::keyClick(box.PerfectGrid1, Qt::Key_A);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_B);
    EXPECT_TRUE(waitFor([&] { return !box.txtIncSerch->isVisible(); }));
    EXPECT_EQ(box.FocusedRow(), 0) << "wrapped to the top";
}

TEST_F(DataSentakuBoxTest, HeaderClickSortsAscendingThenDescendingAndIsStored) {
    row(1, "K1", "一", 1, 9);
    row(2, "K2", "二", 1, 9);
    row(3, "K3", "三", 1, 9);
    TDataSentakuBox box;
    open(box, WizardParams);
    const QHeaderView* h = box.PerfectGrid1->horizontalHeader();
    // The click lands 10 px into section 3, near the top of the header. The first click sorts
    // ascending (▲) and the second sorts descending (▼).
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(3) + 10, 5));
    EXPECT_EQ(header(box, 3), QStringLiteral("会計年度▲"));
    EXPECT_EQ(column(box, 3), (QStringList{"1 期", "2 期", "3 期"}));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(3) + 10, 5));
    EXPECT_EQ(header(box, 3), QStringLiteral("会計年度▼"));
    EXPECT_EQ(column(box, 3), (QStringList{"3 期", "2 期", "1 期"}));
    // The sort is stored when the dialog closes; SORTTYPE 1 matches the descending state in effect
    // at that moment.
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());

    TDataKensakuRec stored;
    ASSERT_TRUE(LoadKensakuJyoken(Env().OperatorCode, 0, stored));
    EXPECT_EQ(stored.SORTCOL, 3);
    EXPECT_EQ(stored.SORTTYPE, 1);
    EXPECT_EQ(stored.JYOKENUSE, 0) << "the caller's conditions are not stored as the operator's";
    // A new dialog for the same operator shows the stored descending sort at once.
    TDataSentakuBox again;
    open(again, WizardParams);
    EXPECT_EQ(header(again, 3), QStringLiteral("会計年度▼"));
}

TEST_F(DataSentakuBoxTest, RefreshAfterTheDatabaseWasRemovedByHandClearsTheRowAndOffersNewData) {
    const std::string folder = row(2, "R1", "消えた会社", 1, 9);
    dataFolder(folder, 1);
    const std::string kept = row(3, "R2", "残る会社", 1, 9);
    dataFolder(kept, 1);
    TDataSentakuBox box;
    open(box, {"SyoriType=3"});
    // The database file is removed only after the list is open, so the refresh, not the opening,
    // finds it gone.
    fs::remove(folder + "/tlvacc.fdb");
    QTest::mouseClick(box.btnListUpdate, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{"データリストの更新をおこないます。\rよろしいですか？"});
    ASSERT_EQ(s.dialogs.progresses().size(), 1u);
    EXPECT_EQ(s.dialogs.progresses()[0]->caption, "更新中");
    EXPECT_TRUE(s.dialogs.progresses()[0]->cancelBtnShow);
    // The refresh removes the status file and clears the catalogue row's name, but keeps the
    // folder and leaves the other row untouched.
    EXPECT_FALSE(fs::exists(folder + "/tlvacc.ini")) << "the left-over status file goes";
    EXPECT_TRUE(fs::is_directory(folder)) << "the folder stays";
    EXPECT_EQ(queryText(s.catalogue(), "SELECT ENTTEXT FROM DATALIST WHERE REC = 2"), "");
    EXPECT_EQ(queryText(s.catalogue(), "SELECT ENTTEXT FROM DATALIST WHERE REC = 3"), "残る会社");
    ASSERT_EQ(box.model()->count(), 2);
    // The cleared row is now listed as an empty row, with "～" as its period.
    EXPECT_EQ(column(box, 4)[0], QStringLiteral("～"));
    EXPECT_EQ(column(box, 2)[1], QStringLiteral("残る会社"));
    EXPECT_TRUE(fs::exists(kept + "/tlvacc.ini"));

    s.dialogs.clear();
    s.dialogs.answer(MsgResult::No);
    box.FocusRow(0);
    // F12 on the cleared row asks the new-data question like any empty row, and No keeps the
    // dialog open.
    QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgNewDataQuestion});
    EXPECT_TRUE(box.isVisible());
}

TEST_F(DataSentakuBoxTest, InformationRenamesAndClearsAStatusLeftInUse) {
    const std::string folder = row(2, "I1", "旧名称", 1, 9);
    dataFolder(folder, 2, 100000010, "経理担当");
    TDataSentakuBox box;
    open(box, WizardParams);
    whenModalOpens([](QWidget* w) {
        // qobject_cast gives null for any other window. An ASSERT inside the lambda returns only
        // from the lambda.
        auto* details = qobject_cast<TDataSyosaiInfoBox*>(w);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->txtName->text(), QStringLiteral("旧名称"));
        details->txtName->setText(QStringLiteral("新名称"));
        details->chkClearStatus->setChecked(true);
        QTest::mouseClick(details->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(box.btnDataInfo, Qt::LeftButton);
    // OK in the details dialog writes the new name to both the catalogue and the status file,
    // resets the status to 1 and refreshes the grid.
    EXPECT_EQ(queryText(s.catalogue(), "SELECT ENTTEXT FROM DATALIST WHERE REC = 2"), "新名称");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATAINFO", "DATALISTNAME"), "新名称");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(column(box, 2), QStringList{QStringLiteral("新名称")});

    // While the grid does not answer (a data place being chosen) the commands are refused.
    box.PerfectGrid1->setEnabled(false);
    s.dialogs.clear();
    QTest::mouseClick(box.btnDataInfo, Qt::LeftButton);
    QTest::mouseClick(box.btnListUpdate, Qt::LeftButton);
    ASSERT_EQ(s.dialogs.notices().size(), 2u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[0].text, "データリストが応答状態ではないので処理は行えません。");
}

TEST_F(DataSentakuBoxTest, TheLockColumnOfClientModeLocksAndUnlocksTheOwnData) {
    // Client mode whose server is this computer: the catalogue's file procedures look at the test's folders.
    s.box.set("MORVIK_SERVER_FILES_CONF", s.dbs.file("server-files.conf"));
    test::writeBytes(s.dbs.file("server-files.conf"), "DataRoot = " + s.dbs.file("") + "\n");
    const std::string folder = s.dataSet(7);
    // The data set created for REC 7 gets a name and a code here, so the unfiltered list shows it
    // as its only row.
    runSql(s.catalogue(), "UPDATE DATALIST SET ENTTEXT='ロック対象', DATACODE='L1' WHERE REC=7;");
    Env().ConnectMode = 1;
    Env().ServerHost = LocalHostAddress;
    TDataSentakuBox box;
    open(box, {"SyoriType=3"});
    ASSERT_EQ(box.model()->count(), 1);
    const QModelIndex lockCell = box.model()->index(0, 7);
    const QRect cell = box.PerfectGrid1->visualRect(lockCell);
    // Each click on the lock cell toggles the lock: the first stores DATALOCK 10 and shows the
    // icon, and the second stores 0 and removes it.
    QTest::mouseClick(box.PerfectGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(box.model()->data(lockCell, Qt::DecorationRole).isNull());
    EXPECT_EQ(queryText(s.catalogue(), "SELECT DATALOCK FROM DATALIST WHERE REC = 7"), "10");
    QTest::mouseClick(box.PerfectGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(box.model()->data(lockCell, Qt::DecorationRole).isNull());
    EXPECT_EQ(queryText(s.catalogue(), "SELECT DATALOCK FROM DATALIST WHERE REC = 7"), "0");
    EXPECT_TRUE(s.dialogs.notices().empty());
    Env().ConnectMode = 0;
    Env().ServerHost.clear();
    (void)folder;
}

TEST_F(DataSentakuBoxTest, ClientModeListsTheDataOfTheChosenPlaceAndFallsBackWhenItGoes) {
    row(1, "S1", "標準の会社", 1, 9);
    // Place 3 is stored with its own folder. Its row REC 2 in DATALIST_EX is then given kind 1 and
    // version 9 so that it passes the wizard's filter.
    ASSERT_TRUE(StoreDataPlace({3, 0, "別館", s.dbs.file("annex")}));
    runSql(s.catalogue(),
           "UPDATE DATALIST_EX SET ENTTEXT='別館の会社', DATACODE='A1', DATATYPE=1, VER_MAJOR=9 "
           "WHERE DATAPLACEREC=3 AND REC=2;");
    Env().ConnectMode = 1;
    TDataSentakuBox box;
    open(box, WizardParams);
    // The combo lists the standard place at index 0, plus place 3.
    ASSERT_EQ(box.cmbDataMan->count(), 2);
    EXPECT_EQ(box.cmbDataMan->itemText(1), QStringLiteral("別館"));
    EXPECT_EQ(box.cmbDataMan->currentIndex(), 0);
    EXPECT_EQ(column(box, 1), QStringList{"S1"});

    // Choosing the place with the keyboard lists its data.
    box.cmbDataMan->setFocus();
    // Key_Down on the focused combo moves it to place 3, and the grid is reloaded from that
    // place's rows.
    QTest::keyClick(box.cmbDataMan, Qt::Key_Down);
    EXPECT_EQ(box.DataPlace(), 3);
    EXPECT_TRUE(box.PerfectGrid1->isEnabled());
    EXPECT_EQ(column(box, 1), QStringList{"A1"});

    // The place loses its name in the settings: the list falls back to the standard place.
    whenModalOpens([](QWidget* w) {
        auto* places = qobject_cast<TDataPlaceBox*>(w);
        ASSERT_NE(places, nullptr);
        // The row is found by its number cell rather than by index. Its name is cleared with keys,
        // so on OK the place is no longer offered.
        for (int r = 0; r < places->grdPlaces->rowCount(); ++r) {
            if (places->grdPlaces->item(r, 0)->text() != QStringLiteral("3")) continue;
            places->grdPlaces->setCurrentCell(r, 1);
            break;
        }
        places->txtName->setFocus();
        QTest::keyClick(places->txtName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(places->txtName, Qt::Key_Delete);
        QTest::mouseClick(places->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(box.btnDataMan, Qt::LeftButton);
    EXPECT_EQ(box.cmbDataMan->count(), 1);
    EXPECT_EQ(box.DataPlace(), 0);
    EXPECT_EQ(column(box, 1), QStringList{"S1"});
    Env().ConnectMode = 0;
}

TEST_F(DataSentakuBoxTest, EscWhenTheDataSelectedAtOpeningWasDeletedSaysSo) {
    const std::string folder = row(2, "D1", "削除済", 1, 9);
    dataFolder(folder, 1);
    // Setting DataPath before opening makes this row the one focused at opening.
    Env().DataPath = folder;
    TDataSentakuBox box;
    open(box, WizardParams);
    EXPECT_EQ(box.FocusedRow(), 0);
    fs::remove(folder + "/tlvacc.fdb");
    // The database file was removed after opening, so Escape closes with Rejected and the message
    // that the previous data was deleted.
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgPreviousDeleted});
}

TEST_F(DataSentakuBoxTest, QuotesPercentAndUnderscoreInAPathAreTakenLiterally) {
    // row() puts the path into SQL unescaped, so the doubled quote makes the stored path equal
    // `real`. The chosen path then shows that the quote, '%' and '_' are matched as plain
    // characters.
    const std::string folder = s.dbs.file("DATA/it''s_100%");
    const std::string real = s.dbs.file("DATA/it's_100%");
    row(2, "Q1", "記号", 1, 9, folder);
    dataFolder(real, 1);
    TDataSentakuBox box;
    open(box, WizardParams);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
    EXPECT_EQ(box.ChosenPath(), real);
}

TEST_F(DataSentakuBoxTest, AnEmptyCatalogueShowsAnEmptyGridAndCancels) {
    TDataSentakuBox box;
    // With no rows, F12 and Return do nothing, Escape rejects the dialog, and no message is shown.
    open(box, WizardParams);
    EXPECT_EQ(box.model()->count(), 0);
    EXPECT_EQ(box.F12->text(), QStringLiteral("F12:"));
    QTest::keyClick(box.PerfectGrid1, Qt::Key_F12);
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Return);
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(box.PerfectGrid1, Qt::Key_Escape);
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_TRUE(s.dialogs.texts().empty());
}

// ---- the dialog during its own work, the marks of crashed runs, the new-data command in a real launch

class DataSentakuBoxWorkTest : public DataSentakuBoxTest {
protected:
    void SetUp() override {
        DataSentakuBoxTest::SetUp();
        // Lock files name the computer that took them.
        if (Env().PcName.empty()) Env().PcName = "officepc";
    }
    // The Qt dialogs of the program (real progress dialog, real message boxes) for one test.
    struct QtDialogsInstalled {
        // The real Qt dialogs are installed for the object's lifetime, and the destructor puts the
        // recorder back even when an assertion leaves the test early.
        explicit QtDialogsInstalled(RecordingDialogs& recording) : recording_(recording) { setDialogs(&qt); }
        ~QtDialogsInstalled() { setDialogs(&recording_); }
        QtDialogs qt;
        RecordingDialogs& recording_;
    };
    // A crashed run of this computer (or of `host`) leaves its mark and the lock file naming it.
    static void crashedMark(const std::string& folder, int status, const std::string& host = {}) {
        dataFolder(folder, status, 100000010, "経理担当");
        // The lock file names either this computer, through its own owner text, or `host` with pid
        // 1.
        auto lock = platform::FileLock::tryAcquire(TDataInfomation::LockFilePath(folder));
        ASSERT_TRUE(lock);
        lock->setOwner(host.empty() ? TDataInfomation::LockOwnerText() : "host=" + host + "\npid=1\n");
    }
};

TEST_F(DataSentakuBoxWorkTest, TheDialogIsDisabledWhileACopyRunsOffTheUiThread) {
    QtDialogsInstalled qt(s.dialogs);
    TDataSentakuBox box;
    // The box is made application-modal before the progress dialog is shown, so the progress
    // dialog must disable it.
    box.setWindowModality(Qt::ApplicationModal);
    open(box, {"SyoriType=3"});
    // The road of "共有取得" and "共有保管": the progress dialog over the window the user works in, the copy
    // on a worker thread, the event loop running meanwhile.
    auto progress = ShowProgress(Env(), "共有データ受信中", "共有データから受信中…");
    bool enabledDuringWork = true;
    // The work runs off the UI thread. A BlockingQueuedConnection call made from the UI thread
    // itself would deadlock, so the inner lambda, which runs on the UI thread, sees the box while
    // the work is still in progress.
    progress->runWork([&] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                enabledDuringWork = box.isEnabled();
                // Escape sent to the disabled box must not close it, as the visibility check below
                // shows.
                QTest::keyClick(&box, Qt::Key_Escape);
            },
            Qt::BlockingQueuedConnection);
    });
    EXPECT_FALSE(enabledDuringWork);
    EXPECT_TRUE(box.isVisible());
    progress->close();
    // Closing the progress dialog enables the box again.
    EXPECT_TRUE(box.isEnabled());
}

TEST_F(DataSentakuBoxWorkTest, MarksOfCrashedRunsOfThisComputerAreClearedOthersAreRefused) {
    struct Case {
        int status;
        std::string host; // "" this computer
        bool cleared;
    };
    // Marks with status 7, 9 or 2 left by this computer are cleared. The same statuses left by
    // "otherpc" are kept.
    const Case cases[] = {
        {7, "", true}, {9, "", true}, {2, "", true}, {7, "otherpc", false}, {9, "otherpc", false}};
    // Each case gets its own row and folder, starting at REC 10 (DATA/0010).
    int rec = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.host);
        const std::string folder = row(rec, "M" + std::to_string(rec), "印会社", 1, 9);
        ++rec;
        crashedMark(folder, c.status, c.host);
        // The recorder is cleared so that the first text checked comes from this case's check.
        s.dialogs.clear();
        // The check a chosen folder goes through before it is taken.
        const TPathCheck check = TDataSelectChecks(TConnectMode::StandAlone).PathCheck(folder);
        if (c.cleared) {
            // The expected message is built from the status and operator name that crashedMark
            // wrote.
            TDataInfomationRec onFile;
            onFile.Status = c.status;
            onFile.OpName = "経理担当";
            ASSERT_FALSE(s.dialogs.texts().empty());
            EXPECT_EQ(s.dialogs.texts()[0], TDataInfomation::StaleMarkClearedText(folder, onFile));
            EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
            EXPECT_EQ(check, TPathCheck::DataPresent);
        } else {
            EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), std::to_string(c.status));
            EXPECT_NE(check, TPathCheck::DataPresent);
        }
    }
}

TEST_F(DataSentakuBoxWorkTest, InformationClearsTheMarksOfPastingAndNewData) {
    // The details dialog clears marks of statuses 7 and 9 even when they name another computer,
    // unlike PathCheck. REC becomes 27 and then 29.
    for (int status : {7, 9}) {
        SCOPED_TRACE(status);
        const std::string folder = row(20 + status, "C" + std::to_string(status), "印会社", 1, 9);
        crashedMark(folder, status, "otherpc");
        TDataSentakuBox box;
        open(box, {"SyoriType=3"});
        // Rows from the earlier pass stay in the catalogue, so this pass's row is the last one; in
        // the second pass that is row 1 of 2.
        box.FocusRow(box.model()->count() - 1);
        QString shownFolder;
        whenModalOpens([&](QWidget* w) {
            auto* details = qobject_cast<TDataSyosaiInfoBox*>(w);
            ASSERT_NE(details, nullptr);
            shownFolder = details->lblFolder->text();
            details->chkClearStatus->setChecked(true);
            QTest::mouseClick(details->OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(box.btnDataInfo, Qt::LeftButton);
        EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
        // The label may hold more text than the folder, so only containment is checked.
        EXPECT_TRUE(shownFolder.contains(QString::fromStdString(folder)))
            << "shown as it is: " << shownFolder.toStdString();
        box.close();
    }
}

TEST_F(DataSentakuBoxWorkTest, NewDataInARealLaunchTellsThatTheCreationProcessIsMissing) {
    const std::string folder = row(7, "", "", 0, 0);
    // Only the data selection box is registered, so the creation process is missing when F12 asks
    // for new data.
    ClearProcessRegistry();
    RegisterDataSentakuBox();
    InstallFrameworkHooks();
    s.dialogs.answer(MsgResult::Yes); // "新規にデータを作成しますか？"
    whenModalOpens([](QWidget* w) {
        auto* box = qobject_cast<TDataSentakuBox*>(w);
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box->PerfectGrid1, Qt::Key_F12);
    });
    // The box opens modally inside LaunchProcess, where the callback presses F12 on the empty row
    // and answers Yes. The launch then returns something other than 1.
    const int r = LaunchProcess(ProcessDataSenkaku, 1, "SyoriType=3");
    RemoveFrameworkHooks();
    ClearProcessRegistry();
    EXPECT_NE(r, 1);
    EXPECT_EQ(s.dialogs.texts(), (std::vector<std::string>{MsgNewDataQuestion, MsgNoProcessInterface}));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "<none>") << "nothing was created";
}

} // namespace
} // namespace morvik::test
