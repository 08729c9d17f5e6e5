#pragma once
// TDataSentakuBox, "データ選択": the process "SzDataSenkaku" in which the user picks one company data set
// of the system catalogue. The grid lists the catalogue rows the caller's conditions let through (members
// under their parent); F12, Enter or a double click checks the chosen folder, and the dialog answers its
// caller with it (Answer). In stand-alone mode the shared-data buttons receive and send data kept on a file
// server. What the dialog decides is TDataSelection's (dataselect/DataSelect.h); the dialog shows it, asks
// the questions and runs long work behind the progress dialog.

#include "app/FormContext.h"
#include "app/ProcessRegistry.h"
#include "dataselect/DataSelect.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;

namespace morvik {

inline constexpr int SentakuColumnCount = SelectionColumnCount;

// The grid's rows over the dialog's loaded list: one table row per display row, the cells written by the
// dialog (texts of the 17 columns), colours and icons from the row's state.
class TDataSentakuModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        std::array<QString, SentakuColumnCount> cells;
        bool stored = false;     // shared data kept on the server: the "stored" icon
        bool locked = false;     // DATALOCK not 0: the lock icon
        bool damaged = false;    // DATA_STATUS 1
        bool updateGrey = false; // a forbidden database update is needed
    };

    explicit TDataSentakuModel(TConnectMode mode, QObject* parent = nullptr);
    void setRows(std::vector<Row> rows);
    // The model's row of one of the logic's grid rows.
    static Row rowOf(const TSelectionGridRow& row);
    void setHeaders(const std::array<QString, SentakuColumnCount>& headers);
    Row& row(int i) { return rows_[static_cast<std::size_t>(i)]; }
    const Row& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    int count() const { return static_cast<int>(rows_.size()); }
    void rowChanged(int i);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QIcon lockIcon();
    static QIcon storedIcon();

private:
    TConnectMode mode_;
    std::vector<Row> rows_;
    std::array<QString, SentakuColumnCount> headers_;
};

class TDataSentakuBox : public QDialog, public TProcessInstance, public IProcessForm {
    Q_OBJECT
public:
    explicit TDataSentakuBox(TFormContext context = ProcessFormContext(), QWidget* parent = nullptr);
    ~TDataSentakuBox() override;

    // IProcessForm. The answer after OK: the chosen folder and its registered path (DataSentakuAnswerLines).
    void SetParams(const std::vector<std::string>& lines) override;
    int Execute(bool modal) override;
    std::vector<std::string> Answer() const override;

    // The opening steps before the form shows: search conditions, the list loaded and the grid filled.
    bool OpenList();
    // Whether the creation completed (and the parameters were accepted).
    bool Created() const { return created_; }
    const TDataSentakuParams& Params() const { return params_; }
    // The chosen folder and registered path after OK.
    const std::string& ChosenPath() const { return selection_.Choice().Path; }
    const std::string& ChosenRegPath() const { return selection_.Choice().RegPath; }
    int SortColumn() const { return selection_.SortColumn(); }
    bool SortDescending() const { return selection_.SortDescending(); }
    // The focused grid row (-1 none) and the function key labels.
    int FocusedRow() const;
    void FocusRow(int row);
    TDataSentakuModel* model() const { return model_; }
    // The working folder of a grid row (empty for none).
    std::string RowFolder(int row) const { return selection_.RowFolder(row); }
    TDataSelection& selection() { return selection_; }

    // Commands, as the buttons and keys run them.
    void F12Click();
    void EscClick();
    void HeaderClick(int column);
    void btnListUpdateClick();
    // Client mode: the list of the data place chosen in the combo box (its index), and "設定".
    void DataPlaceChosen(int index);
    void btnDataManClick();
    int DataPlace() const { return selection_.DataPlace(); }
    // The lock column of client mode (a click on column 7 of a grid row).
    void LockColumnClick(int gridRow);
    void btnDataInfoClick();
    void btnKyoyuDataDownClick();
    void btnKyoyuDataUpClick();

    // Controls, named as on the original form.
    QPushButton* btnKyoyuDataUp = nullptr;
    QPushButton* btnKyoyuDataDown = nullptr;
    QPushButton* btnSearchCancel = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnDataInfo = nullptr;
    QPushButton* btnListUpdate = nullptr;
    QWidget* pnlDataMan = nullptr;
    QComboBox* cmbDataMan = nullptr;
    QPushButton* btnDataMan = nullptr;
    QCheckBox* cboxKyoyuDataAuto = nullptr;
    QTableView* PerfectGrid1 = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* ESC = nullptr;
    std::array<QPushButton*, 8> FKeys{}; // F1 to F8
    QPushButton* F12 = nullptr;
    QLineEdit* txtIncSerch = nullptr;
    QTimer* IncSerchTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    TConnectMode mode() const;
    void buildForm();
    // The list loaded again and shown, the focus kept on its row where it can be.
    void reloadKeepingFocus();
    // The grid filled from the logic's rows, focus on the first; one row of it shown again.
    void fillGrid();
    void showRow(int gridRow);
    // Client mode: the offered data places into the combo box, the current one selected.
    void fillPlaces();
    void updateKeys();
    // The hint area shows the hint of the control under the mouse, else the grid's for the focused row.
    void installHints();
    void updateHint();
    void incSearchKey(char c);
    void incSearchTimer();
    // "共有取得" on an empty local row: the server selection, then the chosen area received into the row.
    void assignSharedArea(int gridRow);
    // The question (unless quiet), the progress dialog while `transfer` runs, its error shown; its result.
    int runSharedTransfer(const char* question, const char* caption, const char* info, bool quiet,
                          const std::function<int()>& transfer);

    // Whether a command's work runs (a copy, the list refresh, a question of a command): no other command
    // starts and the dialog does not close meanwhile, whatever event arrives.
    bool working() const { return working_ > 0; }
    class TWork;

    TFormContext ctx_;
    TDataSelection selection_;
    int working_ = 0;
    TDataSentakuParams params_;
    bool paramsRefused_ = false;
    bool created_ = false;
    TDataSentakuModel* model_ = nullptr;
    bool closing_ = false;
    std::string incText_;
    std::map<const QObject*, QString> hints_;
};

// Registers the dialog under "SzDataSenkaku" (the host calls it once at start).
void RegisterDataSentakuBox();

} // namespace morvik
