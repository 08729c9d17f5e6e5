#pragma once
// TAppIniCreateBox, "データサーバーの設定": the computer name and the data place of the database server
// for client operation, saved in the local settings file. The login dialog owns one and shows it from its
// "サーバー設定" button. TComputerPicker stands for the system's browse-for-computer dialog: the computers
// this machine knows by name, and free typing.

#include "app/FormContext.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace morvik {

class TComputerPicker : public QDialog {
    Q_OBJECT
public:
    // `names`: the computers to list; `current`: the name typed so far.
    TComputerPicker(const std::vector<std::string>& names, const QString& current, QWidget* parent = nullptr);
    QString chosenName() const;
    QListWidget* list() const { return list_; }
    QLineEdit* nameEdit() const { return edit_; }

private:
    QListWidget* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(TFormContext context, QWidget* parent = nullptr);
    // Set at the end of the creation.
    bool Created() const { return created_; }

    // The local settings file: the default file (initial) or the section of the connection mode.
    bool WriteLocalIni(bool initial);
    int ReadConnectKind() const;
    void WriteConnectKind(int kind);
    int LoadSection(int kind);

    // The hosts file the computer picker lists (tests point it elsewhere).
    void setHostsFile(const std::string& file) { hostsFile_ = file; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* txtHostName = nullptr;
    QPushButton* btnCompShow = nullptr;
    QComboBox* cmbDrive = nullptr;
    QLineEdit* txtDataPath = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassWord = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OKBtnClick();
    void btnCompShowClick();

    TFormContext ctx_;
    bool created_ = false;
    int sectionToLoad_ = 1; // the [SERVER] settings are shown
    std::string hostsFile_ = "/etc/hosts";
};

} // namespace morvik
