#pragma once
// The data catalogue controller: the one class that reads and writes the list of company data sets in the
// system catalogue (DATALIST, DATALIST_EX, CHILD_DATALIST), the list of data areas known on shared drives
// (SERVERDATALIST, CHILD_SERVERDATALIST), converts between a data set's registered path and the local folder
// it is worked on in, and receives and sends shared data between a file server and the working folder.
//
// Every statement runs on the system catalogue connection of the database module and its transaction: an
// operation starts the transaction when it is not active and ends it only when it started it. Operations
// with a "show" flag report a failure themselves (error log and message) when it is set and raise it to the
// caller when it is clear.
//
// Paths: inside the program "/" is the delimiter. Catalogue rows written by the accounting product hold "\"
// (SP_DATALIST_INSERT joins its paths with "\"), so a stored path is converted when it is read, and
// statements compare the stored path in its "/" form, whichever form the row was written in.

#include "database/records/uAccClasses.h"
#include "platform/DateUtil.h"
#include "settings/Environment.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik {

class FbQuery;
class TDM;

// Names of catalogue rows without data: a shared row whose server folder holds no data yet, and an area
// added by the user.
inline constexpr const char* EmptyAreaName = "空き領域";
inline constexpr const char* NewAreaName = "新しい領域";
// Rows 1 to LastFixedRec are pre-created and only ever cleared; higher numbers are added areas.
inline constexpr int LastFixedRec = 120;

// The orders of the catalogue list. With Name to Code the rows that hold data come first; OwnOrder takes the
// caller's ORDER BY text. The grid column that offers each order is in SortOrderOfColumn's table.
enum class TSortKind {
    OwnOrder = 0,
    Number = 1,
    Name = 2,
    Year = 3,
    Period = 4,
    Folder = 5,
    Version = 6,
    Code = 7
};

// Which catalogue rows a list holds.
enum class TListFilter { All = 0, WithData = 1, WithoutData = 2 };

// Consolidation kinds (GASSAN).
inline constexpr int GassanNormal = 0;
inline constexpr int GassanConsolidated = 1;
inline constexpr int GassanBranches = 2;
inline constexpr int GassanMember = 10;

// One catalogue row (a parent of DATALIST / DATALIST_EX / SERVERDATALIST, or a member of CHILD_DATALIST /
// CHILD_SERVERDATALIST).
struct TDataListRec {
    int REC = 0;
    int ROWNO = 0; // member number from 1; 0 for a parent row
    int GROUPID = 0;
    std::string DATACODE;
    std::string ENTTEXT;
    std::string SHOUGOU;
    int NENDO = 0;
    std::string PeriodText; // the period text of KISHU and KIMATU
    platform::SerialDate KISHU = 0;
    platform::SerialDate KIMATU = 0;
    int NETDRIVE = 0;
    std::string PASNAME;   // registered path ("/" form); for shared data the folder on the server
    std::string LocalPath; // the folder the data is opened in (LocalDataPath)
    int DATATYPE = 0;
    int CODETYPE = 0;
    int DATALOCK = 0;
    int KYOYULOCK = 0;
    int TANTOU = 0;
    int VER_MAJOR = 0;
    int VER_MINOR1 = 0;
    int VER_MINOR2 = 0;
    std::string VER_TEXT;
    int UPDATE_LOCK = 0;
    int GASSAN = 0;
    std::string DisplayName;
    int DATA_STATUS = 0;
    std::string YOBI1;
    std::string YOBI2;
    std::string YOBI3;
    int SpareInt = 0;
    std::string SpareText;
};

using TDataListArray = std::vector<TDataListRec>;

// A parent row with its members.
struct TDataSentakuRec : TDataListRec {
    int ChildCount = 0;
    TDataListArray Children;
};

using TDataSentakuRecArray = std::vector<TDataSentakuRec>;

// Raised by the shared-data copy when the server copy cannot be taken (damaged, or the server folder is
// unreachable); what() is the Japanese text the caller shows.
class ESharedDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texts of the shared-data receive and send.
inline constexpr const char* MsgStatusCaption = "選択データの状態";
inline constexpr const char* MsgServerUnreachable =
    "共有サーバーが起動していない、接続が切断されている または "
    "共有サーバー上のデータ領域が削除された可能性があります。";
inline constexpr const char* MsgServerUnreachableStop =
    "共有サーバーが起動していない、接続が切断されている \rまたは "
    "共有サーバー上のデータ領域が削除された可能性があります。\r処理を中止します。";
inline constexpr const char* MsgServerDamaged =
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
inline constexpr const char* MsgSharedInUse = "共有データは現在使用されています。";
inline constexpr const char* MsgCreateFolderFailed = "\"%s\"の作成に失敗しました。";
inline constexpr const char* MsgCopyNoSpace =
    "複写先の空き容量が不足しているため、共有データの複写を中止しました。\r元のデータは変更されていません。";
inline constexpr const char* MsgCopyFolderGone =
    "複写元または複写先のフォルダが見つからないため、共有データの複写を中止しました。\r元のデータは変更されていませ"
    "ん。";
