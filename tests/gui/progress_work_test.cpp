// The progress dialog while long work runs: the work runs off the user-interface thread and the animation
// keeps moving; messages the work asks for are shown by the user-interface thread, over the progress
// dialog, and answered back; the modal form with its work; the label below the animation; the program's own
// clip; the notice dialog's ten lines, link line, Escape and Ctrl+C.
#include "GuiTestUtil.h"
#include "controls/forms/GuiThread.h"
#include "controls/forms/QtDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace morvik;
using test::buttonNamed;
using test::visibleTopLevel;
using test::whenModalOpens;

namespace {

// The GIF the build places in the binary folder, which the progress dialog plays.
const QString kProgramClip = QStringLiteral(MORVIK_BINARY_DIR "/progress.gif");

} // namespace

TEST(ProgressClip, TheProgramsClipIsATwelveFrameLoopOf32Pixels) {
    QImageReader reader(kProgramClip);
    ASSERT_TRUE(reader.canRead()) << kProgramClip.toStdString();
    EXPECT_EQ(reader.imageCount(), 12);
    // A loop count of -1 means the animation repeats for ever.
    EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
    std::vector<QImage> frames;
    // QImageReader::read returns a null image once the frames run out.
    for (QImage f = reader.read(); !f.isNull(); f = reader.read())
        frames.push_back(f);
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_EQ(frames[0].size(), QSize(32, 32));
    // The head of the ring moves: no two frames alike.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NE(frames[i], frames[i - 1]) << "frame " << i;
}

