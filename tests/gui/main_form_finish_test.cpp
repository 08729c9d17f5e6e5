// Finish and the ways the wizard closes, as the user and the launching window see them: a written file closes
// the form and posts 0; a data set without depreciable assets informs, keeps the form open and a later close
// posts 1; an exporter error and a file that cannot be written fail, close and post 2; Cancel asks first and
// No changes nothing; the close box counts as cancelled; closing releases the data set and the login entry.
#include "WizardSandbox.h"
#include "demo/LedgerGenerator.h"
#include "depreciation/hj19.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Matches the first field of the launch argument "4321,32770,7,…", so the listener receives what
// the form sends to the launching window.
constexpr platform::WindowHandle kWindow = 4321;

class MainFormFinish : public ::testing::Test {
protected:
    void SetUp() override { folder = s.db.dataSet(1); }

    void addAssets(int count) { addDemoAssets(folder, count); }
    // Comma-joined OPCODEs of the current login entries; "" means no one is registered as logged
    // in.
    std::string logons() { return queryText(s.db.catalogue(), "SELECT LIST(OPCODE) FROM LOGONUSERLIST"); }

    // A launched run with the launching window listening, on the confirmation page with the data chosen.
    std::unique_ptr<WizardForm> launchedOnLastPage(const std::string& out) {
        // The launch argument gives the window, 32770, 7 and the output path. At close the form
        // posts "POST 32770 7 <code>" back, where 0 means written, 1 stopped and 2 failed.
        auto w = std::make_unique<WizardForm>(s, std::vector<std::string>{"4321,32770,7," + out});
        EXPECT_EQ(w->created, TFormCreateResult::Created);
        EXPECT_TRUE(w->show());
        w->next();
        // The selection script answers the data-choice dialog with this test's data set.
        selectionScript().choices = {folder};
        w->selectData();
        w->next();
        // In a launched run two next() calls reach page5 with the output path from the argument.
        EXPECT_EQ(w->page(), QStringLiteral("page5"));
        // Cleared so that tests see only the messages from Finish onward.
        s.db.dialogs.clear();
        return w;
    }

    WizardSandbox s;
    std::string folder;
    TempDir out;
    platform::WindowChannelListener window{kWindow};
};

TEST_F(MainFormFinish, WrittenFileInALaunchedRunClosesSilentlyAndPostsZero) {
    addAssets(30);
    auto w = launchedOnLastPage(out.file("rc25.xml"));
    // Discards what the window has received so far, so the later check holds only the closing
    // messages.
    received(window);
    w->next(); // Finish
    EXPECT_TRUE(s.db.dialogs.messages().empty()) << s.db.dialogs.lastText();
    EXPECT_FALSE(w->form->isVisible()) << "the form closed";
    EXPECT_EQ(w->core->FResultCode, TResultCode::Created);
    ASSERT_EQ(s.db.dialogs.progresses().size(), 1u);
    EXPECT_EQ(s.db.dialogs.progresses()[0]->caption, "連動データの作成中");
    EXPECT_EQ(s.db.dialogs.progresses()[0]->infoLabel, "連動データの作成中です…");
    EXPECT_TRUE(s.db.dialogs.progresses()[0]->closed);
    EXPECT_FALSE(s.db.dialogs.busyCursor());
    EXPECT_TRUE(fs::is_regular_file(out.file("rc25.xml")));
    // Closing released the data set and removed the login entry.
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(logons(), "");
    EXPECT_FALSE(DM().IBDatabaseDEF.connected());
    // The FOREGROUND, ENABLE 1 and POST messages are expected only after destroy.
    w->destroy();
    EXPECT_EQ(received(window), (std::vector<std::string>{"FOREGROUND", "ENABLE 1", "POST 32770 7 0"}));
}

