// The wizard as an office runs it for one client after another: each data set gets its own output file
// (proposed from the data set, remembered per data set), an existing file is replaced only after a question
// that names the company it holds, the output folder is checked when page 4 is left, a file that cannot be
// saved sends the user back to page 4 with one message and is not remembered, page 2 tells data sets apart
// (own name, code, folder, a member's parent), and cancelling the first selection connects nothing.
#include "WizardSandbox.h"
#include "app/ExportFileMemory.h"
#include "app/ExportFileNames.h"
#include "depreciation/hj19.h"
#include "platform/IniFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

class MainFormOffice : public ::testing::Test {
protected:
    void SetUp() override {
        first = s.db.dataSet(1);
        second = s.db.dataSet(2, 0, "さくら食品株式会社");
        fs::create_directories(s.documents());
        fs::create_directories(outDir());
    }

    std::string outDir() const { return s.db.box.dir("out"); }
    std::string linkSettings(WizardForm& w) const { return w.core->exporter()->LinkSettingsFile(); }
    static std::string remembered(const std::string& ini) {
        return platform::IniFile(ini).readString("RENKETUNOUZEI_G", "EXPORTFILE", "");
    }

    // From page 1 to page 2 with `folder` chosen.
    static void choose(WizardForm& w, const std::string& folder) {
        selectionScript().choices.push_back(folder);
        w.selectData();
    }
    void toPage2(WizardForm& w) {
        ASSERT_TRUE(w.show());
        w.next();
        ASSERT_EQ(w.page(), QStringLiteral("page2"));
    }

    WizardSandbox s;
    std::string first, second;
};

TEST_F(MainFormOffice, EachDataSetGetsItsOwnFileAndAnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    addDemoAssets(first, 3);
    const std::string written = outDir() + "/client-a.xml";
    std::string ini;
    {
        WizardForm w(s);
        toPage2(w);
        choose(w, first);
        // Nothing remembered yet: a name made from the data set, in the Documents folder.
        TExportNameFacts facts;
        facts.Name = "株式会社テスト商事";
        facts.PeriodEnd = platform::encodeDate(2024, 3, 31);
        EXPECT_EQ(w.form->Edit4a->text().toStdString(), s.documents() + "/" + ProposedExportFileName(facts));
        w.next();
        w.form->Edit4a->setText(QString::fromStdString(written));
        w.next();
        ASSERT_EQ(w.page(), QStringLiteral("page5")) << ::testing::PrintToString(s.db.dialogs.texts());
        s.db.dialogs.answer(MsgResult::No); // the folder is not opened
        w.next();
        ASSERT_TRUE(fs::is_regular_file(written)) << ::testing::PrintToString(s.db.dialogs.texts());
        ini = linkSettings(w);
    }
    EXPECT_EQ(remembered(ini), written) << "EXPORTFILE stays what other readers know";

    WizardForm w(s);
    toPage2(w);
    // Another client: not the remembered file, but a name of its own beside it.
    choose(w, second);
    TExportNameFacts facts;
    facts.Name = "さくら食品株式会社";
    facts.PeriodEnd = platform::encodeDate(2024, 3, 31);
    EXPECT_EQ(w.form->Edit4a->text().toStdString(), outDir() + "/" + ProposedExportFileName(facts));
    // The first client again: its own file.
    choose(w, first);
    EXPECT_EQ(w.form->Edit4a->text().toStdString(), written);

    // The file exists: the question names the company whose figures it holds; No stays on page 4.
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page4"));
    s.db.dialogs.clear();
    s.db.dialogs.answer(MsgResult::No);
    w.next();
    EXPECT_EQ(w.page(), QStringLiteral("page4"));
    ASSERT_EQ(s.db.dialogs.texts(),
              std::vector<std::string>{ReplaceExportFileQuestion(written, "株式会社テスト商事")});
    EXPECT_NE(s.db.dialogs.texts()[0].find("「株式会社テスト商事」の中間ファイルです。"), std::string::npos);
    EXPECT_EQ(s.db.dialogs.messages()[0].buttons, MsgButtons::YesNo);
    s.db.dialogs.clear();
    s.db.dialogs.answer(MsgResult::Yes);
    w.next();
    EXPECT_EQ(w.page(), QStringLiteral("page5"));
}

