// The shared-data server selection driven through its real widgets: a share listed from its folders with
// members under their area, an area chosen, areas that are refused (a missing share, a member, damaged data,
// data already in the catalogue) and new area folders.
#include "../dataselect/DselSandbox.h"
#include "GuiTestUtil.h"
#include "dataselect/forms/DataSentakuBox.h"
#include "dataselect/forms/ServerSentakuBox.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvik::test {
namespace {

namespace fs = std::filesystem;

class ServerSentakuBoxTest : public ::testing::Test {
protected:
    static QStringList column(TServerSentakuBox& box, int c) {
        QStringList out;
        for (int i = 0; i < box.model()->rowCount(); ++i)
            out << box.model()->item(i, c)->text();
        return out;
    }
    // Shows the dialog preset with `folder` and waits until its list has been read.
    void open(TServerSentakuBox& box, const std::string& folder) {
        box.SetServerFolder(folder);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // The list is read by a zero timer once the dialog shows.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    std::string area(const std::string& name) const { return platform::joinPath(s.server(), name); }

    DselSandbox s;
};

TEST_F(ServerSentakuBoxTest, AShareWithoutAListIsRebuiltWithMembersUnderTheirAreaAndAnAreaIsChosen) {
    s.dataFolder(area("A"), DselSandbox::info("本店データ", "甲商事", GassanConsolidated));
    s.dataFolder(area("A/B"), DselSandbox::info("", "乙商事"));
    s.dataFolder(area("A/C"), DselSandbox::info("丙支店", "丙商事"));
    fs::create_directories(area("D"));

    // Without a last server folder the dialog waits; the folder is chosen with "参照...".
    TServerSentakuBox box;
    open(box, "");
    EXPECT_EQ(box.windowTitle(), QStringLiteral("共有データの選択"));
    EXPECT_TRUE(s.dialogs.texts().empty());
    EXPECT_EQ(box.model()->rowCount(), 0);
    whenModalOpens([&](QWidget* w) {
        auto* chooser = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        // Typed as a user does (selectFile() goes through the file model, which fills itself on a thread).
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(s.server()));
        static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(box.btnBrowse, Qt::LeftButton);
    EXPECT_EQ(box.edtServerFolder->text(), QString::fromStdString(s.server()));
    EXPECT_EQ(column(box, 2), (QStringList{"本店データ", "01 乙商事", "02 丙支店", "空き領域"}));
    EXPECT_EQ(column(box, 0), (QStringList{"1", "", "", "2"}));
    EXPECT_EQ(column(box, 3), (QStringList{"21 期", "21 期", "21 期", ""}));
    EXPECT_EQ(column(box, 4)[3], QStringLiteral("～"));
    EXPECT_EQ(column(box, 5)[2], QString::fromStdString(area("A/C")));
    // The list is kept: rows for the areas, the members below the area's row.
    EXPECT_EQ(
        s.rows("SELECT ENTTEXT, SHOUGOU, GASSAN FROM SERVERDATALIST ORDER BY PASNAME"),
        (std::vector<std::vector<std::string>>{{"本店データ", "甲商事", "1"}, {EmptyAreaName, "", "0"}}));
    EXPECT_EQ(s.column("SELECT ENTTEXT FROM CHILD_SERVERDATALIST ORDER BY ROWNO"),
              (std::vector<std::string>{"乙商事", "丙支店"}));

    // A member is not a data set of its own.
    box.FocusRow(1);
    EXPECT_FALSE(box.btnSelect->isEnabled());
    QTest::keyClick(box.grdServer, Qt::Key_Return);
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{MsgServerMemberChosen});
    EXPECT_TRUE(box.isVisible());

    box.FocusRow(0);
    EXPECT_TRUE(box.btnSelect->isEnabled());
    QTest::keyClick(box.grdServer, Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ServerFolder(), s.server());
    EXPECT_EQ(box.DataFolder(), area("A"));
    EXPECT_EQ(box.DataName(), "本店データ");
}

TEST_F(ServerSentakuBoxTest, AnEmptyAreaIsChosenByDoubleClickAndTheListIsReadFromTheTableNextTime) {
    fs::create_directories(area("D"));
    {
        TServerSentakuBox first;
        open(first, s.server());
        ASSERT_EQ(first.model()->rowCount(), 1);
    }
    // A folder added since is not listed until the list is rebuilt.
    s.dataFolder(area("E"), DselSandbox::info("新規データ", "戊商事"));
    TServerSentakuBox box;
    open(box, s.server());
    EXPECT_EQ(column(box, 2), QStringList{EmptyAreaName});
    s.dialogs.answer(MsgResult::Yes);
    QTest::mouseClick(box.btnRebuild, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{FormatServerText(MsgServerListRebuildQuestion, s.server())});
    EXPECT_EQ(column(box, 2), (QStringList{EmptyAreaName, "新規データ"}));

    // The folder header sorts ascending, then descending.
    const QHeaderView* h = box.grdServer->horizontalHeader();
    const QPoint folderHeader(h->sectionViewportPosition(5) + 10, 5);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, folderHeader);
    EXPECT_EQ(box.model()->horizontalHeaderItem(5)->text(), QStringLiteral("データフォルダ▲"));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, folderHeader);
    EXPECT_EQ(box.model()->horizontalHeaderItem(5)->text(), QStringLiteral("データフォルダ▼"));
    EXPECT_EQ(column(box, 2), (QStringList{"新規データ", EmptyAreaName}));

