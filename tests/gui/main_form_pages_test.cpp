// The wizard's pages driven through the real buttons: the selection warning and focus, the data selected
// through the registry's selection process, the output-file checks (empty, a folder, a file directly in the
// root), the summary with its dates in the operator's calendar and a fiscal year of 0, the launched run
// without the output-file page, a refused data version, and the output-file dialog.
#include "WizardSandbox.h"
#include "database/records/Gengo.h"
#include "depreciation/hj19.h"
#include "platform/Paths.h"

#include <QFileDialog>
#include <QLineEdit>

namespace morvik::test {
namespace {

// Each test gets its own WizardSandbox, built before SetUp runs, and the folder of its data set 1,
// which the selection script later returns as the user's choice.
class MainFormPages : public ::testing::Test {
protected:
    void SetUp() override { folder = s.db.dataSet(1); }

    // From page 1 to page 2 and the data chosen there.
    void toSelectedPage2(WizardForm& w) {
        ASSERT_TRUE(w.show());
        w.next();
        ASSERT_EQ(w.page(), QStringLiteral("page2"));
        // The choices must be in place before selectData(), which opens the selection and takes
        // its answers from the script in order.
        selectionScript().choices = {folder};
        w.selectData();
    }

    WizardSandbox s;
    std::string folder;
};

TEST_F(MainFormPages, NextBeforeASelectionWarnsAndFocusesTheSelectionButton) {
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page2"));
    EXPECT_FALSE(w.form->Button1->isHidden());
    // Dialogs are cleared here so that the exact-list check below counts only what the second
    // next() shows.
    s.db.dialogs.clear();
    // Focus is put on Button2 first, so the last check proves next() moved it to the selection
    // button rather than finding it there.
    w.form->Button2->setFocus();
    w.next();
    EXPECT_EQ(w.page(), QStringLiteral("page2"));
    // ASSERT rather than EXPECT, because messages()[0] below would read past an empty list.
    ASSERT_EQ(s.db.dialogs.texts(), std::vector<std::string>{MsgNoDataSelected});
    EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Warning);
    EXPECT_EQ(QApplication::focusWidget(), w.form->btnDataSentaku);
}

TEST_F(MainFormPages, SelectionFillsTheListAndTheOutputFileIsChecked) {
    WizardForm w(s);
    toSelectedPage2(w);
    ASSERT_EQ(selectionScript().params.size(), 1u) << ::testing::PrintToString(s.db.dialogs.texts());
    // The selection process receives one fixed list of six name=value parameters per opening, and
    // their order is part of the check.
    EXPECT_EQ(selectionScript().params[0],
              (std::vector<std::string>{"SyoriType=3", "JyokenSet=1", "DataType=-13", "CodeType=0",
                                        "DataVerMajor=9", "FormStyle=2"}));
    EXPECT_EQ(
        w.rows(),
        (QStringList{QStringLiteral("データ区分=法人"), QStringLiteral("会社名=株式会社テスト商事"),
                     QStringLiteral("会計年度=12期"), QStringLiteral("会計期間=2023/04/01 ～ 2024/03/31"),
                     QStringLiteral("データフォルダ=") + QString::fromStdString(folder)}));
    EXPECT_TRUE(w.core->FCompanyDbOpen);
    // Status "2" marks the data set in use and "1" free, as the messages in later tests state.
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "2") << "the data set is marked in use";
    // Connecting shows exactly one progress window, without a cancel button, and it is closed
    // again before selectData() returns.
    ASSERT_EQ(s.db.dialogs.progresses().size(), 1u);
    EXPECT_EQ(s.db.dialogs.progresses()[0]->caption, "接続中");
    EXPECT_EQ(s.db.dialogs.progresses()[0]->infoLabel, "会計データに接続中です…");
    EXPECT_EQ(s.db.dialogs.progresses()[0]->aviFile, s.db.box.dir("install/bin/progress.avi"));
    EXPECT_FALSE(s.db.dialogs.progresses()[0]->cancelBtnShow);
    EXPECT_TRUE(s.db.dialogs.progresses()[0]->closed);

    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page4"));
    struct Case {
        const char* typed;
        std::string warning;
    };
    // An empty name and a path ending in a slash both give MsgNoExportFile, while a file directly
    // under "/" gets its own two-line warning.
    const Case refused[] = {
        {"", MsgNoExportFile},
        {"/srv/out/", MsgNoExportFile},
        {"/rc25.xml", "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                      "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r"},
    };
    // The wizard's own data is no output either (the database of the chosen data set).
    const std::string database = DmSandbox::companyFile(folder);
    // typed is a bare pointer, so database must outlive every use of cases; both live to the end
    // of the test.
    const Case own{database.c_str(),
                   "中間ファイルの保存先にデータベースファイルは指定できません。\r" + database + "\r"};
    std::vector<Case> cases(std::begin(refused), std::end(refused));
    cases.push_back(own);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s.db.dialogs.clear();
        w.form->Edit4a->setText(QString::fromUtf8(c.typed));
        // Button2's caption is spoiled before each next(), so the check after it proves a refused
        // next() sets the page-4 caption again.
        w.form->Button2->setText(QStringLiteral("changed"));
        w.next();
        EXPECT_EQ(w.page(), QStringLiteral("page4"));
        ASSERT_EQ(s.db.dialogs.texts(), std::vector<std::string>{c.warning});
        EXPECT_EQ(w.form->Button2->text(), QStringLiteral("次へ(&N) >"));
    }

