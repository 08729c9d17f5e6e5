/*
 * Provides the data-selection dialog and its table model. TDataSelection (selection_) owns the
 * list logic; the dialog turns its grid rows into TDataSentakuModel rows and shows them in
 * PerfectGrid1. User commands such as select, refresh, sort, lock, details and shared send/receive
 * each call into selection_ and then rebuild or redraw the affected rows. Each command holds a
 * TWork guard for its whole run; done() and the other commands refuse to act while one is held, so
 * closing cannot write the catalogue during a command. Keyboard handling goes through an event
 * filter on the grid: Enter selects, and printable keys feed an incremental code search that a
 * growing single-shot timer finishes.
 */
#include "dataselect/forms/DataSentakuBox.h"

#include "dataselect/forms/DataPlaceBox.h"
#include "dataselect/forms/DataSyosaiInfoBox.h"
#include "dataselect/forms/ServerSentakuBox.h"
#include "settings/Dialogs.h"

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

namespace morvik {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Column widths; columns 7 to 16 are hidden except the icon column of the mode.
constexpr std::array<int, SentakuColumnCount> ColumnWidths{40, 70, 248, 80, 180, 200, 90, 0, 0,
                                                           0,  0,  0,   0,  0,   0,   0,  0};

// Builds the 17 header labels. Column 8 is labelled only in stand-alone mode, and fillGrid later
// appends the sort arrow to one of these labels.
std::array<QString, SentakuColumnCount> headerTexts(TConnectMode mode) {
    return {QStringLiteral("No"),
            QStringLiteral("コード"),
            QStringLiteral("データ名  "),
            QStringLiteral("会計年度"),
            QStringLiteral("会計期間"),
            QStringLiteral("データフォルダ"),
            QStringLiteral("バージョン"),
            QStringLiteral("鍵"),
            mode == TConnectMode::StandAlone ? QStringLiteral("共有") : QString(),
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

// Replaces only the first "%s" in the pattern. For example, pattern "A%sB" with value "x" gives
// "AxB". A pattern with no "%s" is returned unchanged.
std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

} // namespace

// ------------------------------------------------------------------------------------------------- model

TDataSentakuModel::TDataSentakuModel(TConnectMode mode, QObject* parent)
    : QAbstractTableModel(parent), mode_(mode) {}

// A full model reset, so views drop their selection and current index. Callers therefore refocus a
// row after each call.
void TDataSentakuModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TDataSentakuModel::setHeaders(const std::array<QString, SentakuColumnCount>& headers) {
    headers_ = headers;
    // Announces a change to all columns so that the header repaints the new labels, including the
    // sort arrow.
    emit headerDataChanged(Qt::Horizontal, 0, SentakuColumnCount - 1);
}

// Repaints one row after its Row was overwritten in place, without resetting the model.
void TDataSentakuModel::rowChanged(int i) {
    emit dataChanged(index(i, 0), index(i, SentakuColumnCount - 1));
}

int TDataSentakuModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int TDataSentakuModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SentakuColumnCount;
}

// Answers rows at or beyond count() with an empty value. A damaged row's red background wins over
// the alternating tint, and odd rows are tinted orange in stand-alone mode and blue otherwise.
// Lock and shared icons appear only in columns 7 and 8.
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
        if (index.row() % 2 == 1)
            return mode_ == TConnectMode::StandAlone ? QColor(255, 240, 225) : QColor(225, 240, 255);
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
    // The function-local static draws each icon once, on first use, and later calls return the
    // same QIcon.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        // Qt arc angles are in sixteenths of a degree, so 180*16 draws the upper half circle that
        // forms the shackle.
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

class TDataSentakuBox::TWork {
public:
    // Raises the box's working_ count for as long as the guard lives. Nesting is allowed because
    // it counts instead of setting a flag.
    explicit TWork(TDataSentakuBox& box) : box_(box) { ++box_.working_; }
    ~TWork() { --box_.working_; }
    TWork(const TWork&) = delete;
    TWork& operator=(const TWork&) = delete;

private:
    TDataSentakuBox& box_;
};

TDataSentakuBox::TDataSentakuBox(TFormContext context, QWidget* parent)
    : QDialog(parent), ctx_(context), selection_(context.state) {
    buildForm();
    created_ = true;
}

TDataSentakuBox::~TDataSentakuBox() = default;

TConnectMode TDataSentakuBox::mode() const {
    return selection_.Mode();
}

void TDataSentakuBox::buildForm() {
    setObjectName(QStringLiteral("DataSentakuBox"));
    setWindowTitle(mode() == TConnectMode::Client ? QStringLiteral("データ選択（サーバー）")
                                                  : QStringLiteral("データ選択"));
    setFixedSize(992, 564);

    // Buttons take no keyboard focus, so keys keep going to the grid's event filter, which handles
    // Enter, Esc, F12 and incremental search.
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

    // Stand-alone means any mode other than Client. Client mode shows the place selector, and
    // every other mode shows the shared send/receive controls.
    const bool standAlone = mode() != TConnectMode::Client;
    pnlDataMan->setVisible(!standAlone);
    btnKyoyuDataUp->setVisible(standAlone);
    btnKyoyuDataDown->setVisible(standAlone);
    cboxKyoyuDataAuto->setVisible(standAlone);

    model_ = new TDataSentakuModel(mode(), this);
    model_->setHeaders(headerTexts(mode()));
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
        // Shows only the icon column for the mode: column 7 (lock) in Client mode, column 8
        // (shared) otherwise. Every column with a width of 0 is hidden.
        if (c == 7 && !standAlone) w = 32;
        if (c == 8 && standAlone) w = 32;
        PerfectGrid1->setColumnWidth(c, w);
        PerfectGrid1->setColumnHidden(c, w == 0);
    }
    QPalette pal = PerfectGrid1->palette();
    const QColor focus = standAlone ? QColor(255, 107, 36) : QColor(0, 64, 128);
    // Active and inactive highlights get the same colour, so the selected row stays visible while
    // a button or message has focus.
    pal.setColor(QPalette::Active, QPalette::Highlight, focus);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, focus);
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    PerfectGrid1->setPalette(pal);
    // The grid is filtered so that eventFilter sees its key presses, its Enter and Leave events,
    // and its EnabledChange events.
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
    // An interval of 0 is the idle state. incSearchKey grows the interval with each key, and
    // incSearchTimer resets it to 0.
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
        selection_.SetAutoShared(on);
        updateKeys();
    });
    connect(PerfectGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TDataSentakuBox::HeaderClick);
    connect(PerfectGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // Only column 7 reacts to a single click. That is the lock column, which shows in Client
        // mode.
        if (index.column() == 7) LockColumnClick(index.row());
    });
    connect(PerfectGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (model_->count() > 0 && FocusedRow() >= 0) F12Click();
    });
    // Any move of the current row updates the function keys and the hint for that row.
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
    // FormStyle 0 and 1 leave the window flags unchanged, 2 clears stay-on-top, and any other
    // value sets it.
    if (params_.FormStyle == 2)
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
    else if (params_.FormStyle != 0 && params_.FormStyle != 1)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Returns -1 when the form was not shown, 1 for a modeless show or an accepted modal run, and 2
