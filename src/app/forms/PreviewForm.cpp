#include "app/forms/PreviewForm.h"

#include "controls/forms/Fonts.h"
#include "print/pdf/SchedulePainter.h"
#include "print/pdf/SchedulePdf.h"
#include "settings/Dialogs.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace morvik {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The rows of one table, or (totals) its totals line, read from the core's preview as they are shown.
class PreviewModel : public QAbstractTableModel {
public:
    PreviewModel(const TGenkaPreviewTable& table, bool totals, QObject* parent)
        : QAbstractTableModel(parent), table_(table), totals_(totals) {}

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid()) return 0;
        return totals_ ? 1 : static_cast<int>(table_.RowCount());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(table_.ColumnCount());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto c = static_cast<std::size_t>(index.column());
        const auto r = static_cast<std::size_t>(index.row());
        if (role == Qt::DisplayRole) return qs(totals_ ? table_.Total(c) : table_.Cell(r, c));
        if (role == Qt::ToolTipRole && !totals_) {
            const std::string full = table_.FullText(r, c);
            return full.empty() ? QVariant() : QVariant(qs(full));
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (table_.Numeric(c) ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal)
            return qs(std::string(table_.Column(static_cast<std::size_t>(section)).Heading));
        // The row's number is its "line" in the file.
        return totals_ ? QStringLiteral("合計") : QString::number(section + 1);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const TGenkaPreviewTable& table_;
    bool totals_;
};

QTableView* makeView(QWidget* parent, const QString& name, QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return view;
}

} // namespace

TPreviewForm::TPreviewForm(TGenkaPreview preview, QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("明細の確認"));
    setFont(formFont(FontPGothic, 13));
    resize(960, 560);

    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("tabSchedules"));
    layout->addWidget(Tabs);

    for (std::size_t i = 0; i < preview_.Tables.size(); ++i) {
        const TGenkaPreviewTable& t = preview_.Tables[i];
        const TGenkaSchedule& s = t.Schedule();
        const QString form = qs(std::string(s.FormName)), code = qs(std::string(s.TableName));
        auto* page = new QWidget(Tabs);
        page->setObjectName(code);
        auto* box = new QVBoxLayout(page);
        auto* count =
            new QLabel(QStringLiteral("%1　%2　%3　%4 件")
                           .arg(form, code, qs(std::string(s.Title)))
                           .arg(QLocale(QLocale::Japanese).toString(static_cast<qulonglong>(t.RowCount()))),
                       page);
        count->setObjectName(QStringLiteral("labelCount"));
        box->addWidget(count);

        QTableView* rows = makeView(page, QStringLiteral("rows"), new PreviewModel(t, false, page));
        QTableView* totals = makeView(page, QStringLiteral("totals"), new PreviewModel(t, true, page));
        // The totals line sits under the rows, its columns kept at the rows' widths and scrolled with them.
        totals->horizontalHeader()->hide();
        totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        totals->setFixedHeight(22 + 2 * totals->frameWidth());
        totals->setFocusPolicy(Qt::NoFocus);
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Widths from the first rows and the totals: a window of a large ledger opens without measuring
        // every row.
        rows->horizontalHeader()->setResizeContentsPrecision(200);
        rows->resizeColumnsToContents();
        totals->resizeColumnsToContents(); // a total is wider than any of its amounts
        for (int c = 0; c < rows->model()->columnCount(); ++c)
            totals->setColumnWidth(c, std::max({rows->columnWidth(c), totals->columnWidth(c), 60}));
        for (int c = 0; c < rows->model()->columnCount(); ++c)
            rows->setColumnWidth(c, totals->columnWidth(c));
        connect(rows->horizontalHeader(), &QHeaderView::sectionResized, totals,
                [totals](int c, int, int size) { totals->setColumnWidth(c, size); });
        connect(rows->horizontalScrollBar(), &QScrollBar::valueChanged, totals->horizontalScrollBar(),
                &QScrollBar::setValue);
        // The row numbers of both views take the same width, so that their columns line up.
        const int headerWidth = std::max(rows->verticalHeader()->sizeHint().width(), 48);
        rows->verticalHeader()->setFixedWidth(headerWidth);
        totals->verticalHeader()->setFixedWidth(headerWidth);
        box->addWidget(rows, 1);
        box->addWidget(totals);

        auto* copy = new QShortcut(QKeySequence::Copy, rows, nullptr, nullptr, Qt::WidgetShortcut);
        connect(copy, &QShortcut::activated, this, [this, i] { copySelection(i); });

        RowViews.push_back(rows);
        TotalViews.push_back(totals);
        // The code under the form's name keeps the six tabs within the window's width.
        Tabs->addTab(page, QStringLiteral("%1\n%2").arg(form, code));
        Tabs->setTabToolTip(static_cast<int>(i), qs(std::string(s.Title)));
    }

    // Between the tabs from anywhere in the window, the table views included.
    const auto step = [this](int by) {
        const int n = Tabs->count();
        if (n > 0) Tabs->setCurrentIndex((Tabs->currentIndex() + by + n) % n);
    };
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(1); });
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(-1); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to print when no schedule has a row.
    const bool printable = std::any_of(preview_.Tables.begin(), preview_.Tables.end(),
                                       [](const auto& t) { return t.RowCount() > 0; });
    btnPrint = buttons->addButton(QStringLiteral("印刷..."), QDialogButtonBox::ActionRole);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setToolTip(QStringLiteral("別表十六の明細書を A4 横で印刷します (Ctrl+P)"));
    btnPrint->setEnabled(printable);
    btnPdf = buttons->addButton(QStringLiteral("PDF保存..."), QDialogButtonBox::ActionRole);
    btnPdf->setObjectName(QStringLiteral("btnPdf"));
    btnPdf->setToolTip(QStringLiteral("印刷と同じ明細書を PDF ファイルに保存します (Ctrl+S)"));
    btnPdf->setEnabled(printable);
    connect(btnPrint, &QPushButton::clicked, this, &TPreviewForm::printClick);
    connect(btnPdf, &QPushButton::clicked, this, &TPreviewForm::pdfClick);
    connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, btnPrint, &QPushButton::click);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, btnPdf, &QPushButton::click);
    layout->addWidget(buttons);
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::SetPrintSource(TPrintSource source) {
    printSource_ = std::move(source);
}

