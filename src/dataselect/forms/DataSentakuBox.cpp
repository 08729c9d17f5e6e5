#include "dataselect/forms/DataSentakuBox.h"

#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "database/records/SysRegSettings.h"
#include "dataselect/DataPlaces.h"
#include "dataselect/forms/DataPlaceBox.h"
#include "dataselect/forms/DataSyosaiInfoBox.h"
#include "dataselect/forms/ServerSentakuBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace morvik {

namespace {

namespace fs = std::filesystem;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Column widths; columns 7 to 16 are hidden except the icon column of the mode.
constexpr std::array<int, SentakuColumnCount> ColumnWidths{40, 70, 248, 80, 180, 200, 90, 0, 0,
                                                           0,  0,  0,   0,  0,   0,   0,  0};

std::array<QString, SentakuColumnCount> headerTexts(int mode) {
    return {QStringLiteral("No"),
            QStringLiteral("コード"),
            QStringLiteral("データ名  "),
            QStringLiteral("会計年度"),
            QStringLiteral("会計期間"),
            QStringLiteral("データフォルダ"),
            QStringLiteral("バージョン"),
            QStringLiteral("鍵"),
            mode == 0 ? QStringLiteral("共有") : QString(),
            QStringLiteral("鍵"),
            QStringLiteral("共有"),
            QStringLiteral("バージョン"),
            QStringLiteral("データ更新"),
            QStringLiteral("合算区分"),
            QString(),
            QString(),
            QStringLiteral("データステータス")};
}

const char* const FKeyLabels[8] = {"F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:"};

// A function key is disabled when its label is only the key ("F12:").
bool keyDisabled(const QString& label) {
    return label.endsWith(QLatin1Char(':'));
}

std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

std::string withoutTrailingDelimiter(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

// ------------------------------------------------------------------------------------------------- model

TDataSentakuModel::TDataSentakuModel(int mode, QObject* parent) : QAbstractTableModel(parent), mode_(mode) {}

void TDataSentakuModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TDataSentakuModel::setHeaders(const std::array<QString, SentakuColumnCount>& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, SentakuColumnCount - 1);
}

void TDataSentakuModel::rowChanged(int i) {
    emit dataChanged(index(i, 0), index(i, SentakuColumnCount - 1));
}

int TDataSentakuModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int TDataSentakuModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SentakuColumnCount;
}

QVariant TDataSentakuModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& r = row(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return r.cells[static_cast<std::size_t>(c)];
    case Qt::DecorationRole:
        if (c == 7 && r.locked) return lockIcon();
        if (c == 8 && r.stored) return storedIcon();
        return {};
    case Qt::BackgroundRole:
        if (r.damaged) return QColor(255, 0, 0);
        if (index.row() % 2 == 1) return mode_ == 0 ? QColor(255, 240, 225) : QColor(225, 240, 255);
        return QColor(Qt::white);
    case Qt::ForegroundRole:
        if (r.updateGrey) return QColor(128, 128, 128);
        return {};
    default:
        return {};
    }
}

QVariant TDataSentakuModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < SentakuColumnCount)
        return headers_[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The icons are drawn here rather than shipped as pictures: a padlock and a server cabinet.
QIcon TDataSentakuModel::lockIcon() {
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(4, 5.5), QPointF(4, 8));
        p.drawLine(QPointF(12, 5.5), QPointF(12, 8));
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(230, 180, 40));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
        p.setBrush(QColor(90, 60, 0));
        p.drawEllipse(QPointF(8, 11), 1.2, 1.2);
        return QIcon(pm);
    }();
    return icon;
}

QIcon TDataSentakuModel::storedIcon() {
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 60, 120), 1));
        p.setBrush(QColor(110, 150, 220));
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 1.5, 1.5);
        p.setPen(QPen(QColor(240, 245, 255), 1));
        for (int y : {5, 8, 11})
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 200, 80));
        p.drawEllipse(QPointF(11, 13), 2.2, 2.2);
        return QIcon(pm);
    }();
    return icon;
}

// ------------------------------------------------------------------------------------------------ dialog

TDataSentakuBox::TDataSentakuBox(QWidget* parent) : QDialog(parent), mode_(Env().ConnectMode) {
    ctl_.ConnectMode = mode_;
    buildForm();
    created_ = true;
}

TDataSentakuBox::~TDataSentakuBox() = default;