    // A file in a folder of the root passes; a bare name lies in the Documents folder, as the summary says.
    std::filesystem::create_directories(s.documents());
    s.db.dialogs.clear();
    w.form->Edit4a->setText(QStringLiteral("rc25.xml"));
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page5"));
    EXPECT_TRUE(s.db.dialogs.messages().empty());
    EXPECT_EQ(w.form->Button2->text(), QStringLiteral("完了(&F)"));
    // Month and day take two places each, so 4/1 is written " 4月 1日" and 3/31 "3月31日". The fiscal
    // year is "12 期" with a space, unlike the "12期" of the rows, and the text ends at the path
    // with no newline.
    const std::string expected = "【連動元情報】\n"
                                 " 会社名        : 株式会社テスト商事\n"
                                 " 会計年度      : 12 期\n"
                                 " 会計期間      : 2023年 4月 1日 ～ 2024年 3月31日\n"
                                 "\n"
                                 "【中間ﾌｧｲﾙ】\n"
                                 " " +
                                 s.documents() + "/rc25.xml";
    EXPECT_EQ(w.summary().toStdString(), expected);
    // The exporter holds the resolved full path, not the bare name that was typed.
    EXPECT_EQ(w.core->exporter()->FExportFile, s.documents() + "/rc25.xml");

    // Back to page 4 and a file in another folder: the summary follows.
    w.back();
    ASSERT_EQ(w.page(), QStringLiteral("page4"));
    EXPECT_EQ(w.form->Button2->text(), QStringLiteral("次へ(&N) >"));
    const QString other = QString::fromStdString(s.db.box.dir("out") + "/rc25.xml");
    std::filesystem::create_directories(s.db.box.dir("out"));
    w.form->Edit4a->setText(other);
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page5"));
    EXPECT_TRUE(w.summary().endsWith(QStringLiteral("【中間ﾌｧｲﾙ】\n ") + other));
}

// A fiscal year of 0 is shown as "-", and the era option changes both the rows and the summary.
TEST_F(MainFormPages, LaunchedRunSummaryHasNoFileBlockAndEraDatesFollowTheCalendarSetting) {
    runSql(DmSandbox::companyFile(folder), "UPDATE ACCDEF1 SET NENDO = 0 WHERE REC = 1;");
    // The argument has the four comma-separated fields of kArgument in the start-up tests, and its
    // last field becomes the export path checked at the end.
    WizardForm w(s, {"0,0,1," + s.db.box.dir("out.xml")});
    ASSERT_EQ(w.created, TFormCreateResult::Created);
    ASSERT_TRUE(w.show());
    // This is set only after show(), whose login reads the operator's settings, as in the
    // shared-data tests.
    SysDef().Options.Reserve4[9] = true; // the operator writes dates with era names
    w.next();
    selectionScript().choices = {folder};
    w.selectData();
    // The rows use the short form: 2023/04/01 becomes R 05/04/01, with the year within the era
    // padded to two digits.
    EXPECT_TRUE(w.rows().contains(QStringLiteral("会計期間=R 05/04/01 ～ R 06/03/31")))
        << w.rows().join(' ').toStdString();
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page5")) << "no output-file page in a launched run";
    // The summary uses the full era name with the era year right-aligned in two places, and it
    // ends after the period with no file block.
    EXPECT_EQ(w.summary(), QStringLiteral("【連動元情報】\n"
                                          " 会社名        : 株式会社テスト商事\n"
                                          " 会計年度      : - 期\n"
                                          " 会計期間      : 令和  5年 4月 1日 ～ 令和  6年 3月31日"));
    EXPECT_EQ(w.core->exporter()->FExportFile, s.db.box.dir("out.xml")) << "the launch's path stays";
}

