#pragma once
// TPreviewForm: the read-only window of "明細の確認". One tab per schedule, named by its form of the return
// with the table code beside (別表十六(一) HJK160119 ...), its rows as they will be written under the
// schedule's headings, the number of rows and the totals line. The views read the core's preview row by
// row as they are painted, so a ledger of any size opens at once. Ctrl+Tab / Ctrl+PgDown and
// Ctrl+Shift+Tab / Ctrl+PgUp move between the tabs; Ctrl+C copies the selected cells as tab-separated text.
// "印刷..." (Ctrl+P) prints the schedules and "PDF保存..." (Ctrl+S) saves them as a PDF file through print/.

#include "depreciation/GenkaPreview.h"
#include "print/SchedulePrint.h"

#include <QDialog>

#include <memory>
#include <vector>

class QPrinter;
class QPushButton;
class QTabWidget;
class QTableView;

namespace morvik {

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewForm(TGenkaPreview preview, QWidget* parent = nullptr);
    ~TPreviewForm() override;

    const TGenkaPreview& Preview() const { return preview_; }

    // The printed schedules' header, the settings file a PDF file is never saved over and the intermediate
    // file it is proposed beside (print/SchedulePrint.h); set by the wizard before the window opens.
    void SetPrintSource(TPrintSource source);
    // The printer "印刷..." prints on (Ctrl+P), kept while the window is open as the print dialog set it.
    QPrinter& Printer();

    QTabWidget* Tabs = nullptr;
    QPushButton* btnPrint = nullptr; // "印刷...": the print dialog, then the schedules on A4 landscape
    QPushButton* btnPdf = nullptr;   // "PDF保存...": the same sheets into a PDF file (Ctrl+S)
    // Per tab: the rows and the totals line.
    std::vector<QTableView*> RowViews;
    std::vector<QTableView*> TotalViews;

private:
    void printClick();
    void pdfClick();
    void copySelection(std::size_t tab);

    TGenkaPreview preview_;
    TPrintSource printSource_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace morvik
