#pragma once
// The link wizard without its window: everything the main form TForm1 decides, from its creation to its
// destruction. The form shows the pages and buttons and calls these steps; every message goes through the
// dialog seam, long work runs behind the progress dialog.
//
//  - creation: the three hooks, the launch argument (the launching window disabled), AppInfo.ini, the
//    exporter, the installed product's version; then the start-up initialisation (environment, database
//    module) and, when the window first shows, the login with the operator's settings and era list;
//  - the pages: the start-up texts, the checks before leaving a page, the summary;
//  - the data selection of page 2: the selection process started through the registry, the chosen data set
//    connected (marked in use) and checked;
//  - Finish through the export run the batch entry shares;
//  - closing: Cancel's question, the close box, the connections closed, and at the end the link settings
//    written and the outcome posted to the launching window.

#include "app/ExportRun.h"
#include "app/FormContext.h"
#include "app/Startup.h"
#include "dataselect/DataSelect.h"
#include "depreciation/GenkaPreview.h"
#include "platform/DateUtil.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvik {

class THojinZeiGenkaDataExport;
class TDataSentakuListCtl;

// Messages of the wizard.
inline constexpr const char* MsgNoDataSelected =
    "会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。";
inline constexpr const char* MsgNoExportFile =
    "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r";
inline constexpr const char* MsgCancelQuestion =
    "[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r";
inline constexpr const char* MsgReselect = "データ選択画面を開き、別のデータを選択しますか？";
inline constexpr const char* MsgConnectFailed = "データの接続に失敗しました。";
// After the written file's name, in a run started directly.
inline constexpr const char* MsgOpenExportFolder = "保存先のフォルダを開きますか？";

// The system-drive warning; on Linux the drive is the root folder "/".
std::string SystemDriveMessage(const std::string& systemDrive);

// How the form's creation ended.
enum class TFormCreateResult {
    Created,      // go on with the start-up initialisation
    StopUnposted, // stop at once: the argument was refused before it was read, nothing is posted
    Stop,         // stop: the form's destruction enables the launching window and posts outcome 2
};

struct TStartupTexts {
    std::vector<std::string> Memo1a, Memo1b;
    std::string Label2a, Label4a, Edit4a;
};

class TLinkWizard {
public:
    explicit TLinkWizard(TFormContext context = ProcessFormContext());
    // Runs FormDestroy when it has not run.
    ~TLinkWizard();
    TLinkWizard(const TLinkWizard&) = delete;
    TLinkWizard& operator=(const TLinkWizard&) = delete;

    TFormContext& context() { return ctx_; }

    // ---- creation and start-up --------------------------------------------------------------------------
    // The form's creation: hooks, result code 2, the arguments after the program name, AppInfo.ini beside
    // `exePath`, the exporter, the version check, the Documents folder. Each failure has shown its message.
    TFormCreateResult FormCreate(const std::vector<std::string>& args, const std::string& exePath);
    // The start-up initialisation: the environment and the database module. A failure shows FInitErrorText
    // (one Yes button) and answers false.
    bool StartupInitialise(const std::string& exePath);
    // The first showing: the login (`login` shows the login dialog and answers whether it ended with OK),
    // then the operator's settings and the era list. False when the program must end; the system catalogue
    // is disconnected and a login entry removed then.
    bool FirstShow(const std::function<bool()>& login);

    // Whether the program was started with the launch argument (the output-file page is then removed).
    bool Launched() const { return FLaunched; }
    // The window caption and the texts of the pages at start-up.
    std::string Caption() const;
    TStartupTexts StartupTexts() const;
    THojinZeiGenkaDataExport* exporter() const { return FExporter.get(); }

    // ---- pages --------------------------------------------------------------------------------------------
    // Leaving page 2: the selection check; in a launched run the summary is built too. False with the
    // warning shown (the form then moves the focus to the selection button).
    bool LeavePage2();
    // Leaving page 4 with the output file `edit4a`: the checks (a launched run always passes); the file
    // becomes the exporter's FExportFile (a bare file name lies in the Documents folder) and the summary is
    // built. False with the warning shown.
    bool LeavePage4(const std::string& edit4a);
    // The summary of page 5, built by the leaving steps.
    const std::vector<std::string>& Summary() const { return summary_; }
    // The summary of the selected data and, in a run started directly, of the exporter's output file.
    std::vector<std::string> BuildSummary();
    // A date as "yyyy年m月d日" in the operator's calendar (Western or Japanese era).
    std::string DateText(platform::SerialDate date) const;
    // The path an output file name stands for: a bare name lies in the Documents folder.
    std::string ResolveExportFile(const std::string& edit4a) const;
    // Whether `edit4a` names a file directly in the root folder (the system drive's root).
    bool InSystemDriveRoot(const std::string& edit4a) const;
    // Why the folder of the output file cannot take it (missing, not writable), as the warning to show;
    // empty when it can.
    static std::string ExportFolderProblem(const std::string& file);
    // The output file proposed for the data set just selected, once: a run started directly proposes the
    // file of that data set (ProposedExportFile) when the data set differs from the one proposed for before.
    // False when there is nothing new to propose.
    bool TakeExportFileProposal(std::string& file);