TEST_F(MainFormPages, PersonalDataShowsItsKindAndDataName) {
    // With DATATYPE and CODETYPE both 2, the first row names another kind, and the second row's
    // label becomes データ名 while still showing the company name.
    runSql(DmSandbox::companyFile(folder), "UPDATE ACCDEF1 SET DATATYPE = 2, CODETYPE = 2 WHERE REC = 1;");
    WizardForm w(s);
    toSelectedPage2(w);
    EXPECT_EQ(
        w.rows(),
        (QStringList{QStringLiteral("データ区分=個人／不動産"), QStringLiteral("データ名=株式会社テスト商事"),
                     QStringLiteral("会計年度=12期"), QStringLiteral("会計期間=2023/04/01 ～ 2024/03/31"),
                     QStringLiteral("データフォルダ=") + QString::fromStdString(folder)}));
}

TEST_F(MainFormPages, AnOldDataVersionIsRefusedAndCancelLeavesNoData) {
    // There is no WHERE clause, so every row of ACCVERSION is set to 8.9.9, below the 9.0.0 named
    // in the refusal.
    runSql(DmSandbox::companyFile(folder), "UPDATE ACCVERSION SET MAJOR = 8, MINOR1 = 9, MINOR2 = 9;");
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {folder};
    // The answer is queued before selectData(), because the OK/Cancel question is asked inside it.
    s.db.dialogs.answer(MsgResult::Cancel);
    w.selectData();
    ASSERT_EQ(s.db.dialogs.texts(),
              std::vector<std::string>{
                  "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:9.0.0"
                  "以降のデータを選択して下さい。\r\rデータ選択画面を開き、別のデータを選択しますか？\r"});
    EXPECT_EQ(s.db.dialogs.messages()[0].buttons, MsgButtons::OkCancel);
    // After Cancel the refused data set is not kept connected, unlike the unreadable-settings case
    // below, which stays connected until the form closes.
    EXPECT_TRUE(w.rows().isEmpty());
    EXPECT_EQ(Env().DataPath, "");
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1") << "released and marked free";

    // OK opens the selection again; the second choice is a sound data set.
    const std::string sound = s.db.dataSet(2);
    // next is reset so the script starts again from the first choice. That choice is the
    // still-refused folder, and OK after its refusal takes the second.
    selectionScript().choices = {folder, sound};
    selectionScript().next = 0;
    s.db.dialogs.clear();
    s.db.dialogs.answer(MsgResult::Ok);
    w.selectData();
    EXPECT_EQ(selectionScript().next, 2u);
    EXPECT_EQ(Env().DataPath, sound);
    EXPECT_EQ(w.rows().size(), 5);
}

TEST_F(MainFormPages, CancelledReselectionKeepsTheDataSetChosenBefore) {
    WizardForm w(s);
    toSelectedPage2(w);
    ASSERT_EQ(w.rows().size(), 5);
    // An empty choice is how the script cancels the dialog. It comes second because
    // toSelectedPage2 already used the first.
    selectionScript().choices.push_back(""); // the dialog is cancelled
    w.selectData();
    EXPECT_EQ(Env().DataPath, folder);
    EXPECT_TRUE(w.core->FCompanyDbOpen) << "the data set chosen before is connected again";
    EXPECT_EQ(w.rows().size(), 5);
}

