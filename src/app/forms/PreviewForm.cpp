/*
 * Shows the rows that the finish would write in a modal dialog, one tab per table, and prints them
 * or saves them as PDF. Each tab pairs two read-only views of one table through PreviewModel: one
 * for the rows and one for the single totals line, with column widths and horizontal scrolling
 * kept in step. The dialog owns the tables, and the models refer into them. Printing and PDF both
 * build a print book from the tables and the header given by SetPrintSource, so that call belongs
 * before either button is used.
 */
#include "app/forms/PreviewForm.h"

#include "controls/forms/Fonts.h"
#include "print/pdf/SchedulePainter.h"
#include "print/pdf/SchedulePdf.h"
#include "settings/Dialogs.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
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

// The rows of one table, or (totals) its totals line; read-only.
class PreviewModel : public QAbstractTableModel {
public:
    PreviewModel(const TGenkaPreviewTable& table, bool totals, QObject* parent)
        : QAbstractTableModel(parent), table_(table), totals_(totals) {}

    // A table model has no child rows, so any valid parent gives zero.
    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid()) return 0;
        return totals_ ? 1 : static_cast<int>(table_.Rows.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(table_.Columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto c = static_cast<std::size_t>(index.column());
        if (role == Qt::DisplayRole) {
            const std::string& text =
                totals_ ? table_.Totals[c] : table_.Rows[static_cast<std::size_t>(index.row())][c];
            return qs(text);
        }
        // Numeric columns align right and others left, all vertically centred. The totals line
        // uses the same column flags.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (table_.Columns[c].Numeric ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal)
            return qs(table_.Columns[static_cast<std::size_t>(section)].Heading);
        // The row's number is its "line" in the file.
        return totals_ ? QStringLiteral("合計") : QString::number(section + 1);
    }
    // Cells can be selected but never edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // A reference into the dialog's tables_, which the constructor fills before it makes any
    // model. The models are children of pages inside that dialog, so they do not outlive it.
    const TGenkaPreviewTable& table_;
    bool totals_;
};

// Shared view setup: no editing, whole-row selection, no wrapping, and fixed 22-pixel rows, which
// is the height the totals view is sized for.
QTableView* makeView(QWidget* parent, const QString& name, QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return view;
}

} // namespace

// tables_ is moved in first, and each tab below is built from one of its entries.
TPreviewForm::TPreviewForm(std::vector<TGenkaPreviewTable> tables, QWidget* parent)
    : QDialog(parent), tables_(std::move(tables)) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("明細の確認"));
    setFont(formFont(FontPGothic, 13));
    resize(960, 560);

    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("tabSchedules"));
    layout->addWidget(Tabs);

    for (const TGenkaPreviewTable& t : tables_) {
        auto* page = new QWidget(Tabs);
        page->setObjectName(qs(t.TableName));
        auto* box = new QVBoxLayout(page);
        // The label shows the table's name, its title and its row count; for example, a table with
        // 12 rows ends in "12 件".
        auto* count = new QLabel(
            QStringLiteral("%1　%2　%3 件").arg(qs(t.TableName), qs(t.Title)).arg(t.Rows.size()), page);
        count->setObjectName(QStringLiteral("labelCount"));
        box->addWidget(count);

        QTableView* rows = makeView(page, QStringLiteral("rows"), new PreviewModel(t, false, page));
        QTableView* totals = makeView(page, QStringLiteral("totals"), new PreviewModel(t, true, page));
        // The totals line sits under the rows, its columns kept at the rows' widths and scrolled with them.
        totals->horizontalHeader()->hide();
        totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One 22-pixel row plus the top and bottom frame. The header is hidden, so no more room is
        // needed.
        totals->setFixedHeight(22 + 2 * totals->frameWidth());
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        rows->horizontalHeader()->setResizeContentsPrecision(200);
        // With a precision of 200, the automatic widths are measured over up to 200 rows rather
        // than all of them.
        rows->resizeColumnsToContents();
        totals->resizeColumnsToContents(); // a total is wider than any of its amounts
        // Each column gets the widest of the two views' widths, but at least 60, and the rows view
        // then takes the same width. For example, widths of 45 and 72 give 72 to both views.
        for (int c = 0; c < rows->model()->columnCount(); ++c)
            totals->setColumnWidth(c, std::max({rows->columnWidth(c), totals->columnWidth(c), 60}));
        for (int c = 0; c < rows->model()->columnCount(); ++c)
            rows->setColumnWidth(c, totals->columnWidth(c));
        // From then on, dragging a rows column resizes the matching totals column, and scrolling
        // the rows sideways moves the totals view's hidden scroll bar.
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

        // RowViews and TotalViews are indexed like tables_ and the tabs.
        RowViews.push_back(rows);
        TotalViews.push_back(totals);
        Tabs->addTab(page, QStringLiteral("%1 %2 (%3)").arg(qs(t.TableName), qs(t.Title)).arg(t.Rows.size()));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to print when no schedule has a row.
    const bool printable =
        std::any_of(tables_.begin(), tables_.end(), [](const auto& t) { return !t.Rows.empty(); });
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
    // The shortcuts click the buttons, so a disabled button ignores them as well; the handlers
    // still check isEnabled.
    connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, btnPrint, &QPushButton::click);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, btnPdf, &QPushButton::click);
    layout->addWidget(buttons);
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::SetPrintSource(TPrintSource source) {
    printSource_ = std::move(source);
}

// The printer is created on first use and kept with the dialog, so settings chosen in one print
// dialog remain for the next print from this preview.
QPrinter& TPreviewForm::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TPreviewForm::printClick() {
    if (!btnPrint->isEnabled()) return;
    // The book is built afresh each time, and its page count bounds the page range that the dialog
    // offers.
    const TPrintBook book = BuildPrintBook(tables_, printSource_.Header);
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
    // Without a page range the whole book prints. For example, with 5 pages and a chosen range of
    // 2–3, only pages 2 and 3 print.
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
    // PaintScheduleBook reports failure by returning false; the busy cursor is cleared before the
    // message appears.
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
    // An empty proposal leaves the dialog at its default folder and file name.
    if (!proposed.isEmpty()) {
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(QFileInfo(proposed).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // cleanPath normalises the chosen path before it is checked against the link-settings file and
    // the intermediate file. A non-empty reason from RefusedPdfTarget stops the save with a
    // warning.
    const std::string file = QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
    if (const std::string why =
            RefusedPdfTarget(file, printSource_.LinkSettingsFile, printSource_.ExportFile);
        !why.empty()) {
        showMessage(MsgKind::Warning, why + "\r", MsgButtons::Ok);
        return;
    }
    dialogs().setBusyCursor(true);
    // WriteSchedulePdf returns an empty string on success and the failure text otherwise, which is
    // then appended to the error message.
    const std::string failure = WriteSchedulePdf(BuildPrintBook(tables_, printSource_.Header), file);
    dialogs().setBusyCursor(false);
    if (!failure.empty())
        showMessage(MsgKind::Error, "PDFファイルの作成に失敗しました。\r" + failure + "\r", MsgButtons::Ok);
    else
        showMessage(MsgKind::Information, "PDFファイルを保存しました。\r" + file + "\r", MsgButtons::Ok);
}

} // namespace morvik
