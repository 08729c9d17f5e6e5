#pragma once
// The export run behind the wizard's Finish, and the batch entry's road to it.
//
// ExportRun makes one intermediate file: a fresh document writer receives the report header, the basic
// information and the exporter's data, and is saved to the exporter's FExportFile. FinishExport is the
// Finish step around it (outcome, result code, the outcome's message boxes); the wizard only adds the
// progress dialog and the hourglass cursor. RunBatchExport is the whole road of the batch entry: the
// environment from AppInfo.ini beside the program, the exporter, the database module, the operator's login
// and settings, the opening of the company data set with its rights and version checks, Finish, the release
// and the removal of the login entry, so the batch and the wizard share every step that makes the file.
// Asked for, the batch road also prints the schedules into a PDF file once the intermediate file is written.

#include "platform/DateUtil.h"
#include "settings/Environment.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace morvik {

class AccQuery;
class ProgressDialog;
class TComDataExport;
class THojinZeiGenkaDataExport;
class TDM;
struct TACCINF;
struct TPrintBook;

// Outcome of one export run.
enum class TExportOutcome {
    Written, // the file was written
    Stopped, // the exporter stopped for an informational reason (code 16)
    Failed,  // the exporter reported an error (any other code)
};

// The result of a run as the launching window receives it (FResultCode) and as the batch entry's exit
// status: 0 created, 1 no file because the user cancelled or the run stopped (no depreciable asset),
// 2 failed.
enum class TResultCode : int {
    Created = 0,
    Stopped = 1,
    Failed = 2,
};

// The exporter's code for a stop that is information, not failure: the data holds no depreciable asset.
inline constexpr std::int32_t kExportInformationCode = 16;

inline constexpr const char* MsgExportWritten = "中間ファイルが作成されました。\r";
inline constexpr const char* MsgExportFailed = "中間ファイルの作成に失敗しました。\r";
// After a written file whose name the link settings cannot hold; the name follows.
inline constexpr const char* MsgExportFileNotRemembered =
    "中間ファイル名に設定ファイルへ保存できない文字が含まれているため、前回の中間ファイル名を残します。";

// Writes REPORT/SYSTEM, BASIC and DATA into a new document ("1.0", "Shift_JIS", no standalone value) and
// saves it to exporter.FExportFile. Returns TExportOutcome::Written. An EDataExportError is shown (message +
// "\r" + Detail + "\r") as information for code 16 (TExportOutcome::Stopped) and as an error otherwise
// (TExportOutcome::Failed); the progress animation, when there is one, stops first and the dialog stays.
// Nothing is saved after an EDataExportError, nor when a database error was reported while the document was
// made (TExportOutcome::Failed, the error shown where it occurred). Every other exception passes to the
// caller.
TExportOutcome ExportRun(TComDataExport& exporter, ProgressDialog* progress = nullptr);

// The data selection's status check of a data set before it is opened: in stand-alone mode only a free
// data set (status 1) is accepted; a stale mark of this computer is cleared first (reported); any other
// status is refused with the status form ("選択データの状態") naming the holder, and given in
// `refusedStatus` (0 when the data set was accepted or could not be read). Client mode accepts.
bool DataSetStatusAccepted(TDM& dm, const std::string& folder, int* refusedStatus = nullptr);

// After a run failed on a database error: the data set in `folder` is checked as the data check does (the
// operator's setting decides), which marks it damaged when it is.
void CheckDataAfterDatabaseError(const std::string& folder);

// The result code of an outcome: written Created, stopped Stopped, failed Failed.
TResultCode FinishResultCode(TExportOutcome outcome);

// Which of Finish's reports FinishExport shows itself.
enum class TFinishReport {
    All,    // every report, as the batch entry and a launched run have them
    Wizard, // a run started directly: the wizard reports a written file, and a file that could not be
            // saved, itself (it names the file and returns to the output-file page)
};

struct TFinishResult {
    TExportOutcome Outcome = TExportOutcome::Failed;
    // With TFinishReport::Wizard: the document was made but could not be saved; SaveError says why. Nothing
    // has been shown of it.
    bool SaveFailed = false;
    std::string SaveError;
    TResultCode ResultCode = TResultCode::Failed;
    bool CloseForm = true;    // false after a stop: the wizard stays on its last page
    std::exception_ptr Error; // an exception the run did not handle; its own message is still to be shown
};

