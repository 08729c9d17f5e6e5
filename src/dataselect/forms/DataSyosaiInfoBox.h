#pragma once
// TDataSyosaiInfoBox, "データ詳細情報": a data set's folder, its name in the list (editable), whether the
// company forbids database updates, and two requests: clear the data's status ("in use" left by a run that
// ended abnormally) and clear the damaged mark.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvik {

class TDataSyosaiInfoBox : public QDialog {
    Q_OBJECT
public:
    explicit TDataSyosaiInfoBox(QWidget* parent = nullptr);
    // The folder (as shown), the update-forbidden flag, the name and whether the data is received shared data
    // (its name then stays as the server gave it).
    void setData(const std::string& folder, int updateLock, const std::string& name, bool receivedShared);

    std::string newName() const;
    bool updateForbidden() const;
    bool clearStatus() const;
    bool clearDamaged() const;

    QLabel* lblFolder = nullptr;
    QLineEdit* txtName = nullptr;
    QCheckBox* chkUpdateLock = nullptr;
    QCheckBox* chkClearStatus = nullptr;
    QCheckBox* chkClearDamaged = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

} // namespace morvik
