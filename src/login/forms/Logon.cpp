/*
 * Builds the login dialog and turns its OK into a single LogonRun call. The constructor lays out
 * the widgets at fixed positions, creates the owned settings dialog and checks the radio button
 * that matches the saved connection kind. The radio buttons keep ctx_.env.ConnectMode and the
 * server-settings button in step. An event filter makes Enter step from the code to the password
 * and then to OK. OKBtnClick gathers the fields into a TLogonRequest under a busy cursor and maps
 * each TLogonResult to accept, reject, a refocus or staying open.
 */
#include "login/forms/Logon.h"

#include "controls/forms/Fonts.h"
#include "controls/forms/FormWidgets.h"
#include "login/LogonCore.h"
#include "login/forms/AppIniCreate.h"
#include "settings/Dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace morvik {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Accepts both the main Return key and the keypad Enter key.
bool isEnter(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

TLogonBox::TLogonBox(TFormContext context, QWidget* parent) : QDialog(parent), ctx_(context) {
    created_ = false;
    setObjectName(QStringLiteral("LogonBox"));
    setWindowTitle(QStringLiteral("ログイン"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(formFont(FontPGothic, 12));
    setFixedSize(392, 296);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    image1->setGeometry(16, 14, 32, 32);
    auto* image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->hide();

    Label1 = label(this, "Label1", QString(), 60, 14);
    Label2 = label(this, "Label2", QString(), 60, 34);
    Label3 = label(this, "Label3", QString(), 60, 54);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(16, 76, 360, 96);
    label(GroupBox1, "Label5", QStringLiteral("コード:"), 20, 22);
    txtOpCode = new QLineEdit(GroupBox1);
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    txtOpCode->setGeometry(110, 18, 120, 24);
    txtOpCode->setToolTip(QStringLiteral("オペレータコードを入力します。"));
    // Nine digits at most, and showEvent limits the field to digits. The largest value, 999999999,
    // stays within int range.
    txtOpCode->setMaxLength(9);
    label(GroupBox1, "Label6", QStringLiteral("パスワード:"), 20, 58);
    txtPassword = new QLineEdit(GroupBox1);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setGeometry(110, 54, 200, 24);
    txtPassword->setToolTip(QStringLiteral("パスワードを入力します。"));
    txtPassword->setMaxLength(16);
    showAsStars(txtPassword);
    Label4 = label(GroupBox1, "Label4", QStringLiteral("グループ:"), 240, 22);
    txtGroupID = new QLineEdit(GroupBox1);
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    txtGroupID->setGeometry(300, 18, 50, 24);
    txtGroupID->setMaxLength(16);
    showAsStars(txtGroupID);
    for (QLineEdit* e : {txtOpCode, txtPassword, txtGroupID})
        inputMethodOff(e);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(16, 182, 360, 60);
    btnSA = new QRadioButton(QStringLiteral("スタンドアロン"), GroupBox2);
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnSA->setGeometry(14, 18, 110, 24);
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new QRadioButton(QStringLiteral("クライアント(C/S)"), GroupBox2);
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnCS->setGeometry(128, 18, 128, 24);
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"), GroupBox2);
    btnServerSettei->setObjectName(QStringLiteral("btnServerSettei"));
    btnServerSettei->setGeometry(260, 16, 88, 28);
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));
    noTabStop(btnServerSettei);
    // The button does not become the default when focused, so Enter does not open the settings.
    btnServerSettei->setAutoDefault(false);

    btnUpPassword = new QPushButton(QStringLiteral("パスワードを変更 "), this);
    btnUpPassword->setObjectName(QStringLiteral("btnUpPassword"));
    btnUpPassword->setGeometry(16, 256, 120, 28);
    btnUpPassword->hide();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(200, 256, 84, 28);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(292, 256, 84, 28);
    CancelBtn->setAutoDefault(false);
    // Tab goes code, password, stand-alone radio, OK, Cancel. The hidden group field and the
    // no-tab settings button are left out.
    setTabOrder(txtOpCode, txtPassword);
    setTabOrder(txtPassword, btnSA);
    setTabOrder(btnSA, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    // Both radios call btnSAClick on every toggle, including the uncheck. It reads only btnCS, so
    // the second call has the same outcome.
    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnServerSettei, &QPushButton::clicked, this, &TLogonBox::btnServerSetteiClick);
    connect(OKBtn, &QPushButton::clicked, this, &TLogonBox::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Keys go through the form first: Enter moves on.
    txtOpCode->installEventFilter(this);
    txtPassword->installEventFilter(this);

    // FormCreate.
    Label1->setText(QStringLiteral("%1 を利用するには、").arg(QString::fromStdString(ctx_.env.AppTitleText)));
    Label1->adjustSize();
    Label2->setText(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    Label2->adjustSize();
    Label3->clear();
    Label4->hide();
    txtGroupID->hide();
    // The settings dialog is a child of this dialog, so Qt deletes it with this one. It reads the
    // saved kind from the shared environment.
    settings_ = new TAppIniCreateBox(ctx_, this);
    // Checking a radio fires toggled, so btnSAClick sets ConnectMode from the saved kind during
    // construction.
    if (settings_->ReadConnectKind() != 0)
        btnCS->setChecked(true);
    else
        btnSA->setChecked(true);
    created_ = true;
}

TLogonBox::~TLogonBox() = default;

int TLogonBox::SelectedConnectKind() const {
    return btnCS->isChecked() ? 1 : 0;
}

void TLogonBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The digits-only limit is applied again on every showing.
    acceptDigitsOnly(txtOpCode);
    acceptDigitsOnly(txtGroupID);
    // The server settings apply to client mode only.
    btnServerSettei->setEnabled(btnCS->isChecked());
    // FormShow: the dialog comes to the front.
    raise();
    activateWindow();
    txtOpCode->setFocus();
}

bool TLogonBox::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key, so Enter only moves the focus and the login never starts
    // from a text field.
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        if (watched == txtOpCode) {
            txtPassword->setFocus();
            return true;
        }
        if (watched == txtPassword) {
            OKBtn->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogonBox::btnSAClick() {
    // The chosen mode goes straight into the shared environment, where LogonRun and the settings
    // dialog read it.
    ctx_.env.ConnectMode = btnCS->isChecked() ? 1 : 0;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick() {
    // Opens the settings only once they are fully built.
    if (settings_ && settings_->Created()) settings_->exec();
}

void TLogonBox::OKBtnClick() {
    TLogonResult r;
    {
        // The busy cursor is scoped to this block, so it is restored before the result is handled.
        TBusyCursor busy;
        TLogonRequest request;
        request.Kind = ConnectModeOf(SelectedConnectKind());
        request.OperatorCode = txtOpCode->text().toStdString();
        request.Password = txtPassword->text().toStdString();
        r = LogonRun(request);
    }
    switch (r) {
    case TLogonResult::LoggedIn:
        accept();
        return;
    // LogonRun has already shown the message. The code is selected so that it can be typed again.
    case TLogonResult::WrongCode:
        txtOpCode->setFocus();
        txtOpCode->selectAll();
        return;
    // A failed procedure call closes the dialog as cancelled, and the program ends.
    case TLogonResult::Failed:
        reject();
        return;
    // Any message has already been shown. The dialog stays open for another try, for example after
    // the server settings are changed.
    case TLogonResult::AlreadyLoggedIn:
    case TLogonResult::NotAnswered:
    case TLogonResult::SettingsMissing:
    case TLogonResult::NotConnected:
        return;
    }
}

} // namespace morvik