void TDataSentakuBox::buildForm() {
    setObjectName(QStringLiteral("DataSentakuBox"));
    setWindowTitle(mode_ == 1 ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    setFixedSize(992, 564);

    auto button = [this](const char* text, const char* name, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, h);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btnKyoyuDataUp = button("共有保管", "btnKyoyuDataUp", 8, 8, 90, 28);
    btnKyoyuDataDown = button("共有取得", "btnKyoyuDataDown", 100, 8, 90, 28);
    btnSearchCancel = button("検索解除", "btnSearchCancel", 200, 8, 90, 28);
    btnSearch = button("検索", "btnSearch", 292, 8, 90, 28);
    btnDataInfo = button("情報", "btnDataInfo", 392, 8, 90, 28);
    btnListUpdate = button("更新", "btnListUpdate", 484, 8, 90, 28);
    btnKyoyuDataUp->setEnabled(false);
    btnKyoyuDataDown->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    btnSearch->setEnabled(false);

    pnlDataMan = new QWidget(this);
    pnlDataMan->setObjectName(QStringLiteral("pnlDataMan"));
    pnlDataMan->setGeometry(584, 6, 400, 32);
    auto* placeLabel = new QLabel(QStringLiteral("データの場所:"), pnlDataMan);
    placeLabel->setGeometry(0, 6, 90, 20);
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setObjectName(QStringLiteral("cmbDataMan"));
    cmbDataMan->setGeometry(92, 2, 220, 26);
    cmbDataMan->setMaxVisibleItems(10);
    btnDataMan = new QPushButton(QStringLiteral("設定"), pnlDataMan);
    btnDataMan->setObjectName(QStringLiteral("btnDataMan"));
    btnDataMan->setGeometry(318, 2, 70, 26);

    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), this);
    cboxKyoyuDataAuto->setObjectName(QStringLiteral("cboxKyoyuDataAuto"));
    cboxKyoyuDataAuto->setGeometry(592, 12, 390, 22);
    cboxKyoyuDataAuto->setFocusPolicy(Qt::NoFocus);

    const bool standAlone = mode_ != 1;
    pnlDataMan->setVisible(!standAlone);
    btnKyoyuDataUp->setVisible(standAlone);
    btnKyoyuDataDown->setVisible(standAlone);
    cboxKyoyuDataAuto->setVisible(standAlone);

    model_ = new TDataSentakuModel(mode_, this);
    model_->setHeaders(headerTexts(mode_));
    PerfectGrid1 = new QTableView(this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setGeometry(8, 44, 976, 420);
    PerfectGrid1->setModel(model_);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    PerfectGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->verticalHeader()->setDefaultSectionSize(22);
    PerfectGrid1->horizontalHeader()->setSectionsClickable(true);
    PerfectGrid1->horizontalHeader()->setHighlightSections(false);
    PerfectGrid1->setWordWrap(false);
    PerfectGrid1->setIconSize(QSize(16, 16));
    for (int c = 0; c < SentakuColumnCount; ++c) {
        int w = ColumnWidths[static_cast<std::size_t>(c)];
        if (c == 7 && mode_ == 1) w = 32;
        if (c == 8 && mode_ != 1) w = 32;
        PerfectGrid1->setColumnWidth(c, w);
        PerfectGrid1->setColumnHidden(c, w == 0);
    }
    QPalette pal = PerfectGrid1->palette();
    const QColor focus = mode_ == 1 ? QColor(0, 64, 128) : QColor(255, 107, 36);
    pal.setColor(QPalette::Active, QPalette::Highlight, focus);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, focus);
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    PerfectGrid1->setPalette(pal);
    PerfectGrid1->installEventFilter(this);

    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setGeometry(8, 470, 976, 46);
    HintArea->setFocusPolicy(Qt::NoFocus);

    ESC = button("ESC:ｷｬﾝｾﾙ", "ESC", 8, 524, 88, 32);
    for (int i = 0; i < 8; ++i) {
        FKeys[static_cast<std::size_t>(i)] =
            button(FKeyLabels[i], ("F" + std::to_string(i + 1)).c_str(), 100 + i * 88, 524, 86, 32);
    }
    FKeys[0]->setText(QStringLiteral("F1:ヘルプ"));
    FKeys[7]->setText(QStringLiteral("F8:印刷"));
    F12 = button("F12:選択", "F12", 896, 524, 88, 32);

    txtIncSerch = new QLineEdit(this);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    txtIncSerch->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; font-weight: bold; background: palette(highlight); }"));
    txtIncSerch->hide();
    IncSerchTimer = new QTimer(this);
    IncSerchTimer->setObjectName(QStringLiteral("IncSerchTimer"));
    IncSerchTimer->setSingleShot(true);
    IncSerchTimer->setInterval(0);

    connect(ESC, &QPushButton::clicked, this, &TDataSentakuBox::EscClick);
    connect(F12, &QPushButton::clicked, this, &TDataSentakuBox::F12Click);
    connect(btnListUpdate, &QPushButton::clicked, this, &TDataSentakuBox::btnListUpdateClick);
    connect(cmbDataMan, &QComboBox::activated, this, &TDataSentakuBox::DataPlaceChosen);
    connect(btnDataMan, &QPushButton::clicked, this, &TDataSentakuBox::btnDataManClick);
    connect(btnDataInfo, &QPushButton::clicked, this, &TDataSentakuBox::btnDataInfoClick);
    connect(btnKyoyuDataDown, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataDownClick);
    connect(btnKyoyuDataUp, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataUpClick);
    connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this, [this](bool on) {
        SysDef().Options.Reserve4[0] = on;
        updateKeys();
    });
    connect(PerfectGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TDataSentakuBox::HeaderClick);
    connect(PerfectGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == 7) LockColumnClick(index.row());
    });
    connect(PerfectGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (model_->count() > 0 && FocusedRow() >= 0) F12Click();
    });
    connect(PerfectGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        updateKeys();
        updateHint();
    });
    connect(IncSerchTimer, &QTimer::timeout, this, &TDataSentakuBox::incSearchTimer);
    installHints();
}

