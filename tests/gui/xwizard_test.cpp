// The wizard page container driven through its real buttons: captions, the Back button, refused pages,
// the finish press on the last page, and page names.
#include "controls/forms/xWizard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morvik;

namespace {

// A window with a wizard of `pages` pages ("p1", "p2", ...) and two buttons, and a log of its events.
struct WizardHost {
    // Each handler appends one tag to log, so a test can compare the exact order of events that
    // the wizard raises for one button press.
    explicit WizardHost(int pages) {
        window.resize(400, 300);
        wizard = new TxWizard(&window);
        for (int i = 1; i <= pages; ++i)
            wizard->addPage(QStringLiteral("p%1").arg(i));
        back = new QPushButton(&window);
        next = new QPushButton(&window);
        wizard->setBackButton(back);
        wizard->setNextButton(next);
        // The handler answers through its reference argument with allowNext as it is at press
        // time, so a test refuses a step by clearing allowNext before pressing. The tag records
        // whether the wizard reported being on its last page.
        wizard->OnNextClicking = [this](QObject*, bool finalState, bool& allow) {
            log.push_back(finalState ? "clicking(final)" : "clicking");
            allow = allowNext;
        };
        wizard->OnNextClick = [this](QObject*, bool finalState) {
            log.push_back(finalState ? "click(final)" : "click");
        };
        wizard->OnBackClick = [this](QObject*) { log.push_back("back"); };
        // activePage() is read inside the handler, so the tag names the page already moved to. For
        // example, the first Next on a three-page wizard logs "changed:p2".
        wizard->OnPageChanged = [this](QObject*) {
            log.push_back("changed:" + wizard->activePage().toStdString());
        };
        // The window is shown so that isVisible() on the Back button can report true; under a
        // hidden parent window it is false on every page.
        window.show();
    }
    // QTest::mouseClick sends a real press and release, so the wizard gets the same click that a
    // user's mouse would give it.
    void pressNext() { QTest::mouseClick(next, Qt::LeftButton); }
    void pressBack() { QTest::mouseClick(back, Qt::LeftButton); }
    bool backShown() const { return back->isVisible(); }

    QWidget window;
    TxWizard* wizard = nullptr;
    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
    // Read by the clicking handler on every press; true lets each step through.
    bool allowNext = true;
    std::vector<std::string> log;
};

} // namespace

// With one page, the first page is also the last. Next shows the last-page caption from the start,
// and a press reports the final click with no page change. Back stays hidden but still raises its
// event.
TEST(TxWizard, OnePageWizardFinishesFromTheStart) {
    WizardHost h(1);
    EXPECT_EQ(h.next->text(), QStringLiteral("完了(&F)"));
    EXPECT_FALSE(h.backShown());
    h.pressNext();
    EXPECT_EQ(h.log, (std::vector<std::string>{"clicking", "click(final)"}));
    EXPECT_EQ(h.wizard->currentIndex(), 0);
    EXPECT_FALSE(h.backShown());
    h.log.clear();
    h.pressBack();
    EXPECT_EQ(h.log, std::vector<std::string>{"back"});
    EXPECT_FALSE(h.backShown());
}

// A refused press logs only "clicking": no changed or click event follows, and the page, the
// caption and the Back button stay as they were.
TEST(TxWizard, RefusedNextChangesNothing) {
    WizardHost h(3);
    h.pressNext();
    ASSERT_EQ(h.wizard->activePage(), QStringLiteral("p2"));
    h.log.clear();
    h.allowNext = false;
    h.pressNext();
    EXPECT_EQ(h.log, std::vector<std::string>{"clicking"}) << "no click event, no page change";
    EXPECT_EQ(h.wizard->activePage(), QStringLiteral("p2"));
    EXPECT_EQ(h.next->text(), QStringLiteral("次へ(&N) >"));
    EXPECT_TRUE(h.backShown());

    // Refused on the last page: no finish either.
    h.allowNext = true;
    // allowNext is true again here, so this press moves from p2 to p3 and the refusal below
    // happens on the last page.
    h.pressNext();
    h.log.clear();
    h.allowNext = false;
    h.pressNext();
    EXPECT_EQ(h.log, std::vector<std::string>{"clicking"});
    EXPECT_EQ(h.next->text(), QStringLiteral("完了(&F)"));
}

