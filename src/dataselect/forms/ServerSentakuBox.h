#pragma once
// TServerSentakuBox, "共有データの選択": the data area on a file server that an empty catalogue row is to
// take its shared data from. The folder line names the share; the grid lists its data areas from the
// server data list (members under their parent), rebuilt from the share's folders when it lists none or
// when the user asks. "新しい領域" makes a new empty area folder. On OK the dialog answers the share, the
// chosen area's folder and its data name.

#include "dataselect/ServerSelect.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace morvik {

class TServerSentakuBox : public QDialog {
    Q_OBJECT
public:
    explicit TServerSentakuBox(QWidget* parent = nullptr);

    // The folder shown when the dialog opens (the last server folder chosen).
    void SetServerFolder(const std::string& folder);
    // After OK: the share the list shows, the chosen area's folder below it and its data name
    // (EmptyAreaName or NewAreaName for an area without data).
    const std::string& ServerFolder() const { return serverFolder_; }
    const std::string& DataFolder() const { return dataFolder_; }
    const std::string& DataName() const { return dataName_; }

    // Commands, as the buttons run them.
    // Lists the share of the folder line (rebuilt first with `rebuild`); false when it was refused.
    bool ShowList(bool rebuild = false);
    void RebuildClick();
    void BrowseClick();
    void NewAreaClick();
    void SelectClick();
    void HeaderClick(int column);

    // The grid row focused (-1 none), and focusing one.
    int FocusedRow() const;
    void FocusRow(int row);
    QStandardItemModel* model() const { return model_; }
    // The area behind a grid row (null for none) and whether the row is a member row.
    const TDataListRec* RecordOf(int row) const;
    bool IsMemberRow(int row) const;

    QLineEdit* edtServerFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnRebuild = nullptr;
    QTableView* grdServer = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btnNewArea = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    struct DisplayRow {
        int Parent = 0;
        int Member = -1;
    };
    void fillGrid();
    void clearGrid();
    void updateState();

    TServerSelect select_;
    TDataSentakuRecArray rows_;
    std::vector<DisplayRow> display_;
    QStandardItemModel* model_ = nullptr;
    std::string shownShare_; // the share the grid lists; empty when none
    std::string serverFolder_;
    std::string dataFolder_;
    std::string dataName_;
    int sortCol_ = -1;
    bool descending_ = false;
    bool listedOnce_ = false;
};

} // namespace morvik
