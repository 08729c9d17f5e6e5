#pragma once
// TDataPlaceBox, "データの場所の設定": the data places of a client/server installation, one table row per
// place (number, name, path), with the chosen place's name and path edited below the table. "OK" stores
// the places whose name or path changed (all together; a refusal keeps the dialog open with the edits),
// "キャンセル" drops the edits. A place without a name is not offered for choosing; the standard place (0)
// keeps its path.

#include "dataselect/DataPlaces.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace morvik {

class TDataPlaceBox : public QDialog {
    Q_OBJECT
public:
    // Reads the places; a failure is reported and leaves the table empty and "OK" closing without storing.
    explicit TDataPlaceBox(QWidget* parent = nullptr);

    // Reads the places again, dropping unsaved edits. exec() does it first, so a kept dialog shows the
    // catalogue as it is.
    void reload();
    int exec() override;

    // The places as edited (display order) and those whose name or path differ from what was read.
    const std::vector<TDataPlace>& places() const { return places_; }
    std::vector<TDataPlace> changedPlaces() const;

    QTableWidget* grdPlaces = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void fillTable();
    void showRow(int row);
    void showPlace(int row);
    void editCurrent();
    void okClick();

    std::vector<TDataPlace> places_;
    std::vector<TDataPlace> read_;
    bool filling_ = false;
};

} // namespace morvik
