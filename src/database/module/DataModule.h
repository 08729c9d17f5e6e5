#pragma once
// The database module TDM: the one owner of every connection to the accounting product's databases (the
// system catalogue, the open company database, the file-manager database), of the transactions, queries
// and statements that run on them and of the service calls (validation, backup, restore, attached
// databases). Other parts of the program run their SQL through its components.
//
// Operations follow the module's rules: they report failures through the error report (error log entry
// with the operation's label and its Japanese text, or the message with details for other exceptions) and
// return false, 0 or an empty text instead of raising. Transactions follow one discipline (see
// TTransactionUse): an operation starts a transaction only when it is not active and ends it only when it
// started it, so nested operations commit once, at the outermost level.
//
// One instance exists while the program runs; the application creates it with CreateDM() and everything
// reaches it through DM().

#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/AccInfo.h"
#include "database/records/TypedSettings.h"
#include "database/records/uAccClasses.h"
#include "platform/FileLock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvik {

// Labels and texts of the error report.
inline constexpr const char* MsgAccDefConnect = "システムデータベースの接続処理に失敗しました。";
inline constexpr const char* MsgAccDatConnect =
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
    "使用中の可能性がありますので接続パスを確認して下さい。";
// The details of a connection asked for without a data folder.
inline constexpr const char* MsgNoDataFolder = "データフォルダが指定されていません。";
// Followed by the data folder.
inline constexpr const char* MsgDataSetFiles =
    "データフォルダの状態ファイルの読み書きに失敗しました。\r【データフォルダ】";
// Followed by the database file.
inline constexpr const char* MsgDatabaseIncomplete =
    "データベースファイルが完全ではないため（複写の途中で中断された可能性があります）、接続できません。\r";
inline constexpr const char* MsgInConnection = "データベースの使用情報の取得に失敗しました。";
inline constexpr const char* MsgDropDatabase =
    "ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。";
inline constexpr const char* MsgGetDataInfoRec = "基本情報の取得に失敗しました。\r(iniファイル)";
inline constexpr const char* MsgReadLock = "ロック情報の取得に失敗しました。";
inline constexpr const char* MsgServerFileOperation = "サーバーへのファイル操作(%s)に失敗しました。";
inline constexpr const char* MsgServerLongToShort =
    "サーバーからのファイル名の変換(LongToShort)に失敗しました。";
inline constexpr const char* MsgBackupFailed = "データベースのバックアップに失敗しました。";
inline constexpr const char* MsgBackupMoveFailed = "データベースバックアップファイルのMoveに失敗しました。";
inline constexpr const char* MsgRestoreFailed = "データベースのリストアに失敗しました。";
inline constexpr const char* MsgBackupToolStart =
    "バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。";
inline constexpr const char* MsgRestoreToolStart =
    "レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。";
inline constexpr const char* MsgBackupToolError = "バックアップ中にエラーが発生しました。\r";
inline constexpr const char* MsgRestoreToolError = "レストア中にエラーが発生しました。\r";

// The file name of the file-manager database in SysDir.
inline constexpr const char* FileManDbFile = "tlvfileman.fdb";
// The host that always means "this computer, as a local file".
inline constexpr const char* LocalHostAddress = "127.0.0.1";

// Firebird status codes the module decides on.
inline constexpr std::int64_t StatusIoError = 335544344;       // I/O error (missing or unreadable file)
inline constexpr std::int64_t StatusBadParameters = 335544325; // bad parameters on attach or create
// The codes with which the engine refuses a database for what the file holds: damage the check confirms.
inline constexpr std::int64_t StatusBadDbFormat = 335544323; // not a valid database
inline constexpr std::int64_t StatusBugCheck = 335544333;    // internal consistency check failed
inline constexpr std::int64_t StatusDbCorrupt = 335544335;   // the database file appears corrupt
inline constexpr std::int64_t StatusDynamicSqlError = 335544569;

// How a service reaches the database server: over the network (TCP, with a host), or the engine of this
// computer (Local: the embedded engine, no host).
enum class TProtocol { TCP, Local };

// A database component: the attachment together with the name and the parameter lines it connects with,
// which are set afresh before every connection ("user_name=...", "password=...", "lc_ctype=...").
class TIBDatabase {
public:
    std::string DatabaseName;
    std::vector<std::string> Params;

    // Connects with DatabaseName and Params (a connected database is disconnected first).
    void open();
    // Disconnects and reports a failure; nothing happens when not connected.
    void close();
    // Disconnects and ignores any failure.
    void closeQuietly() noexcept;
    // Deletes the connected database's file.
    void drop();
    bool connected() const { return attachment_.connected(); }
    FbAttachment& attachment() { return attachment_; }

private:
    FbAttachment attachment_;
};

