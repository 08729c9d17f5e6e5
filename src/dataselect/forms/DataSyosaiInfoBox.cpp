/*
 * Builds the fixed-size details dialog with every control at an absolute position. The caller
 * fills it with setData, runs it, and reads the user's edits through the four getters once it
 * closes. OK maps to accept and Cancel to reject, so the caller must check the dialog's result
 * before it takes those values. When the data is received shared data, setData makes the name line
 * read-only, and newName then returns that name as it was given, trimmed.
 */
#include "dataselect/forms/DataSyosaiInfoBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace morvik {

// Each control gets an object name equal to its member name, so it can also be found by name on a
// 520 by 230 dialog that cannot be resized.
TDataSyosaiInfoBox::TDataSyosaiInfoBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データ詳細情報"));
    setFixedSize(520, 230);
    auto* l1 = new QLabel(QStringLiteral("データフォルダ:"), this);
    l1->setGeometry(12, 14, 110, 22);
    lblFolder = new QLabel(this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setGeometry(124, 14, 384, 22);
    auto* l2 = new QLabel(QStringLiteral("データ名:"), this);
    l2->setGeometry(12, 46, 110, 24);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setGeometry(124, 46, 260, 24);
    // ENTTEXT holds 20 characters.
    txtName->setMaxLength(20);
    chkUpdateLock = new QCheckBox(QStringLiteral("データベースの更新を禁止する"), this);
    chkUpdateLock->setObjectName(QStringLiteral("chkUpdateLock"));
    chkUpdateLock->setGeometry(12, 82, 380, 22);
    chkClearStatus = new QCheckBox(QStringLiteral("データの状態をクリアする"), this);
    chkClearStatus->setObjectName(QStringLiteral("chkClearStatus"));
    chkClearStatus->setGeometry(12, 110, 380, 22);
    chkClearDamaged = new QCheckBox(QStringLiteral("破損の印をクリアする"), this);
    chkClearDamaged->setObjectName(QStringLiteral("chkClearDamaged"));
    chkClearDamaged->setGeometry(12, 138, 380, 22);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(312, 186, 96, 30);
    // Because OK is the default button, Enter in the name line accepts the dialog.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(414, 186, 96, 30);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The two clear requests are unchecked on every call, so a dialog filled again for another data
// set never carries over an earlier request; any non-zero updateLock checks the box, for example 2
// checks it and 0 leaves it clear.
void TDataSyosaiInfoBox::setData(const std::string& folder, int updateLock, const std::string& name,
                                 bool receivedShared) {
    lblFolder->setText(QString::fromStdString(folder));
    txtName->setText(QString::fromStdString(name));
    txtName->setReadOnly(receivedShared);
    chkUpdateLock->setChecked(updateLock != 0);
    chkClearStatus->setChecked(false);
    chkClearDamaged->setChecked(false);
}

// Surrounding whitespace is dropped, so "  abc " gives "abc" and an all-blank entry gives an empty
// string.
std::string TDataSyosaiInfoBox::newName() const {
    return txtName->text().trimmed().toStdString();
}
bool TDataSyosaiInfoBox::updateForbidden() const {
    return chkUpdateLock->isChecked();
}
bool TDataSyosaiInfoBox::clearStatus() const {
    return chkClearStatus->isChecked();
}
bool TDataSyosaiInfoBox::clearDamaged() const {
    return chkClearDamaged->isChecked();
}

} // namespace morvik
