// The data place dialog driven through its real widgets: naming a place and OK (the place is then offered,
// with its rows), Cancel writing nothing, and a refused edit keeping the dialog open with what was typed.
#include "../support/DmSandbox.h"
#include "GuiTestUtil.h"
#include "dataselect/DataPlaces.h"
#include "dataselect/forms/DataPlaceBox.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik::test {
namespace {

// Each test gets a fresh sandboxed catalogue in `s`, and SetUp resets the data place table with
// the system folder before any dialog is built, so every test starts from the same rows.
class DataPlaceBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside SetUp makes gtest skip the test body, so no test runs against a
        // catalogue that is not connected.
        ASSERT_TRUE(DM().fnAccDefConnected({}, true));
        runSql(s.catalogue(), "EXECUTE PROCEDURE SP_DATAPLACEMAN_INIT('" + Env().SysDir + "');");
    }

    // Every DATAPLACEMAN row becomes "rec:name:path", ordered by REC and joined with '|'. Two
    // snapshots are equal only if no row was added, removed or changed, which is how Cancel and a
    // refused OK are shown to write nothing.
    std::string places() {
        return queryText(s.catalogue(), "SELECT LIST(REC || ':' || NAME || ':' || PATH, '|') FROM "
                                        "(SELECT REC, NAME, PATH FROM DATAPLACEMAN ORDER BY REC)");
    }
    // The extended list's row count as text: it is "0" while no place is saved and "120" after
    // place 3 is saved with OK.
    std::string exRows() { return queryText(s.catalogue(), "SELECT COUNT(*) FROM DATALIST_EX"); }

    // Chooses a table row with the mouse, as the user does.
    static void clickRow(TDataPlaceBox& box, int row) {
        // Column 1 is clicked. An ASSERT in a void helper returns only from the helper, so the
        // calling test goes on after a failed click.
        QTableWidgetItem* item = box.grdPlaces->item(row, 1);
        ASSERT_NE(item, nullptr);
        // The grid has 100 rows, so a row outside the view must be scrolled in first, or the click
        // point from visualItemRect would fall outside the viewport.
        box.grdPlaces->scrollToItem(item);
        QTest::mouseClick(box.grdPlaces->viewport(), Qt::LeftButton, {},
                          box.grdPlaces->visualItemRect(item).center());
        ASSERT_EQ(box.grdPlaces->currentRow(), row);
    }
    // Types text (Japanese too) into a field, replacing what it holds.
    static void type(QLineEdit* field, const QString& text) {
        // Ctrl+A and then Delete clear the field through key events, so the dialog reacts to each
        // edit as it would for a user.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        // Japanese characters have no Qt key code, so each one is sent as Key_unknown carrying the
        // character as event text, which QLineEdit inserts.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // No null check, so call it only for cells the dialog has filled.
    static QString cellText(TDataPlaceBox& box, int row, int column) {
        return box.grdPlaces->item(row, column)->text();
    }

    DmSandbox s;
};

TEST_F(DataPlaceBoxTest, ANamedPlaceIsOfferedAfterOk) {
    TDataPlaceBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("データの場所の設定"));
    EXPECT_EQ(box.grdPlaces->horizontalHeaderItem(0)->text(), QStringLiteral("番号"));
    EXPECT_EQ(box.grdPlaces->horizontalHeaderItem(1)->text(), QStringLiteral("名前"));
    EXPECT_EQ(box.grdPlaces->horizontalHeaderItem(2)->text(), QStringLiteral("パス"));
    // Row index equals place number (row 3 shows "3"). On show, the path of the place first chosen
    // is read-only.
    ASSERT_EQ(box.grdPlaces->rowCount(), 100);
    EXPECT_TRUE(box.txtPath->isReadOnly()) << "the standard place keeps its path";

    // Choosing place 3 loads its empty name and its default path, the system folder plus "03", and
    // makes the path editable.
    clickRow(box, 3);
    EXPECT_EQ(cellText(box, 3, 0), QStringLiteral("3"));
    EXPECT_TRUE(box.txtName->text().isEmpty());
    EXPECT_EQ(box.txtPath->text(), QString::fromStdString(Env().SysDir + "03"));
    EXPECT_FALSE(box.txtPath->isReadOnly());
    type(box.txtName, QStringLiteral("大阪支店"));
    type(box.txtPath, QStringLiteral("/srv/osaka"));
    // The grid cells follow the fields while typing, before OK is pressed.
    EXPECT_EQ(cellText(box, 3, 1), QStringLiteral("大阪支店"));
    EXPECT_EQ(cellText(box, 3, 2), QStringLiteral("/srv/osaka"));

    QTest::mouseClick(box.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    const std::vector<TDataPlace> offered = LoadDataPlaces();
    // Two places are offered, and the second one is place 3, so unnamed places such as 1, 2 and 4
    // are not offered.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].REC, 3);
    EXPECT_EQ(offered[1].NAME, "大阪支店");
    EXPECT_EQ(offered[1].PATH, "/srv/osaka");
    EXPECT_EQ(exRows(), "120");
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST_F(DataPlaceBoxTest, CancelWritesNothing) {
    const std::string before = places();
    TDataPlaceBox box;
    // The callback runs once exec() has shown the modal dialog, so all clicks happen inside exec's
    // event loop.
    whenModalOpens([&](QWidget*) {
        clickRow(box, 5);
        type(box.txtName, QStringLiteral("倉庫"));
        // Edits on two rows, place 5 and place 0, are all dropped by the same Cancel.
        clickRow(box, 0);
        type(box.txtName, QStringLiteral("本社"));
        QTest::mouseClick(box.CancelBtn, Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    EXPECT_EQ(places(), before);
    EXPECT_EQ(exRows(), "0");

    // Shown again, the dialog reads the catalogue, not the dropped edits.
    whenModalOpens([&](QWidget*) {
        EXPECT_EQ(cellText(box, 5, 1), QString());
        QTest::mouseClick(box.CancelBtn, Qt::LeftButton);
    });
    // The return value is not checked; the expectation inside the callback is the check.
    box.exec();
}

TEST_F(DataPlaceBoxTest, ARefusedEditKeepsTheDialogOpenWithWhatWasTyped) {
    const std::string before = places();
    TDataPlaceBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    clickRow(box, 4);
    // 21 characters of 2 bytes each make 42 bytes, over the 40-byte limit the message states.
    type(box.txtName, QString(21, QChar(0x3042))); // 21 double-byte characters: 42 bytes
    // Leaving row 4 for row 6 raises no message, so the length check runs at OK and then selects
    // the offending place again.
    clickRow(box, 6);
    QTest::mouseClick(box.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.grdPlaces->currentRow(), 4) << "the refused place is chosen again";
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{
                  "番号4の名前が長すぎます。\r全角20文字（半角40文字）以内で入力して下さい。"});
    EXPECT_EQ(places(), before);
    EXPECT_EQ(box.txtName->text(), QString(21, QChar(0x3042)));

    // One Backspace leaves 20 characters, which is exactly 40 bytes, so the same OK now succeeds.
    QTest::keyClick(box.txtName, Qt::Key_Backspace);
    QTest::mouseClick(box.OKBtn, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(queryText(s.catalogue(), "SELECT NAME FROM DATAPLACEMAN WHERE REC = 4"),
              std::string(QString(20, QChar(0x3042)).toStdString()));
}

} // namespace
} // namespace morvik::test
