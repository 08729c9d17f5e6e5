/*
 * Shows every data place in a three-column read-only table, one row per place, and edits the
 * current row's name and path in two line fields below it. reload() loads the places into both
 * read_, kept as loaded, and places_, the working copy. Edits go only into places_, and each row
 * is redrawn after an edit. On OK, changedPlaces() pairs the two copies index by index and passes
 * only the differing places to StoreDataPlaces. The filling_ flag keeps showPlace from reacting to
 * the selection signals that fillTable's own table rebuild raises.
 */
#include "dataselect/forms/DataPlaceBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace morvik {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds one selectable, non-editable table item. An unnamed place gets grey text, so the dimming
// follows every name edit through showRow.
QTableWidgetItem* cell(const QString& text, bool named,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(align);
    // A place without a name is not offered for choosing: shown dimmed.
    if (!named) item->setForeground(QColor(128, 128, 128));
    return item;
}

} // namespace

TDataPlaceBox::TDataPlaceBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    setFixedSize(680, 560);

    grdPlaces = new QTableWidget(0, 3, this);
    grdPlaces->setObjectName(QStringLiteral("grdPlaces"));
    grdPlaces->setGeometry(12, 12, 656, 380);
    grdPlaces->setHorizontalHeaderLabels(
        {QStringLiteral("番号"), QStringLiteral("名前"), QStringLiteral("パス")});
    grdPlaces->verticalHeader()->hide();
    grdPlaces->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPlaces->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPlaces->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPlaces->setColumnWidth(0, 56);
    grdPlaces->setColumnWidth(1, 220);
    grdPlaces->horizontalHeader()->setStretchLastSection(true);

    auto* l1 = new QLabel(QStringLiteral("名前:"), this);
    l1->setGeometry(12, 404, 60, 26);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setGeometry(76, 404, 300, 26);
    auto* l2 = new QLabel(QStringLiteral("パス:"), this);
    l2->setGeometry(12, 438, 60, 26);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    txtPath->setGeometry(76, 438, 592, 26);
    auto* hint = new QLabel(
        QStringLiteral("名前を付けた場所が選択できます。名前を消すと選択できなくなります"
                       "（データはそのまま残ります）。\n標準の場所（番号0）のパスは変更できません。"),
        this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setGeometry(12, 472, 656, 40);
    hint->setWordWrap(true);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(468, 518, 96, 30);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(572, 518, 96, 30);

    // Selection moves reach showPlace, while user typing in either field goes to editCurrent.
    // textEdited is not raised by setText, so filling the fields in showPlace does not write back
    // into places_.
    connect(grdPlaces, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showPlace(row); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { editCurrent(); });
    connect(txtPath, &QLineEdit::textEdited, this, [this] { editCurrent(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { okClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The constructor loads once and exec() loads again, so a dialog that is kept and shown later
    // drops earlier unsaved edits.
    reload();
}

void TDataPlaceBox::reload() {
    read_ = LoadAllDataPlaces();
    // places_ starts as an exact copy of read_, so both vectors keep the same order and length.
    // changedPlaces relies on this when it pairs them by index.
    places_ = read_;
    fillTable();
}

int TDataPlaceBox::exec() {
    reload();
    return QDialog::exec();
}

std::vector<TDataPlace> TDataPlaceBox::changedPlaces() const {
    std::vector<TDataPlace> out;
    // The bound uses the shorter vector. When nothing was edited the result is empty, and okClick
    // then accepts without storing.
    for (std::size_t i = 0; i < places_.size() && i < read_.size(); ++i)
        if (places_[i].NAME != read_[i].NAME || places_[i].PATH != read_[i].PATH) out.push_back(places_[i]);
    return out;
}

void TDataPlaceBox::fillTable() {
    // Clearing and resizing the table can move the current cell. While filling_ is set, showPlace
    // ignores those moves, so the fields are not filled from a half-built table.
    filling_ = true;
    grdPlaces->clearContents();
    grdPlaces->setRowCount(static_cast<int>(places_.size()));
    for (int row = 0; row < static_cast<int>(places_.size()); ++row)
        showRow(row);
    filling_ = false;
    if (places_.empty()) {
        showPlace(-1);
    } else {
        // Setting the current cell after filling_ is cleared lets the signal run. showPlace(0) is
        // also called directly, because the signal does not fire if the current cell was already
        // row 0.
        grdPlaces->setCurrentCell(0, 1);
        showPlace(0);
    }
}

void TDataPlaceBox::showRow(int row) {
    const TDataPlace& p = places_[static_cast<std::size_t>(row)];
    // Place 0 counts as named even with an empty name, so it is never dimmed.
    const bool named = p.REC == 0 || !p.NAME.empty();
    grdPlaces->setItem(row, 0, cell(QString::number(p.REC), named, Qt::AlignRight | Qt::AlignVCenter));
    grdPlaces->setItem(row, 1, cell(qs(p.NAME), named));
    grdPlaces->setItem(row, 2, cell(qs(p.PATH), named));
}

void TDataPlaceBox::showPlace(int row) {
    if (filling_) return;
    const bool valid = row >= 0 && row < static_cast<int>(places_.size());
    txtName->setEnabled(valid);
    txtPath->setEnabled(valid);
    if (!valid) {
        txtName->clear();
        txtPath->clear();
        return;
    }
    const TDataPlace& p = places_[static_cast<std::size_t>(row)];
    txtName->setText(qs(p.NAME));
    txtPath->setText(qs(p.PATH));
    // The path of place 0 can be read but not typed into. editCurrent also leaves its PATH
    // unchanged, so pasting cannot alter it either.
    txtPath->setReadOnly(p.REC == 0);
}

void TDataPlaceBox::editCurrent() {
    const int row = grdPlaces->currentRow();
    // currentRow() is -1 when the table is empty or nothing is chosen, and edits are then dropped.
    if (row < 0 || row >= static_cast<int>(places_.size())) return;
    TDataPlace& p = places_[static_cast<std::size_t>(row)];
    p.NAME = txtName->text().toStdString();
    if (p.REC != 0) p.PATH = txtPath->text().toStdString();
    showRow(row);
}

void TDataPlaceBox::okClick() {
    const std::vector<TDataPlace> changed = changedPlaces();
    int refused = -1;
    if (!changed.empty() && !StoreDataPlaces(changed, &refused)) {
        // The refusal or failure has been shown; the edits stay, with the refused place chosen for
        // correcting.
        for (int row = 0; row < static_cast<int>(places_.size()); ++row)
            if (places_[static_cast<std::size_t>(row)].REC == refused) {
                grdPlaces->setCurrentCell(row, 1);
                txtName->setFocus();
            }
        return;
    }
    accept();
}

} // namespace morvik
