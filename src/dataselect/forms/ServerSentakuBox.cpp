/*
 * Lets the user pick a data area on a file share. The path is folder line, then ShowList, which
 * checks and normalises the share and loads its records through TServerSelect. Next, rows_ takes a
 * copy of them and fillGrid rebuilds the model. fillGrid flattens each parent and its members into
 * display_, which maps every grid row to a parent index and a member index. RecordOf and
 * IsMemberRow read display_, so display_ and the model rows are always rebuilt together.
 * shownShare_ names the share the grid actually lists, and the new-area and select commands act on
 * it rather than on the folder line. SelectClick fills the three answer strings and accepts only
 * for a parent row that passes every check.
 */
#include "dataselect/forms/ServerSentakuBox.h"

#include "dataselect/DataSelect.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <array>

namespace morvik {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int ColumnCount = 7;
// One width per column, in the order of headerTexts; the last column also stretches to the grid's
// edge.
constexpr std::array<int, ColumnCount> ColumnWidths{40, 70, 248, 80, 180, 200, 90};

// fillGrid works on a fresh copy of these texts and appends the sort arrow to the sorted column.
QStringList headerTexts() {
    return {QStringLiteral("No"),        QStringLiteral("コード"),   QStringLiteral("データ名  "),
            QStringLiteral("会計年度"),  QStringLiteral("会計期間"), QStringLiteral("データフォルダ"),
            QStringLiteral("バージョン")};
}

// updateState picks one of these three by the focused row: none, a member row, or a parent row.
const QString HintChoose =
    QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［選択］で共有データの領域を選択します。");
const QString HintMember =
    QStringLiteral("合算・分散データの構成データです。親のデータ領域を選択して下さい。");
const QString HintNoList = QStringLiteral(
    "共有フォルダを指定して［表示］を押して下さい。［再作成］でフォルダから一覧を作り直します。");

} // namespace

TServerSentakuBox::TServerSentakuBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerSentakuBox"));
    setWindowTitle(QStringLiteral("共有データの選択"));
    setFixedSize(948, 476);

    // Auto-default is off, so a button that gains focus does not take the default role from
    // btnSelect.
    auto button = [this](const char* text, const char* name, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, h);
        b->setAutoDefault(false);
        return b;
    };
    auto* folderLabel = new QLabel(QStringLiteral("共有フォルダ:"), this);
    folderLabel->setGeometry(8, 12, 92, 24);
    edtServerFolder = new QLineEdit(this);
    edtServerFolder->setObjectName(QStringLiteral("edtServerFolder"));
    edtServerFolder->setGeometry(100, 10, 560, 28);
    folderLabel->setBuddy(edtServerFolder);
    btnBrowse = button("参照...", "btnBrowse", 666, 9, 86, 30);
    btnShow = button("表示", "btnShow", 758, 9, 86, 30);
    btnRebuild = button("再作成", "btnRebuild", 850, 9, 90, 30);

    model_ = new QStandardItemModel(0, ColumnCount, this);
    model_->setHorizontalHeaderLabels(headerTexts());
    grdServer = new QTableView(this);
    grdServer->setObjectName(QStringLiteral("grdServer"));
    grdServer->setGeometry(8, 46, 932, 334);
    grdServer->setModel(model_);
    grdServer->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdServer->setSelectionMode(QAbstractItemView::SingleSelection);
    grdServer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdServer->setTextElideMode(Qt::ElideMiddle);
    grdServer->setWordWrap(false);
    grdServer->verticalHeader()->hide();
    grdServer->verticalHeader()->setDefaultSectionSize(22);
    grdServer->horizontalHeader()->setSectionsClickable(true);
    grdServer->horizontalHeader()->setHighlightSections(false);
    grdServer->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < ColumnCount; ++c)
        grdServer->setColumnWidth(c, ColumnWidths[static_cast<std::size_t>(c)]);
    // The same highlight is used for active and inactive, so the focused row stays marked while a
    // button or the folder line has focus.
    QPalette pal = grdServer->palette();
    const QColor focus(255, 107, 36);
    pal.setColor(QPalette::Active, QPalette::Highlight, focus);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, focus);
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    grdServer->setPalette(pal);
    // Both filters exist for Enter handling; see eventFilter.
    grdServer->installEventFilter(this);
    edtServerFolder->installEventFilter(this);

    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setGeometry(8, 386, 932, 40);
    lblHint->setWordWrap(true);
    lblHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btnNewArea = button("新しい領域", "btnNewArea", 8, 436, 110, 32);
    btnSelect = button("選択", "btnSelect", 746, 436, 94, 32);
    btnCancel = button("キャンセル", "btnCancel", 846, 436, 94, 32);
    btnSelect->setDefault(true);

    connect(btnBrowse, &QPushButton::clicked, this, &TServerSentakuBox::BrowseClick);
    connect(btnShow, &QPushButton::clicked, this, [this] { ShowList(false); });
    connect(btnRebuild, &QPushButton::clicked, this, &TServerSentakuBox::RebuildClick);
    connect(btnNewArea, &QPushButton::clicked, this, &TServerSentakuBox::NewAreaClick);
    connect(btnSelect, &QPushButton::clicked, this, &TServerSentakuBox::SelectClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdServer, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) SelectClick();
    });
    connect(grdServer->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TServerSentakuBox::HeaderClick);
    // This keeps the Select button and the hint in step with whichever row is focused.
    connect(grdServer->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateState(); });
    // At this point the grid is empty, so Select and 新しい領域 start disabled and the hint asks for a
    // folder.
    updateState();
}

