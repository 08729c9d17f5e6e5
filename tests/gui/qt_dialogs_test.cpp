// What the user sees of the message boxes, the notice dialog and the progress dialog.
#include "../support/TempDir.h"
#include "GuiTestUtil.h"
#include "controls/forms/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace morvik;

using test::buttonNamed;
using test::visibleButtons;
using test::whenModalOpens;

// message() blocks until the box closes, so the handler is registered first; it reads the box
// while open and clicking いいえ(&N) inside it is what produces the MsgResult::No checked below.
TEST(QtMessage, ShowsTheTextWithLineBreaksAndTheButtons) {
    QtDialogs dialogs;
    QString title, text;
    QStringList buttons;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = visibleButtons(box);
        buttonNamed(box, QStringLiteral("いいえ(&N)"))->click();
    });
    MsgResult r = dialogs.message(MsgKind::Confirmation, "終了しますか？\r<path>", MsgButtons::YesNo);
    EXPECT_EQ(r, MsgResult::No);
    EXPECT_EQ(title, QStringLiteral("確認"));
    EXPECT_EQ(text, QStringLiteral("終了しますか？\n<path>"));
    // contains() checks only that both captions appear; the order of the buttons and any extra
    // button are not tested here.
    EXPECT_TRUE(buttons.contains(QStringLiteral("はい(&Y)")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("いいえ(&N)")));
}

TEST(QtNotice, InformationWithTwoLinesHasOneCentredOkButton) {
    QtDialogs dialogs;
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(2);
    rec.lines[0].text = "共有データを受け取りました。";
    rec.lines[1].text = "作業後に送信してください。";
    QString title;
    QStringList lines, buttons;
    int buttonCentre = 0, width = 0, height = 0;
    whenModalOpens([&](QWidget* w) {
        title = w->windowTitle();
        // Line labels are looked up by object name Label1 to Label10, and a label counts only if
        // it exists and is visible, so slots for unused lines drop out and the list holds exactly
        // the two texts set above.
        for (int i = 1; i <= 10; ++i) {
            auto* l = w->findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
            if (l && l->isVisible()) lines << l->text();
        }
        buttons = visibleButtons(w);
        auto* ok = buttonNamed(w, QStringLiteral("OK(&O)"));
        buttonCentre = ok->geometry().center().x();
        width = w->width();
        height = w->height();
        ok->click();
    });
    EXPECT_EQ(dialogs.notice(rec), MsgResult::Ok);
    EXPECT_EQ(title, QStringLiteral("情報"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("共有データを受け取りました。"),
                                  QStringLiteral("作業後に送信してください。")}));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK(&O)")});
    // The OK button's horizontal centre must lie within 2 pixels of half the dialog width; for
    // example a 400-pixel-wide dialog needs a centre between 198 and 202, which a right-aligned
    // single button would miss.
    EXPECT_NEAR(buttonCentre, width / 2, 2);
    // The message area ends at the top of the fourth line position (96 dots per inch: 4 x 24), buttons below.
    EXPECT_EQ(height, 4 * 24 + 48);
}

