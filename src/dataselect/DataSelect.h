#pragma once
// What the data selection dialog decides without its window: the parameter lines a caller hands over, the
// operator's search conditions (KENSAKUJYOKEN), which catalogue rows are listed and in which grid rows,
// the sort kind of a grid column, the incremental search, and the checks before a data folder is chosen
// (its status and whether it holds data).

#include "dataselect/z5DataSentaku.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace morvik {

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

// The controller's sort kind of a grid column (the sort column of the conditions).
int SortKindOfColumn(int column);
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

// The checks before a data folder is chosen, in the connection mode of the dialog.
class TDataSelectChecks {
public:
    explicit TDataSelectChecks(int connectMode) : mode_(connectMode) {}

    // The data status of the folder (missing database: 0 with `reportMissing` after its warning, else 1).
    // A status the mode does not accept is shown in the status form when `reportStatus` is set. `read`, when
    // given, receives the information the status came from.
    int StatusCheck(const std::string& folder, bool reportMissing, bool reportStatus,
                    TDataInfomationRec* read = nullptr);
    // -2 blank, -1 refused, -3 damaged, 0 no data, 1 data present.
    int PathCheck(const std::string& folder);

private:
    bool databaseExists(const std::string& folder) const;
    int mode_;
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

} // namespace morvik