// for a modal run that ended any other way.
int TDataSentakuBox::Execute(bool modal) {
    if (paramsRefused_) return -1;
    if (!modal) {
        if (!OpenList()) return -1;
        // The launcher gives up a modeless form that showed: it frees itself when it closes.
        setAttribute(Qt::WA_DeleteOnClose);
        show();
        return 1;
    }
    const TMenuCallbackHook& menu = ctx_.state.hooks.MenuCallback;
    // The modal form refuses to open while the menu callback reports other open processes.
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

std::vector<std::string> TDataSentakuBox::Answer() const {
    // The answer lines exist only after an accepted close. A cancelled or refused form answers
    // with an empty list.
    if (result() != QDialog::Accepted) return {};
    return DataSentakuAnswerLines(selection_.Choice());
}

// Loads the list for params_, fills the place combo in Client mode and the grid, and mirrors the
// stored auto-shared setting. Every path here returns true.
bool TDataSentakuBox::OpenList() {
    selection_.Open(params_);
    btnSearchCancel->setEnabled(false); // searching is not offered in the reselection of a running program
    if (mode() == TConnectMode::Client) fillPlaces();
    fillGrid();
    cboxKyoyuDataAuto->blockSignals(true);
    cboxKyoyuDataAuto->setChecked(selection_.AutoShared());
    cboxKyoyuDataAuto->blockSignals(false);
    updateKeys();
    updateHint();
    return true;
}

// Copies each text cell and the four flags of one selection row into a display row.
TDataSentakuModel::Row TDataSentakuModel::rowOf(const TSelectionGridRow& row) {
    Row r;
    for (std::size_t c = 0; c < row.Cells.size(); ++c)
        r.cells[c] = q(row.Cells[c]);
    r.stored = row.Stored;
    r.locked = row.Locked;
    r.damaged = row.Damaged;
    r.updateGrey = row.UpdateGrey;
    return r;
}

void TDataSentakuBox::fillGrid() {
    auto headers = headerTexts(mode());
    // A sort column outside 0..16 gets no arrow. The arrow shows the direction: descending or
    // ascending.
    const int sortCol = selection_.SortColumn();
    if (sortCol >= 0 && sortCol < SentakuColumnCount)
        headers[static_cast<std::size_t>(sortCol)] +=
            selection_.SortDescending() ? QStringLiteral("▼") : QStringLiteral("▲");
    model_->setHeaders(headers);
    std::vector<TDataSentakuModel::Row> rows;
    rows.reserve(static_cast<std::size_t>(selection_.RowCount()));
    for (const TSelectionGridRow& row : selection_.GridRows())
        rows.push_back(TDataSentakuModel::rowOf(row));
    model_->setRows(std::move(rows));
    // The reset left no current row, so the first row is focused whenever any exist.
    if (model_->count() > 0) FocusRow(0);
}

void TDataSentakuBox::showRow(int gridRow) {
    if (gridRow < 0 || gridRow >= model_->count()) return;
    // Overwrites one model row from the selection's current data for that row, leaving all other
    // rows and the focus as they are.
    model_->row(gridRow) = TDataSentakuModel::rowOf(selection_.GridRow(gridRow));
    model_->rowChanged(gridRow);
}

int TDataSentakuBox::FocusedRow() const {
    const QModelIndex i = PerfectGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataSentakuBox::FocusRow(int row) {
    // Out-of-range rows, including -1 from an empty list, are ignored, so callers can pass
    // computed rows without checking them.
    if (row < 0 || row >= model_->count()) return;
    PerfectGrid1->setCurrentIndex(model_->index(row, 0));
    PerfectGrid1->selectRow(row);
    updateKeys();
}

// F1–F8 are always reset to bare, disabled labels. F12's label ends in ':' exactly when selection
// is not allowed, which keyDisabled uses to make F12Click refuse.
void TDataSentakuBox::updateKeys() {
    const TSelectionKeys keys = selection_.Keys(FocusedRow());
    F12->setText(keys.Select ? QStringLiteral("F12:選択") : QStringLiteral("F12:"));
    F12->setEnabled(keys.Select);
    for (int i = 0; i < 8; ++i) {
        FKeys[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(FKeyLabels[i]));
        FKeys[static_cast<std::size_t>(i)]->setEnabled(false);
    }
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    if (!keys.SharedButtons) return; // the buttons keep their state
    btnKyoyuDataDown->setEnabled(keys.Receive);
    btnKyoyuDataUp->setEnabled(keys.Send);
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
    // Each listed widget gets its hint text and the event filter, which shows the text on Enter
    // and restores the row hint on Leave.
    for (const auto& [widget, text] : hints) {
        hints_[widget] = QString::fromUtf8(text);
        widget->installEventFilter(this);
    }
}

void TDataSentakuBox::updateHint() {
    HintArea->setPlainText(q(selection_.GridHint(FocusedRow())));
}

// ------------------------------------------------------------------------------------------------ selection

void TDataSentakuBox::F12Click() {
    // The enabled check reads F12's label, so the Enter key, a double click and the F12 key all
    // obey the state set by updateKeys.
    if (keyDisabled(F12->text()) || working()) return;
    bool chosen = false;
    {
        TWork work(*this);
        const int focused = FocusedRow();
        setResult(0);
        const TSelectResult r = selection_.Select(focused);
        switch (r.Outcome) {
        case TSelectOutcome::Chosen:
            chosen = true;
            break;
        case TSelectOutcome::Damaged:
            // A damaged row is redrawn in red and the keys are recomputed, so F12 may become
            // disabled for it.
            showRow(focused);
            updateKeys();
            break;
        case TSelectOutcome::NoData:
            if (showMessage(MsgKind::Confirmation, MsgNewDataQuestion, MsgButtons::YesNo) != MsgResult::Yes)
                break;
            // The window id is passed as a long long. r.FolderCreated from Select tells
            // CreateNewData whether the folder was just made.
            if (selection_.CreateNewData(focused, r.FolderCreated, static_cast<long long>(winId()))) {
                chosen = true;
            } else {
                // No data came of it: the row stays as it was and the dialog stays open.
                reloadKeepingFocus();
            }
            break;
        default:
            break;
        }
    }
    if (chosen) accept();
}

void TDataSentakuBox::EscClick() {
    if (working()) return;
    reject();
}

void TDataSentakuBox::fillPlaces() {
    cmbDataMan->blockSignals(true);
    cmbDataMan->clear();
    int current = -1;
    // Each entry shows the place name, or the path when the name is empty, and carries REC as item
    // data and the path as tooltip. The current index stays -1 when no place matches the
    // selection's DataPlace().
    for (const TDataPlace& place : selection_.Places()) {
        cmbDataMan->addItem(q(place.NAME.empty() ? place.PATH : place.NAME), place.REC);
        cmbDataMan->setItemData(cmbDataMan->count() - 1, q(place.PATH), Qt::ToolTipRole);
        if (place.REC == selection_.DataPlace()) current = cmbDataMan->count() - 1;
    }
    cmbDataMan->setCurrentIndex(current);
    cmbDataMan->blockSignals(false);
}

void TDataSentakuBox::DataPlaceChosen(int index) {
    if (mode() != TConnectMode::Client || index < 0 || working()) return;
    TWork work(*this);
    // No command may act on the old place's rows while the new place's list loads.
    PerfectGrid1->setEnabled(false);
    updateKeys();
    selection_.ChoosePlace(cmbDataMan->itemData(index).toInt());
    fillGrid();
    PerfectGrid1->setEnabled(true);
    updateKeys();
    updateHint();
}

void TDataSentakuBox::btnDataManClick() {
    if (working()) return;
    TWork work(*this);
    if (mode() != TConnectMode::Client) return;
    TDataPlaceBox box(this);
    if (box.exec() != QDialog::Accepted) return;
    // The place combo is refilled after any accepted edit, since names may have changed. The grid
    // is rebuilt only when RefreshPlaces reports that the list was reloaded.
    const bool reloaded = selection_.RefreshPlaces();
    fillPlaces();
    if (reloaded) {
        fillGrid();
        updateKeys();
        updateHint();
    }
}

void TDataSentakuBox::done(int r) {
    // The close query writes the catalogue: never while a command's work uses it (the window manager's
    // close arrives here too).
    if (closing_ || working()) return;
    // closing_ stops a nested done() caused by the close work itself. The result is set first, so
    // code run by ExamineOpeningData and StoreOnClose sees the outcome.
    closing_ = true;
    setResult(r);
    if (r != QDialog::Accepted) selection_.ExamineOpeningData();
    selection_.StoreOnClose(r == QDialog::Accepted);
    closing_ = false;
    QDialog::done(r);
}

void TDataSentakuBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Focuses the row of the folder the caller opened with and scrolls it into view. Nothing is
    // done when that folder is not in the list.
    const int row = selection_.RowOfFolder(selection_.OpeningPath());
    if (row < 0) return;
    FocusRow(row);
    // Keeps six rows above the focused one visible. For example, row 10 puts row 4 at the top,
    // while rows 0–6 put row 0 there.
    const int top = std::max(0, row - 6);
    PerfectGrid1->scrollTo(model_->index(top, 0), QAbstractItemView::PositionAtTop);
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
    // F1–F8 are swallowed so that no base-class handling acts on them.
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F8) return; // disabled in this processing type
    QDialog::keyPressEvent(e);
}

bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    // The list takes commands exactly while its grid does.
    if (watched == PerfectGrid1 && event->type() == QEvent::EnabledChange)
        selection_.SetResponding(PerfectGrid1->isEnabled());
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
        // Enter is always consumed on the grid, even when no row is focused, so the dialog's
        // default-button handling never sees it.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (model_->count() > 0 && FocusedRow() >= 0) F12Click();
            return true;
        }
        if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_F12) {
            // Esc and F12 are passed to keyPressEvent here because the grid would otherwise take
            // them first.
            keyPressEvent(k);
            return true;
        }
        if (model_->count() > 0 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            char c = 0;
            const int key = k->key();
            // Qt key codes for 0–9 and A–Z equal their ASCII codes, so letters always enter the
            // search as uppercase, whatever the shift state. Other keys count only if their text
            // is one of the listed punctuation characters.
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
    // Keeps at most 8 characters. A key typed after the eighth is dropped, although it still
    // restarts the timer.
    if (incText_.size() <= 8) incText_ += c;
    if (incText_.size() > 8) incText_.resize(8);
    const QRect g = PerfectGrid1->geometry();
    txtIncSerch->setGeometry(g.left() + 4 + g.width() / 10, g.top() - 12, 120, 22);
    txtIncSerch->setText(q(incText_));
    txtIncSerch->show();
    txtIncSerch->raise();
    // Each key lengthens the wait before the search runs: 0 becomes 500, then 1000, 1500 and 2000
    // ms. At 2000 the next key drops it to 1000. Restarting the single-shot timer on every key
    // means the search runs only after a pause in typing.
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
    // Searches the code column (cell 1) for the typed prefix, starting from the focused row. Focus
    // moves only on a match, and the typed text is cleared either way.
    const int found = FindByCodePrefix(codes, FocusedRow(), incText_);
    if (found >= 0) FocusRow(found);
    incText_.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
    IncSerchTimer->stop();
    // Puts the interval back to 0 so that the next search starts the growth from the beginning.
    IncSerchTimer->setInterval(0);
}