void TDataSentakuBox::SetParams(const std::vector<std::string>& lines) {
    try {
        params_ = ParseDataSentakuParams(lines);
    } catch (const EDataSentakuParam& e) {
        // The caller learns of the refusal from Execute, which then answers -1 without showing.
        paramsRefused_ = true;
        showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        return;
    }
    if (params_.FormStyle == 2)
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
    else if (params_.FormStyle != 0 && params_.FormStyle != 1)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int TDataSentakuBox::Execute(bool modal) {
    if (paramsRefused_) return -1;
    if (!modal) {
        if (!OpenList()) return -1;
        // The launcher gives up a modeless form that showed: it frees itself when it closes.
        setAttribute(Qt::WA_DeleteOnClose);
        show();
        return 1;
    }
    const TMenuCallbackHook& menu = appState().hooks.MenuCallback;
    if (menu && menu(MenuOpenProcessCount, {}) > 0) {
        showMessage(MsgKind::Warning, MsgOtherProcessesOpen, MsgButtons::Yes);
        return -1;
    }
    if (!created_ || !OpenList()) {
        showMessage(MsgKind::Error, formatted(MsgFormInitFailed, windowTitle().toStdString()),
                    MsgButtons::Yes);
        return -1;
    }
    const int r = exec();
    return r == QDialog::Accepted ? 1 : 2;
}

bool TDataSentakuBox::OpenList() {
    TDataKensakuRec stored;
    LoadKensakuJyoken(Env().OperatorCode, 0, stored);
    conditions_ = stored;
    if (conditions_.JYOKENUSE != 1) ClearConditionValues(conditions_);
    if (params_.JyokenSet) {
        const int sortCol = conditions_.SORTCOL, sortType = conditions_.SORTTYPE;
        conditions_ = params_.Conditions;
        conditions_.OPCODE = Env().OperatorCode;
        conditions_.LISTTYPE = 0;
        conditions_.SORTCOL = sortCol;
        conditions_.SORTTYPE = sortType;
    }
    btnSearchCancel->setEnabled(false); // searching is not offered in the reselection of a running program
    sortCol_ = std::clamp(conditions_.SORTCOL, -1, 6);
    descending_ = conditions_.SORTTYPE != 0;
    if (mode_ == 1) {
        if (!placeChosen_) dataPlace_ = SysDef().ServerDataPlace();
        fillPlaces();
    } else {
        dataPlace_ = 0;
    }
    ctl_.SetDataPlace(dataPlace_);
    loadList();
    cboxKyoyuDataAuto->blockSignals(true);
    cboxKyoyuDataAuto->setChecked(SysDef().Options.AutoSharedData());
    cboxKyoyuDataAuto->blockSignals(false);
    openingPath_ = Env().DataPath;
    escPressed_ = false;
    updateKeys();
    updateHint();
    return true;
}

void TDataSentakuBox::loadList() {
    ctl_.ConnectMode = mode_;
    ctl_.Execute(0, SortKindOfColumn(sortCol_), {}, descending_);
    rows_ = ctl_.Rows;
    display_ = BuildDisplayRows(rows_, conditions_);
    fillGrid();
}

TDataSentakuModel::Row TDataSentakuBox::rowOf(const TDataListRec& rec, int parentIndex, int memberIndex,
                                              bool member) const {
    TDataSentakuModel::Row r;
    auto& c = r.cells;
    c[0] = member ? QString() : QString::number(rec.REC);
    c[1] = q(rec.DATACODE);
    c[2] = q(rec.DisplayName);
    if (RowHasData(rec)) {
        c[3] = QStringLiteral("%1 期").arg(rec.NENDO);
        c[4] = q(rec.PeriodText);
    } else {
        c[4] = QStringLiteral("～");
    }
    c[5] = q(PathWithTilde(rec.PASNAME, Env().DataDir));
    c[6] = q(rec.VER_TEXT);
    c[9] = QString::number(rec.DATALOCK);
    const bool shared = rec.NETDRIVE == 1;
    c[10] = shared && rec.KYOYULOCK != 0 ? QStringLiteral("1") : QStringLiteral("0");
    if (rec.VER_MAJOR != 0 || rec.VER_MINOR1 != 0 || rec.VER_MINOR2 != 0)
        c[11] = QStringLiteral("%1.%2.%3").arg(rec.VER_MAJOR).arg(rec.VER_MINOR1).arg(rec.VER_MINOR2);
    c[12] = QString::number(rec.UPDATE_LOCK);
    c[13] = QString::number(rec.GASSAN);
    c[14] = QString::number(parentIndex);
    c[15] = QString::number(member ? memberIndex : 0);
    c[16] = QString::number(rec.DATA_STATUS);
    r.locked = rec.DATALOCK != 0;
    r.stored = shared && rec.KYOYULOCK == 0;
    r.damaged = rec.DATA_STATUS == 1 || (!member && redParents_.count(rec.REC) > 0);
    // The update check: data older than the program needs its database updated; when the row forbids
    // that update it cannot be worked on and is shown grey.
    if (!c[11].isEmpty() && rec.UPDATE_LOCK == 1) {
        const bool needsUpdate = rec.VER_MAJOR < 9;
        c[12] = needsUpdate ? QStringLiteral("1") : QStringLiteral("0");
        r.updateGrey = needsUpdate;
    }
    return r;
}

void TDataSentakuBox::fillGrid() {
    auto headers = headerTexts(mode_);
    if (sortCol_ >= 0 && sortCol_ < SentakuColumnCount)
        headers[static_cast<std::size_t>(sortCol_)] +=
            descending_ ? QStringLiteral("▼") : QStringLiteral("▲");
    model_->setHeaders(headers);
    std::vector<TDataSentakuModel::Row> rows;
    rows.reserve(display_.size());
    for (TDataSentakuRec& parent : rows_)
        TDataSentakuListCtl::NumberChildNames(parent);
    for (const TDisplayRow& d : display_) {
        const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
        if (d.Member < 0) {
            rows.push_back(rowOf(parent, d.Parent, 0, false));
        } else {
            TDataListRec member = parent.Children[static_cast<std::size_t>(d.Member)];
            // Members travel with their parent: they show the parent's shared state.
            member.NETDRIVE = parent.NETDRIVE;
            member.KYOYULOCK = parent.KYOYULOCK;
            rows.push_back(rowOf(member, d.Parent, d.Member, true));
        }
    }
    model_->setRows(std::move(rows));
    if (model_->count() > 0) FocusRow(0);
}

int TDataSentakuBox::FocusedRow() const {
    const QModelIndex i = PerfectGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataSentakuBox::FocusRow(int row) {
    if (row < 0 || row >= model_->count()) return;
    PerfectGrid1->setCurrentIndex(model_->index(row, 0));
    PerfectGrid1->selectRow(row);
    updateKeys();
}

TDataSentakuRec* TDataSentakuBox::parentOf(int gridRow) {
    if (gridRow < 0 || gridRow >= static_cast<int>(display_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(display_[static_cast<std::size_t>(gridRow)].Parent)];
}

std::string TDataSentakuBox::RowFolder(int row) const {
    const TDataListRec* rec = recordOf(row);
    return rec ? TDataSentakuListCtl::LocalDataPath(*rec) : std::string();
}

TDataListRec* TDataSentakuBox::recordAt(int gridRow) {
    return const_cast<TDataListRec*>(recordOf(gridRow));
}

const TDataListRec* TDataSentakuBox::recordOf(int gridRow) const {
    if (gridRow < 0 || gridRow >= static_cast<int>(display_.size())) return nullptr;
    const TDisplayRow& d = display_[static_cast<std::size_t>(gridRow)];
    const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
    if (d.Member < 0) return &parent;
    return &parent.Children[static_cast<std::size_t>(d.Member)];
}

void TDataSentakuBox::updateKeys() {
    const int focused = FocusedRow();
    const TDataSentakuRec* parent = parentOf(focused);
    const TDataListRec* rec = recordOf(focused);
    const bool autoOn = cboxKyoyuDataAuto->isChecked();
    bool f12 = PerfectGrid1->isEnabled() && rec != nullptr;
    if (f12 && rec->DATA_STATUS != 0) f12 = false;
    if (f12 && mode_ == 0 && parent->NETDRIVE == 1 && parent->KYOYULOCK == 0 &&
        !cboxKyoyuDataAuto->isHidden() && !autoOn)
        f12 = false;
    F12->setText(f12 ? QStringLiteral("F12:選択") : QStringLiteral("F12:"));
    F12->setEnabled(f12);
    for (int i = 0; i < 8; ++i) {
        FKeys[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(FKeyLabels[i]));
        FKeys[static_cast<std::size_t>(i)]->setEnabled(false);
    }
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);

    if (mode_ != 0 || autoOn) return; // with the automatic option the buttons keep their state
    bool down = false, up = false;
    if (parent) {
        if (parent->NETDRIVE != 1) {
            down = !RowHasData(*parent);
        } else if (RowHasData(*parent)) {
            down = parent->KYOYULOCK == 0;
            up = parent->KYOYULOCK != 0;
        }
        if (rec->DATA_STATUS != 0) up = false;
    }
    btnKyoyuDataDown->setEnabled(down);
    btnKyoyuDataUp->setEnabled(up);
}

void TDataSentakuBox::installHints() {
    const std::pair<QWidget*, const char*> hints[] = {
        {cboxKyoyuDataAuto,
         "ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合や"
         "LANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。"},
        {btnKyoyuDataUp,
         "選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。"},
        {btnKyoyuDataDown,
         "空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると"
         "選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）"},
        {btnSearch, "ﾃﾞｰﾀﾘｽﾄに表示するﾃﾞｰﾀの条件を指定します。（この画面からは使用できません。）"},
        {btnSearchCancel, "検索条件を解除して全てのﾃﾞｰﾀを表示します。（この画面からは使用できません。）"},
        {btnDataInfo,
         "選択したﾃﾞｰﾀの詳細を表示します。ﾃﾞｰﾀ名の変更や、異常終了した後のﾃﾞｰﾀの状態のｸﾘｱを行います。"},
        {btnListUpdate, "ﾃﾞｰﾀﾌｫﾙﾀﾞの内容を読み直して、ﾃﾞｰﾀﾘｽﾄを最新の状態にします。"},
        {cmbDataMan, "表示するﾃﾞｰﾀの場所を選択します。"},
        {btnDataMan, "ﾃﾞｰﾀの場所の名前とﾊﾟｽを設定します。"},
        {ESC, "ﾃﾞｰﾀを選択せずに画面を閉じます。"},
        {F12, "選択した行のﾃﾞｰﾀを処理の対象にします。"},
    };
    for (const auto& [widget, text] : hints) {
        hints_[widget] = QString::fromUtf8(text);
        widget->installEventFilter(this);
    }
}

void TDataSentakuBox::updateHint() {
    QString text = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。");
    const TDataListRec* rec = recordOf(FocusedRow());
    if (!rec) {
        text += QStringLiteral("ﾃﾞｰﾀﾘｽﾄに選択できる行がありません。");
    } else if (!RowHasData(*rec)) {
        text += QStringLiteral("空白行を選択すると新規にﾃﾞｰﾀを作成できます。");
        if (mode_ == 0) text += QStringLiteral("［共有取得］で共有ﾃﾞｰﾀを割り当てることもできます。");
    } else if (mode_ == 1) {
        text += QStringLiteral("［鍵］欄をｸﾘｯｸするとﾃﾞｰﾀのﾛｯｸと解除ができます。");
    } else if (rec->NETDRIVE == 1) {
        text += QStringLiteral("［共有］欄にｱｲｺﾝが付いた行は共有ｻｰﾊﾞｰに保管されています。");
    }
    HintArea->setPlainText(text);
}

// ------------------------------------------------------------------------------------------------ selection

void TDataSentakuBox::F12Click() {
    if (keyDisabled(F12->text())) return;
    const int focused = FocusedRow();
    const TDataListRec* rec = recordOf(focused);
    TDataSentakuRec* parent = parentOf(focused);
    if (!rec) return;
    setResult(0);
    Env().DamagedDataFlag = false;

    const std::string folder = TDataSentakuListCtl::LocalDataPath(*rec);
    const std::string regPath = rec->PASNAME;
    if (parent->NETDRIVE == 1 && parent->KYOYULOCK == 0 && !cboxKyoyuDataAuto->isChecked()) {
        showMessage(MsgKind::Information, MsgStoredOnServer, MsgButtons::Ok);
        return;
    }

    TDataSelectChecks checks(mode_);
    int r = 0;
    // A shared row that is stored on the server is received by the caller after the dialog closes.
    const bool storedShared = parent->NETDRIVE == 1 && parent->KYOYULOCK == 0;
    if (storedShared) {
        r = 1;
    } else {
        try {
            r = checks.PathCheck(folder);
        } catch (const std::exception&) {
            r = DM().RunDataCheck(Env().ServerHost, folder, false, false) == 1 ? -1 : -3;
        }
    }
    if (r < 0) {
        chosenPath_.clear();
        chosenRegPath_.clear();
        if (r == -3) {
            const int row = focused;
            recordAt(row)->DATA_STATUS = 1;
            model_->row(row).cells[16] = QStringLiteral("1");
            model_->row(row).damaged = true;
            model_->rowChanged(row);
            updateKeys();
        }
        return;
    }
    if (r == 0) {
        // A member is part of its parent's data set: new data is made only for a row of its own.
        if (display_[static_cast<std::size_t>(focused)].Member >= 0) {
            showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
            return;
        }
        std::error_code ec;
        const bool folderCreated = !fs::is_directory(folder, ec);
        if (!platform::forceDirectories(folder)) {
            showMessage(MsgKind::Warning, formatted(MsgCreateFolderFailed, folder), MsgButtons::Yes);
            return;
        }
        if (showMessage(MsgKind::Confirmation, MsgNewDataQuestion, MsgButtons::YesNo) != MsgResult::Yes)
            return;
        const int created =
            CreateNewData(ctl_, *parent, folder, folderCreated, static_cast<long long>(winId()));
        if (created != 1) {
            // No data came of it: the row stays as it was and the dialog stays open.
            reloadKeepingFocus();
            return;
        }
        chosenPath_ = folder;
        chosenRegPath_ = regPath;
        Env().DataPath = folder;
        accept();
        return;
    }
    chosenPath_ = folder;
    chosenRegPath_ = regPath;
    Env().DataPath = folder;
    accept();
}

void TDataSentakuBox::EscClick() {
    escPressed_ = true;
    reject();
}

void TDataSentakuBox::closeQuery() {
    if (result() == QDialog::Accepted) return;
    const std::string previous = withoutTrailingDelimiter(openingPath_);
    if (TrimWhite(previous).empty()) return;
    TDataSelectChecks checks(mode_);
    int r = -1;
    try {
        r = checks.PathCheck(previous);
    } catch (const std::exception&) {
        r = -1;
    }
    if (r == 1)
        Env().DataPath = previous;
    else if (r == 0)
        showMessage(MsgKind::Information, MsgPreviousDeleted, MsgButtons::Ok);
}

void TDataSentakuBox::fillPlaces() {
    const std::vector<TDataPlace> places = LoadDataPlaces();
    cmbDataMan->blockSignals(true);
    cmbDataMan->clear();
    int current = -1;
    for (const TDataPlace& place : places) {
        cmbDataMan->addItem(q(place.NAME.empty() ? place.PATH : place.NAME), place.REC);
        cmbDataMan->setItemData(cmbDataMan->count() - 1, q(place.PATH), Qt::ToolTipRole);
        if (place.REC == dataPlace_) current = cmbDataMan->count() - 1;
    }
    // A place that is no longer offered falls back to the standard place.
    if (current < 0) {
        dataPlace_ = 0;
        current = cmbDataMan->findData(0);
    }
    cmbDataMan->setCurrentIndex(current);
    cmbDataMan->blockSignals(false);
    placeChosen_ = true;
}

void TDataSentakuBox::DataPlaceChosen(int index) {
    if (mode_ != 1 || index < 0) return;
    // No command may act on the old place's rows while the new place's list loads.
    PerfectGrid1->setEnabled(false);
    updateKeys();
    dataPlace_ = cmbDataMan->itemData(index).toInt();
    ctl_.SetDataPlace(dataPlace_);
    loadList();
    PerfectGrid1->setEnabled(true);
    updateKeys();
    updateHint();
}

void TDataSentakuBox::btnDataManClick() {
    if (mode_ != 1) return;
    TDataPlaceBox box(this);
    if (box.exec() != QDialog::Accepted) return;
    const int before = dataPlace_;
    fillPlaces();
    if (dataPlace_ != before) {
        ctl_.SetDataPlace(dataPlace_);
        loadList();
        updateKeys();
        updateHint();
    }
}

void TDataSentakuBox::storeOnClose() {
    conditions_.OPCODE = Env().OperatorCode;
    conditions_.LISTTYPE = 0;
    // Only the sort is kept from this list; the caller's conditions are not the operator's own.
    TDataKensakuRec stored;
    LoadKensakuJyoken(Env().OperatorCode, 0, stored);
    stored.OPCODE = Env().OperatorCode;
    stored.LISTTYPE = 0;
    stored.SORTCOL = sortCol_;
    stored.SORTTYPE = descending_ ? 1 : 0;
    StoreKensakuJyoken(stored);
    SysDef().Reg[SysRegServerDataPlace] = mode_ == 1 ? dataPlace_ : 0;
    DM().fnPutSysDef();
}

void TDataSentakuBox::done(int r) {
    if (closing_) return;
    closing_ = true;
    setResult(r);
    closeQuery();
    storeOnClose();
    closing_ = false;
    QDialog::done(r);
}

void TDataSentakuBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    const std::string path = Env().DataPath;
    if (path.empty()) return;
    for (int i = 0; i < model_->count(); ++i) {
        const TDataListRec* rec = recordOf(i);
        if (rec && equalsIgnoringAsciiCase(TDataSentakuListCtl::LocalDataPath(*rec), path)) {
            FocusRow(i);
            const int top = std::max(0, i - 6);
            PerfectGrid1->scrollTo(model_->index(top, 0), QAbstractItemView::PositionAtTop);
            break;
        }
    }
}

// ------------------------------------------------------------------------------------------------ keys

void TDataSentakuBox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        EscClick();
        return;
    case Qt::Key_F12:
        F12Click();
        return;
    default:
        break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F8) return; // disabled in this processing type
    QDialog::keyPressEvent(e);
}

bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        const auto hint = hints_.find(watched);
        if (hint != hints_.end())
            HintArea->setPlainText(hint->second);
        else if (watched == PerfectGrid1)
            updateHint();
    } else if (event->type() == QEvent::Leave && hints_.count(watched) > 0) {
        updateHint();
    }
    if (watched == PerfectGrid1 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (model_->count() > 0 && FocusedRow() >= 0) F12Click();
            return true;
        }
        if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_F12) {
            keyPressEvent(k);
            return true;
        }
        if (model_->count() > 0 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            char c = 0;
            const int key = k->key();
            if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
                c = static_cast<char>(key);
            } else {
                const QString t = k->text();
                if (t.size() == 1 && t[0].unicode() > 32 && t[0].unicode() < 127) {
                    const char ch = static_cast<char>(t[0].unicode());
                    if (std::string("*+,-./:;@[\\]^_`").find(ch) != std::string::npos) c = ch;
                }
            }
            if (c != 0) {
                incSearchKey(c);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDataSentakuBox::incSearchKey(char c) {
    if (incText_.size() <= 8) incText_ += c;
    if (incText_.size() > 8) incText_.resize(8);
    const QRect g = PerfectGrid1->geometry();
    txtIncSerch->setGeometry(g.left() + 4 + g.width() / 10, g.top() - 12, 120, 22);
    txtIncSerch->setText(q(incText_));
    txtIncSerch->show();
    txtIncSerch->raise();
    int interval = IncSerchTimer->interval();
    if (interval < 2000)
        interval += 500;
    else
        interval = 1000;
    IncSerchTimer->setInterval(interval);
    IncSerchTimer->start();
}

void TDataSentakuBox::incSearchTimer() {
    std::vector<std::string> codes;
    codes.reserve(static_cast<std::size_t>(model_->count()));
    for (int i = 0; i < model_->count(); ++i)
        codes.push_back(model_->row(i).cells[1].toStdString());
    const int found = FindByCodePrefix(codes, FocusedRow(), incText_);
    if (found >= 0) FocusRow(found);
    incText_.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
}

// ------------------------------------------------------------------------------------------------ commands

void TDataSentakuBox::HeaderClick(int column) {
    if (column < 0 || column > 6) return;
    if (column == sortCol_ || (column == 0 && sortCol_ < 0)) {
        if (column == 0 && sortCol_ < 0)
            descending_ = false;
        else
            descending_ = !descending_;
    } else {
        descending_ = false;
    }
    sortCol_ = column;
    loadList();
    updateKeys();
}

void TDataSentakuBox::reloadKeepingFocus() {
    const int focused = FocusedRow();
    loadList();
    FocusRow(std::min(focused, model_->count() - 1));
    updateKeys();
}

bool TDataSentakuBox::gridResponds() {
    if (PerfectGrid1->isEnabled()) return true;
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(2);
    rec.lines[0].text = "データリストが応答状態ではないので処理は行えません。";
    dialogs().notice(rec);
    return false;
}

void TDataSentakuBox::LockColumnClick(int gridRow) {
    if (mode_ != 1 || !PerfectGrid1->isEnabled()) return;
    TDataListRec* rec = recordAt(gridRow);
    if (!rec) return;
    const TLockOutcome outcome = ClickLockColumn(ctl_, *rec);
    if (outcome == TLockOutcome::Locked || outcome == TLockOutcome::Unlocked) {
        TDataSentakuModel::Row& row = model_->row(gridRow);
        row.cells[9] = QString::number(rec->DATALOCK);
        row.locked = rec->DATALOCK != 0;
        model_->rowChanged(gridRow);
    }
    updateKeys();
}

void TDataSentakuBox::btnListUpdateClick() {
    if (!gridResponds()) return;
    if (showMessage(MsgKind::Confirmation,
                    std::string("データリストの更新をおこないます。") + "\r" + "よろしいですか？",
                    MsgButtons::YesNo) != MsgResult::Yes)
        return;
    auto progress = dialogs().progress();
    progress->setCaption("更新中");
    progress->setInfoLabel("データリストの更新中…");
    progress->setAviFile(platform::joinPath(Env().ExeDir, "progress.avi"));
    progress->setCancelBtnShow(true);
    progress->show();
    if (mode_ == 1) {
        try {
            ctl_.CompactRecNumbers();
        } catch (const std::exception&) {
            progress->close();
            ReportModuleFailure(std::current_exception(), "TDataSentakuBox.DataListRefresh",
                                "データリストの更新に失敗しました。");
            return;
        }
        loadList();
    }
    redParents_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (progress->cancelled()) break;
        progress->setInfoLabel("データリスト（" + std::to_string(i + 1) + "行目）の更新中…");
        bool membersDamaged = false;
        try {
            if (!ctl_.RefreshListRow(rows_[i], membersDamaged)) break;
        } catch (const std::exception&) {
            progress->close();
            ReportModuleFailure(std::current_exception(), "TDataSentakuBox.DataListRefresh",
                                "データリストの更新に失敗しました。");
            reloadKeepingFocus();
            return;
        }
        if (membersDamaged) redParents_.insert(rows_[i].REC);
    }
    progress->close();
    reloadKeepingFocus();
}

