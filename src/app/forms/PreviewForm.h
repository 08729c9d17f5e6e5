#pragma once
// TPreviewForm: the read-only window of "明細の確認". One tab per schedule (HJK160119 ... HJK160819) with
// its rows as they will be written, under the schedule's headings, the number of rows and a totals line
// of the amount columns. It only shows tables the wizard's core has built, and prints them or saves them as a
// PDF file through print/.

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
    explicit TPreviewForm(std::vector<TGenkaPreviewTable> tables, QWidget* parent = nullptr);
    ~TPreviewForm() override;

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

    std::vector<TGenkaPreviewTable> tables_;
    TPrintSource printSource_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace morvik