TEST_F(MainFormFinish, WrittenFileStartedDirectlyIsReported) {
    addAssets(5);
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {folder};
    w.selectData();
    w.next();
    w.form->Edit4a->setText(QString::fromStdString(out.file("rc25.xml")));
    w.next();
    s.db.dialogs.clear();
    QStringList opened;
    // Captures the folder instead of opening it. The Yes answer queued below makes the form call
    // it with the output folder.
    w.form->OpenFolder = [&opened](const QString& f) { opened << f; };
    s.db.dialogs.answer(MsgResult::Yes);
    w.next();
    // The file is named, and its folder offered.
    ASSERT_EQ(s.db.dialogs.texts(),
              std::vector<std::string>{"中間ファイルが作成されました。\r" + out.file("rc25.xml") +
                                       "\r\r保存先のフォルダを開きますか？"});
    EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_EQ(s.db.dialogs.messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(opened, QStringList{QString::fromStdString(out.path().string())});
    EXPECT_EQ(w.core->FResultCode, TResultCode::Created);
    EXPECT_FALSE(w.form->isVisible());
}

TEST_F(MainFormFinish, NoDepreciableAssetInformsKeepsTheFormAndALaterCloseBoxPostsOne) {
    // No assets were added, so Finish informs, sets Stopped, writes no file and leaves the form on
    // page5; only the later close box posts 1.
    auto w = launchedOnLastPage(out.file("rc25.xml"));
    received(window);
    w->next();
    ASSERT_EQ(s.db.dialogs.texts(), std::vector<std::string>{"対象の減価償却資産が登録されていません。\r\r"});
    EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_TRUE(w->form->isVisible()) << "the wizard stays on its last page";
    EXPECT_EQ(w->page(), QStringLiteral("page5"));
    EXPECT_EQ(w->core->FResultCode, TResultCode::Stopped);
    EXPECT_FALSE(fs::exists(out.file("rc25.xml")));
    EXPECT_TRUE(s.db.dialogs.progresses()[0]->closed);

    // The window manager's close.
    w->form->close();
    EXPECT_FALSE(w->form->isVisible());
    w->destroy();
    EXPECT_EQ(received(window), (std::vector<std::string>{"FOREGROUND", "ENABLE 1", "POST 32770 7 1"}));
}

TEST_F(MainFormFinish, ExporterErrorFailsClosesAndPostsTwo) {
    addAssets(3);
    // Clearing SYUTODATE on every asset makes the exporter throw. Three messages follow, from the
    // exception up to the file failure, and the run posts 2.
    runSql(DmSandbox::companyFile(folder), "UPDATE KS_SISAN SET SYUTODATE = NULL;");
    auto w = launchedOnLastPage(out.file("rc25.xml"));
    received(window);
    w->next();
    ASSERT_EQ(s.db.dialogs.texts(),
              (std::vector<std::string>{"例外エラー\r取得年月が設定されていません。\r\r",
                                        "減価償却資産の取得に失敗しました。\r\r",
                                        "中間ファイルの作成に失敗しました。\r"}));
    ASSERT_EQ(s.db.dialogs.messages().size(), 3u);
    EXPECT_EQ(s.db.dialogs.messages()[2].kind, MsgKind::Error);
    EXPECT_FALSE(w->form->isVisible());
    EXPECT_FALSE(fs::exists(out.file("rc25.xml")));
    w->destroy();
    EXPECT_EQ(received(window), (std::vector<std::string>{"FOREGROUND", "ENABLE 1", "POST 32770 7 2"}));
}

TEST_F(MainFormFinish, AMissingOutputFolderFailsWithTheFailureAndThenTheReason) {
    addAssets(3);
    // The launched run reaches page5 with this path, so the missing folder shows only when Finish
    // writes. The failure message comes first, then the reason naming the folder.
    auto w = launchedOnLastPage(out.file("no/such/folder/rc25.xml"));
    received(window);
    w->next();
    ASSERT_EQ(s.db.dialogs.messages().size(), 2u) << ::testing::PrintToString(s.db.dialogs.texts());
    EXPECT_EQ(s.db.dialogs.messages()[0].text, "中間ファイルの作成に失敗しました。\r");
    EXPECT_NE(s.db.dialogs.messages()[1].text.find(out.file("no/such/folder")), std::string::npos)
        << s.db.dialogs.messages()[1].text;
    EXPECT_EQ(w->core->FResultCode, TResultCode::Failed);
    EXPECT_FALSE(w->form->isVisible());
    w->destroy();
    EXPECT_EQ(received(window), (std::vector<std::string>{"FOREGROUND", "ENABLE 1", "POST 32770 7 2"}));
}

TEST_F(MainFormFinish, CancelAsksAndOnlyYesCloses) {
    auto w = launchedOnLastPage(out.file("rc25.xml"));
    received(window);
    // No keeps the form open with FResultCode still Failed. The second click, answered Yes, sets
    // Stopped, releases the data set and posts 1.
    s.db.dialogs.answer(MsgResult::No);
    QTest::mouseClick(w->form->btnCancel, Qt::LeftButton);
    EXPECT_EQ(
        s.db.dialogs.texts(),
        std::vector<std::string>{
            "[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"});
    EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_EQ(s.db.dialogs.messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(w->form->isVisible());
    EXPECT_EQ(w->core->FResultCode, TResultCode::Failed);

    s.db.dialogs.answer(MsgResult::Yes);
    QTest::mouseClick(w->form->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w->form->isVisible());
    EXPECT_EQ(w->core->FResultCode, TResultCode::Stopped);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1") << "the data set is released";
    w->destroy();
    EXPECT_EQ(received(window), (std::vector<std::string>{"FOREGROUND", "ENABLE 1", "POST 32770 7 1"}));
}

} // namespace
} // namespace morvik::test