// ------------------------------------------------------------------------------------------------ commands

void TDataSentakuBox::HeaderClick(int column) {
    if (working()) return;
    TWork work(*this);
    // The sort state lives in selection_, and fillGrid reads it back for both the row order and
    // the header arrow.
    selection_.SortBy(column);
    fillGrid();
    updateKeys();
}

void TDataSentakuBox::reloadKeepingFocus() {
    const int focused = FocusedRow();
    selection_.Reload();
    fillGrid();
    // Keeps the same row index after the reload, clamped to the new length. For example, focus 5
    // with 3 rows left gives row 2, and an empty list gives -1, which FocusRow ignores.
    FocusRow(std::min(focused, model_->count() - 1));
    updateKeys();
}

void TDataSentakuBox::LockColumnClick(int gridRow) {
    if (working()) return;
    TWork work(*this);
    const TLockOutcome outcome = selection_.ClickLock(gridRow);
    // Only a change of lock state redraws the row. Other outcomes leave it as it was, but the keys
    // are recomputed in every case.
    if (outcome == TLockOutcome::Locked || outcome == TLockOutcome::Unlocked) showRow(gridRow);
    updateKeys();
}

void TDataSentakuBox::btnListUpdateClick() {
    if (working()) return;
    TWork work(*this);
    if (!selection_.CheckResponding()) return;
    if (showMessage(MsgKind::Confirmation,
                    std::string("データリストの更新をおこないます。") + "\r" + "よろしいですか？",
                    MsgButtons::YesNo) != MsgResult::Yes)
        return;
    auto progress = ShowProgress(ctx_.env, "更新中", "データリストの更新中…", true);
    // The callback stops the refresh by returning false once the progress is cancelled, and
    // otherwise shows the row being processed.
    const TRefreshResult r = selection_.RefreshList([&](int row) {
        if (progress->cancelled()) return false;
        progress->setInfoLabel("データリスト（" + std::to_string(row) + "行目）の更新中…");
        return true;
    });
    progress->close();
    TDataSelection::ReportRefreshFailure(r.Error);
    // The grid is rebuilt even after a failure or cancel, so it shows whatever the refresh left.
    const int focused = FocusedRow();
    fillGrid();
    FocusRow(std::min(focused, model_->count() - 1));
    updateKeys();
}

