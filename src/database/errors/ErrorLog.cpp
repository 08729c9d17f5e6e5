/*
 * Records database errors and tells the user about them. LogDbError counts each report, appends a
 * two-line entry to the error log and overwrites the last-error file with it. It then shows either
 * a detailed message or, for a network or consistency-check status, a fatal message ending with a
 * restart request. The first fatal error sets a flag in coreState: later reports are only counted.
 * On the fatal report the hook set by SetTerminateRequestHook runs; the database name comes from
 * the provider set by SetErrorLogDbNameProvider.
 */
#include "database/errors/ErrorLog.h"

#include "database/errors/ErrorExplain.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/CoreState.h"

#include <ctime>
#include <fstream>

namespace morvik {

namespace {

const char* const LogName = "ErrFbAccess";

const char* const FatalTail =
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示さ"
    "れる場合があります）\rアプリケーションが終了しましたら再起動して下さい。\r";
const char* const NetworkMessage =
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。";
const char* const StandaloneNote = "\r※注意 共有サーバーのデータ利用時は自動保管されません。\r";

std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    // Local time as year/month/day hours:minutes:seconds; 19 characters fit the 32-byte buffer.
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

std::string currentDbName() {
    try {
        const auto& p = coreState().errorLog.dbNameProvider;
        // Without a provider, or when it throws, the entry's DBName is only the host followed by a
        // colon.
        return p ? p() : std::string();
    } catch (...) {
        return {};
    }
}

void writeFiles(const std::string& entry) {
    const TEnvironment& env = Env();
    // Before the environment exists there is no log folder; the entry would land in the root.
    if (env.LogDir.empty()) return;
    try {
        // The entry is converted to CP932 before writing; a failure in the conversion or in either
        // file is swallowed below.
        const std::string bytes = platform::toCp932(entry, true);
        {
            // The log is appended and closed in its own scope, then the .txt file is truncated, so
            // it always holds only the latest entry.
            std::ofstream log(errorLogFile(), std::ios::binary | std::ios::app);
            log.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::ofstream last(errorLogLastFile(), std::ios::binary | std::ios::trunc);
        last.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } catch (...) {
        // The error log never raises.
    }
}

} // namespace

std::string errorLogFile() {
    return platform::joinPath(Env().LogDir, std::string(LogName) + ".log");
}
std::string errorLogLastFile() {
    return platform::joinPath(Env().LogDir, std::string(LogName) + ".txt");
}

void SetErrorLogDbNameProvider(std::function<std::string()> provider) {
    coreState().errorLog.dbNameProvider = std::move(provider);
}

void SetTerminateRequestHook(std::function<void()> hook) {
    coreState().errorLog.terminateRequest = std::move(hook);
}

unsigned long DbErrorCount() {
    return coreState().errorLog.reported;
}

bool FatalDbErrorReported() {
    return coreState().errorLog.fatal;
}

void LogDbError(const EDatabaseError& e, const std::string& label, const std::string& text) {
    LogDbError(e.statusCode(), e.sqlCode(), e.what(), label, text);
}

void LogDbError(std::int64_t statusCode, int sqlCode, const std::string& errorMessage,
                const std::string& label, const std::string& text) {
    ErrorLogState& state = coreState().errorLog;
    ++state.reported;
    // The count still rises after a fatal error while logging and messages stop, so DbErrorCount
    // includes the suppressed reports.
    if (state.fatal) return;
    const TEnvironment& env = Env();
    const std::string explanation = ExplainStatusCode(statusCode, sqlCode);

    // The values "Serial=", "AppVer=" and "DataVer=" are framework texts this program never sets.
    std::string entry = now() + "," + env.PcName + "," + std::to_string(env.OperatorCode) +
                        ",Serial=,AppVer=,DBName=" + env.ServerHost + ":" + currentDbName() + ",DataVer=\r\n";
    // Second line: label, status code in brackets, SQL code in parentheses, explanation, then the
    // error message; CRLF ends each line in the file.
    entry += "Error=" + label + " [" + std::to_string(statusCode) + "] (" + std::to_string(sqlCode) + ") " +
             explanation + "," + errorMessage + "\r\n";
    writeFiles(entry);

    std::string message = text;
    // Both fatal statuses replace the caller's text, so they are shown even when that text is
    // empty.
    if (statusCode == StatusNetworkError) {
        state.fatal = true;
        message = std::string(NetworkMessage) + FatalTail;
    } else if (statusCode == StatusConsistencyCheck) {
        state.fatal = true;
        message = explanation + FatalTail;
    }

    // A non-fatal report with empty text is logged but shows nothing.
    if (!message.empty()) {
        if (state.fatal) {
            // ConnectMode 0 appends the note that data on a shared server is not saved
            // automatically.
            if (env.ConnectMode == 0) message += StandaloneNote;
            showMessage(MsgKind::Error, message, MsgButtons::Ok);
        } else {
            // The status code, error message and explanation become the detail section under the
            // caller's text.
            ShowErrorDetail(message,
                            "IBXエラーコード:" + std::to_string(statusCode) + "\r" + errorMessage + "\r" +
                                explanation,
                            MsgKind::Error);
        }
    }

    if (state.fatal) {
        // Runs only for the report that turned fatal, since every later report returns early.
        if (state.terminateRequest) state.terminateRequest();
    }
}

void ShowErrorDetail(const std::string& text, const std::string& detail, MsgKind kind) {
    // An empty text with a detail still shows the detail section under its heading.
    if (text.empty() && detail.empty()) return;
    std::string message = text;
    if (!detail.empty()) message += "\r\r[詳細情報]\r" + detail;
    showMessage(kind, message, MsgButtons::Ok);
}

} // namespace morvik
