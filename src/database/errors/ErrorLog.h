#pragma once
// The error report of database failures: an entry in the error log "ErrFbAccess" of the log folder, the
// Japanese explanation of the Firebird status code, the operation's message, and the end of the program
// after failures that cannot be survived (a lost connection, a failed consistency check).

#include "database/fb/DbError.h"
#include "settings/Dialogs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace morvik {

// Whether a fatal database failure has been reported; from then on the error log does nothing at all. It
// goes from false to true once in the life of the application state.
bool FatalDbErrorReported();

// How many database errors have been reported (LogDbError) in the life of the application state; a run
// that must not succeed after any database error compares it before and after.
unsigned long DbErrorCount();

// Status codes that end the program.
inline constexpr std::int64_t StatusNetworkError = 335544721;
inline constexpr std::int64_t StatusConsistencyCheck = 335544333;

// Records a database error and shows `text` with its details (nothing is shown when `text` is empty). The
// entry goes to "ErrFbAccess.log" (appended) and "ErrFbAccess.txt" (the latest entry only) in LogDir, in
// code page 932 with CRLF line ends; a failure to write them is ignored. `label` names the operation,
// e.g. "TDM.fnAccDatConnected". After a fatal status code the termination hook is called once.
void LogDbError(const EDatabaseError& e, const std::string& label, const std::string& text);
// The same for an error given by its parts (status code 0 for an error that did not come from Firebird).
void LogDbError(std::int64_t statusCode, int sqlCode, const std::string& errorMessage,
                const std::string& label, const std::string& text);

// Shows `text` with an OK button; a non-empty `detail` follows after "\r\r[詳細情報]\r". Nothing when both
// are empty.
void ShowErrorDetail(const std::string& text, const std::string& detail, MsgKind kind);

// The name of the company database currently set in the database module, for the log entry's "DBName=";
// the database module installs it. Without a provider the name is empty.
void SetErrorLogDbNameProvider(std::function<std::string()> provider);

// Called once when a fatal failure has been reported: the GUI ends its message loop, the batch entry
// stops. The caller of LogDbError still returns normally and runs its failure path.
void SetTerminateRequestHook(std::function<void()> hook);

// Paths of the two files in LogDir.
std::string errorLogFile();
std::string errorLogLastFile();

} // namespace morvik