// Finish once the progress dialog is showing: runs ExportRun (as the progress dialog's work, see
// ProgressDialog::runWork); then, however it ended, closes `progress`,
// turns the busy cursor off and reports: the information "中間ファイルが作成されました。\r" after a written
// file in a stand-alone run (nothing in a launched run), the error "中間ファイルの作成に失敗しました。\r"
// after an exporter error or any other exception. Such an exception is handed back in Error for the
// caller's own error display.
TFinishResult FinishExport(TComDataExport& exporter, bool launched, ProgressDialog* progress = nullptr,
                           TFinishReport report = TFinishReport::All);

// The facts of the selected data that the exporter's header and the summary need.
struct TSelectedDataFacts {
    std::string Shougou; // company name
    int Nendo = 0;       // fiscal-year number
    platform::SerialDate Kishu = 0;
    platform::SerialDate Kimatu = 0;
};

// Reads the facts from the selected-data record of the connected company database. False when it could
// not be read (the database module has reported why).
bool ReadSelectedDataFacts(TDM& dm, TSelectedDataFacts& facts);
// The facts of the opened company's information record.
TSelectedDataFacts SelectedDataFactsOf(const TACCINF& inf);
// Copies the facts into the exporter's selected-data fields (FKomonsakiName, FNendo, FKishu, FKimatu).
void SetSelectedData(TComDataExport& exporter, const TSelectedDataFacts& facts);

// Outcome of the checks on a data set that has just been connected.
enum class TOpenDataResult {
    Opened,             // usable
    InfoUnreadable,     // its basic settings could not be read (reported)
    NoRight,            // the operator holds no right on it
    VersionTooOld,      // its data version is below the exporter's minimum
    VersionUnsupported, // its data version is of a later major version than this link handles
    KindUnsupported,    // not a corporation's data (kinds 1 and 3); the batch entry's own check
};

// The checks after connecting a data set (marked in use): its company information, the operator's right and
// its data version: of `minVersion`'s major version and not below it; `dataVersionText` receives the version
// once read. The data set stays connected whatever the outcome: releasing it is the caller's.
TOpenDataResult CheckOpenedData(TDM& dm, const std::string& minVersion, std::string& dataVersionText);
// The message of a refused data set (NoRight, VersionTooOld, VersionUnsupported, KindUnsupported), ending
// in "\r"; empty for the other results.
std::string OpenDataRefusal(TOpenDataResult result, const std::string& minVersion,
                            const std::string& dataVersionText);

// The messages of a refused data set; the wizard follows them with its offer to choose another.
inline constexpr const char* MsgNoDataRight = "このデータを扱う権限がありません。";
inline constexpr const char* MsgDataKindUnsupported =
    "このデータの種類は連動できません。法人のデータを選択して下さい。";
// "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:" + the minimum +
// "以降のデータを選択して下さい。"
std::string DataVersionTooOldMessage(const std::string& minVersion);

struct TBatchExportOptions {
    std::string ExePath;      // the program; AppInfo.ini is read from its folder
    std::string DataFolder;   // the company data set's folder
    std::string OutFile;      // the target file; empty: the exporter's proposal from its link settings
    std::string OperatorCode; // the operator code as typed at a login
    std::string Password;     // the operator's password; passed to the login only, never shown or logged
    // The connection kind of the login: 0 stand-alone, 1 client of a database server; -1 the kind saved in
    // the local settings file, as the login dialog preselects it. In client mode DataFolder is the folder
    // as the server sees it.
    int ConnectKind = -1;
    // Client mode: the database server, replacing the host of the local settings' [SERVER] section.
    std::string ServerHost;
    // The printed schedules as a PDF file besides the intermediate file; empty: none. Held to the rules of
    // the intermediate file's target, and never that file itself.
    std::string PdfFile;
    // Paints a book into a PDF file (print/pdf/SchedulePdf.h): the reason of a failure, empty when written.
    std::function<std::string(const TPrintBook& book, const std::string& file)> WritePdf;
    // Called just before and just after Finish, for a stopwatch.
    std::function<void()> BeforeFinish;
    std::function<void()> AfterFinish;
};