TEST(QtNotice, AgreementEnablesTheFirstButtonAndIsReturned) {
    QtDialogs dialogs;
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(3);
    rec.lines[0].text = "データを送信します。";
    // agreementMode 1 adds the checkbox carrying agreementText and, as the expectations show, a
    // cancel button beside OK, with OK disabled until the box is ticked.
    rec.agreementMode = 1;
    rec.agreementText = "内容を確認しました";
    bool enabledBefore = true, enabledAfter = false;
    QString boxText;
    QStringList buttons;
    whenModalOpens([&](QWidget* w) {
        auto* box = w->findChild<QCheckBox*>();
        boxText = box->text();
        buttons = visibleButtons(w);
        auto* ok = buttonNamed(w, QStringLiteral("OK(&O)"));
        enabledBefore = ok->isEnabled();
        // OK's state is read straight after the click without processing events, so the enabling
        // must happen synchronously inside the checkbox's click handling.
        box->click();
        enabledAfter = ok->isEnabled();
        ok->click();
    });
    EXPECT_EQ(dialogs.notice(rec), MsgResult::Ok);
    EXPECT_EQ(boxText, QStringLiteral("内容を確認しました"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK(&O)"), QStringLiteral("ｷｬﾝｾﾙ(&C)")}));
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    // The ticked box is reported back through the caller's rec, in addition to the returned
    // MsgResult::Ok.
    EXPECT_TRUE(rec.agreementResult);
}

TEST(QtProgress, ShowsCaptionInfoAndCancelWhileTheOwnerIsDisabled) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    // Passing &owner ties the progress window to it: the test expects owner disabled while the
    // window shows and enabled again once it is closed.
    QtDialogs dialogs(&owner);
    auto p = dialogs.progress();
    p->setCaption("連動データの作成");
    p->setInfoLabel("データに接続しています...");
    p->setAviFile("/no/such/progress.avi");
    p->show();

    // progress() hands back a controller, not the form, so the form is found among the top-level
    // widgets; only a visible TxProgressForm counts.
    auto* form = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TxProgressForm*>(w); f && f->isVisible()) return f;
        return static_cast<TxProgressForm*>(nullptr);
    }();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("連動データの作成"));
    EXPECT_EQ(form->infoLabel()->text(), QStringLiteral("データに接続しています..."));
    EXPECT_EQ(visibleButtons(form), QStringList{QStringLiteral("キャンセル")});
    EXPECT_TRUE(form->animationFile().isEmpty()) << "a missing clip shows no animation and no error";
    EXPECT_FALSE(owner.isEnabled());

    p->setInfoLabel("会社データを開いています...");
    EXPECT_EQ(form->infoLabel()->text(), QStringLiteral("会社データを開いています..."));
    EXPECT_FALSE(p->cancelled());
    // Before this click cancelled() is false; the click on the form's button is what sets the flag
    // the controller reports.
    form->cancelButton()->click();
    EXPECT_TRUE(p->cancelled());

    p->close();
    EXPECT_TRUE(owner.isEnabled());
    // Hidden top-level widgets still appear in topLevelWidgets(), so the check below shows that
    // releasing the handle deletes the form rather than only hiding it.
    p.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TxProgressForm*>(w), nullptr);
}

TEST(QtProgress, WithoutCancelTheLabelIsCentredAndAGifBesideTheClipPlays) {
    morvik::test::TempDir dir;
    // A two-frame animated GIF of 1 x 1 pixel.
    static const unsigned char gif[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff,
        0xff, 0xff, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03,
        0x01, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00,
        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x4c, 0x01, 0x00, 0x3b};
    morvik::test::writeBytes(dir.path() / "progress.gif",
                             std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    morvik::test::writeBytes(dir.path() / "progress.avi", "RIFF not a clip Qt can read");

    QtDialogs dialogs;
    auto p = dialogs.progress();
    p->setCaption("作成中");
    p->setInfoLabel("連動データを作成しています...");
    // With the cancel button hidden the form has no cancel button at all, and the label and
    // animation are centred vertically: for a form 100 pixels high the info label sits at y 42 and
    // the animation at y 30.
    p->setCancelBtnShow(false);
    p->setAviFile(dir.file("progress.avi"));
    p->show();
    TxProgressForm* form = nullptr;
    // Unlike the first progress test, this loop keeps the last visible form it finds rather than
    // the first.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TxProgressForm*>(w); f && f->isVisible()) form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(visibleButtons(form).isEmpty());
    EXPECT_EQ(form->cancelButton(), nullptr);
    EXPECT_EQ(form->infoLabel()->y(), form->height() / 2 - 8);
    EXPECT_EQ(form->animationLabel()->y(), form->height() / 2 - 20);
    EXPECT_EQ(form->animationFile(), QString::fromStdString(dir.file("progress.gif")));
    EXPECT_TRUE(form->animeActive());
    // The change reaches the form at once, without an event loop pass in between.
    p->setAnimeActive(false);
    EXPECT_FALSE(form->animeActive());
    p->close();
}

// Closing a controller that was never shown has nothing to restore: owner stays enabled and no
// cancel is recorded.
TEST(QtProgress, CloseWithoutShowIsHarmless) {
    QWidget owner;
    QtDialogs dialogs(&owner);
    auto p = dialogs.progress();
    p->close();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(p->cancelled());
}
