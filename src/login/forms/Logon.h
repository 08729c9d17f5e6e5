#pragma once
// TLogonBox, "ログイン": the operator code and password, stand-alone or client operation with the
// data-server settings, and the login through the login core (LogonRun). OK ends the dialog only after a
// successful login; a failed login procedure call ends it with Cancel, so the program ends.

#include "app/FormContext.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace morvik {

class TAppIniCreateBox;

class TLogonBox : public QDialog {
    Q_OBJECT
public:
    explicit TLogonBox(TFormContext context, QWidget* parent = nullptr);
    ~TLogonBox() override;
    // Set at the end of the creation; without it the main form treats the login as cancelled.
    bool Created() const { return created_; }
    // 1 when the client button is checked, else 0.
    int SelectedConnectKind() const;
    TAppIniCreateBox* settingsForm() const { return settings_; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* txtOpCode = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtGroupID = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* btnSA = nullptr;
    QRadioButton* btnCS = nullptr;
    QPushButton* btnServerSettei = nullptr;
    QPushButton* btnUpPassword = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void btnSAClick();
    void btnServerSetteiClick();
    void OKBtnClick();

    TFormContext ctx_;
    TAppIniCreateBox* settings_ = nullptr;
    bool created_ = false;
};

} // namespace morvik
