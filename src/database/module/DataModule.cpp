#include "database/module/DataModule.h"

#include "database/module/ModuleOp.h"
#include "platform/Text.h"

#include "database/errors/ErrorLog.h"
#include "database/fb/FbService.h"
#include "database/module/DataCheck.h"
#include "platform/CheckedCopy.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <optional>
#include <stdexcept>

namespace morvik {

namespace {

const std::vector<FbTpbItem> ReadCommitted = {FbTpbItem::read_committed, FbTpbItem::rec_version,
                                              FbTpbItem::nowait};
const std::vector<FbTpbItem> Snapshot = {FbTpbItem::concurrency, FbTpbItem::nowait};
const std::vector<FbTpbItem> Stable = {FbTpbItem::write, FbTpbItem::consistency};

// The value of a parameter line "name=value" whose name matches (ignoring case).
bool paramValue(const std::string& line, const char* name, std::string& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || asciiLower(line.substr(0, eq)) != name) return false;
    value = line.substr(eq + 1);
    return true;
}

FbConnectParams paramsOfLines(const std::vector<std::string>& lines) {
    FbConnectParams p;
    p.lcCtype = "NONE"; // a parameter list without lc_ctype connects without a character set
    for (const std::string& line : lines) {
        std::string v;
        if (paramValue(line, "user_name", v))
            p.userName = v;
        else if (paramValue(line, "password", v))
            p.password = v;
        else if (paramValue(line, "lc_ctype", v))
            p.lcCtype = v;
        else if (paramValue(line, "sql_role_name", v))
            p.roleName = v;
    }
    return p;
}

// The folder as this computer reads it: a stored Windows-form path is converted.
std::string localFolder(const std::string& folder) {
    return platform::excludeTrailingDelimiter(platform::fromStoredPath(folder));
}

// A folder as the server writes it, without a trailing delimiter of either form.
std::string serverFolder(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

// A plain SQL name (letters, digits, "_" and "$", not starting with a digit): only such a name may be
// placed into a statement's text.
bool isPlainName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '$';
        if (!ok) return false;
    }
    return true;
}

} // namespace

void ReportModuleFailure(const std::exception_ptr& error, const std::string& label, const std::string& text) {
    try {
        std::rethrow_exception(error);
    } catch (const EDatabaseError& e) {
        LogDbError(e, label, text);
    } catch (const std::exception& e) {
        ShowErrorDetail(text, e.what(), MsgKind::Error);
    } catch (...) {
        ShowErrorDetail(text, {}, MsgKind::Error);
    }
}

// ---- the adapter through which TDataInfomation reaches the module
// ------------------------------------------

class TDM::DataInfoAdapter final : public IDataInfoDatabase {
public:
    explicit DataInfoAdapter(TDM& dm) : dm_(dm) {}

    bool fnAccDatConnected(const std::string& host, const std::string& folder, bool markInUse) override {
        return dm_.fnAccDatConnected(host, folder, markInUse);
    }
    void AccDatRelease(const std::string& folder, bool markFree, bool refreshCatalogue) override {
        dm_.AccDatRelease(folder, markFree, refreshCatalogue);
    }
    bool CompanyDataInConnection(const std::string& host, const std::string& folder) override {
        return dm_.AccDatInConnection(1, host, false, folder);
    }
    bool FExist(const std::string& path, int mode) override { return dm_.FExist(path, mode); }
    bool ReadCatalogueLock(const std::string& folder, TDataInfomationRec& rec) override {
        return dm_.ReadCatalogueLock(folder, rec);
    }
    bool GetDataInfoRec(TDataInfomation& info, TDataInfomationRec& rec) override {
        return dm_.GetDataInfoRec(info, rec);
    }

private:
    TDM& dm_;
};

IDataInfoDatabase& TDM::DataInfoDatabase() {
    if (!dataInfo_) dataInfo_ = std::make_unique<DataInfoAdapter>(*this);
    return *dataInfo_;
}

std::unique_ptr<TDataInfomation> TDM::NewDataInfomation() {
    auto info = std::make_unique<TDataInfomation>(&DataInfoDatabase());
    info->Mode = Env().ConnectMode;
    return info;
}