// The module's transaction discipline: the transaction is started when it is not active; commit() and
// rollback() act only when this use started it. Destroyed while it still holds a transaction it started,
// it rolls back quietly.
class TTransactionUse {
public:
    explicit TTransactionUse(FbTransaction& transaction);
    ~TTransactionUse();
    TTransactionUse(const TTransactionUse&) = delete;
    TTransactionUse& operator=(const TTransactionUse&) = delete;

    bool startedHere() const { return startedHere_; }
    void commit();
    void rollback();
    // For the failure path of reads, which commit even after an error; failures are ignored.
    void commitQuietly() noexcept;
    void rollbackQuietly() noexcept;

private:
    FbTransaction& transaction_;
    bool startedHere_;
};

// A deferred action: armed by enabling it, it runs once when the host's timer fires (the GUI polls fire()
// every Interval milliseconds; tests call it). Firing disables it first.
class TDeferredAction {
public:
    bool Enabled = false;
    int Interval = 100;    // milliseconds
    std::intptr_t Tag = 0; // TimerFormClose: the window to close
    std::function<void()> OnTimer;

    void arm() { Enabled = true; }
    // Runs the action when enabled; returns whether it ran.
    bool fire();
};

// One row of SYSTEMINI.
struct TSysIniRec {
    int Reserve[5] = {0, 0, 0, 0, 0}; // RESERVE1 to RESERVE5
    std::string SSTR;
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // ---- components ------------------------------------------------------------------------------------
    TIBDatabase IBDatabaseDEF; // the system catalogue "tlvaccdef.fdb" in SysDir
    TIBDatabase IBDatabaseDAT; // the company database of the open data set
    TIBDatabase IBDatabaseZEN; // the schema tools' database; never connected on this program's road
    TIBDatabase IBFileMan;     // the file-manager database "tlvfileman.fdb" in SysDir

    FbTransaction IBTransactionDEF;        // read_committed, rec_version, nowait
    FbTransaction IBTransactionDAT;        // read_committed, rec_version, nowait
    FbTransaction IBTransactionDATSS;      // concurrency, nowait
    FbTransaction IBTransactionDATStable;  // write, consistency
    FbTransaction IBTransactionDAT_Thread; // read_committed, rec_version, nowait; for a worker thread
    FbTransaction IBTransactionZEN;        // read_committed, rec_version, nowait
    FbTransaction IBTransactionZENStable;  // write, consistency
    FbTransaction IBTransFileMan;          // read_committed, rec_version, nowait

    FbQuery IBQSysDefGet;         // system catalogue: per-operator settings and SYSTEMINI rows
    FbQuery IBQSysDefPut;         // system catalogue: writes per-operator settings
    FbQuery IBQACC1;              // the general query on the company database
    FbQuery QueryDef;             // the general query on the system catalogue
    FbQuery IBStoredProcPUTEVENT; // EXECUTE PROCEDURE SP_SETEVENT
    FbQuery IBQACC2;              // company database, spare
    FbQuery IBSQL1;               // schema tools' statement (parameter check off)
    FbQuery IBSQLDEF;             // the general statement on the system catalogue
    FbQuery IBQACC3;              // company database, spare
    FbQuery IBQueryFileMan;       // file-manager database
    FbQuery IBSQLFileMan;         // file-manager database

    TDeferredAction TimerFormClose;
    TDeferredAction TimerSyoriKidou;

    // ---- seams for the layers above ----------------------------------------------------------------------
    // Lets the user interface process pending events while a service or the backup tool runs.
    std::function<void()> ProcessMessages;
    // Posts a close message to a window (TimerFormClose's tag).
    std::function<void(std::intptr_t window)> PostCloseMessage;
    // The framework's process launcher (ProcessLaunchHook) for TimerSyoriKidou: name, mode, parameters.
    std::function<int(const std::string& name, int mode, const std::string& params)> LaunchProcess;
    // The catalogue controller's update of the folder's catalogue row from a selected-data record
    // (AccDatRelease with the catalogue refresh).
    std::function<void(const std::string& folder, const TDataInfomationRec& rec)> RefreshCatalogueRow;

    // The pending process start of TimerSyoriKidou.
    std::string SyoriKidouName;
    int SyoriKidouMode = 0;
    std::string SyoriKidouParams;
    // Arms TimerSyoriKidou with a process start.
    void armSyoriKidou(const std::string& name, int mode, const std::string& params);
    // Arms TimerFormClose for a window.
    void armFormClose(std::intptr_t window);

