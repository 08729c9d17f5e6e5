#pragma once
// The login without its dialog: the operator code and password are checked against the system catalogue
// by its procedure LOGONUSERTEST, which also records the login in LOGONUSERLIST (removed again at the end
// by TDM::DeleteLogonInfo). On success the operator values of the environment are set: OperatorCode,
// LoginCode, OperatorName and JobLevel, and the values below.
//
// The login dialog and the batch entry both run LogonRun; the dialog only adds the focus and its modal
// result. Every message goes through the dialog seam. The password is passed to the procedure as typed and
// never written anywhere else.

#include "database/module/AppState.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <cstdint>
#include <string>

namespace morvik {

// Messages of the login.
inline constexpr const char* MsgLogonWrongCode =
    "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。";
inline constexpr const char* MsgLogonAlreadyLoggedIn =
    "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。";
inline constexpr const char* MsgLogonFailed = "ログイン処理に失敗しました。\r%sを終了します。";
inline constexpr const char* MsgLogonNoServerHost = "データサーバーのコンピュータ名が設定されていません。\r";
inline constexpr const char* MsgLogonNoSysDir = "データサーバー上のデータパスが設定されていません。\r";
inline constexpr const char* MsgLogonServerRemedy =
    "[サーバー設定]ボタンを押して正しい情報を入力して下さい。";
inline constexpr const char* MsgLogonConnectFailed = "財務システムデータベースの接続処理に失敗しました。";

// The login procedure's application version.
inline constexpr int LogonAppVersion = 2;

enum class TLogonResult {
    LoggedIn,        // the procedure answered 0 or 1; the operator values are set
    WrongCode,       // a code of 9 or less, or the procedure answered -1 (message shown)
    AlreadyLoggedIn, // the procedure answered -3 (message shown)
    NotAnswered,     // the procedure answered another value; nothing is shown
    SettingsMissing, // client mode without the server's name or data path (message shown)
    NotConnected,    // the system catalogue could not be connected (notice shown); another try may follow
    Failed,          // the procedure call failed (reported); the program ends
};

// The operator code as typed: its number, or 0 when the text is not a decimal number of the integer range.
int LogonOperatorCodeOf(const std::string& text);

// What a login asks for.
struct TLogonRequest {
    TConnectMode Kind = TConnectMode::StandAlone;
    std::string OperatorCode; // as typed
    std::string Password;
    // Client mode: replaces the local settings' HOSTNAME for this login (the batch entry's --server); the
    // file keeps its own.
    std::string ServerHost;
};

// The whole login: loads the kind's database settings from the local settings file and sets ConnectMode,
// refuses a code of 9 or less, checks the client settings, connects the system catalogue and runs LogonUser.
TLogonResult LogonRun(const TLogonRequest& request);

// Disconnects the system catalogue and connects it again with ServerHost. A failure shows the notice of
// LogonConnectNotice and answers false.
bool LogonConnect();

// The notice shown when the system catalogue cannot be connected: the causes for an I/O or network error
// (by ConnectMode), otherwise the error itself (status code with its explanation, or the message of an
// error that did not come from the database).
TMessage2InfoRec LogonConnectNotice(std::int64_t statusCode, int sqlCode, const std::string& message,
                                    bool databaseError);

// The procedure call and its outcome on the connected system catalogue (the code as typed is sent; the
// procedure also accepts the full code of the group). On success the operator values are set and `kind`
// is saved as the connection kind of the local settings file.
TLogonResult LogonUser(int kind, int opCode, const std::string& password);

} // namespace morvik