// ---- TIBDatabase
// -------------------------------------------------------------------------------------------

void TIBDatabase::open() {
    attachment_.open(DatabaseName, paramsOfLines(Params));
}

void TIBDatabase::close() {
    attachment_.detach();
}

void TIBDatabase::closeQuietly() noexcept {
    try {
        attachment_.detach();
    } catch (...) {
        // detach() lets the attachment go even when the server reports an error.
    }
}

void TIBDatabase::drop() {
    attachment_.drop();
}

// ---- TTransactionUse
// ---------------------------------------------------------------------------------------

TTransactionUse::TTransactionUse(FbTransaction& transaction)
    : transaction_(transaction), startedHere_(!transaction.active()) {
    if (startedHere_) transaction_.begin();
}

TTransactionUse::~TTransactionUse() {
    rollbackQuietly();
}

void TTransactionUse::commit() {
    if (startedHere_ && transaction_.active()) transaction_.commit();
}

void TTransactionUse::rollback() {
    if (startedHere_ && transaction_.active()) transaction_.rollback();
}

void TTransactionUse::commitQuietly() noexcept {
    try {
        commit();
    } catch (...) {
        rollbackQuietly();
    }
}

void TTransactionUse::rollbackQuietly() noexcept {
    try {
        rollback();
    } catch (...) {
    }
}

// ---- TDeferredAction
// ---------------------------------------------------------------------------------------

bool TDeferredAction::fire() {
    if (!Enabled) return false;
    Enabled = false;
    if (OnTimer) OnTimer();
    return true;
}

// ---- the module
// --------------------------------------------------------------------------------------------

TDM::TDM()
    : IBTransactionDEF(IBDatabaseDEF.attachment(), ReadCommitted),
      IBTransactionDAT(IBDatabaseDAT.attachment(), ReadCommitted),
      IBTransactionDATSS(IBDatabaseDAT.attachment(), Snapshot),
      IBTransactionDATStable(IBDatabaseDAT.attachment(), Stable),
      IBTransactionDAT_Thread(IBDatabaseDAT.attachment(), ReadCommitted),
      IBTransactionZEN(IBDatabaseZEN.attachment(), ReadCommitted),
      IBTransactionZENStable(IBDatabaseZEN.attachment(), Stable),
      IBTransFileMan(IBFileMan.attachment(), ReadCommitted), IBQSysDefGet(IBTransactionDEF),
      IBQSysDefPut(IBTransactionDEF), IBQACC1(IBTransactionDAT), QueryDef(IBTransactionDEF),
      IBStoredProcPUTEVENT(IBTransactionDEF), IBQACC2(IBTransactionDAT), IBSQL1(IBTransactionZEN),
      IBSQLDEF(IBTransactionDEF), IBQACC3(IBTransactionDAT), IBQueryFileMan(IBTransFileMan),
      IBSQLFileMan(IBTransFileMan), dataInfo_(nullptr) {
    IBDatabaseZEN.Params = {"lc_ctype=SJIS_0208"};
    IBSQL1.setParamCheck(false);
    IBStoredProcPUTEVENT.setSql("EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO,:OPCODE,:TXT)");

    TimerFormClose.OnTimer = [this] {
        if (TimerFormClose.Tag == 0) return;
        const std::intptr_t window = TimerFormClose.Tag;
        TimerFormClose.Tag = 0;
        if (PostCloseMessage) PostCloseMessage(window);
    };
    TimerSyoriKidou.OnTimer = [this] {
        const std::string name = SyoriKidouName, params = SyoriKidouParams;
        const int mode = SyoriKidouMode;
        SyoriKidouName.clear();
        SyoriKidouParams.clear();
        SyoriKidouMode = 0;
        if (LaunchProcess) LaunchProcess(name, mode, params);
    };

    SetErrorLogDbNameProvider([this] { return IBDatabaseDAT.DatabaseName; });
}