void TDataSentakuBox::btnDataInfoClick() {
    if (working()) return;
    TWork work(*this);
    if (!selection_.CheckResponding()) return;
    const int focused = FocusedRow();
    // An empty result means no details for that row, and the command ends without a reload.
    const std::optional<TDataDetails> details = selection_.PrepareDetails(focused);
    if (!details) return;
    TDataSyosaiInfoBox box(this);
    box.setData(details->Folder, details->UpdateLock, details->Name, details->ReceivedShared);
    if (box.exec() == QDialog::Accepted)
        selection_.ApplyDetails(
            focused, {box.newName(), box.updateForbidden(), box.clearStatus(), box.clearDamaged()});
    reloadKeepingFocus();
}

int TDataSentakuBox::runSharedTransfer(const char* question, const char* caption, const char* info,
                                       bool quiet, const std::function<int()>& transfer) {
    // With quiet set, the question is skipped. The result is 0 when the user declines or the
    // transfer throws; otherwise it is the transfer's own return value.
    if (!quiet && showMessage(MsgKind::Confirmation, question, MsgButtons::YesNo) != MsgResult::Yes) return 0;
    auto progress = ShowProgress(ctx_.env, caption, info);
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

void TDataSentakuBox::btnKyoyuDataDownClick() {
    if (working()) return;
    TWork work(*this);
    const int focused = FocusedRow();
    switch (selection_.ReceiveActionOf(focused)) {
    case TReceiveAction::Receive:
        runSharedTransfer("共有データの取得を行います。よろしいですか？", "共有データ受信中",
                          "共有データから受信中…", false, [&] { return selection_.Receive(focused, false); });
        break;
    case TReceiveAction::AssignArea:
        assignSharedArea(focused);
        break;
    // These two actions leave without reloading. The other cases reload and then refocus the same
    // row index.
    case TReceiveAction::None:
    case TReceiveAction::AlreadyRegistered:
        return;
    }
    reloadKeepingFocus();
    FocusRow(focused);
}

void TDataSentakuBox::assignSharedArea(int gridRow) {
    // The server selection is a modal window over this one (hiding a dialog that runs modally would end it).
    TServerSentakuBox box(this);
    box.SetServerFolder(selection_.ServerFolder());
    if (box.exec() == QDialog::Accepted) {
        // The chosen server folder is remembered before the transfer, so it is kept even if the
        // transfer fails.
        selection_.RememberServerFolder(box.ServerFolder());
        runSharedTransfer(nullptr, "共有データ受信中", "共有データから受信中…", true,
                          [&] { return selection_.AssignArea(gridRow, box.DataFolder(), box.DataName()); });
    }
    raise();
    activateWindow();
}

void TDataSentakuBox::btnKyoyuDataUpClick() {
    if (working()) return;
    TWork work(*this);
    const int focused = FocusedRow();
    // Nothing is sent unless selection_.Parent accepts the focused row. The send itself runs only
    // when the pre-send check answers Sound, while the reload runs either way.
    if (!selection_.Parent(focused)) return;
    if (selection_.CheckBeforeSend(focused, false) == TSendCheck::Sound)
        runSharedTransfer("共有データの保管を行います。よろしいですか？", "共有データ送信中",
                          "共有データへ送信中…", false, [&] { return selection_.Send(focused, false); });
    reloadKeepingFocus();
    FocusRow(focused);
    raise();
    activateWindow();
}

void RegisterDataSentakuBox() {
    // Registers this dialog class under the ProcessDataSenkaku process identifier.
    RegisterProcessClass<TDataSentakuBox>(ProcessDataSenkaku);
}

} // namespace morvik