    const QPoint cell = box.grdServer->visualRect(box.model()->index(1, 2)).center();
    QTest::mouseClick(box.grdServer->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(box.grdServer->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.DataFolder(), area("D"));
    EXPECT_EQ(box.DataName(), EmptyAreaName);
}

TEST_F(ServerSentakuBoxTest, AMissingShareIsRefusedWithItsName) {
    const std::string missing = s.server() + "/gone";
    TServerSentakuBox box;
    open(box, missing);
    ASSERT_TRUE(waitFor([&] { return !s.dialogs.texts().empty(); }));
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{FormatServerText(MsgServerFolderMissing, missing)});
    EXPECT_EQ(box.model()->rowCount(), 0);
    EXPECT_FALSE(box.btnSelect->isEnabled());
    EXPECT_FALSE(box.btnNewArea->isEnabled());
    QTest::keyClick(box.grdServer, Qt::Key_Return);
    EXPECT_TRUE(box.isVisible());

    // The folder line takes another folder; Enter lists it without choosing anything.
    fs::create_directories(area("sv0001"));
    box.edtServerFolder->setFocus();
    box.edtServerFolder->selectAll();
    QTest::keyClicks(box.edtServerFolder, QString::fromStdString(s.server()));
    QTest::keyClick(box.edtServerFolder, Qt::Key_Return);
    EXPECT_EQ(column(box, 5), QStringList{QString::fromStdString(area("sv0001"))});
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(s.dialogs.texts().size(), 1u);

    // A share that goes away after it was listed is refused when an area is chosen.
    fs::remove_all(s.server());
    QTest::mouseClick(box.btnSelect, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.lastText(), FormatServerText(MsgServerFolderMissing, s.server()));
    EXPECT_TRUE(box.isVisible());
}

TEST_F(ServerSentakuBoxTest, DamagedDataAndDataAlreadyInTheCatalogueAreRefused) {
    TDataInfomationRec damaged = DselSandbox::info("破損データ", "破損商事");
    damaged.Status = 10;
    s.dataFolder(area("A"), damaged);
    s.dataFolder(area("B"), DselSandbox::info("登録済", "登録商事"));
    s.dataFolder(area("C"), DselSandbox::info("後で破損", "丙商事"));
    s.precreateRows(3);
    s.exec("UPDATE DATALIST SET NETDRIVE=1, ENTTEXT='登録済', PASNAME='" + area("B") + "' WHERE REC=3");

    TServerSentakuBox box;
    open(box, s.server());
    ASSERT_EQ(column(box, 2), (QStringList{"破損データ", "登録済", "後で破損"}));
    EXPECT_EQ(box.model()->item(0, 1)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(s.column("SELECT DATA_STATUS FROM SERVERDATALIST ORDER BY PASNAME"),
              (std::vector<std::string>{"1", "0", "0"}));
    // Damage found after the list was read counts as well.
    damaged.DataListName = "後で破損";
    s.dataFolder(area("C"), damaged);

    struct Case {
        int row;
        std::string text;
    };
    for (const Case& c : {Case{0, FormatServerText(MsgServerAreaDamaged, area("A"))},
                          Case{1, FormatServerText(MsgServerAreaRegistered, area("B"))},
                          Case{2, FormatServerText(MsgServerAreaDamaged, area("C"))}}) {
        s.dialogs.clear();
        box.FocusRow(c.row);
        QTest::mouseClick(box.btnSelect, Qt::LeftButton);
        EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{c.text}) << c.row;
        EXPECT_TRUE(box.isVisible());
    }
    QTest::keyClick(box.grdServer, Qt::Key_Escape);
    EXPECT_EQ(box.result(), QDialog::Rejected);
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(fs::exists(area(name) + "/tlvacc.fdb")) << "a refused area is never touched";
}