    // ---- data selection (page 2) ------------------------------------------------------------------------
    // The button "データ選択を開く": releases a connected data set, runs the selection, fills the rows.
    // Returns the selection's result (1 chosen and connected).
    int SelectDataButton();
    // The selection with processing type 3: 1 when a data set was chosen and connected, else 0. The folder
    // the dialog answers travels as a value through the checks and the connection; DataPath is set once, to
    // the data set that connected and passed them, or cleared when the user gives up.
    int DataSentaku(int processingType, bool openDialog);
    // The parameter text handed to the selection process.
    std::string DataSentakuParams(int processingType) const;
    // Shared data of the data set in `folder` received from its file server before it is connected: 1 ready
    // to connect, 0 reopen the dialog (the reason shown). Nothing to do in client mode or for data that is
    // not shared.
    int KyoyuDataReceive(const std::string& folder, bool automatic);
    // Shared data of the data set in `folder` sent back to its file server after it was released, when it
    // was received automatically: 1 sent or nothing to do, 0 not sent (damaged data is never sent).
    int KyoyuDataSend(const std::string& folder);
    // The rows of the data information list (name, value); empty when nothing is selected.
    const std::vector<std::pair<std::string, std::string>>& DataInfoRows() const { return rows_; }
    std::vector<std::pair<std::string, std::string>> DataInfoRowsOfCompany() const;

    // ---- Finish and closing -------------------------------------------------------------------------------
    // Finish on the last page, with the progress dialog and the hourglass; FResultCode follows the outcome.
    // An exception the run did not handle has been shown after the failure message. In a run started
    // directly a written file is reported with its name and the question whether to open its folder
    // (OpenFolder), and a file that could not be saved with one message, the form then going back to the
    // output-file page (SaveFailed).
    TFinishResult Finish();
    // After Finish: the user asked to see the written file's folder.
    bool OpenFolderAsked() const { return openFolder_; }
    // The data set shown on page 2 (its folder, code and names); empty before a selection.
    const TDataSentakuChoice& ChosenData() const { return FChosen; }
    // The button "明細の確認" of the last page: the six schedules read as Finish reads them, behind the
    // progress dialog, as tables. Writes no file and changes no status. False when there is nothing to
    // show: the data holds no depreciable asset (the information message of Finish shown) or reading
    // failed (its messages shown).
    bool Preview(TGenkaPreview& preview);
    // Cancel's question; true (FResultCode 1) when the user answered Yes.
    bool ConfirmCancel();
    // The window's close box (or the window manager's close): FResultCode 1.
    void CloseBoxPressed() { FResultCode = TResultCode::Stopped; }
    // Closing the form: the company data released (marked free), the login entry removed, the system
    // catalogue disconnected.
    void CloseConnections();
    // The form's destruction: the exporter freed (it writes the link settings), the hooks removed, and in a
    // run with the launch argument the launching window brought to the front, enabled and, when it is a
    // window, told the outcome.
    void FormDestroy();

    // ---- fields -------------------------------------------------------------------------------------------
    std::int64_t FParentWnd = 0;
    std::int32_t FNotifyMsg = 0;
    std::int32_t FNotifyWParam = 0;
    std::string FTargetPath;
    std::string FSystemDrive; // "" on Linux: the system drive's root is "/"
    TResultCode FResultCode = TResultCode::Failed;
    std::string FDocumentsDir;
    std::string FInitErrorText;
    bool FLoggedIn = false;
    bool FCompanyDbOpen = false;
    std::string FCompanyDbFolder; // the data set FCompanyDbOpen stands for
    std::string FPrevDataPath;
    std::string DataVersionText;

private:
    TFormContext ctx_;
    std::unique_ptr<THojinZeiGenkaDataExport> FExporter;
    std::unique_ptr<TDataSentakuListCtl> FDataListCtl; // created on first use
    TDataSentakuListCtl& dataListCtl();
    // The selection dialog through the process registry: its result (1 = a data set was chosen, whose
    // folder and names go to `choice`).
    int openSelectionDialog(int processingType, TDataSentakuChoice& choice);
    // The code and names of the data set in `choice.Path` from the catalogue, where the dialog gave none.
    void completeChoice(TDataSentakuChoice& choice);
    TDataSentakuChoice FChosen;
    // The file and company Morvik.ini remembered at the start, and what was proposed for which data set.
    std::string FRememberedFile;
    std::string FRememberedCompany;
    std::string proposedFor_;
    std::string proposal_;
    bool proposalTaken_ = true;
    bool written_ = false;
    bool openFolder_ = false;
    bool FLaunched = false;
    bool FArgumentRead = false;
    bool FHooksInstalled = false;
    bool FDestroyed = false;
    std::vector<std::pair<std::string, std::string>> rows_;
    std::vector<std::string> summary_;
};

} // namespace morvik