TDM::~TDM() {
    SetErrorLogDbNameProvider(nullptr);
    IBDatabaseDAT.closeQuietly();
    IBFileMan.closeQuietly();
    IBDatabaseZEN.closeQuietly();
    IBDatabaseDEF.closeQuietly();
}

void TDM::armSyoriKidou(const std::string& name, int mode, const std::string& params) {
    SyoriKidouName = name;
    SyoriKidouMode = mode;
    SyoriKidouParams = params;
    TimerSyoriKidou.arm();
}

void TDM::armFormClose(std::intptr_t window) {
    TimerFormClose.Tag = window;
    TimerFormClose.arm();
}

void TDM::processMessages() {
    if (ProcessMessages) ProcessMessages();
}

// ---- connections
// -------------------------------------------------------------------------------------------

std::string TDM::databaseName(const std::string& host, const std::string& folder, const std::string& file,
                              bool alwaysHostForm) {
    const bool remote = Env().ConnectMode != 0 && (alwaysHostForm || host != LocalHostAddress);
    if (remote) return host + ":" + serverFolder(folder) + "/" + file;
    return platform::joinPath(localFolder(folder), file);
}

bool TDM::isRemoteName(const std::string& host) {
    return Env().ConnectMode != 0 && host != LocalHostAddress;
}

std::vector<std::string> TDM::connectionParams() {
    return {"user_name=" + Env().DbUser, "password=" + Env().DbPassword, "lc_ctype=SJIS_0208"};
}

void TDM::connect(TIBDatabase& db, const std::string& name) {
    db.DatabaseName = name;
    db.Params = connectionParams();
    db.open();
}

bool TDM::fnAccDefConnected(const std::string& host, bool reportErrors) {
    const std::string h = host.empty() ? Env().ServerHost : host;
    if (IBDatabaseDEF.connected()) return true;
    try {
        connect(IBDatabaseDEF, databaseName(h, Env().SysDir, Env().SystemDbFile));
        return IBDatabaseDEF.connected();
    } catch (...) {
        // The login dialog explains the error itself.
        if (!reportErrors) throw;
        ReportModuleFailure(std::current_exception(), "TDM.fnAccDefConnected", MsgAccDefConnect);
        return false;
    }
}

bool TDM::fnFileManConnected(const std::string& host) {
    try {
        if (!FExist(platform::joinPath(Env().SysDir, FileManDbFile), Env().ConnectMode)) return false;
        const std::string h = host.empty() ? Env().ServerHost : host;
        if (IBFileMan.connected()) return true;
        connect(IBFileMan, databaseName(h, Env().SysDir, FileManDbFile));
        return IBFileMan.connected();
    } catch (...) {
        return false;
    }
}

namespace {

// The data set could not be marked in use: its record could not be read from the database (the error is
// reported already), or another run holds it (`what()` says so, empty when reported already).
class EDataSetNotMarked : public std::runtime_error {
public:
    EDataSetNotMarked(const std::string& text, bool unreadable)
        : std::runtime_error(text), unreadable_(unreadable) {}
    bool unreadable() const { return unreadable_; }

private:
    bool unreadable_;
};

std::string markKey(const std::string& folder) {
    return platform::excludeTrailingDelimiter(folder);
}

std::string inUseText(const std::string& folder, const TDataInfomationRec& onFile) {
    std::string text = "このデータは、使用中のため処理が行えません。\r【データフォルダ】" + folder + "\r";
    if (onFile.Status == 2 && !onFile.OpName.empty()) text += "【オペレータ名】" + onFile.OpName + "\r";
    return text;
}

} // namespace