void TDataSentakuBox::btnDataInfoClick() {
    if (!gridResponds()) return;
    const int focused = FocusedRow();
    TDataSentakuRec* parent = parentOf(focused);
    if (!parent) return;
    const TDisplayRow d = display_[static_cast<std::size_t>(focused)];
    TDataListRec& rec = *recordAt(focused);
    const std::string folder = TDataSentakuListCtl::LocalDataPath(rec);
    if (RowHasData(rec) && rec.DATA_STATUS != 1 &&
        DM().RunDataCheck(Env().ServerHost, folder, false, true) != 1)
        rec.DATA_STATUS = 1;

    TDataSyosaiInfoBox box(this);
    box.setData(asciiUpper(folder), rec.UPDATE_LOCK, rec.ENTTEXT,
                parent->NETDRIVE == 1 && parent->KYOYULOCK == 1);
    if (box.exec() != QDialog::Accepted) {
        reloadKeepingFocus();
        return;
    }
    TDataSelectChecks checks(mode_);
    const int status = checks.StatusCheck(folder, true, false);
    if (status == 1 || status == 2 || status == 3) {
        auto info = DM().NewDataInfomation();
        info->Mode = mode_;
        TDataInfomationRec data;
        TDataInfomation::InitDataInfoRec(data);
        info->ReadIniFile(Env().ServerHost, folder, data);
        data.DataListName = box.newName();
        data.UpdateLock = box.updateForbidden() ? 1 : 0;
        if (box.clearStatus()) {
            data.Status = 1;
            data.OpCode = 0;
            data.OpName.clear();
        }
        if (mode_ != 1) info->WriteIniFile(folder, "", data);
        rec.ENTTEXT = box.newName();
        rec.DisplayName = box.newName();
        rec.UPDATE_LOCK = data.UpdateLock;
        if (box.clearStatus()) rec.DATALOCK = 0;
    }
    if (box.clearDamaged()) rec.DATA_STATUS = 0;
    if (d.Member < 0)
        ctl_.UpdateDataListRecord(rec, 1, true);
    else
        ctl_.UpdateDataListChildRecord(rec, true, 1);
    reloadKeepingFocus();
}