TEST_F(ServerSentakuBoxTest, NewAreasAreCreatedAfterAskingAndNeverTakeOverAFolder) {
    // Quotes, "%" and "_" in the share's name are taken as written.
    const std::string share = s.server() + "/it's_100%";
    fs::create_directories(share);
    TServerSentakuBox box;
    open(box, share);
    ASSERT_EQ(box.model()->rowCount(), 0);
    ASSERT_TRUE(box.btnNewArea->isEnabled());

    s.dialogs.answer(MsgResult::No);
    QTest::mouseClick(box.btnNewArea, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{FormatServerText(MsgServerNewAreaQuestion, share, "sv0001")});
    EXPECT_FALSE(fs::exists(share + "/sv0001"));

    s.dialogs.answers({MsgResult::Yes, MsgResult::Yes});
    QTest::mouseClick(box.btnNewArea, Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(share + "/sv0001"));
    QTest::mouseClick(box.btnNewArea, Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(share + "/sv0002"));
    EXPECT_EQ(column(box, 2), (QStringList{NewAreaName, NewAreaName}));
    EXPECT_EQ(box.FocusedRow(), 1) << "the new area is focused";

    // sv0003 made by hand meanwhile is passed over.
    fs::create_directories(share + "/sv0003");
    s.dialogs.answer(MsgResult::Yes);
    QTest::mouseClick(box.btnNewArea, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.texts().back(), FormatServerText(MsgServerNewAreaQuestion, share, "sv0004"));
    EXPECT_EQ(column(box, 5).last(), QString::fromStdString(share + "/sv0004"));
    EXPECT_EQ(s.column("SELECT PASNAME FROM SERVERDATALIST ORDER BY PASNAME"),
              (std::vector<std::string>{share + "/sv0001", share + "/sv0002", share + "/sv0004"}));

    QTest::mouseClick(box.btnSelect, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ServerFolder(), share);
    EXPECT_EQ(box.DataFolder(), share + "/sv0004");
    EXPECT_EQ(box.DataName(), NewAreaName);
}

} // namespace
} // namespace morvik::test

namespace morvik::test {
namespace {

// "共有取得" of the selection dialog on an empty local row: the server selection opens preset with the last
// server folder, and the chosen area's data is received into the row's working folder.
TEST(SharedGetOnAnEmptyRow, TheChosenAreaBecomesTheRowsReceivedSharedData) {
    DselSandbox s;
    s.precreateRows(3);
    const std::string area = platform::joinPath(s.server(), "sv0001");
    s.dataFolder(area, DselSandbox::info("共有本店", "株式会社みなと"), "server database");
    SysDef().Columns.ZenkaiDrive = s.server();
    TDataSentakuBox box;
    box.SetParams({"SyoriType=3"});
    ASSERT_TRUE(box.OpenList());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.FocusRow(1);
    ASSERT_TRUE(box.btnKyoyuDataDown->isEnabled());

    whenModalOpens([&](QWidget* w) {
        auto* server = qobject_cast<TServerSentakuBox*>(w);
        ASSERT_NE(server, nullptr);
        for (int i = 0; i < 50 && server->model()->rowCount() == 0; ++i)
            QTest::qWait(20);
        ASSERT_EQ(server->model()->rowCount(), 1);
        server->FocusRow(0);
        QTest::mouseClick(server->btnSelect, Qt::LeftButton);
    });
    QTest::mouseClick(box.btnKyoyuDataDown, Qt::LeftButton);

    EXPECT_EQ(DselSandbox::dbTag(s.work(2)), "server database");
    EXPECT_EQ(s.rows("SELECT NETDRIVE, KYOYULOCK, ENTTEXT, PASNAME FROM DATALIST WHERE REC=2"),
              (std::vector<std::vector<std::string>>{{"1", "1", "共有本店", area}}));
    EXPECT_EQ(DselSandbox::status(area, "SHARE_STATUS"), "2");
    EXPECT_EQ(box.FocusedRow(), 1);
    EXPECT_EQ(box.model()->row(1).cells[2], QStringLiteral("共有本店"));
    EXPECT_TRUE(box.btnKyoyuDataUp->isEnabled()) << "received data can be sent back";
    EXPECT_EQ(SysDef().Columns.ZenkaiDrive, s.server());
    SysDef() = TSysDefSettings{};
}

} // namespace
} // namespace morvik::test