bool TDM::fnAccDatConnected(const std::string& host, const std::string& folder, bool markInUse) {
    const std::string h = host.empty() ? Env().ServerHost : host;
    const std::string& f = folder;
    if (isBlank(f)) {
        ShowErrorDetail(MsgAccDatConnect, MsgNoDataFolder, MsgKind::Error);
        return false;
    }
    IBDatabaseDAT.closeQuietly();
    // A partial copy (a file that is not a whole number of its header's pages) is never handed to the
    // engine: it would write pages far beyond the file's end. The data check marks it damaged.
    if (const std::string name = databaseName(h, f, Env().CompanyDbFile); !isRemoteName(h)) {
        const platform::DatabaseGeometry g = platform::readDatabaseGeometry(name);
        if (g.header && !g.complete()) {
            ShowErrorDetail(MsgDatabaseIncomplete + name, platform::databaseProblem(g), MsgKind::Error);
            RunDataCheck(h, f, false, true);
            return false;
        }
    }
    try {
        IBDatabaseDAT.close();
        connect(IBDatabaseDAT, databaseName(h, f, Env().CompanyDbFile));
        if (markInUse) markDataSet(f, 2, true, false);
        return IBDatabaseDAT.connected();
    } catch (const EDatabaseError& e) {
        // A failed connection leaves no company database connected, also when the marking failed.
        IBDatabaseDAT.closeQuietly();
        LogDbError(e, "TDM.fnAccDatConnected", MsgAccDatConnect);
        // A missing or unreadable file is not damaged data; anything else may be.
        if (e.statusCode() != StatusIoError) RunDataCheck(h, f, false, true);
    } catch (const EDataSetNotMarked& e) {
        IBDatabaseDAT.closeQuietly();
        if (e.unreadable()) {
            // The database opened but its own record could not be read: damaged data is never used.
            RunDataCheck(h, f, false, true);
        } else {
            showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        }
    } catch (const std::exception& e) {
        // With the database open, what failed is the data folder's status or lock file, not the database.
        const bool fileOfTheFolder = IBDatabaseDAT.connected();
        IBDatabaseDAT.closeQuietly();
        ShowErrorDetail(fileOfTheFolder ? MsgDataSetFiles + f : std::string(MsgAccDatConnect), e.what(),
                        MsgKind::Error);
    }
    return false;
}

// Builds the selected-data record of the open company database with `status` (2 with this operator as the
// lock holder, 1 free) and writes it to the data set's information file when `write` is set (stand-alone
// only); hands it to the catalogue controller with `refreshCatalogue`.
//
// In stand-alone mode the file is the only record of who uses the data, so the marking keeps to its rules:
// the mark in use is taken with the data set's lock file held (another process of this computer that holds
// it has the data), a mark of another run is never overwritten unless it is stale (made on this computer by
// a process that is gone), and only this module's own mark is ever set free again. A record that cannot be
// read from the database never replaces the one on file.
void TDM::markDataSet(const std::string& folder, int status, bool write, bool refreshCatalogue) {
    TDataInfomation info(&DataInfoDatabase());
    info.Mode = Env().ConnectMode;
    TDataInfomationRec rec;
    const bool read = info.GetDataInfoRec(rec);
    if (status == 2 && !read) throw EDataSetNotMarked({}, true);
    const bool standAlone = write && Env().ConnectMode == 0;
    const std::string key = markKey(folder);
    TDataInfomationRec onFile;
    const bool fileExists = standAlone && platform::fileExists(TDataInfomation::InformationFilePath(folder));
    if (fileExists) TDataInfomation::ReadInformationFile(folder, onFile);

    bool writeFile = standAlone;
    std::optional<platform::FileLock> taken;
    if (standAlone && status == 2 && marks_.find(key) == marks_.end()) {
        std::string previous, why;
        std::optional<platform::FileLock> lock =
            platform::FileLock::tryAcquire(TDataInfomation::LockFilePath(folder), &previous, &why);
        if (!lock) throw EDataSetNotMarked(why.empty() ? inUseText(folder, onFile) : why + "\r", false);
        if (fileExists) TDataInfomation::ReadInformationFile(folder, onFile);
        if (onFile.Status == 2) {
            // Its lock is free now: the mark is stale when it was made on this computer, otherwise it is a
            // mark of another computer (or of a program that keeps no lock) and stays.
            if (!TDataInfomation::LockOwnerIsThisComputer(previous))
                throw EDataSetNotMarked(inUseText(folder, onFile), false);
            showMessage(MsgKind::Warning, TDataInfomation::StaleMarkClearedText(folder, onFile),
                        MsgButtons::Ok);
        }
        lock->setOwner(TDataInfomation::LockOwnerText());
        taken = std::move(lock);
    } else if (standAlone && status != 2) {
        // Only the mark this module made is set free, and only while it is still there.
        const auto own = marks_.find(key);
        writeFile = own != marks_.end() && onFile.Status == 2 && onFile.OpCode == Env().OperatorCode;
        if (own != marks_.end()) {
            // The lock goes once the file no longer says "in use" by this module.
            if (!writeFile) marks_.erase(own);
        }
    }

    if (!read && fileExists) {
        // The database could not tell: the file keeps what it knows about the data set.
        rec = onFile;
    }
    rec.Status = status;
    if (status == 2) {
        rec.OpCode = Env().OperatorCode;
        rec.OpName = Env().OperatorName;
    } else {
        rec.OpCode = 0;
        rec.OpName.clear();
    }
    if (writeFile) {
        // The database knows nothing of the shared-data state; the status file is its only record, so
        // marking the data set in use or free must not forget that it was taken out to the shared server.
        if (fileExists) {
            rec.ShareStatus = onFile.ShareStatus;
            rec.ShareOpCode = onFile.ShareOpCode;
            rec.ShareOpName = onFile.ShareOpName;
        }
        if (read) {
            info.WriteIniFile(folder, {}, rec);
        } else {
            info.WriteIniFile(folder, kSectionDataSts, rec);
        }
        if (status != 2) marks_.erase(key);
        // The lock is kept once the mark is on file, for as long as the mark is this module's.
        if (taken) marks_.emplace(key, std::move(*taken));
    }
    if (refreshCatalogue && RefreshCatalogueRow && (read || fileExists)) RefreshCatalogueRow(folder, rec);
}