std::unique_ptr<ProgressDialog> TDataSentakuBox::showProgress(const char* caption, const char* info) {
    auto progress = dialogs().progress();
    progress->setCaption(caption);
    progress->setInfoLabel(info);
    progress->setAviFile(platform::joinPath(Env().ExeDir, "progress.avi"));
    progress->setCancelBtnShow(false);
    progress->show();
    return progress;
}

int TDataSentakuBox::dialogReceive(int gridRow, bool quiet) {
    TDataSentakuRec* parent = parentOf(gridRow);
    if (!parent) return 0;
    return runSharedTransfer("共有データの取得を行います。よろしいですか？", "共有データ受信中",
                             "共有データから受信中…", quiet,
                             [&] { return ctl_.ReceiveSharedData(*parent, quiet ? 1 : 0); });
}

int TDataSentakuBox::runSharedTransfer(const char* question, const char* caption, const char* info,
                                       bool quiet, const std::function<int()>& transfer) {
    if (!quiet && showMessage(MsgKind::Confirmation, question, MsgButtons::YesNo) != MsgResult::Yes) return 0;
    auto progress = showProgress(caption, info);
    int r = 0;
    try {
        // Copies of whole databases take a while: they run off the window's thread so that the progress
        // moves (this dialog is disabled under it meanwhile).
        progress->runWork([&] { r = transfer(); });
    } catch (const std::exception& e) {
        progress->close();
        showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        return 0;
    }
    progress->close();
    return r;
}