// The database module of a batch run: the one the process already has, or one made for the run and freed
// with it.
class TModuleOfRun {
public:
    TModuleOfRun();
    ~TModuleOfRun();
    TModuleOfRun(const TModuleOfRun&) = delete;
    TModuleOfRun& operator=(const TModuleOfRun&) = delete;
    TDM& dm() { return dm_; }

private:
    bool own_;
    TDM& dm_;
};

// Removes the operator's login entry at the end of a batch run (the system catalogue reconnected when
// needed) and disconnects the catalogue. Armed only by a login the run made, so that an entry of another
// program is never removed.
class TLoginHold {
public:
    explicit TLoginHold(TDM& dm) : dm_(dm) {}
    ~TLoginHold();
    TLoginHold(const TLoginHold&) = delete;
    TLoginHold& operator=(const TLoginHold&) = delete;
    void arm() { armed_ = true; }

private:
    TDM& dm_;
    bool armed_ = false;
};

// The installation of a batch run, as the wizard starts: AppInfo.ini beside the program at `exePath` with
// its checks, then the environment. A failure is shown; false then.
bool PrepareBatchInstallation(const std::string& exePath);

// The login of a batch run, as at the wizard's start: the operator logs in with connection kind `kind`
// (0 stand-alone, 1 client; `serverHost` replaces the host of the [SERVER] section), `login` is armed, then
// the operator's settings and the era list are read. False when a step failed (shown); a stop request is
// raised.
bool BatchLogin(TDM& dm, TLoginHold& login, int kind, const std::string& operatorCode,
                const std::string& password, const std::string& serverHost);

// How the road of one data set ended.
struct TDataSetRoad {
    TResultCode Code = TResultCode::Failed;
    // The status that refused the data set before it was opened (the status file's value: 2 in use,
    // 3 locked, 4 to 9 another operation, 10 damaged); 0 when none did.
    int RefusedStatus = 0;
    // The checks after connecting: Opened, or why the data set was refused; InfoUnreadable until the data
    // set was connected and read.
    TOpenDataResult Opened = TOpenDataResult::InfoUnreadable;
};

// The road of one data set once the operator is logged in with the settings and era list read, shared by
// every batch run: the data set `folder` checked by its status, connected and marked in use,
// checked (company information, the operator's right, version, kind), written to exporter.FExportFile by
// Finish, and marked free however the road ends. Every message goes through the dialog seam; an exception
// (a stop request among them) passes to the caller once the data set is released. `beforeFinish` and
// `afterFinish`, when given, run just around Finish; `afterWritten`, when given, once the file is written,
// with the data set still open and the query its schedules were read through.
TDataSetRoad ExportDataSet(TDM& dm, THojinZeiGenkaDataExport& exporter, const std::string& folder,
                           const std::function<void()>& beforeFinish = {},
                           const std::function<void()>& afterFinish = {},
                           const std::function<void(AccQuery&)>& afterWritten = {});

// The batch entry's run; returns TResultCode::Created, TResultCode::Stopped or TResultCode::Failed. The
// operator logs in with the connection kind of the options (by default the one saved in the local settings
// file); the data set is marked in use while the run holds it, and marked free and the login entry removed
// however the run ends. Every message goes through the dialog seam. `writtenFile` receives the target file's
// full path once it is known, `writtenPdf` the PDF file's. With a PDF file asked for, the run is Created only
// when both files were written; a PDF file that failed after the intermediate file was written fails the
// run (the intermediate file stays written and remembered, the message says so).
TResultCode RunBatchExport(const TBatchExportOptions& options, std::string* writtenFile = nullptr,
                           std::string* writtenPdf = nullptr);

// A batch run's PDF file that failed after the intermediate file was written; the reason follows.
inline constexpr const char* MsgPdfFailed =
    "中間ファイルは作成されましたが、PDFファイルの作成に失敗しました。\r";

} // namespace morvik