bool TDM::AccDatRelease(const std::string& folder, bool markFree, bool refreshCatalogue) {
    const std::string f = folder.empty() ? Env().DataPath : folder;
    if (markFree || refreshCatalogue) {
        try {
            markDataSet(f, 1, markFree, refreshCatalogue);
        } catch (const EDatabaseError& e) {
            // Releasing goes on: the record is only a note for other programs.
            LogDbError(e, "TDM.AccDatRelease", {});
        } catch (const std::exception&) {
        }
    }
    IBDatabaseDAT.closeQuietly();
    IBDatabaseDAT.Params.clear();
    return true;
}

bool TDM::AccDatInConnection(int which, const std::string& host, bool keepOwnConnection,
                             const std::string& folder) {
    const std::string h = host.empty() ? Env().ServerHost : host;
    if (isBlank(folder)) return false;
    const int mode = Env().ConnectMode;
    const std::string file = which == 0 ? Env().SystemDbFile : Env().CompanyDbFile;
    const std::string target = ServerShortName(
        asciiLower((mode == 0 ? localFolder(folder) : serverFolder(folder)) + "/" + file), mode);
    const TProtocol protocol = (mode != 0 && h != LocalHostAddress) ? TProtocol::TCP : TProtocol::Local;

    TIBDatabase& own = which == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    const bool reopen = !keepOwnConnection && own.connected();
    bool attached = false;
    FbService service;
    try {
        if (reopen) own.close();
        FbServiceParams params{Env().DbUser, Env().DbPassword, {}};
        // The engine of this computer trusts the user name it is given and answers the list of attached
        // databases to its administrator only.
        if (protocol == TProtocol::Local) params.userName = "SYSDBA";
        service.attach(protocol == TProtocol::Local ? std::string() : h, params);
        for (const std::string& name : service.attachedDatabases())
            if (ServerShortName(asciiLower(name), mode) == target) attached = true;
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.AccDatInConnection", MsgInConnection);
        attached = false;
    }
    try {
        service.detach();
    } catch (...) {
    }
    if (reopen) {
        try {
            own.open();
        } catch (...) {
            ReportModuleFailure(std::current_exception(), "TDM.AccDatInConnection", MsgInConnection);
        }
    }
    return attached;
}

