#pragma once
// TForm1: the main form of the link wizard "連動ﾃﾞｰﾀの作成". A fixed dialog window (client area
// 677 x 439) with the wizard container and its Back, Next and Cancel buttons; the pages show what the
// wizard's core (TLinkWizard) decides, and the form hands every event to it.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace morvik {

class TLinkWizard;
class TxWizard;
enum class TFormCreateResult;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TLinkWizard& core, QWidget* parent = nullptr);
    // FormDestroy: the link settings written, the hooks removed, the outcome posted.
    ~TForm1() override;

    // The form's creation with the program's arguments (after its name) and path.
    TFormCreateResult FormCreate(const std::vector<std::string>& args, const std::string& exePath);
    // After the start-up initialisation: the caption of the exporter's title.
    void StartupDone();

    TLinkWizard& core() { return core_; }

    // The login shown at the first showing: by default the login dialog, modal; answers whether it ended
    // with OK. Tests and tools may replace it.
    std::function<bool()> Login;
    // Called when the first showing decided that the program ends (the default quits the event loop).
    std::function<void()> Terminate;
    // Opens a folder for the user (by default in the desktop's file manager). Tests may replace it.
    std::function<void(const QString&)> OpenFolder;
    // Whether the first showing has run (the login and the settings were read).
    bool FirstShowDone() const { return firstShowDone_; }
    // Whether long work runs (the window is disabled and cannot be closed meanwhile).
    bool Busy() const { return busy_; }

    // Controls, named as on the original form.
    TxWizard* Wizard1 = nullptr;
    QPushButton* Button1 = nullptr; // Back
    QPushButton* Button2 = nullptr; // Next
    QPushButton* btnCancel = nullptr;
    QFrame* Bevel1 = nullptr;
    QPlainTextEdit* Memo1a = nullptr;
    QPlainTextEdit* Memo1b = nullptr;
    QLabel* Label2a = nullptr;
    QPushButton* btnDataSentaku = nullptr;
    QTableWidget* listDataInfo = nullptr;
    QLabel* Label2c = nullptr;
    QLabel* Label4a = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLineEdit* Edit4a = nullptr;
    QPushButton* BitBtn4a = nullptr;
    QLabel* Label4b = nullptr;
    QPlainTextEdit* Memo5a = nullptr;
    QPlainTextEdit* Memo5b = nullptr;
    QPushButton* btnPreview = nullptr; // "明細の確認"

    // The output-file dialog's settings, as BitBtn4aClick uses them.
    static QString SaveDialogTitle();
    static QStringList SaveDialogFilters();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildPages();
    void Wizard1NextClicking(bool finalState, bool& allowChange);
    void Wizard1PageChanged();
    void Wizard1NextClick(bool finalState);
    void btnDataSentakuClick();
    void BitBtn4aClick();
    void btnCancelClick();
    void btnPreviewClick();
    void FirstShow();
    void showDataInfo();
    void showSummary();
    void closeByProgram();

    TLinkWizard& core_;
    bool firstShowDone_ = false;
    bool firstShowQueued_ = false;
    bool busy_ = false;
    bool closingByProgram_ = false;
};

} // namespace morvik
