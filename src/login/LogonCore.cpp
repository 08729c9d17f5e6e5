/*
 * The login sequence: LogonRun loads the settings section of the chosen connect mode, checks the
 * operator code and, in client mode, the server host and system folder, then calls LogonConnect
 * and LogonUser in that order. LogonConnect opens the database and shows a notice built by
 * LogonConnectNotice when that raises. LogonUser asks the LOGONUSERTEST procedure about the
 * operator and, on success, fills the shared Env() and LogonValues() with code, name, job level
 * and flags. Each step shows its own message before returning a TLogonResult, so the caller only
 * reads the result.
 */
#include "login/LogonCore.h"

#include "database/errors/ErrorExplain.h"
#include "database/errors/ErrorLog.h"
#include "database/module/DataModule.h"
#include "platform/Paths.h"
#include "settings/AppUtil.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <climits>
#include <cstdio>

namespace morvik {

namespace {

// The lines of the notice for a failed connection whose cause is most likely the place of the data.
void setLines(TMessage2InfoRec& rec, std::initializer_list<const char*> lines) {
    // Fills rec.lines from the first entry in the order given; the list must not be longer than
    // rec.lines.
    std::size_t i = 0;
    for (const char* line : lines)
        rec.lines[i++].text = line;
}

std::string formatCodeLine(std::int64_t statusCode, const std::string& explanation) {
    char buf[64];
    // E.g. statusCode 42 gives "(IBXエラーコード:42) " followed by the explanation; the cast matches
    // %lld on every platform.
    std::snprintf(buf, sizeof buf, "(IBXエラーコード:%lld) ", static_cast<long long>(statusCode));
    return buf + explanation;
}

// Reads the operator's row after the login; errors leave the values as they were set before.
void readOperatorRow(TDM& dm, int loginCode) {
    // Cleared before the query, so that a missing row also leaves the name empty and the office
    // flag false.
    Env().OperatorName.clear();
    LogonValues().OfficeOperator = false;
    try {
        TTransactionUse tx(dm.IBTransactionDEF);
        FbQuery q(dm.IBTransactionDEF);
        q.setSql(
            {"SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR", "WHERE GROUPID=:GROUPID", "AND OPCODE=:OPCODE"});
        q.setInteger("GROUPID", Env().CatalogueGroupId);
        q.setInteger("OPCODE", loginCode);
        q.open();
        if (q.next()) {
            Env().OperatorName = q.asText("OPNAME");
            // Only a JIMUSHO of exactly 1 marks an office operator.
            LogonValues().OfficeOperator = q.asInteger("JIMUSHO") == 1;
        }
        q.close();
        tx.commit();
    } catch (...) {
        // The transaction use rolls back; the name stays empty.
    }
}

bool readMyNumberAdmin(TDM& dm, int loginCode) {
    try {
        TTransactionUse tx(dm.IBTransactionDEF);
        FbQuery q(dm.IBTransactionDEF);
        q.setSql({"SELECT MYNUMBER_ADM FROM OPERATOR", "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"});
        q.setInteger("GROUPID", Env().CatalogueGroupId);
        q.setInteger("OPCODE", loginCode);
        q.open();
        // No row, or any value other than 1, gives false, as does any exception through the catch
        // below.
        const bool admin = q.next() && q.asInteger(0) == 1;
        q.close();
        tx.commit();
        return admin;
    } catch (...) {
        return false;
    }
}

} // namespace

int LogonOperatorCodeOf(const std::string& text) {
    long long n = 0;
    // E.g. "12" gives 12. Text that is not decimal or lies outside int gives 0, which LogonRun
    // refuses as a code of 9 or less.
    if (!parseDecimal(text, n) || n < INT_MIN || n > INT_MAX) return 0;
    return static_cast<int>(n);
}

TMessage2InfoRec LogonConnectNotice(std::int64_t statusCode, int sqlCode, const std::string& message,
                                    bool databaseError) {
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(2);
    // An I/O or network status points at the place of the data, so the notice lists likely causes
    // instead of the error text. ConnectMode 0 lists the data file's causes, any other mode the
    // server's.
    if (databaseError && (statusCode == StatusIoError || statusCode == StatusNetworkError)) {
        if (Env().ConnectMode == 0)
            setLines(rec,
                     {"ログイン処理に失敗しました。以下の理由が考えられます。",
                      "１）データファイルが見つからない。", "２）別のプロセスがデータファイルを使用中。"});
        else
            setLines(
                rec,
                {"ログイン処理に失敗しました。以下の理由が考えられます。",
                 "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
                 "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
                 "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)"
                 "が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"});
        return rec;
    }
    // Other failures show a fixed headline, a heading and the detail. For a database error that is
    // the status code with its explanation, otherwise the exception's message.
    rec.lines[0].text = MsgLogonConnectFailed;
    rec.lines[1].text = "[例外内容]";
    rec.lines[2].text =
        databaseError ? formatCodeLine(statusCode, ExplainStatusCode(statusCode, sqlCode)) : message;
    return rec;
}

bool LogonConnect() {
    TDM& dm = DM();
    // Any earlier connection is closed first, so the connect below starts from a closed database.
    dm.IBDatabaseDEF.closeQuietly();
    TMessage2InfoRec notice;
    try {
        // A false answer returns false without a notice; only exceptions reach the notice below.
        if (dm.fnAccDefConnected(Env().ServerHost, false)) return true;
        return false;
    } catch (const EDatabaseError& e) {
        notice = LogonConnectNotice(e.statusCode(), e.sqlCode(), e.what(), true);
    } catch (const std::exception& e) {
        notice = LogonConnectNotice(0, 0, e.what(), false);
    }
    dialogs().notice(notice);
    return false;
}

TLogonResult LogonUser(int kind, int opCode, const std::string& password) {
    TDM& dm = DM();
    TEnvironment& env = Env();
    try {
        int num = 0, loginCode = 0, jobLevel = 0;
        {
            TTransactionUse tx(dm.IBTransactionDEF);
            // Reset before the check, so that a refused or failed login leaves the operator code
            // 0.
            env.OperatorCode = 0;
            FbQuery q(dm.IBTransactionDEF);
            q.setSql("SELECT NUM,LOGINCODE,JOBLEVEL FROM "
                     "LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)");
            q.setText("PCNAME", env.PcName);
            q.setInteger("GROUPID", env.CatalogueGroupId);
            q.setInteger("OPCODE", opCode);
            q.setInteger("APPVERSION", LogonAppVersion);
            q.setText("PASWORD", password);
            q.open();
            // The procedure always answers one row; none counts as "not answered".
            num = INT_MIN;
            if (q.next()) {
                num = q.asInteger("NUM");
                loginCode = q.asInteger("LOGINCODE");
                jobLevel = q.asInteger("JOBLEVEL");
            }
            q.close();
            tx.commit();
        }

        // NUM 0 and 1 go on to the login. -1 and -3 show their message. Any other value, INT_MIN
        // for a missing row included, returns NotAnswered without a message.
        switch (num) {
        case 0:
        case 1:
            break;
        case -1:
            showMessage(MsgKind::Error, MsgLogonWrongCode, MsgButtons::Ok);
            return TLogonResult::WrongCode;
        case -3:
            showMessage(MsgKind::Error, MsgLogonAlreadyLoggedIn, MsgButtons::Ok);
            return TLogonResult::AlreadyLoggedIn;
        default:
            return TLogonResult::NotAnswered;
        }

        // E.g. group 3 and login code 25 give 30025.
        env.OperatorCode = env.CatalogueGroupId * 10000 + loginCode;
        readOperatorRow(dm, loginCode);
        env.JobLevel = jobLevel;
        env.LoginCode = loginCode;
        LogonValues().MyNumberAdmin = readMyNumberAdmin(dm, loginCode);
        // Linux has no drive letters: the server's temporary folder is the configured folder itself.
        LogonValues().ServerWorkDir = env.ConnectMode != 0 ? platform::fromStoredPath(env.ServerTempDir) : "";
        // The connect kind is stored only after a successful login.
        WriteConnectKind(kind);
        return TLogonResult::LoggedIn;
    } catch (const EDatabaseError& e) {
        // A database error is logged and shown with the short message, while other exceptions also
        // show their text; both end in Failed.
        LogDbError(e, "TLogonBox.OKBtnClick", {});
        showMessage(MsgKind::Error, formatStartupText(MsgLogonFailed, env.AppTitleText), MsgButtons::Ok);
    } catch (const std::exception& e) {
        ShowErrorDetail(formatStartupText(MsgLogonFailed, env.AppTitleText), e.what(), MsgKind::Error);
    }
    return TLogonResult::Failed;
}

TLogonResult LogonRun(const TLogonRequest& request) {
    TEnvironment& env = Env();
    // kind selects the settings section loaded here and is passed on to LogonUser, which stores it
    // after a successful login.
    const int kind = ModeValue(request.Kind);
    LoadSection(kind);
    const bool client = request.Kind == TConnectMode::Client;
    env.ConnectMode = ModeValue(client ? TConnectMode::Client : TConnectMode::StandAlone);
    // An empty host in the request keeps the host already in the environment.
    if (client && !request.ServerHost.empty()) env.ServerHost = request.ServerHost;

    const int opCode = LogonOperatorCodeOf(request.OperatorCode);
    // Codes of 9 and below, including the 0 from text that is not a number, are refused before any
    // connection.
    if (opCode <= 9) {
        showMessage(MsgKind::Error, MsgLogonWrongCode, MsgButtons::Ok);
        return TLogonResult::WrongCode;
    }
    // Only client mode needs a server host and a system folder; stand-alone skips both checks.
    if (env.ConnectMode != 0) {
        if (env.ServerHost.empty()) {
            showMessage(MsgKind::Error, std::string(MsgLogonNoServerHost) + MsgLogonServerRemedy,
                        MsgButtons::Ok);
            return TLogonResult::SettingsMissing;
        }
        if (env.SysDir.empty()) {
            showMessage(MsgKind::Error, std::string(MsgLogonNoSysDir) + MsgLogonServerRemedy, MsgButtons::Ok);
            return TLogonResult::SettingsMissing;
        }
    }
    if (!LogonConnect()) return TLogonResult::NotConnected;
    return LogonUser(kind, opCode, request.Password);
}

} // namespace morvik