bool TDM::AccDatDropDatabase(const std::string& host, const std::string& folder) {
    if (isBlank(folder)) return false;
    const std::string h = host.empty() ? Env().ServerHost : host;
    TIBDatabase db;
    try {
        connect(db, databaseName(h, folder, Env().CompanyDbFile, true));
        db.drop();
        return true;
    } catch (...) {
        db.closeQuietly();
        ReportModuleFailure(std::current_exception(), "TDM.AccDatDropDatabase", MsgDropDatabase);
        return false;
    }
}

// ---- small operations
// --------------------------------------------------------------------------------------

std::string TDM::fnGetAccTotalName(const std::string& column, const std::string& kgroup) {
    std::string result;
    const bool ok =
        RunModuleOp(IBTransactionDAT, TOpKind::Read, "TDM.fnGetAccTotalName", {}, TOpFailure::Report, [&] {
            if (!isPlainName(column)) throw EDatabaseError("Not a column name: " + column, 0, 0);
            IBQACC1.setSql({"SELECT " + column + " FROM ACCTOTALNAME", "WHERE KGROUP=:KGROUP"});
            IBQACC1.setText("KGROUP", kgroup);
            IBQACC1.open();
            while (IBQACC1.next())
                result = IBQACC1.asText(0);
            IBQACC1.close();
        });
    return ok ? result : std::string();
}

namespace {

// Runs a count on the company database's general query under the module's transaction discipline; reads
// commit even after an error. Failures are reported under `label` and give 0.
template <typename Setup> std::int64_t countOn(TDM& dm, const char* label, Setup setup) {
    std::int64_t count = 0;
    const bool ok = RunModuleOp(dm.IBTransactionDAT, TOpKind::Read, label, {}, TOpFailure::Report, [&] {
        setup(dm.IBQACC1);
        dm.IBQACC1.open();
        if (dm.IBQACC1.next()) count = dm.IBQACC1.asInt64(0);
        dm.IBQACC1.close();
    });
    return ok ? count : 0;
}

} // namespace

bool TDM::fnExistence_Table(const std::string& table) {
    return countOn(*this, "TDM.fnExistence_Table", [&](FbQuery& q) {
               q.setSql("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME");
               q.setText("Table_NAME", table);
           }) > 0;
}

bool TDM::fnExistence_Field(const std::string& table, const std::string& field) {
    return countOn(*this, "TDM.fnExistence_Field", [&](FbQuery& q) {
               q.setSql("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND "
                        "(RDB$FIELD_NAME=:FIELD_NAME )");
               q.setText("TABLE_NAME", table);
               q.setText("FIELD_NAME", field);
           }) > 0;
}

int TDM::GetYukouSiwakeCount(bool allBranches, const std::string& scode) {
    return static_cast<int>(countOn(*this, "TDM.GetYukouSiwakeCount", [&](FbQuery& q) {
        if (allBranches) {
            q.setSql("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST");
        } else {
            q.setSql({"SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST", "WHERE (SCODE=:SCODE)"});
            q.setText("SCODE", scode);
        }
    }));
}

int TDM::GetUpDelSiwakeCount(bool allBranches, const std::string& scode) {
    return static_cast<int>(countOn(*this, "TDM.GetUpDelSiwakeCount", [&](FbQuery& q) {
        std::vector<std::string> sql = {"SELECT COUNT(REC) AS SWKCNT FROM SIWAKE",
                                        "WHERE (DELFLG IN (1,2) AND TAISHAKU=1)"};
        if (!allBranches) sql.push_back("AND (SCODE=:SCODE)");
        q.setSql(sql);
        if (!allBranches) q.setText("SCODE", scode);
    }));
}

int TDM::GetSiwakeCount(bool allBranches, const std::string& scode) {
    // One transaction for both counts, so they count the same journal.
    int count = 0;
    const bool ok =
        RunModuleOp(IBTransactionDAT, TOpKind::Read, "TDM.GetSiwakeCount", {}, TOpFailure::Report, [&] {
            count = GetYukouSiwakeCount(allBranches, scode) + GetUpDelSiwakeCount(allBranches, scode);
        });
    return ok ? count : 0;
}

