#pragma once
// TPreviewForm: the read-only window of "明細の確認". One tab per schedule, named by its form of the return
// with the table code beside (別表十六(一) HJK160119 ...), its rows as they will be written under the
// schedule's headings, the number of rows and the totals line. The views read the core's preview row by
// row as they are painted, so a ledger of any size opens at once. Ctrl+Tab / Ctrl+PgDown and
// Ctrl+Shift+Tab / Ctrl+PgUp move between the tabs; Ctrl+C copies the selected cells as tab-separated text.

#include "depreciation/GenkaPreview.h"

#include <QDialog>

#include <vector>

class QTabWidget;
class QTableView;

namespace morvik {

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewForm(TGenkaPreview preview, QWidget* parent = nullptr);

    const TGenkaPreview& Preview() const { return preview_; }

    QTabWidget* Tabs = nullptr;
    // Per tab: the rows and the totals line.
    std::vector<QTableView*> RowViews;
    std::vector<QTableView*> TotalViews;

private:
    void copySelection(std::size_t tab);

    TGenkaPreview preview_;
};

} // namespace morvik