inline constexpr const char* MsgCopyIncomplete =
    "データベースファイルが完全ではないため、共有データの複写を中止しました。\r元のデータは変更されていません。";
inline constexpr const char* MsgCopyFailed =
    "共有データの複写に失敗しました。\r元のデータは変更されていません。";
inline constexpr const char* MsgReceiveRolledBack =
    "前回中断された共有データの取得を取り消しました。作業用のデータは取得前のままです。";
inline constexpr const char* MsgReceiveCompleted = "前回中断された共有データの取得を完了しました。";
inline constexpr const char* MsgSendRolledBack =
    "前回中断された共有データの保管を取り消しました。共有サーバー上のデータは保管前のままです。";
inline constexpr const char* MsgSendCompleted = "前回中断された共有データの保管を完了しました。";
inline constexpr const char* MsgServerAreaRecreated =
    "共有サーバー上のデータ領域が削除された可能性があります。\r現在の領域設定情報でデータ領域を作成します。";

class TDataSentakuListCtl {
public:
    TDataSentakuListCtl();

    // ---- state -------------------------------------------------------------------------------------------
    TConnectMode ConnectMode = TConnectMode::StandAlone; // copied from the process-wide value by the user
    bool ServerListMode = false;                         // set by the shared data server selection only
    bool EraMode = false; // period texts with era names: the operator's calendar setting when made
    int RowCount = 0;
    TDataSentakuRecArray Rows;
    int AllChildCount = 0;
    TDataListArray AllChildren; // every member row loaded, in load order
    TListFilter ListFilter = TListFilter::All;
    int NendoFilter = 0;       // above 0: only that fiscal year
    std::string ShougouFilter; // not empty: only that company name
    std::vector<std::string> FolderList;
    int DataPlaceRec = 0;
    std::string TableName;

    // ---- the catalogue -----------------------------------------------------------------------------------
    // In client mode the place number, else 0; the table is DATALIST_EX for a place above 0, else DATALIST.
    void SetDataPlace(int place);
    void ClearLists();
    // Loads Rows and AllChildren in the order `sortKind` (`ownOrderBy` for OwnOrder). Failures are always
    // shown; false then.
    bool Execute(int excludeReceived, TSortKind sortKind, const std::string& ownOrderBy, bool descending);
    // Reads one row: mode 0 by REC (and ROWNO for a member), mode 1 by path (the row's PASNAME, which may be
    // a local working folder). True when a row was read.
    bool GetDataListRecord(int mode, TDataListRec& row, bool show);
    // Resolves a local working folder to the registered row: PASNAME (and REC for a working folder).
    bool GetLocalPathToData(const std::string& path, TDataListRec& row);
    // The registered path of a data folder, and the row's KYOYULOCK and NETDRIVE (0 for a path registered
    // unchanged); a working copy of a shared row converts to the server folder.
    bool ConvLocalPathToSharePath(const std::string& localPath, std::string& sharePath, int& kyoyuLock,
                                  int& netDrive);
    int GetRecOfPath(const std::string& path);
    // The REC of the row registered exactly under `path`, or 0 (errors count as not found).
    int FindRecByPath(const std::string& path);
    // Whether the path is registered (case-insensitive).
    bool IsDataPathToroku(const std::string& path);
    // Highest REC + n; 0 on failure.
    int GetDataFolderName(int n);
    bool InsertDataListRecord(TDataListRec& row, bool show);
    bool UpdateDataListRecord(const TDataListRec& row, int alsoName, bool show);
    bool DeleteDataListRecord(const TDataListRec& row, bool show);
    // Client mode: renumbers the added rows (above LastFixedRec) densely from LastFixedRec + 1. Errors are
    // raised.
    void CompactRecNumbers();
    bool GetDataListChildRecord(TDataSentakuRec& row, bool show);
    bool UpdateDataListChildRecord(const TDataListRec& child, bool show, int alsoName = 1);
    // A parent: all its members; a member: that member. For shared data also the server list's members.
    bool DeleteDataListChildRecord(const TDataListRec& row, bool show);

    // ---- the server data list
    // ------------------------------------------------------------------------------ Server-list mode only.
    // Action 0 loads the list of the drive of `serverPath`; action 1 empties it and builds unsaved rows from
    // the sub-folders of `serverPath` (members from their sub-folders).
    bool ServerExecute(int action, const std::string& serverPath, bool descending, TSortKind sortKind);
    bool UpdateServerDataListRecord(const TDataListRec& row, int alsoName, bool show);
    bool UpdateServerDataListChildRecord(const TDataListRec& child, int alsoName, bool show);
    bool DeleteServerDataListChildRecord(const TDataListRec& serverRow, bool show);
    // The next free folder name "sv%.4d" below a share; "sv0001" when it cannot be read.
    std::string NextServerFolderName(const std::string& sharePath, int n);