bool TDM::SetSystemCode(TSystemCode& code) {
    try {
        return RunModuleOp(IBTransactionDAT, TOpKind::Read, "TDM.SetSystemCode", {}, TOpFailure::PassOn, [&] {
            IBQACC1.setSql({"SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A",
                            "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)", "WHERE A.KNAME=:NAME"});
            IBQACC1.setText("NAME", code.Name);
            IBQACC1.open();
            // The first row names the account; further rows of the same name are ignored.
            if (IBQACC1.next()) {
                code.KCODE = IBQACC1.asText(0);
                code.USERCODE = IBQACC1.asText(1);
            }
            IBQACC1.close();
        });
    } catch (const EDatabaseError& e) {
        // Logged here under its own label, then handed to the caller, whose report names the whole read.
        LogDbError(e, "TDM.SetSystemCode", {});
        throw;
    }
}

bool TDM::GetSysIni(int rec, TSysIniRec& row) {
    row = TSysIniRec{};
    int rows = 0;
    TSysIniRec found;
    // Inside the caller's transaction the caller decides what a failure means.
    const bool ok = RunModuleOp(
        IBTransactionDEF, TOpKind::Read, "TDM.GetSysIni", {}, TOpFailure::PassOnInCallersTransaction, [&] {
            IBQSysDefGet.setSql(
                {"SELECT REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI",
                 "WHERE REC=:REC"});
            IBQSysDefGet.setInteger("REC", rec);
            IBQSysDefGet.open();
            while (IBQSysDefGet.next()) {
                ++rows;
                for (int i = 0; i < 5; ++i)
                    found.Reserve[i] = IBQSysDefGet.asInteger(i + 1);
                found.SSTR = IBQSysDefGet.asText(6);
            }
            IBQSysDefGet.close();
        });
    if (!ok || rows != 1) return false;
    row = found;
    return true;
}

bool TDM::SetSysIni(int rec, const TSysIniRec& row) {
    return RunModuleOp(IBTransactionDEF, TOpKind::Write, "TDM.SetSysIni", {}, TOpFailure::Report, [&] {
        IBQSysDefPut.setSql({"SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI", "WHERE REC=:REC"});
        IBQSysDefPut.setInteger("REC", rec);
        IBQSysDefPut.open();
        const std::int64_t count = IBQSysDefPut.next() ? IBQSysDefPut.asInt64(0) : 0;
        IBQSysDefPut.close();
        if (count != 0)
            IBQSysDefPut.setSql(
                {"UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                 "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR",
                 "WHERE REC=:REC"});
        else
            IBQSysDefPut.setSql(
                {"INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)",
                 "VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)"});
        IBQSysDefPut.setInteger("REC", rec);
        for (int i = 0; i < 5; ++i)
            IBQSysDefPut.setInteger("RESERVE" + std::to_string(i + 1), row.Reserve[i]);
        IBQSysDefPut.setText("SSTR", row.SSTR);
        IBQSysDefPut.execute();
    });
}