TEST_F(MainFormPages, TheChosenFolderTravelsToTheConnectionAndDataPathFollowsOnlyTheConnectedDataSet) {
    WizardForm w(s);
    toSelectedPage2(w);
    ASSERT_EQ(Env().DataPath, folder);
    // A reselection: first a data set whose version is refused (OK opens the dialog again), then a sound one.
    const std::string old = s.db.dataSet(2);
    runSql(DmSandbox::companyFile(old), "UPDATE ACCVERSION SET MAJOR = 8, MINOR1 = 9, MINOR2 = 9;");
    const std::string sound = s.db.dataSet(3);
    // The script is replaced whole, so next and dataPathSeen start empty for this reselection.
    selectionScript() = SelectionScript{};
    selectionScript().choices = {old, sound};
    // One OK answers the refusal of old, which opens the selection a second time for sound.
    s.db.dialogs.answer(MsgResult::Ok);
    w.selectData();
    ASSERT_EQ(selectionScript().next, 2u);
    // While the user chooses, DataPath still names the data set in force before the selection.
    EXPECT_EQ(selectionScript().dataPathSeen, (std::vector<std::string>{folder, folder}));
    EXPECT_EQ(Env().DataPath, sound);
    EXPECT_EQ(DM().IBDatabaseDAT.DatabaseName, DmSandbox::companyFile(sound));
    EXPECT_EQ(DmSandbox::statusValue(old, "DATASTS", "STATUS"), "1") << "the refused one released";
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1") << "the one before released";
}

TEST_F(MainFormPages, DataWhoseSettingsCannotBeReadIsReleasedAtCloseAfterCancel) {
    // With ACCDEF1 empty, the data set's settings cannot be read, and Cancel then ends the
    // selection with the data set still open.
    runSql(DmSandbox::companyFile(folder), "DELETE FROM ACCDEF1;");
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {folder};
    s.db.dialogs.answer(MsgResult::Cancel);
    w.selectData();
    EXPECT_EQ(Env().DataPath, "") << "no data selected";
    EXPECT_TRUE(w.core->FCompanyDbOpen) << "the data set stays connected until it is released";
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "2");
    // Closing the form is what releases it: the connection closes and the status returns to 1.
    w.form->close();
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1") << "released and marked free";
}

TEST_F(MainFormPages, DataWhoseSettingsCannotBeReadIsReleasedWhenAnotherIsChosen) {
    runSql(DmSandbox::companyFile(folder), "DELETE FROM ACCDEF1;");
    const std::string sound = s.db.dataSet(2);
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {folder, sound};
    s.db.dialogs.answer(MsgResult::Ok);
    w.selectData();
    ASSERT_EQ(selectionScript().next, 2u);
    EXPECT_EQ(Env().DataPath, sound);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1") << "released and marked free";
    EXPECT_EQ(DmSandbox::statusValue(sound, "DATASTS", "STATUS"), "2");
}

TEST_F(MainFormPages, TheOutputFileDialogStartsInDocumentsWithTheXmlFilter) {
    WizardForm w(s);
    toSelectedPage2(w);
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page4"));
    QString title, directory;
    QStringList filters;
    QString suffix;
    // The handler is set before the click, since the click does not return until the modal dialog
    // it opens has been closed.
    whenModalOpens([&](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        directory = d->directory().absolutePath();
        filters = d->nameFilters();
        suffix = d->defaultSuffix();
        // Typed as a user does: selectFile() goes through the file model, which fills itself on a thread
        // and may not know the folder yet when the dialog is accepted.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("linked"));
        // QFileDialog::accept is protected, so it is called through QDialog. The virtual call
        // still reaches QFileDialog's own accept, which reads the typed name.
        static_cast<QDialog*>(d)->accept();
    });
    std::filesystem::create_directories(s.documents());
    QTest::mouseClick(w.form->BitBtn4a, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("中間ﾌｧｲﾙの指定"));
    EXPECT_EQ(directory, QString::fromStdString(s.documents()));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("中間ﾌｧｲﾙ (*.xml)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")}));
    EXPECT_EQ(suffix, QStringLiteral("xml"));
    // Typing "linked" with the default suffix "xml" gives "<Documents>/linked.xml" in the edit.
    EXPECT_EQ(w.form->Edit4a->text(), QString::fromStdString(s.documents() + "/linked.xml"))
        << "the default extension is added";
}

} // namespace
} // namespace morvik::test