    // ---- connections -----------------------------------------------------------------------------------
    // The connection name of `file` in `folder` reached through `host`: "host:folder/file" when ConnectMode
    // is not 0 and the host is not "127.0.0.1", otherwise the local path "folder/file". With
    // `alwaysHostForm` (dropping a database) the host form applies whenever ConnectMode is not 0.
    static std::string databaseName(const std::string& host, const std::string& folder,
                                    const std::string& file, bool alwaysHostForm = false);
    // Whether databaseName gives the host form for `host` (the file is then on another computer).
    static bool isRemoteName(const std::string& host);
    // The three parameter lines of every connection, from DbUser and DbPassword.
    static std::vector<std::string> connectionParams();

    bool fnAccDefConnected(const std::string& host, bool reportErrors);
    bool fnFileManConnected(const std::string& host);
    // Connects the company database of the data set in `folder` (marked in use with `markInUse`). A blank
    // folder names no data set: refused with the connection's error message.
    bool fnAccDatConnected(const std::string& host, const std::string& folder, bool markInUse);
    bool AccDatRelease(const std::string& folder, bool markFree, bool refreshCatalogue);
    // which: 0 the system catalogue, 1 the company database.
    bool AccDatInConnection(int which, const std::string& host, bool keepOwnConnection,
                            const std::string& folder);
    bool AccDatDropDatabase(const std::string& host, const std::string& folder);

    // ---- small operations --------------------------------------------------------------------------------
    // A column of ACCTOTALNAME for a total group (the last row's value); empty on failure. The column must
    // be a plain column name.
    std::string fnGetAccTotalName(const std::string& column, const std::string& kgroup);
    bool fnExistence_Table(const std::string& table);
    bool fnExistence_Field(const std::string& table, const std::string& field);
    // Journal counts of one branch (SCODE), or of all branches with `allBranches`.
    int GetYukouSiwakeCount(bool allBranches, const std::string& scode = {});
    int GetUpDelSiwakeCount(bool allBranches, const std::string& scode = {});
    int GetSiwakeCount(bool allBranches, const std::string& scode = {});
    // Fills KCODE and USERCODE of the fixed account `code.Name` from its first row; a database error is
    // logged under "TDM.SetSystemCode" and passed on.
    bool SetSystemCode(TSystemCode& code);
    // One SYSTEMINI row; false (and a cleared record) unless exactly one row exists. Inside a transaction
    // started by the caller errors are passed on; otherwise they are reported.
    bool GetSysIni(int rec, TSysIniRec& row);
    bool SetSysIni(int rec, const TSysIniRec& row);
    std::string GetStyleValue(int opCode, const std::string& styleName);
    bool PutStyleValue(int opCode, const std::string& styleName, const std::string& value);
    // The value of `key` in lines "key=value" (the first line with that key; empty when none).
    static std::string ValueOfKey(const std::string& lines, const std::string& key);
    // Records an event in the system catalogue through SP_SETEVENT.
    bool PutEvent(int eventNo, int opCode, const std::string& text);

    // ---- typed settings of the company database (ACCREG); errors are passed on
    // -------------------------------
    TRegValue GetAccReg(const std::string& group, const std::string& name, const std::string& typeWord,
                        const std::string& defaultText);
    void PutAccReg(const std::string& group, const std::string& name, const std::string& typeWord,
                   const TRegValue& value);
    void DeleteAccReg(const std::string& group, const std::string& name);

    // ---- selected-data record ----------------------------------------------------------------------------
    // Fills the initialised `rec` from the company database (connecting it when it is not); `info` gives the
    // edition labels. A dynamic SQL error is passed on; other failures are reported and give false.
    bool GetDataInfoRec(TDataInfomation& info, TDataInfomationRec& rec);
    // Client mode: the catalogue's lock row of `folder` (status 3 when found).
    bool ReadCatalogueLock(const std::string& folder, TDataInfomationRec& rec);
    // The database steps of TDataInfomation, served by this module.
    IDataInfoDatabase& DataInfoDatabase();
    // A selected-data record object on this module with the connection mode ConnectMode.
    std::unique_ptr<TDataInfomation> NewDataInfomation();

    // ---- data integrity check ----------------------------------------------------------------------------
    // 1 when the data is sound or was not checked, 0 when damaged.
    int RunDataCheck(const std::string& host, const std::string& folder, bool force, bool quiet);
    bool ValidateFDB(TProtocol protocol, const std::string& host, const std::string& file);
    // The catalogue numbers of a data folder (0 when not found).
    void FindDataListRec(const std::string& folder, int& rec, int& rowNo);

