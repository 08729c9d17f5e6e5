/*
 * Builds the data-server settings dialog and the computer picker that it opens. The constructor
 * places its widgets at fixed positions and fills the data path, user and password from ctx_.env.
 * Each time the dialog is shown, the [SERVER] section is loaded into ctx_.env again and the host,
 * place, user and password fields are refreshed from it. OK passes the fields to
 * StoreServerSettings and closes the dialog only when they are accepted. The picker lists
 * KnownHostNames and hands the chosen or typed name back to the host field.
 */
#include "login/forms/AppIniCreate.h"

#include "controls/forms/Fonts.h"
#include "controls/forms/FormWidgets.h"
#include "login/ServerSettings.h"
#include "settings/LocalIni.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace morvik {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The label is moved and sized to its text, because no layout manages these widgets.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

// ------------------------------------------------------------------------------------------ computer picker

TComputerPicker::TComputerPicker(const std::vector<std::string>& names, const QString& current,
                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("コンピュータの参照"));
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(QString::fromUtf8(MsgPickComputer), this);
    info->setWordWrap(true);
    layout->addWidget(info);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstComputers"));
    for (const std::string& n : names)
        list_->addItem(qs(n));
    layout->addWidget(list_);
    edit_ = new QLineEdit(current, this);
    edit_->setObjectName(QStringLiteral("txtComputer"));
    inputMethodOff(edit_);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Making a row current copies its text into the edit. The edit therefore holds the name that
    // chosenName returns, and anything typed afterwards overrides it.
    connect(list_, &QListWidget::currentTextChanged, edit_, &QLineEdit::setText);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Preselects the row that matches the typed name exactly. This fires currentTextChanged, which
    // writes the same text back into the edit.
    const auto found = list_->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty()) list_->setCurrentItem(found.front());
    resize(420, 340);
}

// Trimmed, so a name of spaces only comes back empty, and btnCompShowClick then ignores it.
QString TComputerPicker::chosenName() const {
    return edit_->text().trimmed();
}

// ------------------------------------------------------------------------------------------ settings form