std::string TDM::GetStyleValue(int opCode, const std::string& styleName) {
    std::string value;
    const bool ok =
        RunModuleOp(IBTransactionDEF, TOpKind::Read, "TDM.GetStyleValue", {}, TOpFailure::Report, [&] {
            QueryDef.setSql({"SELECT SSTR FROM STYLECOLOR", "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
            QueryDef.setInteger("OPCODE", opCode);
            QueryDef.setText("STYLENAME", styleName);
            QueryDef.open();
            while (QueryDef.next())
                value = QueryDef.asText(0);
            QueryDef.close();
        });
    return ok ? value : std::string();
}

bool TDM::PutStyleValue(int opCode, const std::string& styleName, const std::string& value) {
    return RunModuleOp(IBTransactionDEF, TOpKind::Write, "TDM.PutStyleValue", {}, TOpFailure::Report, [&] {
        QueryDef.setSql({"SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR",
                         "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
        QueryDef.setInteger("OPCODE", opCode);
        QueryDef.setText("STYLENAME", styleName);
        QueryDef.open();
        const std::int64_t count = QueryDef.next() ? QueryDef.asInt64(0) : 0;
        QueryDef.close();
        if (count != 0)
            QueryDef.setSql({"UPDATE STYLECOLOR SET LINECOLOR1=-1,LINECOLOR2=-1,LINECOLOR3=-1,LINECOLOR4=-1,"
                             "LINECOLOR5=-1,NETCOLOR1=-1,NETCOLOR2=-1,SSTR=:SSTR",
                             "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
        else
            QueryDef.setSql({"INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                             "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)",
                             "VALUES(:OPCODE,:STYLENAME,-1,-1,-1,-1,-1,-1,-1,:SSTR)"});
        QueryDef.setInteger("OPCODE", opCode);
        QueryDef.setText("STYLENAME", styleName);
        QueryDef.setText("SSTR", value);
        QueryDef.execute();
    });
}

std::string TDM::ValueOfKey(const std::string& lines, const std::string& key) {
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && line.substr(0, eq) == key) return line.substr(eq + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool TDM::PutEvent(int eventNo, int opCode, const std::string& text) {
    return RunModuleOp(IBTransactionDEF, TOpKind::Write, "TDM.PutEvent", {}, TOpFailure::Report, [&] {
        IBStoredProcPUTEVENT.setInteger("EVENTNO", eventNo);
        IBStoredProcPUTEVENT.setInteger("OPCODE", opCode);
        IBStoredProcPUTEVENT.setText("TXT", text);
        IBStoredProcPUTEVENT.execute();
    });
}

// ---- typed settings of the company database
// ----------------------------------------------------------------

TRegValue TDM::GetAccReg(const std::string& group, const std::string& name, const std::string& typeWord,
                         const std::string& defaultText) {
    TTransactionUse tx(IBTransactionDAT);
    try {
        FbQuery q(IBTransactionDAT);
        q.setSql("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE ");
        q.setText("AGROUP", group);
        q.setText("ACODE", name);
        q.open();
        std::string text;
        bool found = false;
        while (q.next()) {
            text = q.asText(1);
            found = true;
        }
        q.close();
        if (!found) {
            // Reading a setting creates it with its default.
            text = defaultText;
            q.setSql("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)");
            q.setText("AGROUP", group);
            q.setText("ACODE", name);
            q.setText("ATYPE", typeWord);
            q.setText("ATEXT", defaultText);
            q.execute();
        }
        TRegValue value = RegTextToValue(typeWord, text, TRegTable::AccReg);
        tx.commit();
        return value;
    } catch (...) {
        tx.rollbackQuietly();
        throw;
    }
}

void TDM::PutAccReg(const std::string& group, const std::string& name, const std::string& typeWord,
                    const TRegValue& value) {
    const std::optional<std::string> text = RegValueToText(typeWord, value);
    if (!text) return; // an unknown type word writes nothing
    TTransactionUse tx(IBTransactionDAT);
    try {
        FbQuery q(IBTransactionDAT);
        q.setSql({"SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG", "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"});
        q.setText("AGROUP", group);
        q.setText("ACODE", name);
        q.open();
        const std::int64_t count = q.next() ? q.asInt64(0) : 0;
        q.close();
        if (count != 0) {
            q.setSql({"UPDATE ACCREG SET ATEXT=:ATEXT", "WHERE AGROUP=:AGROUP AND ACODE=:ACODE"});
        } else {
            q.setSql(
                {"INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)", "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"});
            q.setText("ATYPE", typeWord);
        }
        q.setText("AGROUP", group);
        q.setText("ACODE", name);
        q.setText("ATEXT", *text);
        q.execute();
        tx.commit();
    } catch (...) {
        tx.rollbackQuietly();
        throw;
    }
}

void TDM::DeleteAccReg(const std::string& group, const std::string& name) {
    TTransactionUse tx(IBTransactionDAT);
    try {
        FbQuery q(IBTransactionDAT);
        q.setSql({"DELETE FROM ACCREG", "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"});
        q.setText("AGROUP", group);
        q.setText("ACODE", name);
        q.execute();
        tx.commit();
    } catch (...) {
        tx.rollbackQuietly();
        throw;
    }
}

} // namespace morvik