    // ---- files on the data's computer (mode 0 local, 1 the database server, other modes do nothing) -------
    bool FExist(const std::string& path, int mode);
    bool DExist(const std::string& path, int mode);
    bool MkDir(const std::string& path, int mode);
    bool RmDir(const std::string& path, int mode, bool allowUndo);
    bool FDel(const std::string& path, int mode, bool allowUndo);
    bool FCopy(const std::string& source, const std::string& target, int mode);
    bool FMove(const std::string& source, const std::string& target, int mode);
    std::string ServerShortName(const std::string& path, int mode);
    // The server's procedures: modes "FEXIST", "FCOPY", "FDEL" (FILEOPERATION), "DEXIST", "MKDIR", "RMDIR"
    // (DIRECTORYTEST). Another mode word or a blank path gives false without touching the database.
    bool ServerFileOperation(const std::string& modeWord, const std::string& path1, const std::string& path2);
    std::string ServerLongToShortFileName(const std::string& longName);

    // ---- backup and restore ------------------------------------------------------------------------------
    bool BackupFDB(TProtocol protocol, const std::string& host, bool writeDirectly,
                   const std::string& backupFile, const std::string& databaseFile);
    bool RestoreFDB(TProtocol protocol, const std::string& host, bool keepIndexesActive,
                    const std::string& backupFile, const std::string& databaseFile);
    bool BackupFDBTool(const std::string& host, bool writeDirectly, const std::string& backupFile,
                       const std::string& databaseFile);
    bool RestoreFDBTool(const std::string& host, bool keepIndexesActive, const std::string& backupFile,
                        const std::string& databaseFile);

    // ==== opening a company's data (defined in DataModuleOpen.cpp) ====
    // After the login: the operator's settings SysDef() (creating the SYSDEF row with its defaults on the
    // first login), the era list, and at the end the removal of the operator's login entry. fnGetSysDef
    // starts DataPath at the operator's last data folder; fnPutSysDef saves the settings a screen changed
    // with `dataDir` as that folder.
    bool fnGetSysDef();
    bool fnPutSysDef(const std::string& dataDir);
    // The era list from GENGO, newest first; the built-in list when GENGO gives nothing. Errors are silent.
    void LoadEraList();
    void DeleteLogonInfo();
    // Fills AccInf() from the open company database; false when it cannot be read (the reason is reported).
    bool fnGetAccInfo();
    // The open company's kind and the operator's rights on it.
    bool IsClinicData() const;
    bool HasAllDataRight() const;
    // Whether the operator may open the connected data. Database errors are passed on.
    bool HasDataRight();
    // "%d.%d.%d" of ACCVERSION row 1 of the connected data; "0.0.0" when there is none or on failure.
    std::string fnGetDataBaseVer();
    // The tax-excluded flag and the company's tax kind, passed through unchanged whatever the settings.
    static int PassThroughTaxFlag(int value) { return value; }
    static int PassThroughTaxKind(int value) { return value; }

    // Typed settings of the system catalogue (SYSREG) for an operator code. Reading creates a missing
    // setting with its default; writing only updates. Both report their own failures and answer false,
    // leaving `value` as it was.
    bool funcGetSysReg(const std::string& name, const std::string& typeWord, TRegValue& value, int opCode,
                       const std::string& defaultText);
    bool funcPutSysReg(const std::string& name, const std::string& typeWord, int opCode,
                       const TRegValue& value);
    // The same for OperatorCode.
    bool GetSysRegOwn(const std::string& name, const std::string& typeWord, TRegValue& value,
                      const std::string& defaultText);
    bool PutSysRegOwn(const std::string& name, const std::string& typeWord, const TRegValue& value);

    // A new query (statement) owned by the caller: on the system catalogue for the target "ACCDEF", else on
    // the company database, in IBTransactionDATSS with `snapshot`.
    std::unique_ptr<FbQuery> NewAccQuery(const std::string& target, bool snapshot);
    std::unique_ptr<FbQuery> NewAccStatement(const std::string& target, bool snapshot);

    // Stores the record's data list name (ACCDEF1 ENTTEXT when blank) and update lock in the folder's
    // ACCDEF1.
    void UpdateDataInfomation(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    // ==== end of opening a company's data ====

private:
    class DataInfoAdapter;
    std::unique_ptr<DataInfoAdapter> dataInfo_;

    void connect(TIBDatabase& db, const std::string& name);
    // Raises EDataSetNotMarked when the data set cannot be marked in use.
    void markDataSet(const std::string& folder, int status, bool write, bool refreshCatalogue);
    // The data sets this module has marked in use (stand-alone), by folder, each with its held lock file.
    std::map<std::string, platform::FileLock> marks_;
    bool clearOperatorInfo(const std::string& host, const std::string& restoredFile, TProtocol protocol);
    void processMessages();
};

// The database module of the application state (AppState.h). DM() raises std::logic_error before
// CreateDM().
TDM& DM();
// Whether the module exists.
bool DMExists();
// Creates the module (a second call gives the existing one).
TDM& CreateDM();
// Frees the module (disconnecting everything it holds).
void FreeDM();

} // namespace morvik