void TServerSentakuBox::SetServerFolder(const std::string& folder) {
    edtServerFolder->setText(q(folder));
}

void TServerSentakuBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // listedOnce_ makes the list load only on the first show, not again if the dialog is shown a
    // second time.
    if (listedOnce_) return;
    listedOnce_ = true;
    // The list is read once the dialog shows, so that a refusal appears over it. A blank folder waits for
    // the user.
    QTimer::singleShot(0, this, [this] {
        if (TrimWhite(edtServerFolder->text().toStdString()).empty()) {
            edtServerFolder->setFocus();
            return;
        }
        if (ShowList(false)) grdServer->setFocus();
    });
}

// When the share is refused, the grid and shownShare_ are cleared, so later commands cannot act on
// an outdated list. Otherwise the grid is filled from select_.Rows() whether Load succeeded or
// not, and only the return value reports the failure.
bool TServerSentakuBox::ShowList(bool rebuild) {
    const std::string typed = edtServerFolder->text().toStdString();
    if (const std::string problem = TServerSelect::ShareProblem(typed); !problem.empty()) {
        clearGrid();
        showMessage(MsgKind::Warning, problem, MsgButtons::Ok);
        edtServerFolder->setFocus();
        return false;
    }
    const std::string share = TServerSelect::NormalShare(typed);
    bool ok = false;
    {
        // The braces end the busy cursor's lifetime right after the load, before the grid is
        // rebuilt.
        TBusyCursor busy;
        ok = select_.Load(share, rebuild, SortKindOfColumn(sortCol_), descending_);
    }
    // The folder line is given the normalised form of what was typed, so the line and shownShare_
    // match.
    edtServerFolder->setText(q(share));
    shownShare_ = share;
    rows_ = select_.Rows();
    fillGrid();
    return ok;
}

void TServerSentakuBox::RebuildClick() {
    const std::string typed = edtServerFolder->text().toStdString();
    if (const std::string problem = TServerSelect::ShareProblem(typed); !problem.empty()) {
        clearGrid();
        showMessage(MsgKind::Warning, problem, MsgButtons::Ok);
        return;
    }
    // The share is checked before the question, so the question names its normalised form;
    // answering No leaves the grid as it was.
    if (showMessage(MsgKind::Confirmation,
                    FormatServerText(MsgServerListRebuildQuestion, TServerSelect::NormalShare(typed)),
                    MsgButtons::YesNo) != MsgResult::Yes)
        return;
    ShowList(true);
}