QPrinter& TPreviewForm::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TPreviewForm::printClick() {
    if (!btnPrint->isEnabled()) return;
    const TPrintBook book = BuildPrintBook(preview_, printSource_.Header);
    const int pages = static_cast<int>(book.Pages.size());
    QPrinter& printer = Printer();
    SetSchedulePageLayout(printer, book);
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("別表十六 明細書"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted) return;
    int first = 1, last = pages;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    // The sheets are laid out for A4 landscape, whatever the dialog's page settings said.
    SetSchedulePageLayout(printer, book);
    printer.setFullPage(true);
    dialogs().setBusyCursor(true);
    const bool painted = PaintScheduleBook(printer, book, first, last);
    dialogs().setBusyCursor(false);
    if (!painted) showMessage(MsgKind::Error, "印刷できませんでした。\r", MsgButtons::Ok);
}

void TPreviewForm::pdfClick() {
    if (!btnPdf->isEnabled()) return;
    QFileDialog dialog(this, QStringLiteral("PDFファイルの保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PDFファイル (*.pdf)"), QStringLiteral("すべてのファイル (*)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.resize(780, 480);
    // Proposed beside the intermediate file, named after it.
    const QString proposed = qs(PdfFileBeside(printSource_.ExportFile));
    if (!proposed.isEmpty()) {
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(QFileInfo(proposed).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string file = QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
    if (const std::string why =
            RefusedPdfTarget(file, printSource_.LinkSettingsFile, printSource_.ExportFile);
        !why.empty()) {
        showMessage(MsgKind::Warning, why + "\r", MsgButtons::Ok);
        return;
    }
    dialogs().setBusyCursor(true);
    const std::string failure = WriteSchedulePdf(BuildPrintBook(preview_, printSource_.Header), file);
    dialogs().setBusyCursor(false);
    if (!failure.empty())
        showMessage(MsgKind::Error, "PDFファイルの作成に失敗しました。\r" + failure + "\r", MsgButtons::Ok);
    else
        showMessage(MsgKind::Information, "PDFファイルを保存しました。\r" + file + "\r", MsgButtons::Ok);
}

void TPreviewForm::copySelection(std::size_t tab) {
    QTableView* view = RowViews[tab];
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    int r0 = selected.front().row(), r1 = r0, c0 = selected.front().column(), c1 = c0;
    for (const QModelIndex& index : selected) {
        r0 = std::min(r0, index.row());
        r1 = std::max(r1, index.row());
        c0 = std::min(c0, index.column());
        c1 = std::max(c1, index.column());
    }
    QGuiApplication::clipboard()->setText(
        qs(preview_.Tables[tab].CopyText(static_cast<std::size_t>(r0), static_cast<std::size_t>(r1),
                                         static_cast<std::size_t>(c0), static_cast<std::size_t>(c1))));
}

} // namespace morvik