int TDataSentakuBox::dialogSend(int gridRow, bool quiet) {
    TDataSentakuRec* parent = parentOf(gridRow);
    if (!parent) return 0;
    const std::string work = TDataSentakuListCtl::LocalDataPath(*parent);
    if (DM().RunDataCheck(Env().ServerHost, work, false, quiet) != 1) {
        parent->DATA_STATUS = 1;
        return 0;
    }
    bool damaged = false;
    if (parent->GASSAN == GassanConsolidated || parent->GASSAN == GassanBranches) {
        for (TDataListRec& member : parent->Children) {
            if (member.DATA_STATUS == 1 ||
                DM().RunDataCheck(Env().ServerHost, TDataSentakuListCtl::LocalDataPath(member), false,
                                  true) != 1) {
                member.DATA_STATUS = 1;
                damaged = true;
                break;
            }
        }
    }
    if (damaged) {
        if (!quiet) {
            TMessage2InfoRec rec = TMessage2InfoRec::prepare(1);
            rec.lines[0].text =
                "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。";
            rec.lines[1].text =
                "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
            rec.lines[2].text = "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。";
            dialogs().notice(rec);
        }
        return 0;
    }
    return runSharedTransfer("共有データの保管を行います。よろしいですか？", "共有データ送信中",
                             "共有データへ送信中…", quiet,
                             [&] { return ctl_.SendSharedData(*parent, quiet ? 1 : 0); });
}