    // ---- shared data -------------------------------------------------------------------------------------
    // Fills `row` (with its members) for a working folder; 1 found, 0 not found.
    int PrepareSharedRow(const std::string& workingFolder, TDataSentakuRec& row);
    // Copies the server copy into the working folder: 1 received, -1 refused (in use elsewhere or damaged),
    // 0 failed. Raises ESharedDataError for an unreachable or damaged server copy (see the copy step).
    int ReceiveSharedData(TDataSentakuRec& row, int quiet);
    // Copies the working copy back to the server: 1 sent, 0 not sent.
    int SendSharedData(TDataSentakuRec& row, int quiet);
    // Finds the journals of transfers that were killed (stand-alone mode, beside the working folders in
    // SysDir) and rolls each back (its new copy not yet in place) or completes it (marks, catalogue, the old
    // copy removed); unless `quiet` each is told. The number found. Receive and send run it first.
    int RecoverSharedTransfers(int quiet);

    // ---- the list refresh of the selection dialog
    // -----------------------------------------------------------------
    // Brings one parent row in step with its data folder. A damaged row is left alone. When the database is
    // there, the row takes the data set's information (keeping its name; stand-alone mode also writes the
    // update-forbidden flag and the information section back into the folder's information file) and its
    // members are rebuilt; a data set whose information cannot be read is marked damaged when the data check
    // said so. When the database is gone, a status file left beside it goes (stand-alone, local rows; never
    // the folder), a parent is cleared with its members (a shared one becomes an empty received area) and a
    // member is removed. `membersDamaged` is set when the rebuild found a damaged member. False when writing
    // the catalogue failed (reported). Throws std::runtime_error when an information file cannot be written.
    bool RefreshListRow(TDataSentakuRec& row, bool& membersDamaged);
    // Rebuilds the members of a parent (a local row or received shared data) from the sub-folders of its
    // working folder that hold a company database: 1 rebuilt, -1 a current member is marked damaged (nothing
    // changed), 0 writing the catalogue failed (reported).
    int RebuildMembers(TDataSentakuRec& parent);

    // ---- row helpers -------------------------------------------------------------------------------------
    static void InitDataListRec(TDataListRec& row, const std::string& path);
    static void InitDataListRec(TDataSentakuRec& row, const std::string& path);
    void FillFromDataInfo(const TDataInfomationRec& info, TDataListRec& row) const;
    static void NumberChildNames(TDataSentakuRec& row);
    static void RemoveChild(TDataSentakuRec& row, int index);
    // Names of the sub-folders of `folder` (no "." and ".."), ordered by name ignoring case.
    static std::vector<std::string> ListSubFolderNames(const std::string& folder);
    // Full paths of the sub-folders of the row's registered folder, or of its local folder with `local`;
    // also kept in FolderList.
    std::vector<std::string> ListSubFolders(const TDataListRec& row, bool local = false);
    static std::string StatusText(int status);
    // The folder the data is opened in: the registered path without trailing delimiter; for a shared row
    // SysDir/%.4d of REC (a member: that folder and the last folder name of its path).
    static std::string LocalDataPath(const TDataListRec& row);

    // ---- the catalogue refresh of a data folder after its database was read
    // ------------------------------------ Updates the folder's row (or member row) from the data set's
    // information: code, company name, year, period, kinds, person in charge, versions, consolidation kind.
    // Nothing when the folder is not listed.
    bool RefreshRowFromDataInfo(const std::string& folder, const TDataInfomationRec& info, bool show);

private:
    std::string periodTextOf(platform::SerialDate from, platform::SerialDate to) const;
    void finishListRow(TDataListRec& row) const;
    // The data set's own facts from its information: code, company name, year, period, kinds, person in
    // charge, versions.
    void copyDataFacts(const TDataInfomationRec& info, TDataListRec& row) const;
    int receiveTree(const std::string& server, const std::string& work, int quiet, bool ownUnsent,
                    TDataInfomationRec& info, std::string& journal);
    int sendTree(const TDataSentakuRec& row, const std::string& server, const std::string& work, int quiet,
                 std::string& journal);
    // The marks and catalogue rows of a transfer whose new copy is in place, the old copy and the journal
    // removed; `row` (read from the catalogue when null) is updated too.
    void completeTransfer(const std::string& journalPath, TDataSentakuRec* row);
    bool holdsUnsentCopy(const TDataSentakuRec& row, const std::string& work) const;
    // Runs the member statement `q` and keeps every member read by `readMember` in AllChildren and with the
    // first loaded parent of its REC.
    void loadMembers(FbQuery& q, const std::function<void(const FbQuery&, TDataListRec&)>& readMember);
};

// The order a column of the selection list offers (the sort column of the search conditions): Number for a
// column that offers none.
TSortKind SortKindOfColumn(int column);
// A click on the header of `column` in a list sorted by `sortColumn` (-1 not sorted): the same column again
// toggles the direction, another one sorts ascending.
void ToggleSort(int column, int& sortColumn, bool& descending);

// The selected-data record of a data folder reached in `mode`.
std::unique_ptr<TDataInfomation> NewDataInfo(TConnectMode mode);

// Installs the catalogue refresh of the database module (AccDatRelease with the catalogue refresh) on `dm`:
// a controller in the process's connection mode updates the released folder's row. `dataPlace` names the
// data place of the operator's setting; without it the standard place is used.
void InstallCatalogueRefresh(TDM& dm, std::function<int()> dataPlace = {});

} // namespace morvik