TAppIniCreateBox::TAppIniCreateBox(TFormContext context, QWidget* parent) : QDialog(parent), ctx_(context) {
    created_ = false;
    setObjectName(QStringLiteral("AppIniCreateBox"));
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    // A title and a close button only, with no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(formFont(FontPGothic, 12));
    // The size is fixed, and every child below is placed by absolute geometry.
    setFixedSize(420, 268);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    image->setGeometry(16, 14, 32, 32);
    Label1 =
        label(this, "Label1", QStringLiteral("データサーバーを利用するための設定をおこないます。"), 60, 16);
    Label2 = label(this, "Label2", QStringLiteral("データサーバーの情報を入力して下さい。"), 60, 36);

    GroupBox1 = new QGroupBox(QStringLiteral("データサーバー"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(16, 64, 388, 150);
    label(GroupBox1, "Label3", QStringLiteral("コンピュータ名:"), 14, 30);
    txtHostName = new QLineEdit(GroupBox1);
    txtHostName->setObjectName(QStringLiteral("txtHostName"));
    txtHostName->setGeometry(110, 26, 190, 24);
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    inputMethodOff(txtHostName);
    btnCompShow = new QPushButton(QStringLiteral("参照"), GroupBox1);
    btnCompShow->setObjectName(QStringLiteral("btnCompShow"));
    btnCompShow->setGeometry(308, 25, 66, 26);
    btnCompShow->setToolTip(QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    noTabStop(btnCompShow);

    label(GroupBox1, "Label5", QStringLiteral("データの場所:"), 14, 64);
    cmbDrive = new QComboBox(GroupBox1);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setGeometry(110, 60, 60, 24);
    cmbDrive->setToolTip(QStringLiteral("データを置いてあるドライブを選択して下さい。"));
    for (const std::string& item : DataPlaceItems())
        cmbDrive->addItem(qs(item));
    // Index 0 is "/", which stays selected until showEvent picks the place of SysDir.
    cmbDrive->setCurrentIndex(0);
    txtDataPath = new QLineEdit(GroupBox1);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setGeometry(176, 60, 198, 24);
    txtDataPath->setToolTip(QStringLiteral("データパス名を入力して下さい。"));
    // The data path comes from ServerDir and not from the user, so the field is read-only here and
    // also disabled below.
    txtDataPath->setReadOnly(true);

    auto* label6 = label(GroupBox1, "Label6", QStringLiteral("データベースのユーザー:"), 14, 98);
    txtUserName = new QLineEdit(QStringLiteral("TOLVAN"), GroupBox1);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setGeometry(176, 94, 198, 24);
    txtUserName->setToolTip(QStringLiteral("データベースのユーザ名を入力"));
    auto* label7 = label(GroupBox1, "Label7", QStringLiteral("データベースのパスワード:"), 14, 122);
    txtPassWord = new QLineEdit(QStringLiteral("qopzel"), GroupBox1);
    txtPassWord->setObjectName(QStringLiteral("txtPassWord"));
    txtPassWord->setGeometry(176, 118, 198, 24);
    txtPassWord->setToolTip(QStringLiteral("データベースのパスワードを入力"));
    showAsStars(txtPassWord);
    // The user is the product's own. The password is the one the office's server was set up with, which a
    // client is given once here.
    label6->hide();
    txtUserName->hide();
    label7->show();
    txtPassWord->show();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(228, 228, 84, 26);
    // Enter in any of the fields presses OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(320, 228, 84, 26);
    connect(btnOK, &QPushButton::clicked, this, &TAppIniCreateBox::OKBtnClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCompShow, &QPushButton::clicked, this, &TAppIniCreateBox::btnCompShowClick);

    // FormCreate: disabled fields and their values.
    txtDataPath->setEnabled(false);
    txtUserName->setEnabled(false);
    // ServerDir is shown in the display form that ServerDataFolder gives. It is set only here, not
    // on each showing.
    txtDataPath->setText(qs(ServerDataFolder(ctx_.env.ServerDir)));
    txtUserName->setText(qs(ctx_.env.DbUser));
    txtPassWord->setText(qs(ctx_.env.DbPassword));
    created_ = true;
}

bool TAppIniCreateBox::WriteLocalIni(bool initial) {
    return morvik::WriteLocalIni(initial, ctx_.env);
}

int TAppIniCreateBox::ReadConnectKind() const {
    return morvik::ReadConnectKind(ctx_.env);
}

void TAppIniCreateBox::WriteConnectKind(int kind) {
    morvik::WriteConnectKind(kind, ctx_.env);
}

int TAppIniCreateBox::LoadSection(int kind) {
    return morvik::LoadSection(kind, ctx_.env);
}

void TAppIniCreateBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // sectionToLoad_ is 1, so every showing reloads that section into ctx_.env. The fields below
    // then show the saved values, not edits from an earlier cancelled showing.
    LoadSection(sectionToLoad_);
    txtHostName->setText(qs(ctx_.env.ServerHost));
    // DataPlaceOf("d:/x") gives "D:", which is index 2 ("/", "C:", "D:"). A text not found (-1)
    // falls back to index 0, "/".
    const int place = cmbDrive->findText(qs(DataPlaceOf(ctx_.env.SysDir)));
    cmbDrive->setCurrentIndex(place < 0 ? 0 : place);
    txtUserName->setText(qs(ctx_.env.DbUser));
    txtPassWord->setText(qs(ctx_.env.DbPassword));
    txtHostName->setFocus();
}

void TAppIniCreateBox::OKBtnClick() {
    // The result stays 0 (Rejected) unless StoreServerSettings accepts the entries.
    setResult(0);
    TServerSettingsInput in;
    in.HostName = txtHostName->text().toStdString();
    in.Place = cmbDrive->currentText().toStdString();
    in.DataFolder = txtDataPath->text().toStdString();
    in.UserName = txtUserName->text().toStdString();
    in.Password = txtPassWord->text().toStdString();
    // When the entries are refused, StoreServerSettings has already shown the message, and the
    // dialog stays open for correction.
    if (StoreServerSettings(in, ctx_.env)) accept();
}

void TAppIniCreateBox::btnCompShowClick() {
    // A modal picker on the stack. The last saved server comes first in its list, and the current
    // host text is preselected.
    TComputerPicker picker(KnownHostNames(hostsFile_, ctx_.env.ServerHost), txtHostName->text(), this);
    // A cancelled picker or an empty choice leaves the host field as it was.
    if (picker.exec() == QDialog::Accepted && !picker.chosenName().isEmpty())
        txtHostName->setText(picker.chosenName());
}

} // namespace morvik
