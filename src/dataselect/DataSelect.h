#pragma once
// What the data selection dialog decides without its window: the parameter lines a caller hands over and
// the answer it gets back, the operator's search conditions (KENSAKUJYOKEN), which catalogue rows are listed
// and in which grid rows, the incremental search, the checks before a data folder is chosen (its status and
// whether it holds data), and TDataSelection, the dialog's whole logic: its list, its keys, its commands and
// its closing. The dialog TDataSentakuBox only shows what TDataSelection says and asks the questions.

#include "dataselect/DataPlaces.h"
#include "dataselect/z5DataSentaku.h"

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace morvik {

class AppState;
class TDataInfomation;

inline constexpr const char* ProcessDataSenkaku = "SzDataSenkaku";

inline constexpr const char* MsgSyoriTypeRange = "処理タイプに範囲外の値が設定されました。";
inline constexpr const char* MsgNoFinanceData = "このフォルダには財務データがありません。\r";
inline constexpr const char* MsgStoredOnServer =
    "このデータは、共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。";
inline constexpr const char* MsgNewDataQuestion =
    "選択したパスにはデータが存在しません。\r新規にデータを作成しますか？";
inline constexpr const char* MsgPreviousDeleted = "前回、選択したデータは削除されています。\r";
inline constexpr const char* MsgProductMismatch = "製品タイプ不整合のためデータを起動できませんでした。\r";
inline constexpr const char* MsgOtherProcessesOpen =
    "メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。";
inline constexpr const char* MsgFormInitFailed = "%s画面の初期化に失敗しました。\r処理を終了します。";
inline constexpr const char* MsgStatusRefused = "このデータは、%sのため処理が行えません。";
inline constexpr const char* MsgStatusInUseHint =
    "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。";
inline constexpr const char* MsgLockedByOtherOperator =
    "このデータは、違うオペレータによりロックされているため解除は行えません。";
inline constexpr const char* MsgBadDataFolderPath = "データフォルダパスが不正です。\r処理を中止します。";

// The data-creation process the new-data command starts.
inline constexpr const char* ProcessKihonWiz = "SzKihonWiz";
// The data status of a folder whose data is being created.
inline constexpr int StatusNewData = 9;

// The stored search conditions of one operator and list type (a KENSAKUJYOKEN row).
struct TDataKensakuRec {
    int OPCODE = 0;
    int LISTTYPE = 0;
    int JYOKENUSE = 0;
    int DATATYPE = 0;
    int CODETYPE = 0;
    std::string DATACODE;
    std::string DATANAME;
    int TANTO = 0;
    std::string DATAVER;
    std::string SEIHINNAME;
    int VERHIKAKU = 0;
    int SORTCOL = -1;
    int SORTTYPE = 0;
};

// The DATATYPE condition that stands for "kind 1 or 3" (the link's company data).
inline constexpr int DataTypeCompanyKinds = -13;

// A refused parameter line; what() is the message.
class EDataSentakuParam : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TDataSentakuParams {
    int SyoriType = 0;
    int FormStyle = 0;
    bool JyokenSet = false;
    TDataKensakuRec Conditions; // with JYOKENUSE 1 when JyokenSet
};

// Reads the parameter lines. A missing or non-numeric "SyoriType" keeps 0; a value outside 0 to 5 raises
// EDataSentakuParam with MsgSyoriTypeRange. "DataType", "CodeType" and "DataVerMajor" count only after
// "JyokenSet".
TDataSentakuParams ParseDataSentakuParams(const std::vector<std::string>& lines);

// Loads the operator's conditions of the list type; false (the record left with its defaults and the
// keys) when none are stored or they cannot be read (reported).
bool LoadKensakuJyoken(int opCode, int listType, TDataKensakuRec& rec);
// Stores the conditions (insert or update); false when that failed (reported).
bool StoreKensakuJyoken(const TDataKensakuRec& rec);
// Empties every condition value, keeping the keys and the sort.
void ClearConditionValues(TDataKensakuRec& rec);

// Whether a loaded parent row passes the conditions in use.
bool RowListed(const TDataListRec& row, const TDataKensakuRec& conditions);

// One grid row: a parent of the loaded list and, for a member row, the member's index.
struct TDisplayRow {
    int Parent = 0;
    int Member = -1;
};
// The grid rows: each listed parent followed by its members.
std::vector<TDisplayRow> BuildDisplayRows(const TDataSentakuRecArray& rows,
                                          const TDataKensakuRec& conditions);

// The registered path as the grid shows it: the data folder replaced by "~" (ignoring case).
std::string PathWithTilde(const std::string& pasname, const std::string& dataDir);
// Whether the row holds data of its own (a name that is not one of the empty-area names).
bool RowHasData(const TDataListRec& row);

// The incremental search: the first row after `focused` (wrapping to the top, ending at `focused`) whose
// code starts with `text`, ignoring ASCII case; -1 when none does.
int FindByCodePrefix(const std::vector<std::string>& codes, int focused, const std::string& text);
// The character an incremental-search key stands for (Windows virtual-key numbers); 0 for other keys.
char IncrementalSearchChar(int virtualKey);

// What the path check found in a data folder (the values the accounting product's check answers).
enum class TPathCheck {
    Damaged = -3,    // the data failed the data check
    Blank = -2,      // no folder given
    Refused = -1,    // the folder's data may not be used now (told)
    NoData = 0,      // no database in the folder
    DataPresent = 1, // the folder holds data that may be used
};

// The checks before a data folder is chosen, in the connection mode of the dialog.
class TDataSelectChecks {
public:
    explicit TDataSelectChecks(TConnectMode connectMode) : mode_(connectMode) {}

    // The data status of the folder (missing database: 0 with `reportMissing` after its warning, else 1).
    // A status the mode does not accept is shown in the status form when `reportStatus` is set. `read`, when
    // given, receives the information the status came from.
    int StatusCheck(const std::string& folder, bool reportMissing, bool reportStatus,
                    TDataInfomationRec* read = nullptr);
    TPathCheck PathCheck(const std::string& folder);

private:
    bool databaseExists(const std::string& folder) const;
    TConnectMode mode_;
};

// The status form of a data set the dialog refuses ("このデータは、%sのため処理が行えません。").
void ShowStatusRefusal(const std::string& folder, const TDataInfomationRec& info);

// What a click on the lock column of client mode did.
enum class TLockOutcome { Unchanged, Locked, Unlocked, Refused };
// The lock column: data free of locks is locked by this operator, this operator's lock is lifted, another
// operator's lock is refused with the "ロックデータの状態" form; a folder without a database (warned) or in
// another state (the status form) is left alone. The row's DATALOCK follows and the row is written.
TLockOutcome ClickLockColumn(TDataSentakuListCtl& ctl, TDataListRec& row);

// The new-data command for a parent row whose folder holds no database yet: the folder is marked
// "新規作成中" by this operator (stand-alone; client mode locks the row instead) and the data-creation
// process runs with the folder, the row's number and `windowHandle`. Its result: 1 when it created the data
// (the row and its members re-read, the mark back to free); any other result puts the folder back as it was
// found (a `folderCreated` folder removed when nothing but the mark is in it). The lock is cleared in every
// case.
int CreateNewData(TDataSentakuListCtl& ctl, TDataSentakuRec& row, const std::string& folder,
                  bool folderCreated, long long windowHandle);

// Assigns the shared data of a server area to an empty local row: the row becomes a shared row of that area
// (its name the area's data name) and the area is received into the row's working folder, with questions.
// The receive's result; when nothing was received the area is marked stored again. The row is read again
// from the catalogue in every case. Errors of the copy are raised.
int AssignSharedArea(TDataSentakuListCtl& ctl, TDataSentakuRec& row, const std::string& dataFolder,
                     const std::string& dataName);

// ---- the dialog's logic
// ------------------------------------------------------------------------------------

// The dialog's answer to its caller: the working folder of the chosen row (LocalDataPath) and its registered
// path, with what tells the data set apart in a list of many (its code and list name, and for a member of
// consolidated data its parent's). It travels as the process's answer lines "DataPath=...",
// "DataRegPath=...", "DataCode=...", "DataName=...", "ParentCode=..." and "ParentName=...".
struct TDataSentakuChoice {
    std::string Path;
    std::string RegPath;
    std::string Code;
    std::string Name;
    std::string ParentCode; // a member's parent; empty for a data set of its own
    std::string ParentName;
};
// A choice known only by its folders (a data set of its own, names not given).
inline TDataSentakuChoice FolderChoice(std::string path, std::string regPath) {
    TDataSentakuChoice c;
    c.Path = std::move(path);
    c.RegPath = std::move(regPath);
    return c;
}
std::vector<std::string> DataSentakuAnswerLines(const TDataSentakuChoice& choice);
// The choice of answer lines; a field whose line is missing stays empty.
TDataSentakuChoice ParseDataSentakuAnswer(const std::vector<std::string>& lines);

// What F12 (Enter, a double click) on a grid row came to. The refusals have been told by then.
enum class TSelectOutcome {
    Ignored,           // no row, or the row may not be chosen now ("F12:")
    StoredOnServer,    // shared data kept on the server while the automatic option is off
    Refused,           // the folder's state refuses it
    Damaged,           // the data failed the data check: the row is marked damaged
    MemberWithoutData, // a member whose folder holds no database
    FolderNotCreated,  // the folder of a row without data could not be made
    NoData,            // no database in the folder: the caller may offer new data (CreateNewData)
    Chosen,            // the row's folder is the choice
};
struct TSelectResult {
    TSelectOutcome Outcome = TSelectOutcome::Ignored;
    bool FolderCreated = false; // NoData: the selection made the folder
};

// How the list refresh of "更新" ended; Error is the failure that ended it (report it with
// ReportRefreshFailure once the progress is closed).
enum class TRefreshOutcome { Done, Cancelled, Failed };
struct TRefreshResult {
    TRefreshOutcome Outcome = TRefreshOutcome::Done;
    std::exception_ptr Error;
};

// What "共有取得" does for a row.
enum class TReceiveAction {
    None,              // no row
    Receive,           // the row's shared data comes from the server
    AlreadyRegistered, // a local row that holds data (told)
    AssignArea,        // an empty local row: the caller lets the user choose a server area (AssignArea)
};

// The checks of "共有保管" before the data goes back to the server.
enum class TSendCheck {
    NoRow,
    Sound,
    Damaged,       // the data itself failed the data check: the row is marked damaged
    MemberDamaged, // a member of consolidated data is damaged (told unless quiet): nothing is sent
};

// The function keys and the shared buttons for the focused row.
struct TSelectionKeys {
    bool Select = false;        // "F12:選択"; "F12:" when false
    bool SharedButtons = false; // the shared buttons follow the row (stand-alone, automatic option off); else
                                // they keep their state
    bool Receive = false;       // "共有取得"
    bool Send = false;          // "共有保管"
};

// One grid row as the dialog shows it: the texts of its 17 columns and its marks.
inline constexpr int SelectionColumnCount = 17;
struct TSelectionGridRow {
    std::array<std::string, SelectionColumnCount> Cells;
    bool Stored = false;     // shared data kept on the server: the "stored" icon
    bool Locked = false;     // DATALOCK not 0: the lock icon
    bool Damaged = false;    // DATA_STATUS 1, or a parent whose members the refresh found damaged: red
    bool UpdateGrey = false; // the data needs a database update that is forbidden: grey text
};

// What the data details of "情報" show of a row, and what they answer.
struct TDataDetails {
    std::string Folder; // upper-cased
    int UpdateLock = 0;
    std::string Name;
    bool ReceivedShared = false;
};
struct TDataDetailsAnswer {
    std::string Name;
    bool UpdateForbidden = false;
    bool ClearStatus = false;  // the status back to free and the lock lifted
    bool ClearDamaged = false; // the damaged mark removed
};

// The selection dialog's logic without a window, over the application state it is handed. It keeps the
// loaded list and the grid rows made of it, the sort, the data place, the data selected at opening and the
// choice. Messages and notices go through the dialog seam; the questions (Yes/No before new data, a list
// refresh, a shared-data transfer) are the caller's, asked between the steps below.
//
// Seams for the dialog and whoever extends it:
//  - grid rows are numbered as the dialog shows them (parents followed by their members); every command
//    takes the focused grid row and answers for a row that is not there;
//  - Responding() is false while the list must not take commands (a data place being chosen): the keys are
//    off and F12, the lock column, "情報" and "更新" refuse;
//  - after a command that changed rows the caller refills the grid from GridRows() (Reload() first where the
//    command says the list is loaded again);
//  - long work (the list refresh, shared-data transfers) reports progress through a callback or runs where
//    the caller's progress dialog runs it; nothing here waits for the window.
class TDataSelection {
public:
    explicit TDataSelection(AppState& state);

    TConnectMode Mode() const { return mode_; }
    TDataSentakuListCtl& catalogue() { return ctl_; }

    // ---- opening and the list ---------------------------------------------------------------------------
    // The opening steps: the operator's stored conditions (replaced by the caller's when `params` carry
    // conditions, the stored sort kept), the sort, the data place (client mode: the operator's, once), the
    // list loaded. The data selected at opening is DataPath as it is now.
    void Open(const TDataSentakuParams& params);
    // The list loaded again: the catalogue's rows of the data place in the sort, filtered by the conditions.
    void Reload();
    // A click on the header of `column` (0 to 6): the same column again toggles the direction, another one
    // sorts ascending; the list is loaded again. Other columns do nothing.
    void SortBy(int column);
    int SortColumn() const { return sortCol_; }
    bool SortDescending() const { return descending_; }
    // Client mode: the places offered, in order (read when the dialog opens and by RefreshPlaces).
    const std::vector<TDataPlace>& Places() const { return places_; }
    // Client mode: the places read again after their settings changed. When the current place is no longer
    // offered the list falls back to place 0 and is loaded again; true then.
    bool RefreshPlaces();
    int DataPlace() const { return dataPlace_; }
    // Client mode: the list of `place`.
    void ChoosePlace(int place);
    bool Responding() const { return responding_; }
    void SetResponding(bool responding) { responding_ = responding; }
    // False, after the notice "データリストが応答状態ではないので処理は行えません。", while not responding.
    bool CheckResponding() const;

    // ---- grid rows --------------------------------------------------------------------------------------
    int RowCount() const { return static_cast<int>(display_.size()); }
    // The record of a grid row (a member's own) and its parent; null for no row.
    const TDataListRec* Record(int gridRow) const;
    const TDataSentakuRec* Parent(int gridRow) const;
    bool IsMember(int gridRow) const;
    // The working folder of a grid row (empty for none).
    std::string RowFolder(int gridRow) const;
    TSelectionGridRow GridRow(int gridRow) const;
    std::vector<TSelectionGridRow> GridRows() const;
    // The grid row whose working folder is `folder` (ignoring ASCII case); -1 when none is.
    int RowOfFolder(const std::string& folder) const;
    // The hint of the grid for the focused row.
    std::string GridHint(int gridRow) const;
    // The data selected when the dialog opened (DataPath then).
    const std::string& OpeningPath() const { return openingPath_; }

    // The automatic shared-data option ("共有データの取得と保管を自動化する"), kept in the operator's
    // settings.
    bool AutoShared() const;
    void SetAutoShared(bool on);
    TSelectionKeys Keys(int gridRow) const;

    // ---- selection --------------------------------------------------------------------------------------
    // F12 on a grid row: the row's state and its folder's checks; a damaged folder marks the row, a folder of
    // a row without data is made. Chosen sets Choice().
    TSelectResult Select(int gridRow);
    // New data in the folder of a row Select answered NoData for (the user said Yes): the data-creation
    // process runs; Created sets Choice(). `folderCreated` as Select answered it.
    bool CreateNewData(int gridRow, bool folderCreated, long long windowHandle);
    // The choice after Chosen or a created data set; empty otherwise.
    const TDataSentakuChoice& Choice() const { return choice_; }

    // ---- list maintenance -------------------------------------------------------------------------------
    // Client mode, a click on the lock column of a grid row.
    TLockOutcome ClickLock(int gridRow);
    // "情報": the row's data checked quietly first (a failure marks it damaged); what the details show.
    // Nothing for no row.
    std::optional<TDataDetails> PrepareDetails(int gridRow);
    // The details' answer written: the name and the update-forbidden flag to the row and the data's own
    // information, the status cleared when asked (only while the data may be used), the damaged mark
    // removed when asked; the row is written to the catalogue.
    void ApplyDetails(int gridRow, const TDataDetailsAnswer& answer);
    // "更新": client mode renumbers the added rows and loads the list, then every row is brought in step with
    // its data folder; `step` is told each row's number (from 1) before it, and answers false to stop. The
    // list is loaded again at the end (not after a failed renumbering).
    TRefreshResult RefreshList(const std::function<bool(int row)>& step);
    static void ReportRefreshFailure(const std::exception_ptr& error);

    // ---- shared data (stand-alone) ----------------------------------------------------------------------
    TReceiveAction ReceiveActionOf(int gridRow) const;
    // The row's shared data received from the server (where the caller runs long work); its result.
    int Receive(int gridRow, bool quiet);
    // The server folder the area choice starts in, and the one chosen (kept in the operator's settings).
    std::string ServerFolder() const;
    void RememberServerFolder(const std::string& folder);
    // The server area `dataFolder` (named `dataName`) assigned to the empty row and received into it; its
    // result. Errors of the copy are raised.
    int AssignArea(int gridRow, const std::string& dataFolder, const std::string& dataName);
    TSendCheck CheckBeforeSend(int gridRow, bool quiet);
    // The row's data sent to the server (where the caller runs long work); its result.
    int Send(int gridRow, bool quiet);

    // ---- closing ----------------------------------------------------------------------------------------
    // Closing without a choice: the data selected at opening is examined again; when its database has gone
    // the user is told.
    void ExamineOpeningData();
    // Closing: the sort kept with the search conditions, the data place and the operator's last data
    // folder (the choice when `chosen`, else the data selected at opening) with the operator's settings.
    void StoreOnClose(bool chosen);

private:
    TDataListRec* recordAt(int gridRow);
    TDataSentakuRec* parentAt(int gridRow);
    bool runDataCheck(const std::string& folder, bool quiet);
    // The offered places; the current one falls back to place 0 when it is not among them.
    void loadPlaces();

    AppState& state_;
    TConnectMode mode_;
    TDataSentakuListCtl ctl_;
    TDataKensakuRec conditions_;
    TDataSentakuRecArray rows_;
    std::vector<TDisplayRow> display_;
    int sortCol_ = -1;
    bool descending_ = false;
    int dataPlace_ = 0;
    bool placeChosen_ = false; // the place was taken from the operator's setting once
    std::vector<TDataPlace> places_;
    bool responding_ = true;
    std::string openingPath_;
    TDataSentakuChoice choice_;
    // Parents whose refresh found a damaged member: painted red until the next refresh.
    std::set<int> redParents_;
};

} // namespace morvik
