// Shared data on the wizard's side: a data set kept on the file server is received into its working folder
// before it is connected when the automatic option is on, and sent back when the form closes; with the
// option off the wizard warns and opens the selection again; damaged data is never sent.
#include "WizardSandbox.h"
#include "database/records/uAccClasses.h"
#include "dataselect/z5DataSentaku.h"

#include <filesystem>

namespace morvik::test {
namespace {

namespace fs = std::filesystem;

class MainFormShared : public ::testing::Test {
protected:
    void SetUp() override {
        // Working folders of shared data lie in the accounting product's data folder ("…/data/<number>"),
        // so the catalogue moves there.
        const std::string sysDir = s.db.box.dir("common/TolvanZaimu/data");
        fs::create_directories(sysDir);
        fs::copy_file(s.db.catalogue(), platform::joinPath(sysDir, "tlvaccdef.fdb"));
        Env().SysDir = sysDir;
        // The server copy: a company database in a folder registered as shared row 6, stored on the server.
        server = s.db.dataSet(6);
        runSql(s.db.catalogue(),
               "UPDATE DATALIST SET NETDRIVE = 1, KYOYULOCK = 0, ENTTEXT = '共有商事' WHERE REC = 6;");
        TDataInfomationRec rec;
        rec.DataListName = "共有商事";
        rec.Shougou = "株式会社テスト商事";
        rec.DataType = 1;
        rec.VerMajor = 9;
        rec.ShareStatus = 1;
        TDataInfomation().WriteIniFile(server, "", rec);
        work = platform::joinPath(Env().SysDir, "0006");
    }
    std::string catalogueValue(const std::string& column) {
        return queryText(s.db.catalogue(), "SELECT " + column + " FROM DATALIST WHERE REC = 6");
    }

    WizardSandbox s;
    std::string server, work;
};

TEST_F(MainFormShared, AutomaticOptionReceivesBeforeConnectingAndSendsBackOnClose) {
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    SysDef().Options.Reserve4[0] = true; // after the login, which reads the operator's settings
    w.next();
    selectionScript().choices = {work};
    w.selectData();
    ASSERT_TRUE(w.core->FCompanyDbOpen) << ::testing::PrintToString(s.db.dialogs.texts());
    EXPECT_TRUE(fs::is_regular_file(work + "/tlvacc.fdb")) << "received into the working folder";
    EXPECT_EQ(catalogueValue("KYOYULOCK"), "1");
    EXPECT_EQ(DmSandbox::statusValue(server, "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_EQ(DmSandbox::statusValue(work, "DATASTS", "STATUS"), "2") << "the working copy is in use";
    ASSERT_GE(s.db.dialogs.progresses().size(), 2u);
    EXPECT_EQ(s.db.dialogs.progresses()[0]->caption, "共有データ受信中");
    EXPECT_EQ(w.rows().size(), 5);

    s.db.dialogs.clear();
    w.form->close();
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_EQ(catalogueValue("KYOYULOCK"), "0") << "sent back";
    EXPECT_EQ(DmSandbox::statusValue(server, "DATASTS", "SHARE_STATUS"), "1");
    ASSERT_FALSE(s.db.dialogs.progresses().empty());
    EXPECT_EQ(s.db.dialogs.progresses().back()->caption, "共有データ送信中");
    SysDef().Options.Reserve4[0] = false;
}

TEST_F(MainFormShared, WithoutTheAutomaticOptionTheWizardWarnsAndOpensTheSelectionAgain) {
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {work, ""};
    w.selectData();
    EXPECT_EQ(selectionScript().next, 2u) << "the dialog opened again";
    EXPECT_EQ(s.db.dialogs.texts(),
              std::vector<std::string>{"このデータは共有取得が行われていません。データ選択画面を開きます。"});
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_TRUE(Env().DataPath.empty());
    EXPECT_FALSE(fs::exists(work + "/tlvacc.fdb"));
    EXPECT_EQ(catalogueValue("KYOYULOCK"), "0");
}

TEST_F(MainFormShared, AServerFolderThatVanishedIsReportedAndCancelLeavesTheLoop) {
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    SysDef().Options.Reserve4[0] = true;
    w.next();
    fs::remove_all(server);
    // The receive fails and the selection opens again; its cancel ends the selection instead of trying the
    // same receive once more.
    selectionScript().choices = {work, ""};
    w.selectData();
    EXPECT_EQ(selectionScript().next, 2u);
    ASSERT_FALSE(s.db.dialogs.notices().empty());
    EXPECT_EQ(s.db.dialogs.notices().back().lines[0].text, MsgServerUnreachable);
    EXPECT_EQ(s.db.dialogs.notices().back().lines[1].text, "共有データパス: " + server);
    EXPECT_FALSE(w.core->FCompanyDbOpen);
    EXPECT_TRUE(Env().DataPath.empty());
    EXPECT_FALSE(fs::exists(server)) << "nothing is made on the server by a receive";
    EXPECT_EQ(catalogueValue("KYOYULOCK"), "0");
    SysDef().Options.Reserve4[0] = false;
}

TEST_F(MainFormShared, DamagedDataIsNotSentBack) {
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    SysDef().Options.Reserve4[0] = true; // after the login, which reads the operator's settings
    w.next();
    selectionScript().choices = {work};
    w.selectData();
    ASSERT_TRUE(w.core->FCompanyDbOpen);
    Env().DamagedDataFlag = true;
    w.form->close();
    EXPECT_EQ(catalogueValue("KYOYULOCK"), "1") << "the damaged data keeps its local copy";
    EXPECT_EQ(DmSandbox::statusValue(server, "DATASTS", "SHARE_STATUS"), "2");
    Env().DamagedDataFlag = false;
    SysDef().Options.Reserve4[0] = false;
}

} // namespace
} // namespace morvik::test