void TServerSentakuBox::BrowseClick() {
    QFileDialog dlg(this, QStringLiteral("共有フォルダの選択"), edtServerFolder->text());
    dlg.setObjectName(QStringLiteral("dlgServerFolder"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setFileMode(QFileDialog::Directory);
    // When the dialog is cancelled or nothing is selected, the folder line keeps its text; a
    // chosen folder is listed at once.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    edtServerFolder->setText(dlg.selectedFiles().constFirst());
    ShowList(false);
}

void TServerSentakuBox::NewAreaClick() {
    // With nothing listed yet, the folder line is listed first, and a refusal ends the command
    // there.
    if (shownShare_.empty() && !ShowList(false)) return;
    // The listed share is checked again because it may have gone since it was listed.
    if (const std::string problem = TServerSelect::ShareProblem(shownShare_); !problem.empty()) {
        showMessage(MsgKind::Warning, problem, MsgButtons::Ok);
        return;
    }
    const std::string path = select_.NextAreaPath(shownShare_);
    // An empty path from NextAreaPath means no new area folder can be named, so nothing is
    // created.
    if (path.empty()) {
        showMessage(MsgKind::Warning, FormatServerText(MsgCreateFolderFailed, shownShare_ + "/sv****"),
                    MsgButtons::Yes);
        return;
    }
    if (showMessage(MsgKind::Confirmation,
                    FormatServerText(MsgServerNewAreaQuestion, shownShare_, platform::extractFileName(path)),
                    MsgButtons::YesNo) != MsgResult::Yes)
        return;
    std::string error;
    if (!select_.CreateArea(path, error)) {
        showMessage(MsgKind::Warning, error, MsgButtons::Yes);
        return;
    }
    // shownShare_ is copied and written back to the folder line, so the list is reloaded for the
    // share that was shown, not for text the user may have typed since.
    const std::string share = shownShare_;
    edtServerFolder->setText(q(share));
    ShowList(false);
    // After reloading, focus goes to the parent row whose folder is the new path; member rows are
    // skipped.
    for (int i = 0; i < model_->rowCount(); ++i) {
        const TDataListRec* rec = RecordOf(i);
        if (rec && !IsMemberRow(i) && rec->PASNAME == path) {
            FocusRow(i);
            break;
        }
    }
}

void TServerSentakuBox::SelectClick() {
    const int row = FocusedRow();
    const TDataListRec* rec = RecordOf(row);
    // Nothing happens without a focused row.
    if (!rec) return;
    if (IsMemberRow(row)) {
        showMessage(MsgKind::Information, MsgServerMemberChosen, MsgButtons::Ok);
        return;
    }
    // The share may have gone since it was listed.
    if (const std::string problem = TServerSelect::ShareProblem(shownShare_); !problem.empty()) {
        showMessage(MsgKind::Warning, problem, MsgButtons::Ok);
        return;
    }
    if (const std::string problem = select_.ChoiceProblem(*rec); !problem.empty()) {
        showMessage(MsgKind::Warning, problem, MsgButtons::Ok);
        return;
    }
    serverFolder_ = shownShare_;
    // The answer's folder is normalised the same way as the share, and an area without a name is
    // answered as EmptyAreaName.
    dataFolder_ = TServerSelect::NormalShare(rec->PASNAME);
    dataName_ = rec->ENTTEXT.empty() ? std::string(EmptyAreaName) : rec->ENTTEXT;
    accept();
}

void TServerSentakuBox::HeaderClick(int column) {
    // ToggleSort receives both sort fields for a valid column. With no share shown, only the
    // header arrows are redrawn; otherwise the share that was shown is loaded again with the new
    // order.
    if (column < 0 || column >= ColumnCount) return;
    ToggleSort(column, sortCol_, descending_);
    if (shownShare_.empty()) {
        fillGrid();
        return;
    }
    edtServerFolder->setText(q(shownShare_));
    ShowList(false);
}

void TServerSentakuBox::clearGrid() {
    shownShare_.clear();
    rows_.clear();
    fillGrid();
}

// Two passes. The first builds display_ with each parent followed by its members: a parent 0 with
// two members gives (0,-1), (0,0), (0,1), and the next parent then gives (1,-1). The second pass
// makes one row of items per display entry.
void TServerSentakuBox::fillGrid() {
    QStringList headers = headerTexts();
    if (sortCol_ >= 0 && sortCol_ < ColumnCount)
        headers[sortCol_] += descending_ ? QStringLiteral("▼") : QStringLiteral("▲");
    model_->setHorizontalHeaderLabels(headers);
    model_->removeRows(0, model_->rowCount());
    display_.clear();
    for (std::size_t p = 0; p < rows_.size(); ++p) {
        // NumberChildNames runs on each parent before its members are listed.
        TDataSentakuListCtl::NumberChildNames(rows_[p]);
        display_.push_back({static_cast<int>(p), -1});
        for (std::size_t m = 0; m < rows_[p].Children.size(); ++m)
            display_.push_back({static_cast<int>(p), static_cast<int>(m)});
    }
    for (std::size_t i = 0; i < display_.size(); ++i) {
        const DisplayRow& d = display_[i];
        const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
        const TDataListRec& rec = d.Member < 0 ? parent : parent.Children[static_cast<std::size_t>(d.Member)];
        const bool hasData = RowHasData(rec);
        QList<QStandardItem*> items;
        // Only parent rows show a number.
        items << new QStandardItem(d.Member < 0 ? QString::number(rec.REC) : QString());
        items << new QStandardItem(q(rec.DATACODE));
        items << new QStandardItem(q(rec.DisplayName.empty() ? rec.ENTTEXT : rec.DisplayName));
        // A record without data shows no year and "～" as its period.
        items << new QStandardItem(hasData ? QStringLiteral("%1 期").arg(rec.NENDO) : QString());
        items << new QStandardItem(hasData ? q(rec.PeriodText) : QStringLiteral("～"));
        items << new QStandardItem(q(rec.PASNAME));
        items << new QStandardItem(q(rec.VER_TEXT));
        // DATA_STATUS 1 shows red and takes precedence over the stripe; otherwise every odd
        // display index is tinted, so rows 1, 3 and 5 are tinted.
        const QColor background = rec.DATA_STATUS == 1 ? QColor(255, 0, 0)
                                  : i % 2 == 1         ? QColor(255, 240, 225)
                                                       : QColor(Qt::white);
        for (QStandardItem* item : items) {
            item->setBackground(background);
            // The tooltip holds the full folder because the grid shortens long text in the middle.
            item->setToolTip(q(rec.PASNAME));
        }
        model_->appendRow(items);
    }
    // On an empty grid nothing is focused, so the state is updated directly below.
    if (model_->rowCount() > 0) FocusRow(0);
    updateState();
}

int TServerSentakuBox::FocusedRow() const {
    const QModelIndex i = grdServer->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TServerSentakuBox::FocusRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    grdServer->setCurrentIndex(model_->index(row, 0));
    grdServer->selectRow(row);
    updateState();
}

const TDataListRec* TServerSentakuBox::RecordOf(int row) const {
    // Any row outside display_, including -1, gives null.
    if (row < 0 || row >= static_cast<int>(display_.size())) return nullptr;
    const DisplayRow& d = display_[static_cast<std::size_t>(row)];
    const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
    if (d.Member < 0) return &parent;
    return &parent.Children[static_cast<std::size_t>(d.Member)];
}

bool TServerSentakuBox::IsMemberRow(int row) const {
    return row >= 0 && row < static_cast<int>(display_.size()) &&
           display_[static_cast<std::size_t>(row)].Member >= 0;
}

void TServerSentakuBox::updateState() {
    const int row = FocusedRow();
    const TDataListRec* rec = RecordOf(row);
    btnSelect->setEnabled(rec != nullptr && !IsMemberRow(row));
    btnNewArea->setEnabled(!shownShare_.empty());
    if (!rec)
        lblHint->setText(HintNoList);
    else if (IsMemberRow(row))
        lblHint->setText(HintMember);
    else
        lblHint->setText(HintChoose);
}

// Returning true consumes the Enter key, so it never triggers the default button as well.
bool TServerSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Enter in the folder line lists that folder; in the grid it chooses the row. Neither reaches the
        // default button.
        if (enter && watched == edtServerFolder) {
            ShowList(false);
            return true;
        }
        if (enter && watched == grdServer) {
            SelectClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace morvik