TEST_F(MainFormOffice, PageFourRefusesAMissingFolderWithOneMessage) {
    WizardForm w(s);
    toPage2(w);
    choose(w, first);
    w.next();
    const std::string missing = outDir() + "/no/such";
    w.form->Edit4a->setText(QString::fromStdString(missing + "/rc25.xml"));
    s.db.dialogs.clear();
    w.next();
    EXPECT_EQ(w.page(), QStringLiteral("page4"));
    EXPECT_EQ(s.db.dialogs.texts(),
              std::vector<std::string>{"中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞが存在しません。\r" + missing + "\r"});
}

TEST_F(MainFormOffice, AFileThatCannotBeSavedGoesBackToPageFourAndIsNotRemembered) {
    addDemoAssets(first, 3);
    const std::string folder = outDir() + "/vanishing";
    fs::create_directories(folder);
    std::string ini;
    {
        WizardForm w(s);
        toPage2(w);
        choose(w, first);
        w.next();
        w.form->Edit4a->setText(QString::fromStdString(folder + "/rc25.xml"));
        w.next();
        ASSERT_EQ(w.page(), QStringLiteral("page5"));
        fs::remove_all(folder); // the place goes away after it was checked
        s.db.dialogs.clear();
        w.next();
        ASSERT_EQ(s.db.dialogs.messages().size(), 1u) << ::testing::PrintToString(s.db.dialogs.texts());
        EXPECT_EQ(s.db.dialogs.texts()[0].rfind(
                      "中間ファイルの作成に失敗しました。\r保存先のフォルダが見つかりません。", 0),
                  0u)
            << s.db.dialogs.texts()[0];
        EXPECT_TRUE(w.form->isVisible()) << "the wizard goes on";
        EXPECT_EQ(w.page(), QStringLiteral("page4"));
        ini = linkSettings(w);
    }
    EXPECT_EQ(remembered(ini), "") << "a name that was never written to is not remembered";
}

TEST_F(MainFormOffice, PageTwoShowsEachDataSetsOwnNameCodeAndFolderAndAMembersParent) {
    const std::string member = s.db.dataSet(3, 1);
    TDataSentakuChoice c = FolderChoice(member, member);
    c.Code = "0301";
    c.Name = "大阪支店";
    c.ParentCode = "0300";
    c.ParentName = "さくら食品グループ";
    selectionScript().details[member] = c;
    WizardForm w(s);
    toPage2(w);
    choose(w, member);
    EXPECT_EQ(
        w.rows(),
        (QStringList{QStringLiteral("データ区分=法人"), QStringLiteral("会社名=株式会社テスト商事"),
                     QStringLiteral("データ名=大阪支店"), QStringLiteral("親データ=0300 さくら食品グループ"),
                     QStringLiteral("データコード=0301"), QStringLiteral("会計年度=12期"),
                     QStringLiteral("会計期間=2023/04/01 ～ 2024/03/31"),
                     QStringLiteral("データフォルダ=") + QString::fromStdString(member)}));

    // A medical corporation (kind 3) shows its name too, from the catalogue when the dialog gave none.
    runSql(DmSandbox::companyFile(second), "UPDATE ACCDEF1 SET DATATYPE = 3 WHERE REC = 1;");
    choose(w, second);
    EXPECT_TRUE(w.rows().contains(QStringLiteral("データ名=さくら食品株式会社")))
        << w.rows().join(' ').toStdString();
}

TEST_F(MainFormOffice, CancellingTheFirstSelectionConnectsAndMarksNothing) {
    WizardForm w(s);
    toPage2(w);
    Env().DataPath = first; // the operator's last data set, as the login read it
    choose(w, "");
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_FALSE(DM().IBDatabaseDAT.connected());
    EXPECT_NE(DmSandbox::statusValue(first, "DATASTS", "STATUS"), "2") << "not marked in use";
    EXPECT_TRUE(w.rows().isEmpty());
    EXPECT_TRUE(s.db.dialogs.messages().empty()) << ::testing::PrintToString(s.db.dialogs.texts());
}

} // namespace
} // namespace morvik::test
