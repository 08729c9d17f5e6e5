// The login dialog and the data-server settings dialog as the user drives them: what can be typed, where
// Enter goes, the outcome of each code and password, the client settings checks and the cause lists of a
// failed connection; the settings saved in lower case and shown again, the computer picker, Cancel.
#include "../support/DmSandbox.h"
#include "GuiTestUtil.h"
#include "login/LogonCore.h"
#include "login/ServerSettings.h"
#include "login/forms/AppIniCreate.h"
#include "login/forms/Logon.h"
#include "platform/IniFile.h"
#include "settings/LocalIni.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

class LogonDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The local ini lives in the sandbox folder, so writeSection, iniValue and anything the
        // dialogs save touch only this test's file.
        Env().LocalIniFile = s.box.dir("tlvzaimu.ini");
        Env().PcName = "TESTPC";
        // TheDialogAsItOpens expects Label1 to be this title followed by " を利用するには、".
        Env().AppTitleText = "Morvik連動コンポーネント";
        // Reset to 0 so that a successful login shows up as a change, to 100000020 in
        // EachCodeAndPasswordByItsOutcome.
        Env().OperatorCode = 0;
        // The settings dialog is expected to show this folder as "/TolvanZaimu/data", and to save
        // it as "d:/tolvanzaimu/data" once drive D: is picked.
        Env().ServerDir = "\\TolvanZaimu\\data";
        // Cleared here and again in TearDown, so that values from one test's login cannot reach
        // the next test.
        LogonValues() = TLogonValues{};
        // The stand-alone section has no host and points at the system folder, while the server
        // section is left empty. Client mode therefore starts with no computer name, which is the
        // first refusal that ClientModeChecksItsSettings expects.
        writeSection(LocalSection, "", Env().SysDir);
        writeSection(ServerSection, "", "");
        // Group 10000 and code 20 are the pair that the successful login turns into OperatorCode
        // 100000020. The password is stored in lower case, which is why "Yamada" fails.
        runSql(s.catalogue(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES "
                              "(10000, 20, '山田', 1, 'yamada');");
    }
    void TearDown() override { LogonValues() = TLogonValues{}; }

    // Each call rewrites all four keys, USER and PASSWORD included, and flushes them with
    // updateFile. A test can therefore change host or folder between two logins on the same open
    // dialog, and the next login reads the new values.
    void writeSection(const char* section, const std::string& host, const std::string& sysDir) {
        platform::IniFile ini(Env().LocalIniFile);
        ini.writeString(section, "HOSTNAME", host);
        ini.writeString(section, "SYSDIR", sysDir);
        ini.writeString(section, "USER", "TOLVAN");
        ini.writeString(section, "PASSWORD", "qopzel");
        ini.updateFile();
    }
    std::string iniValue(const char* section, const char* key) const {
        return platform::IniFile(Env().LocalIniFile).readString(section, key, "<none>");
    }

    // A shown dialog (not modal: the test presses its buttons).
    std::unique_ptr<TLogonBox> shownDialog() {
        auto d = std::make_unique<TLogonBox>(ProcessFormContext());
        d->show();
        // processEvents lets the show finish, so that focus, visibility and enabled checks see the
        // settled dialog.
        QApplication::processEvents();
        return d;
    }
    // Both fields are cleared first, so repeated logins on one dialog do not append to earlier
    // text. keyClicks goes through the code field's filter just as typing would, so an empty code
    // stays empty.
    void login(TLogonBox& d, const QString& code, const QString& password) {
        d.txtOpCode->clear();
        d.txtPassword->clear();
        QTest::keyClicks(d.txtOpCode, code);
        QTest::keyClicks(d.txtPassword, password);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    }

    // s.dialogs records every message, notice and answer instead of showing them, and s.dm() gives
    // the data module whose catalogue connection the tests inspect.
    DmSandbox s;
};