// On a forward step the log order is clicking, changed, click. On a back step the changed event
// comes before back.
TEST(TxWizard, ForwardToTheLastPageAndBackToTheFirst) {
    WizardHost h(3);
    EXPECT_EQ(h.back->text(), QStringLiteral("< 戻る(&B)"));
    EXPECT_EQ(h.next->text(), QStringLiteral("次へ(&N) >"));
    EXPECT_FALSE(h.backShown());

    h.pressNext();
    EXPECT_EQ(h.log, (std::vector<std::string>{"clicking", "changed:p2", "click"}));
    EXPECT_TRUE(h.backShown());
    EXPECT_EQ(h.next->text(), QStringLiteral("次へ(&N) >"));

    h.pressNext();
    EXPECT_EQ(h.wizard->activePage(), QStringLiteral("p3"));
    EXPECT_EQ(h.next->text(), QStringLiteral("完了(&F)"));

    // Finish on the last page reports and stays.
    h.log.clear();
    h.pressNext();
    EXPECT_EQ(h.log, (std::vector<std::string>{"clicking", "click(final)"}));
    EXPECT_EQ(h.wizard->activePage(), QStringLiteral("p3"));

    h.log.clear();
    h.pressBack();
    // Back raises changed before back, the reverse of the order seen on a forward step.
    EXPECT_EQ(h.log, (std::vector<std::string>{"changed:p2", "back"}));
    EXPECT_EQ(h.next->text(), QStringLiteral("次へ(&N) >"));
    EXPECT_TRUE(h.backShown());

    h.pressBack();
    EXPECT_EQ(h.wizard->activePage(), QStringLiteral("p1"));
    EXPECT_FALSE(h.backShown());
    EXPECT_EQ(h.next->text(), QStringLiteral("次へ(&N) >"));
}

// There are two header lines and one info line for three pages. A page past the end of a list
// leaves its label as the previous page set it. Attaching a label sets its text at once from the
// entry for page 1.
TEST(TxWizard, HeaderAndInfoLinesFollowThePageWhereTheyExist) {
    WizardHost h(3);
    QLabel header(&h.window), info(&h.window);
    // The text set here is replaced as soon as the label is attached, which shows that attaching
    // sets the label's text.
    header.setText(QStringLiteral("unchanged"));
    h.wizard->setHeaderCaption({QStringLiteral("見出し1"), QStringLiteral("見出し2")});
    h.wizard->setInfoCaption({QStringLiteral("説明1")});
    h.wizard->setLblHeader(&header);
    h.wizard->setLblInfo(&info);
    EXPECT_EQ(header.text(), QStringLiteral("見出し1"));
    EXPECT_EQ(info.text(), QStringLiteral("説明1"));
    h.pressNext();
    EXPECT_EQ(header.text(), QStringLiteral("見出し2"));
    EXPECT_EQ(info.text(), QStringLiteral("説明1")) << "no line for page 2: the label stays";
    h.pressNext();
    EXPECT_EQ(header.text(), QStringLiteral("見出し2")) << "no line for page 3: the label stays";
    h.pressBack();
    h.pressBack();
    EXPECT_EQ(header.text(), QStringLiteral("見出し1"));
}

// Deleting p3 of four moves p4 to index 2, so two Next presses from p1 reach p4, which is now the
// last page with the last-page caption. Deleting the same name again returns false.
TEST(TxWizard, PagesAreFoundAndDeletedByName) {
    WizardHost h(4);
    EXPECT_EQ(h.wizard->pageIndexOf(QStringLiteral("p3")), 2);
    EXPECT_TRUE(h.wizard->deletePage(QStringLiteral("p3")));
    EXPECT_FALSE(h.wizard->deletePage(QStringLiteral("p3")));
    EXPECT_EQ(h.wizard->count(), 3);
    EXPECT_EQ(h.wizard->pageName(2), QStringLiteral("p4"));
    EXPECT_EQ(h.wizard->page(QStringLiteral("p3")), nullptr);
    h.pressNext();
    h.pressNext();
    EXPECT_EQ(h.wizard->activePage(), QStringLiteral("p4"));
    EXPECT_EQ(h.next->text(), QStringLiteral("完了(&F)"));
}
