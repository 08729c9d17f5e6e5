// Files on the computer that holds the data (the local file system in stand-alone mode, the database server
// through the system catalogue's procedures in client mode), and the backup and restore of databases
// through the server's services or the backup tool gbak.

#include "database/module/GbakCommand.h"

#include "database/errors/ErrorLog.h"
#include "database/errors/FileGuards.h"
#include "database/fb/FbEnvironment.h"
#include "database/fb/FbService.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace morvik {

namespace {

// Only the first "%s" in text is replaced; a text without "%s" comes back unchanged, and any later
// "%s" stays literal. Example: "Failed: %s" with "FCOPY" gives "Failed: FCOPY".
std::string fillText(const char* text, const std::string& value) {
    std::string s(text);
    const std::size_t p = s.find("%s");
    if (p != std::string::npos) s.replace(p, 2, value);
    return s;
}

// The folder part of a path written with either delimiter (a server path may be in Windows form).
std::string folderOf(const std::string& path) {
    // Both '/' and '\\' are searched, so a Windows-form server path splits here too. Example:
    // "C:\\data\\a.fdb" gives "C:\\data", and a bare "a.fdb" gives an empty folder.
    const std::size_t p = path.find_last_of("/\\");
    if (p == std::string::npos) return {};
    // A delimiter at position 0 is kept, so "/a.fdb" yields "/" rather than an empty folder that
    // callers would read as "no folder".
    if (p == 0) return path.substr(0, 1);
    return path.substr(0, p);
}

// The delimiter a path is written with.
char delimiterOf(const std::string& path) {
    // A backslash is chosen only when the path has backslashes and no slash. Example:
    // "C:\\db\\x.fdb" gives '\\', while a mixed "C:/db\\x.fdb" or a path with no delimiter gives
    // '/'.
    return path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
}

// For a local protocol the host is dropped. The static empty string keeps the returned reference
// valid after the call.
const std::string& serviceHost(TProtocol protocol, const std::string& host) {
    static const std::string none;
    return protocol == TProtocol::Local ? none : host;
}

} // namespace

// ---- gbak command lines
// --------------------------------------------------------------------------------------

std::string findGbak(const std::string& exeDir) {
    // A gbak beside the program is preferred only if it exists and is executable. Otherwise
    // findProgram decides, and an empty result from it later makes runGbak report "not started".
    if (!exeDir.empty()) {
        const std::string beside = platform::joinPath(exeDir, "gbak");
        if (platform::fileExists(beside) && ::access(beside.c_str(), X_OK) == 0) return beside;
    }
    return platform::findProgram("gbak");
}

TGbakCommand gbakBackupCommand(const std::string& tool, const std::string& user, const std::string& password,
                               const std::string& logFile, const std::string& database,
                               const std::string& backupFile) {
    // The password travels in the child's ISC_PASSWORD variable, not in the arguments. "-y" names
    // the log that runGbak reads afterwards. The database comes before the backup file, the
    // reverse of the restore order.
    return TGbakCommand{
        tool, {"-b", "-g", "-user", user, "-y", logFile, database, backupFile}, {{"ISC_PASSWORD", password}}};
}

// The backup file comes before the database. The buffers (4096) and page size (16384) match the
// options that RestoreFDB gives the service.
TGbakCommand gbakRestoreCommand(const std::string& tool, const std::string& user, const std::string& password,
                                const std::string& logFile, const std::string& backupFile,
                                const std::string& database) {
    // "-rep" replaces an existing database; Firebird 3 reads a bare "-r" as "create, never replace".
    return TGbakCommand{
        tool,
        {"-rep", "-bu", "4096", "-p", "16384", "-user", user, "-y", logFile, backupFile, database},
        {{"ISC_PASSWORD", password}}};
}