void TDataSentakuBox::btnKyoyuDataDownClick() {
    const int focused = FocusedRow();
    TDataSentakuRec* parent = parentOf(focused);
    if (!parent) return;
    if (parent->NETDRIVE == 1) {
        dialogReceive(focused, false);
    } else if (RowHasData(*parent)) {
        showMessage(MsgKind::Information, "選択したフォルダには既にデータが登録されています。\r",
                    MsgButtons::Yes);
        return;
    } else {
        assignSharedArea(*parent);
    }
    reloadKeepingFocus();
    FocusRow(focused);
}

void TDataSentakuBox::assignSharedArea(TDataSentakuRec& row) {
    // The server selection is a modal window over this one (hiding a dialog that runs modally would end it).
    TServerSentakuBox box(this);
    box.SetServerFolder(SysDef().Columns.ZenkaiDrive);
    if (box.exec() == QDialog::Accepted) {
        SysDef().Columns.ZenkaiDrive = box.ServerFolder();
        DM().fnPutSysDef();
        runSharedTransfer(nullptr, "共有データ受信中", "共有データから受信中…", true,
                          [&] { return AssignSharedArea(ctl_, row, box.DataFolder(), box.DataName()); });
    }
    raise();
    activateWindow();
}

void TDataSentakuBox::btnKyoyuDataUpClick() {
    const int focused = FocusedRow();
    if (!parentOf(focused)) return;
    dialogSend(focused, false);
    reloadKeepingFocus();
    FocusRow(focused);
    raise();
    activateWindow();
}

void RegisterDataSentakuBox() {
    RegisterProcessClass<TDataSentakuBox>(ProcessDataSenkaku);
}

} // namespace morvik