TEST(ProgressWork, TheAnimationRunsWhileTheWorkRunsOffTheUiThread) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    QtDialogs dialogs(&owner);
    auto p = dialogs.progress();
    p->setCaption("連動データの作成中");
    p->setInfoLabel("連動データの作成中です…");
    // The AVI name is the clip path with ".gif" (4 characters) replaced by ".avi". The form is
    // expected to play the GIF in its place.
    p->setAviFile((kProgramClip.chopped(4) + QStringLiteral(".avi")).toStdString());
    p->setCancelBtnShow(false);
    p->show();
    auto* form = visibleTopLevel<TxProgressForm>();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->animationFile(), kProgramClip) << "the GIF stands in for the AVI clip";
    QMovie* movie = form->animationLabel()->movie();
    ASSERT_NE(movie, nullptr);

    std::atomic<int> framesSeen{0};
    // The counter is atomic because the work thread reads it while the UI thread increments it.
    QObject::connect(movie, &QMovie::frameChanged, [&] { ++framesSeen; });
    bool onUiThread = true;
    bool ownerEnabledDuringWork = true;
    p->runWork([&] {
        onUiThread = isGuiThread();
        // The owner's state is read through onGuiThread and not directly from the work thread, and
        // the lambda's result comes back as its value.
        ownerEnabledDuringWork = onGuiThread([&] { return owner.isEnabled(); });
        // The work waits until the animation has moved on several frames: only a running event loop on the
        // user-interface thread moves it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The 20-second limit makes an animation that stops fail the test instead of hanging it.
        while (framesSeen < 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_FALSE(onUiThread);
    EXPECT_FALSE(ownerEnabledDuringWork) << "the owner is disabled while the dialog shows";
    EXPECT_GE(framesSeen.load(), 4);
    p->close();
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressWork, AMessageOfTheWorkIsAskedOverTheProgressDialogAndAnswered) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    QtDialogs dialogs(&owner);
    // setDialogs routes showMessage to these dialogs. It is reset to nullptr afterwards so later
    // tests do not see this instance.
    setDialogs(&dialogs);
    auto p = dialogs.progress();
    p->setCancelBtnShow(false);
    p->show();
    bool boxEnabled = false;
    QWidget* boxParent = nullptr;
    QString text;
    whenModalOpens([&](QWidget* w) {
        boxEnabled = w->isEnabled();
        boxParent = w->parentWidget();
        text = qobject_cast<QMessageBox*>(w)->text();
        buttonNamed(w, QStringLiteral("ｷｬﾝｾﾙ(&C)"))->click();
    });
    MsgResult answer = MsgResult::None;
    p->runWork(
        [&] { answer = showMessage(MsgKind::Confirmation, "続行しますか？\r", MsgButtons::OkCancel); });
    setDialogs(nullptr);
    EXPECT_EQ(answer, MsgResult::Cancel);
    // The '\r' line end is shown as '\n'.
    EXPECT_EQ(text, QStringLiteral("続行しますか？\n"));
    EXPECT_TRUE(boxEnabled) << "a box over the disabled owner would not take the click";
    EXPECT_EQ(boxParent, visibleTopLevel<TxProgressForm>());
    p->close();
}

TEST(ProgressWork, AnExceptionOfTheWorkReachesTheCaller) {
    QtDialogs dialogs;
    auto p = dialogs.progress();
    p->setCancelBtnShow(false);
    p->show();
    // The exception thrown on the work thread is raised again from runWork in the calling thread.
    EXPECT_THROW(p->runWork([] { throw std::runtime_error("ディスクがいっぱいです"); }), std::runtime_error);
    p->close();
}

TEST(ProgressDialog, LabelBelowTheAnimationWithAndWithoutCancel) {
    TxAnimeProgressDialog d;
    d.setCaption(QStringLiteral("接続中"));
    d.setInfoLabel(QStringLiteral("会計データに接続中です…"));
    // Three layouts are checked. With the label at the bottom and a cancel button it sits at (20,
    // 52). Without cancel, its y is half the height plus 20. At the right it sits at x 60, half
    // the height minus 8.
    d.setLabelPosition(TxLabelPosition::xlpBottom);
    d.Show();
    ASSERT_NE(d.Handle(), nullptr);
    EXPECT_EQ(d.Handle()->infoLabel()->pos(), QPoint(20, 52));
    EXPECT_NE(d.Handle()->cancelButton(), nullptr);
    d.Close();

    d.setCancelBtnShow(false);
    d.Show();
    EXPECT_EQ(d.Handle()->infoLabel()->y(), d.Handle()->height() / 2 + 20);
    EXPECT_EQ(d.Handle()->cancelButton(), nullptr);
    // Moving the label on an open dialog lays it out again.
    d.setLabelPosition(TxLabelPosition::xlpRight);
    EXPECT_EQ(d.Handle()->infoLabel()->pos(), QPoint(60, d.Handle()->height() / 2 - 8));
    d.Close();
    // Close releases the form, so Handle is null and no animation is active.
    EXPECT_EQ(d.Handle(), nullptr);
    EXPECT_FALSE(d.AnimeActive()) << "no dialog, no animation";
}

TEST(ProgressDialog, ModalWorkRunsOnceShownAndItsExceptionIsRaisedAfterTheDialogClosed) {
    QWidget owner;
    owner.show();
    TxAnimeProgressDialog d;
    d.setCancelBtnShow(false);
    bool wasVisible = false;
    bool closed = false;
    d.OnClose = [&] { closed = true; };
    d.OnShow = [&](TxProgressForm* f) { wasVisible = f->isVisible(); };
    // Show with an owner returns only after the dialog has closed. By then OnShow has seen the
    // form visible, OnClose has run and Handle is null.
    d.Show(&owner);
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(closed);
    EXPECT_EQ(d.Handle(), nullptr);

    d.OnShow = [](TxProgressForm*) { throw std::runtime_error("中断"); };
    // The exception from OnShow reaches the caller only after the dialog is gone, and the owner is
    // enabled again.
    EXPECT_THROW(d.Show(&owner), std::runtime_error);
    EXPECT_EQ(d.Handle(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressDialog, ASystemClipPlaysTheProgramsOwnClip) {
    TxAnimeProgressDialog d;
    d.setCommonAVI(TCommonAVI::aviCopyFiles);
    d.Show();
    // The test program's folder has no clip: no animation, no error.
    EXPECT_EQ(d.Handle()->animationFile(), playableClip(programClip()));
    d.Close();
}

TEST(QtNotice, TenLinesFillThePanelAndCtrlCCopiesTitleAndLines) {
    QtDialogs dialogs;
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(0);
    for (int i = 0; i < 10; ++i)
        rec.lines[static_cast<std::size_t>(i)].text = "行" + std::to_string(i + 1);
    rec.lines[9].text = "とても長い行：" + std::string(60, 'W');
    rec.lines[4].link = "https://tolvan.example/support";
    rec.lines[2].colour = 0x000000FF; // red in Windows colour order
    int height = 0, width = 0, widest = 0, top10 = 0;
    QString linkText, clip;
    Qt::CursorShape linkCursor = Qt::ArrowCursor;
    QColor line3Colour;
    MsgResult escaped = MsgResult::None;
    whenModalOpens([&](QWidget* w) {
        height = w->height();
        width = w->width();
        auto* l10 = w->findChild<QLabel*>(QStringLiteral("Label10"));
        widest = l10->geometry().right();
        top10 = l10->y();
        auto* l5 = w->findChild<QLabel*>(QStringLiteral("Label5"));
        linkText = l5->text();
        linkCursor = l5->cursor().shape();
        line3Colour = w->findChild<QLabel*>(QStringLiteral("Label3"))->palette().color(QPalette::WindowText);
        // Ctrl+C copies the notice before Escape closes it, and the clipboard is read in between.
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        clip = QApplication::clipboard()->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    escaped = dialogs.notice(rec);
    EXPECT_EQ(escaped, MsgResult::Cancel) << "Escape closes the notice";
    EXPECT_EQ(top10, 240);
    EXPECT_EQ(height, 265 + 48) << "ten lines fill the whole message panel";
    EXPECT_EQ(width, std::max(500, widest) + 30);
    EXPECT_GT(widest, 500) << "the long line widens the dialog";
    // The link line is styled blue and underlined, and shows a pointing-hand cursor.
    EXPECT_TRUE(linkText.contains(QStringLiteral("#0000ff"))) << linkText.toStdString();
    EXPECT_TRUE(linkText.contains(QStringLiteral("underline")));
    EXPECT_EQ(linkCursor, Qt::PointingHandCursor);
    EXPECT_EQ(line3Colour, QColor(255, 0, 0));
    // The copy is the title between two dashed rules, then each line's text followed by '\n'. The
    // link line is copied as plain "行5".
    QString expected = QStringLiteral("---------------------------\n警告\n---------------------------\n");
    for (int i = 1; i <= 9; ++i)
        expected += QStringLiteral("行%1\n").arg(i);
    expected += QStringLiteral("とても長い行：") + QString(60, QLatin1Char('W')) + QLatin1Char('\n');
    EXPECT_EQ(clip, expected);
}

TEST(QtNotice, ConfirmationShowsTwoButtonsBesideTheCentre) {
    QtDialogs dialogs;
    // prepare(3) gives the confirmation with two buttons, and one text line is filled.
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(3);
    rec.lines[0].text = "共有データを送信しますか？";
    int okRight = 0, cancelLeft = 0, centre = 0, height = 0;
    whenModalOpens([&](QWidget* w) {
        centre = w->width() / 2;
        height = w->height();
        okRight = buttonNamed(w, QStringLiteral("OK(&O)"))->geometry().right() + 1;
        cancelLeft = buttonNamed(w, QStringLiteral("ｷｬﾝｾﾙ(&C)"))->x();
        buttonNamed(w, QStringLiteral("OK(&O)"))->click();
    });
    EXPECT_EQ(dialogs.notice(rec), MsgResult::Ok);
    // OK's right edge and Cancel's left edge each lie 10 pixels from the dialog's centre.
    EXPECT_EQ(centre - okRight, 10);
    EXPECT_EQ(cancelLeft - centre, 10);
    // With one line the height is 3 × 24 + 48 = 120.
    EXPECT_EQ(height, 3 * 24 + 48) << "one line: the message area ends at the third line position";
}
