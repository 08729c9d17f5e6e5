#pragma once
// TPreviewForm: the read-only window of "明細の確認". One tab per schedule (HJK160119 ... HJK160819) with
// its rows as they will be written, under the schedule's headings, the number of rows and a totals line
// of the amount columns. It only shows tables the wizard's core has built.

#include "depreciation/GenkaPreview.h"

#include <QDialog>

#include <vector>

class QTabWidget;
class QTableView;

namespace morvik {

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewForm(std::vector<TGenkaPreviewTable> tables, QWidget* parent = nullptr);

    QTabWidget* Tabs = nullptr;
    // Per tab: the rows and the totals line.
    std::vector<QTableView*> RowViews;
    std::vector<QTableView*> TotalViews;

private:
    std::vector<TGenkaPreviewTable> tables_;
};

} // namespace morvik