TEST_F(LogonDialog, TheDialogAsItOpens) {
    auto d = shownDialog();
    ASSERT_TRUE(d->Created());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ログイン"));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("Morvik連動コンポーネント を利用するには、"));
    EXPECT_EQ(d->Label2->text(), QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    EXPECT_TRUE(d->Label3->text().isEmpty());
    EXPECT_TRUE(d->btnSA->isChecked()) << "the saved connection kind is stand-alone";
    EXPECT_FALSE(d->btnServerSettei->isEnabled());
    EXPECT_FALSE(d->txtGroupID->isVisible());
    EXPECT_FALSE(d->btnUpPassword->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), d->txtOpCode);
    EXPECT_EQ(d->txtOpCode->toolTip(), QStringLiteral("オペレータコードを入力します。"));
    EXPECT_EQ(d->txtPassword->toolTip(), QStringLiteral("パスワードを入力します。"));
    EXPECT_EQ(d->btnSA->toolTip(), QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    EXPECT_EQ(d->btnCS->toolTip(),
              QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    EXPECT_EQ(d->btnServerSettei->toolTip(), QStringLiteral("データサーバーの情報を設定します。"));
    // ClickFocus keeps the settings button out of the Tab chain while it can still be clicked.
    EXPECT_EQ(d->btnServerSettei->focusPolicy(), Qt::ClickFocus) << "no tab stop";
}

TEST_F(LogonDialog, CodeTakesNineDigitsOnlyPasswordShowsStarsAndEnterMovesOn) {
    auto d = shownDialog();
    // Only the digits survive: 1234567890 is ten digits, and the nine-digit limit drops the final
    // 0, giving "123456789".
    QTest::keyClicks(d->txtOpCode, QStringLiteral("1a2-3 4567890"));
    EXPECT_EQ(d->txtOpCode->text(), QStringLiteral("123456789")) << "digits only, nine at most";
    EXPECT_FALSE(d->txtOpCode->testAttribute(Qt::WA_InputMethodEnabled)) << "no input method for codes";
    EXPECT_FALSE(d->txtPassword->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(d->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(
        d->txtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d->txtPassword),
        '*');
    EXPECT_EQ(d->txtPassword->maxLength(), 16);

    // Enter is a focus move, from code to password and from password to OK, and never a click. The
    // empty message list below shows that no login was tried.
    d->txtOpCode->setFocus();
    QTest::keyClick(d->txtOpCode, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d->txtPassword);
    QTest::keyClick(d->txtPassword, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d->OKBtn) << "Enter in the password goes to OK";
    EXPECT_TRUE(d->isVisible()) << "and does not log in by itself";
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST_F(LogonDialog, EachCodeAndPasswordByItsOutcome) {
    const std::string wrong =
        "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。";
    struct Case {
        const char* code;
        const char* password;
        std::vector<std::string> messages;
        bool connects;
    };
    // connects says whether the catalogue ends up connected. Code 9 and the empty code, read as 0,
    // are refused before any connection. Code 20 with "Yamada" or "yamada " reaches the catalogue
    // and fails the exact password comparison. Code 40 connects but finds no operator.
    const Case cases[] = {
        {"9", "yamada", {wrong}, false},  // refused before the catalogue
        {"", "yamada", {wrong}, false},   // a code that is no number counts as 0
        {"20", "Yamada", {wrong}, true},  // the password as typed
        {"20", "yamada ", {wrong}, true}, // not trimmed
        {"40", "yamada", {wrong}, true},  // no such operator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.password);
        auto d = shownDialog();
        // Closing first means connected() reflects only this case's attempt, not the connection
        // left by the previous case.
        s.dm().IBDatabaseDEF.closeQuietly();
        // Clearing here leaves texts() holding only this case's messages.
        s.dialogs.clear();
        login(*d, QString::fromUtf8(c.code), QString::fromUtf8(c.password));
        EXPECT_EQ(s.dialogs.texts(), c.messages);
        EXPECT_TRUE(d->isVisible()) << "the dialog stays for another try";
        EXPECT_EQ(s.dm().IBDatabaseDEF.connected(), c.connects);
        EXPECT_EQ(QApplication::focusWidget(), d->txtOpCode);
    }

    // The right code and password end the dialog with OK and save the connection kind.
    auto d = shownDialog();
    // This dialog is fresh, but the catalogue may still be open from the last case; the login has
    // to succeed either way.
    s.dialogs.clear();
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    EXPECT_TRUE(s.dialogs.messages().empty()) << s.dialogs.lastText();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Env().OperatorCode, 100000020);
    EXPECT_EQ(Env().OperatorName, "山田");
    // CONNECT "0" is the stand-alone kind, saved because btnSA was checked at OK.
    EXPECT_EQ(iniValue(ApplicationSection, "CONNECT"), "0");
}

TEST_F(LogonDialog, AnOperatorLoggedInElsewhereIsRefusedAndTheDialogStays) {
    // A second attachment plays another computer. Through LOGONUSERTEST it registers operator 20
    // of group 10000 as logged in on 'OTHERPC', and commits before the dialog tries the same
    // operator.
    FbAttachment other;
    other.open(s.catalogue(), FbFixture::params());
    {
        // read_committed with nowait lets the query return at once instead of waiting on other
        // transactions; the commit makes the entry visible to the dialog's own login.
        FbTransaction t(other, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        q.setSql("SELECT NUM FROM LOGONUSERTEST('OTHERPC', 10000, 20, 2, 'yamada')");
        q.open();
        ASSERT_TRUE(q.next());
        q.close();
        t.commit();
    }
    auto d = shownDialog();
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{
                  "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"});
    EXPECT_TRUE(d->isVisible());
    other.detach();
}

// Without the procedure the login call itself fails. Unlike a wrong password, this ends the dialog
// with Rejected after one message saying the application will close.
TEST_F(LogonDialog, AFailedLoginProcedureEndsTheDialogWithCancel) {
    runSql(s.catalogue(), "DROP PROCEDURE LOGONUSERTEST;");
    auto d = shownDialog();
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    EXPECT_EQ(s.dialogs.texts(), std::vector<std::string>{
                                     "ログイン処理に失敗しました。\rMorvik連動コンポーネントを終了します。"});
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(LogonDialog, ClientModeChecksItsSettingsAndAStoppedServerGivesTheCauseList) {
    auto d = shownDialog();
    // The click alone sets ConnectMode to 1 and enables the server settings button, before any
    // login.
    QTest::mouseClick(d->btnCS, Qt::LeftButton);
    EXPECT_EQ(Env().ConnectMode, 1);
    EXPECT_TRUE(d->btnServerSettei->isEnabled());
    // The server section still has an empty HOSTNAME, so the login stops with the missing-name
    // message and never connects.
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    EXPECT_EQ(s.dialogs.texts(),
              std::vector<std::string>{
                  "データサーバーのコンピュータ名が設定されていません。\r[サーバー設定]ボタンを押し"
                  "て正しい情報を入力して下さい。"});
    EXPECT_FALSE(s.dm().IBDatabaseDEF.connected());

    // A server that does not answer (nothing listens on port 1 of this computer).
    writeSection(ServerSection, "127.0.0.1/1", "/srv/tolvanzaimu/data");
    s.dialogs.clear();
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    const TMessage2InfoRec& n = s.dialogs.notices()[0];
    EXPECT_EQ(n.title, "情報");
    EXPECT_EQ(n.lines[0].text, "ログイン処理に失敗しました。以下の理由が考えられます。");
    EXPECT_EQ(n.lines[1].text, "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。");
    EXPECT_EQ(n.lines[3].text.substr(0, 6), "３）");
    EXPECT_TRUE(d->isVisible());

    // Stand-alone with no catalogue file: the three lines of the local causes.
    QTest::mouseClick(d->btnSA, Qt::LeftButton);
    EXPECT_FALSE(d->btnServerSettei->isEnabled());
    // SYSDIR names a file that was never created in the sandbox, so the stand-alone connection
    // fails.
    writeSection(LocalSection, "", s.dbs.file("nowhere"));
    s.dialogs.clear();
    login(*d, QStringLiteral("20"), QStringLiteral("yamada"));
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[1].text, "１）データファイルが見つからない。");
    EXPECT_EQ(s.dialogs.notices()[0].lines[2].text, "２）別のプロセスがデータファイルを使用中。");
    // The local cause list has two causes, so its third line is empty.
    EXPECT_TRUE(s.dialogs.notices()[0].lines[3].text.empty());
    EXPECT_TRUE(d->isVisible());
}

TEST_F(LogonDialog, TheSavedClientKindIsPreselectedNextTime) {
    // The client kind is saved before the dialog exists. On creation the dialog reads it back,
    // checks btnCS, enables the server button and sets ConnectMode to 1.
    WriteConnectKind(1);
    auto d = shownDialog();
    EXPECT_TRUE(d->btnCS->isChecked());
    EXPECT_TRUE(d->btnServerSettei->isEnabled());
    EXPECT_EQ(Env().ConnectMode, 1);
    EXPECT_EQ(d->SelectedConnectKind(), 1);
}

// ------------------------------------------------------------------------------------------ the settings
// form

class ServerSettingsDialog : public LogonDialog {
protected:
    // Client mode and the database user and password are set as a login would leave them. The
    // dialog shows the password (qopzel) and writes USER and PASSWORD back into the server
    // section.
    void SetUp() override {
        LogonDialog::SetUp();
        Env().ConnectMode = 1;
        Env().DbUser = "TOLVAN";
        Env().DbPassword = "qopzel";
    }
    std::unique_ptr<TAppIniCreateBox> shownSettings() {
        auto d = std::make_unique<TAppIniCreateBox>(ProcessFormContext());
        d->show();
        QApplication::processEvents();
        return d;
    }
};

TEST_F(ServerSettingsDialog, SavedInLowerCaseAndShownAgain) {
    {
        auto d = shownSettings();
        ASSERT_TRUE(d->Created());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("データサーバーの設定"));
        EXPECT_EQ(d->Label1->text(), QStringLiteral("データサーバーを利用するための設定をおこないます。"));
        EXPECT_EQ(d->txtDataPath->text(), QStringLiteral("/TolvanZaimu/data"));
        EXPECT_FALSE(d->txtDataPath->isEnabled());
        EXPECT_FALSE(d->txtUserName->isVisible());
        EXPECT_TRUE(d->txtPassWord->isVisible());
        EXPECT_TRUE(d->txtPassWord->isEnabled());
        EXPECT_EQ(d->txtPassWord->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d->txtPassWord->text(), QStringLiteral("qopzel"));
        // 25 entries: "/" first, then the 24 letters C to Z (26 − 2), so C: is item 1 and Z: is
        // item 24.
        EXPECT_EQ(d->cmbDrive->count(), 25) << "a Linux server's root and the drives C: to Z:";
        EXPECT_EQ(d->cmbDrive->itemText(1), QStringLiteral("C:"));
        EXPECT_EQ(d->cmbDrive->itemText(24), QStringLiteral("Z:"));
        EXPECT_EQ(d->cmbDrive->currentText(), QStringLiteral("/"));
        QTest::keyClicks(d->txtHostName, QStringLiteral("DBSERVER"));
        d->cmbDrive->setCurrentText(QStringLiteral("D:"));
        // The office's own password, as the server's set-up printed it.
        d->txtPassWord->selectAll();
        QTest::keyClicks(d->txtPassWord, QStringLiteral("k3v9office"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_TRUE(s.dialogs.messages().empty());
    }
    // The host is saved in lower case: "DBSERVER" becomes "dbserver". SYSDIR joins drive "D:" with
    // "\TolvanZaimu\data", turns backslashes into slashes and lower-cases the result, giving
    // "d:/tolvanzaimu/data".
    EXPECT_EQ(iniValue(ServerSection, "HOSTNAME"), "dbserver");
    EXPECT_EQ(iniValue(ServerSection, "SYSDIR"), "d:/tolvanzaimu/data");
    EXPECT_EQ(iniValue(ServerSection, "USER"), "TOLVAN");
    EXPECT_EQ(iniValue(ServerSection, "PASSWORD"), "k3v9office");
    EXPECT_EQ(Env().DbPassword, "k3v9office");
    EXPECT_EQ(iniValue(ServerSection, "GOGLOBAL"), "NO");
    EXPECT_EQ(iniValue(LocalSection, "HOSTNAME"), "") << "the stand-alone section stays";

    // Shown again: the saved server and drive.
    Env().ServerHost.clear();
    // With ServerHost cleared, the name shown must come from the saved ini, and the drive from the
    // saved SYSDIR.
    auto d = shownSettings();
    EXPECT_EQ(d->txtHostName->text(), QStringLiteral("dbserver"));
    EXPECT_EQ(d->cmbDrive->currentText(), QStringLiteral("D:"));

    // A Linux server's folder keeps its case.
    d->cmbDrive->setCurrentText(QStringLiteral("/"));
    // With "/" as the drive the folder is saved without lower-casing, so it stays
    // "/TolvanZaimu/data".
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    EXPECT_EQ(iniValue(ServerSection, "SYSDIR"), "/TolvanZaimu/data");
}

TEST_F(ServerSettingsDialog, ABlankComputerNameIsRefusedAndCancelSavesNothing) {
    writeSection(ServerSection, "dbserver", "d:/tolvanzaimu/data");
    auto d = shownSettings();
    // A name of only spaces counts as blank. The message has just a Yes button, the dialog stays
    // open, and the ini still holds "dbserver".
    d->txtHostName->setText(QStringLiteral("  "));
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text, "コンピュータ名が指定されていません。\r入力してください。");
    EXPECT_EQ(s.dialogs.messages()[0].buttons, MsgButtons::Yes);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(iniValue(ServerSection, "HOSTNAME"), "dbserver");

    d->txtHostName->setText(QStringLiteral("other"));
    // Cancel writes nothing, even though the host field now reads "other".
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(iniValue(ServerSection, "HOSTNAME"), "dbserver");
}

TEST_F(ServerSettingsDialog, TheComputerPickerListsKnownHostsAndTakesTheChoice) {
    writeSection(ServerSection, "lastserver", "");
    // Of these hosts lines, the comment line and the text after "#" give no names. The "::1" line
    // adds nothing to the expected list.
    writeBytes(s.box.dir("hosts"),
               "127.0.0.1\tlocalhost\n# comment\n192.168.1.20 fileserver fs # the office\n"
               "::1 localhost ip6-localhost ip6-loopback\n");
    auto d = shownSettings();
    // Points the picker at the sandbox hosts file rather than the system's.
    d->setHostsFile(s.box.dir("hosts"));
    QStringList listed;
    // The callback runs on the picker while it is modal and closes it with OK, so the btnCompShow
    // click below can return.
    whenModalOpens([&](QWidget* w) {
        auto* picker = qobject_cast<TComputerPicker*>(w);
        ASSERT_NE(picker, nullptr);
        for (int i = 0; i < picker->list()->count(); ++i)
            listed << picker->list()->item(i)->text();
        // Row 2 of lastserver, localhost, fileserver, fs is "fileserver". The saved host is listed
        // first, ahead of the hosts-file names.
        picker->list()->setCurrentRow(2);
        QTest::mouseClick(buttonNamed(picker, QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(d->btnCompShow, Qt::LeftButton);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("lastserver"), QStringLiteral("localhost"),
                                   QStringLiteral("fileserver"), QStringLiteral("fs")}));
    EXPECT_EQ(d->txtHostName->text(), QStringLiteral("fileserver"));

    // A name typed into the picker is taken as it is.
    whenModalOpens([&](QWidget* w) {
        auto* picker = qobject_cast<TComputerPicker*>(w);
        // A typed name wins over the list and is taken verbatim; it is not lower-cased at this
        // point.
        picker->nameEdit()->setText(QStringLiteral("db-02.office.example"));
        QTest::mouseClick(buttonNamed(picker, QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(d->btnCompShow, Qt::LeftButton);
    EXPECT_EQ(d->txtHostName->text(), QStringLiteral("db-02.office.example"));
}

TEST_F(ServerSettingsDialog, TheLoginDialogShowsItFromTheServerButton) {
    WriteConnectKind(1);
    auto d = shownDialog();
    bool shown = false;
    whenModalOpens([&](QWidget* w) {
        // The callback records whether the modal is the settings dialog, then cancels it so the
        // server button's click returns.
        shown = qobject_cast<TAppIniCreateBox*>(w) != nullptr;
        QTest::mouseClick(buttonNamed(w, QStringLiteral("キャンセル")), Qt::LeftButton);
    });
    QTest::mouseClick(d->btnServerSettei, Qt::LeftButton);
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace morvik::test