// The whole log is read as bytes. Valid UTF-8 is returned as is; other text goes through
// fromCp932, and if that throws, the raw bytes come back. A missing or unopenable log yields an
// empty string.
std::string readGbakLog(const std::string& logFile) {
    std::ifstream in(logFile, std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    if (platform::isValidUtf8(raw)) return raw;
    try {
        return platform::fromCp932(raw, true);
    } catch (...) {
        return raw;
    }
}

// ---- file operations
// -----------------------------------------------------------------------------------------

bool TDM::FExist(const std::string& path, int mode) {
    // Mode 0 uses the local file system and mode 1 asks the server through ServerFileOperation.
    // Any other mode returns false without touching anything; the sibling methods below follow the
    // same rule.
    if (mode == 0) return platform::fileExists(path);
    if (mode == 1) return ServerFileOperation("FExist", path, {});
    return false;
}

bool TDM::DExist(const std::string& path, int mode) {
    if (mode == 0) return platform::directoryExists(path);
    if (mode == 1) return ServerFileOperation("DExist", path, {});
    return false;
}

bool TDM::MkDir(const std::string& path, int mode) {
    // A blank path is rejected before any folder is created locally.
    if (mode == 0) return !isBlank(path) && platform::forceDirectories(path);
    if (mode == 1) return ServerFileOperation("MkDir", path, {});
    return false;
}

bool TDM::RmDir(const std::string& path, int mode, bool allowUndo) {
    // A local folder and a local file are both removed through the same ShellDelete call.
    // allowUndo matters only in mode 0; the server operation ignores it.
    if (mode == 0) return ShellDelete(path, ShellOp::Delete, allowUndo, false);
    if (mode == 1) return ServerFileOperation("RmDir", path, {});
    return false;
}

bool TDM::FDel(const std::string& path, int mode, bool allowUndo) {
    if (mode == 0) return ShellDelete(path, ShellOp::Delete, allowUndo, false);
    if (mode == 1) return ServerFileOperation("FDel", path, {});
    return false;
}

bool TDM::FCopy(const std::string& source, const std::string& target, int mode) {
    // FCOPY is the only server operation that uses the second path.
    if (mode == 0) return ShellCopy(source, target, ShellOp::Copy);
    if (mode == 1) return ServerFileOperation("FCopy", source, target);
    return false;
}

bool TDM::FMove(const std::string& source, const std::string& target, int mode) {
    if (mode == 0) {
        // A rename is tried first. The copy-with-Move fallback runs only when both paths pass
        // IsSafeFolder, the source is an existing file, and the target is neither a file nor a
        // folder, so nothing existing is overwritten.
        if (ShellDelete(source, ShellOp::Rename, false, false, target)) return true;
        // A rename cannot cross file systems; a file is then copied and removed, as a move does.
        if (IsSafeFolder(source) && IsSafeFolder(target) && platform::fileExists(source) &&
            !platform::fileExists(target) && !platform::directoryExists(target))
            return ShellCopy(source, target, ShellOp::Move);
        return false;
    }
    // The server has no move operation, so mode 1 copies and then deletes. If the delete fails
    // after a good copy, the result is false while both files remain.
    if (mode == 1) {
        // The source goes only after the copy reported success.
        if (!ServerFileOperation("FCopy", source, target)) return false;
        return ServerFileOperation("FDel", source, {});
    }
    return false;
}

std::string TDM::ServerShortName(const std::string& path, int mode) {
    // Linux has no short names: a local path is its own short form.
    if (mode == 1) return ServerLongToShortFileName(path);
    // Any mode other than 1 returns the path unchanged.
    return path;
}

bool TDM::ServerFileOperation(const std::string& modeWord, const std::string& path1,
                              const std::string& path2) {
    // The mode word is matched case-insensitively. File words use FILEOPERATION and folder words
    // use DIRECTORYTEST. An unknown word, a blank first path, or an FCOPY without a target returns
    // false before any connection is made.
    const std::string mode = asciiUpper(modeWord);
    const bool fileOperation = mode == "FEXIST" || mode == "FCOPY" || mode == "FDEL";
    const bool directoryTest = mode == "DEXIST" || mode == "MKDIR" || mode == "RMDIR";
    if (!fileOperation && !directoryTest) return false;
    if (isBlank(path1)) return false;
    if (mode == "FCOPY" && isBlank(path2)) return false;

    // connectedHere records whether this call opened the connection. Only such a connection is
    // closed at the end; a connection the caller already had stays open.
    const bool connectedHere = !IBDatabaseDEF.connected();
    if (connectedHere && !fnAccDefConnected({}, true)) return false;
    bool result = false;
    // When RunModuleOp reports failure, the result is forced to false even if a row had already
    // been read.
    if (!RunModuleOp(IBTransactionDEF, TOpKind::Write, "TDM.ServerFileOperation",
                     fillText(MsgServerFileOperation, mode), TOpFailure::Report, [&] {
                         if (fileOperation) {
                             IBSQLDEF.setSql("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)");
                             // FILEPATH2 is bound for every file operation, because the statement
                             // always names it; it is empty except for FCOPY.
                             IBSQLDEF.setText("FILEPATH2", mode == "FCOPY" ? path2 : std::string());
                         } else {
                             IBSQLDEF.setSql("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)");
                         }
                         IBSQLDEF.setText("MODE", mode);
                         IBSQLDEF.setText("FILEPATH1", path1);
                         IBSQLDEF.open();
                         // Every row is read and the last one decides. The result is true only
                         // when WBOOL is 1, and an empty result set leaves false.
                         while (IBSQLDEF.next())
                             result = IBSQLDEF.asInteger(0) == 1;
                         IBSQLDEF.close();
                     }))
        result = false;
    if (connectedHere) IBDatabaseDEF.closeQuietly();
    return result;
}

// Follows the same connection rule as ServerFileOperation. A blank name, a failed connection or a
// failed operation gives an empty string; otherwise the last SHORTNAME row wins.
std::string TDM::ServerLongToShortFileName(const std::string& longName) {
    if (isBlank(longName)) return {};
    const bool connectedHere = !IBDatabaseDEF.connected();
    if (connectedHere && !fnAccDefConnected({}, true)) return {};
    std::string result;
    if (!RunModuleOp(IBTransactionDEF, TOpKind::Write, "TDM.ServerLongToShortFileName", MsgServerLongToShort,
                     TOpFailure::Report, [&] {
                         IBSQLDEF.setSql("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)");
                         IBSQLDEF.setText("LONGNAME", longName);
                         IBSQLDEF.open();
                         while (IBSQLDEF.next())
                             result = IBSQLDEF.asText(0);
                         IBSQLDEF.close();
                     }))
        result.clear();
    if (connectedHere) IBDatabaseDEF.closeQuietly();
    return result;
}

// ---- backup and restore through the services
// ---------------------------------------------------------------

bool TDM::BackupFDB(TProtocol protocol, const std::string& host, bool writeDirectly,
                    const std::string& backupFile, const std::string& databaseFile) {
    // Unless asked to write directly, the backup goes to a scratch name beside the database first, so that
    // a failed backup never destroys the previous one.
    std::string output = backupFile;
    // The scratch name is BackupDbFile with its extension changed to ".fb_", placed in the
    // database's folder using that path's own delimiter. Example: database "C:\\db\\main.fdb" and
    // BackupDbFile "bak.fbk" give "C:\\db\\bak.fb_"; a database path without a folder gives just
    // "bak.fb_".
    if (!writeDirectly) {
        const std::string folder = folderOf(databaseFile);
        const std::string scratch = platform::changeFileExt(Env().BackupDbFile, ".fb_");
        output = folder.empty() ? scratch : folder + delimiterOf(databaseFile) + scratch;
    }
    FbService service;
    bool ok = false;
    try {
        // With the Local protocol, the service is attached with an empty host.
        service.attach(serviceHost(protocol, host), serviceParams(serviceHost(protocol, host)));
        FbBackupOptions options;
        options.verbose = true;
        options.ignoreLimbo = true;
        options.noGarbageCollect = true;
        options.nonTransportable = true;
        // Each verbose output line lets the interface process pending messages; the line's text
        // itself is ignored.
        options.onLine = [this](const std::string&) { processMessages(); };
        service.backup(databaseFile, output, options);
        service.detach();
        // Replacement starts only after the backup call returned. The names are compared
        // case-insensitively, so a scratch name equal to the target skips the move. Deleting and
        // moving use ConnectMode, so a server-side file is handled on the server. A failed move
        // throws and is reported as a failed backup.
        if (!writeDirectly && asciiLower(output) != asciiLower(backupFile)) {
            const int mode = Env().ConnectMode;
            if (FExist(backupFile, mode)) FDel(backupFile, mode, false);
            if (!FMove(output, backupFile, mode)) throw std::runtime_error(MsgBackupMoveFailed);
        }
        ok = true;
    } catch (const EDatabaseError& e) {
        LogDbError(e, "TDM.BackupFDB", MsgBackupFailed);
    } catch (const std::exception& e) {
        ShowErrorDetail(MsgBackupFailed, e.what(), MsgKind::Error);
    }
    // This second detach covers paths where an exception skipped the first one. Anything it throws
    // is swallowed so the result still reaches the caller.
    try {
        service.detach();
    } catch (...) {
    }
    return ok;
}

// After a company database has been restored, the operators recorded in it as working on the data are
// removed: nobody works on a freshly restored copy. False when the database cannot be connected.
bool TDM::clearOperatorInfo(const std::string& host, const std::string& restoredFile, TProtocol protocol) {
    // When ConnectMode is not 0, a Local request without a host is sent to LocalHostAddress. The
    // connection is given the restored file's folder.
    std::string h = host;
    if (Env().ConnectMode != 0 && protocol == TProtocol::Local && host.empty()) h = LocalHostAddress;
    if (!fnAccDatConnected(h, folderOf(restoredFile), false)) return false;
    // All rows of OPINF are deleted, and the commit is reached only if execute returns. An
    // exception goes to the caller's handler.
    TTransactionUse tx(IBTransactionDAT);
    IBQACC1.setSql("DELETE FROM OPINF");
    IBQACC1.execute();
    tx.commit();
    return true;
}

bool TDM::RestoreFDB(TProtocol protocol, const std::string& host, bool keepIndexesActive,
                     const std::string& backupFile, const std::string& databaseFile) {
    FbService service;
    bool ok = false;
    try {
        service.attach(serviceHost(protocol, host), serviceParams(serviceHost(protocol, host)));
        FbRestoreOptions options;
        options.verbose = true;
        options.replace = true;
        // With keepIndexesActive false, the database is restored with its indexes deactivated.
        options.deactivateIndexes = !keepIndexesActive;
        options.pageBuffers = 4096;
        options.pageSize = 16384;
        options.onLine = [this](const std::string&) { processMessages(); };
        service.restore(backupFile, databaseFile, options);
        service.detach();
        ok = true;
        // The cleanup runs only when the path contains CompanyDbFile as a case-insensitive
        // substring. A failed connection then turns a successful restore into false.
        if (asciiLower(databaseFile).find(asciiLower(Env().CompanyDbFile)) != std::string::npos)
            ok = clearOperatorInfo(host, databaseFile, protocol);
    } catch (const EDatabaseError& e) {
        ok = false;
        LogDbError(e, "TDM.RestoreFDB", MsgRestoreFailed);
    } catch (const std::exception& e) {
        ok = false;
        ShowErrorDetail(MsgRestoreFailed, e.what(), MsgKind::Error);
    }
    try {
        service.detach();
    } catch (...) {
    }
    // AccDatRelease runs on every path, after the service is detached, whether the restore or the
    // cleanup succeeded or threw.
    AccDatRelease({}, false, false);
    return ok;
}

// ---- backup and restore through gbak
// ---------------------------------------------------------------------------

namespace {

// started is false when there was no program or the launch failed; failed is set only from the log
// text.
struct GbakRun {
    bool started = false;
    bool failed = false; // the log reports an error
    std::string log;
};

GbakRun runGbak(const TGbakCommand& command, const std::string& logFile, const std::function<void()>& poll) {
    GbakRun run;
    // An empty program path, which findGbak may return, reports "not started" without launching
    // anything.
    if (command.program.empty()) return run;
    // The tool opens local files with the same engine settings as this program.
    FbEnvironment::ensure();
    platform::ChildOptions options;
    options.env = command.env;
    options.onPoll = poll;
    const platform::ChildResult r = platform::runChild(command.program, command.args, options);
    run.started = r.started;
    if (!r.started) return run;
    // An error is detected only by a case-sensitive "ERROR" in the log. A missing log leaves
    // failed false and the log empty.
    if (platform::fileExists(logFile)) {
        run.log = readGbakLog(logFile);
        run.failed = run.log.find("ERROR") != std::string::npos;
    }
    return run;
}

std::string gbakLogFile() {
    // The log has a fixed name in WinTempDir. The error_code form makes remove ignore failures,
    // such as a log that does not exist yet.
    const std::string log = platform::joinPath(Env().WinTempDir, "gbak.log");
    // gbak refuses to write into an existing log.
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return log;
}

} // namespace

bool TDM::BackupFDBTool(const std::string& host, bool writeDirectly, const std::string& backupFile,
                        const std::string& databaseFile) {
    // LocalHostAddress goes to the service path with the Local protocol, so gbak runs only for
    // other hosts and for an empty host.
    if (host == LocalHostAddress)
        return BackupFDB(TProtocol::Local, host, writeDirectly, backupFile, databaseFile);
    const std::string log = gbakLogFile();
    // An empty host gives a bare file path; otherwise "host:path" is formed. Example: "srv" and
    // "/db/a.fdb" give "srv:/db/a.fdb".
    const std::string database = host.empty() ? databaseFile : host + ":" + databaseFile;
    const TGbakCommand command =
        gbakBackupCommand(findGbak(Env().ExeDir), Env().DbUser, Env().DbPassword, log, database, backupFile);
    // gbak writes straight to backupFile; writeDirectly only matters on the LocalHostAddress path.
    const GbakRun run = runGbak(command, log, [this] { processMessages(); });
    if (!run.started) {
        showMessage(MsgKind::Error, MsgBackupToolStart, MsgButtons::Ok);
        return false;
    }
    if (run.failed) {
        // The whole log text is appended to the message so the user sees gbak's own report.
        showMessage(MsgKind::Error, MsgBackupToolError + run.log, MsgButtons::Ok);
        return false;
    }
    return true;
}

bool TDM::RestoreFDBTool(const std::string& host, bool keepIndexesActive, const std::string& backupFile,
                         const std::string& databaseFile) {
    if (host == LocalHostAddress)
        return RestoreFDB(TProtocol::Local, host, keepIndexesActive, backupFile, databaseFile);
    // The backup file is checked on the local file system. A missing file returns false without
    // any message.
    if (!platform::fileExists(backupFile)) return false;
    const std::string log = gbakLogFile();
    const std::string database = host.empty() ? databaseFile : host + ":" + databaseFile;
    const TGbakCommand command =
        gbakRestoreCommand(findGbak(Env().ExeDir), Env().DbUser, Env().DbPassword, log, backupFile, database);
    const GbakRun run = runGbak(command, log, [this] { processMessages(); });
    if (!run.started) {
        showMessage(MsgKind::Error, MsgRestoreToolStart, MsgButtons::Ok);
        return false;
    }
    if (run.failed) {
        showMessage(MsgKind::Error, MsgRestoreToolError + run.log, MsgButtons::Ok);
        return false;
    }
    // Other databases are finished once gbak succeeds; only a company database needs the operator
    // cleanup.
    if (asciiLower(databaseFile).find(asciiLower(Env().CompanyDbFile)) == std::string::npos) return true;
    bool ok = false;
    try {
        // Without a host the tool worked on a local file.
        ok = clearOperatorInfo(host, databaseFile, host.empty() ? TProtocol::Local : TProtocol::TCP);
    } catch (const EDatabaseError& e) {
        LogDbError(e, "TDM.RestoreFDB", MsgRestoreFailed);
    } catch (const std::exception& e) {
        ShowErrorDetail(MsgRestoreFailed, e.what(), MsgKind::Error);
    }
    // AccDatRelease is called whether the cleanup succeeded, failed to connect, or threw.
    AccDatRelease({}, false, false);
    return ok;
}

} // namespace morvik
