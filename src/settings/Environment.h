#pragma once
// The application environment: process-wide values written at start-up, by the login, the settings dialog
// and the data selection, and read everywhere. Folder values are kept without a trailing delimiter.

#include "platform/Text.h"
#include "settings/AppInfo.h"

#include <stdexcept>
#include <string>

namespace platform {
class IniFile;
}

namespace morvik {

// How the catalogue and the data folders are reached: the values of the process-wide ConnectMode and of the
// connection kind the local settings file keeps (0 stand-alone, 1 client of a database server; the
// accounting product knows a third mode, which this program's checks refuse).
enum class TConnectMode : int { StandAlone = 0, Client = 1, Third = 2 };
inline TConnectMode ConnectModeOf(int value) {
    return static_cast<TConnectMode>(value);
}
// The mode as the stored and process-wide values keep it.
inline int ModeValue(TConnectMode mode) {
    return static_cast<int>(mode);
}

struct TEnvironment {
    std::string AppTitleText; // program name inside messages; empty until the main form first shows
    std::string WinUserName;
    std::string PcName;
    std::string ExeDir;
    std::string BaseDir;
    std::string PrintDir, HelpDir, SqlDir;
    std::string DataDir;
    std::string IniDir, LogDir, TempDir;
    std::string WinTempDir;
    std::string SystemDir;           // the system folder ("/usr" on Linux)
    std::string DocumentsDir;        // the user's Documents folder
    std::string DocumentsProductDir; // Documents + HomeDir
    std::string EChoboTempDir;
    std::string SysDir;
    std::string DataPath;
    std::string ServerHost;
    std::string DbUser = DefaultDbUser;
    std::string DbPassword = DefaultDbPassword;
    // The installation's default credentials (AppInfo.ini [Database]); the start-up and the settings
    // file fall back to them.
    std::string DefaultDbUserSetting = DefaultDbUser;
    std::string DefaultDbPasswordSetting = DefaultDbPassword;
    bool GoGlobal = false;
    bool GroupFlag = false;
    std::string LocalIniFile;
    int ConnectMode = 0; // 0 stand-alone, 1 client of a database server
    int CatalogueGroupId = 10000;
    int OemKind = 0;
    int WinMajorVersion = 10;
    // Window metrics the accounting product's forms size themselves with; the GUI may replace them with
    // its own style's values. The extra frame allowance is 2 x (frame height - 4) above 4, else 0.
    int MenuHeight = 20, CaptionHeight = 23, FrameHeight = 4, FrameExtra = 0;

    // Framework settings copied from AppInfo.ini.
    std::string AppName;
    std::string HomeDir;
    std::string ShareDir, ServerDir, ServerTempDir;
    std::string SystemDbFile = "tlvaccdef.fdb"; // [Zaimu] DataDefFile
    std::string CompanyDbFile = "tlvacc.fdb";   // [Zaimu] DataFile
    std::string BackupDbFile = "tlvacc.fbk";    // [Zaimu] DataBackupFile
    std::string DataIniFile;                    // [Zaimu] DataIniFile
    std::string InitDataFiles[5];               // DataInitFile formatted with 11, 21, 22, 23, 31
    int DataListCnt = 120;
    std::string EChoboDataDir;
    std::string SuitochoDataDir, SuitochoBackupFile;
    unsigned ClientColor2 = 0, TotalColor = 0, ActiveColor = 0; // edition colours (0 = not replaced)

    // Operator values set by the login.
    int OperatorCode = 0;
    int LoginCode = 0;
    std::string OperatorName;
    int JobLevel = 0;

    // Set by the data check when a data set may be damaged.
    bool DamagedDataFlag = false;
};

// The environment of the application state (CoreState.h).
TEnvironment& Env();

// The application name text (AppTitleText) once the main window shows; the start-up texts use it before.
inline constexpr const char* MainTitleText = "Morvik連動コンポーネント";

// Start-up failure texts; "%s" stands for AppTitleText.
inline constexpr const char* MsgInitFailed = "アプリケーションの初期化に失敗しました。\r%sを終了します。";
inline constexpr const char* MsgDataDirFailed =
    "アプリケーションの初期化に失敗しました。\r%sを終了します。\rデータフォルダの取得に失敗しました。";
inline constexpr const char* MsgNotInitialised =
    "アプリケーションの初期設定がおこなわれていないため\r%sを終了します。";

// A start-up text with its "%s" filled (the text is inserted as it is, never read as a format; an empty
// title is MainTitleText).
std::string formatStartupText(const char* text, const std::string& appTitle);

// Raised by BuildEnvironment; what() is the Japanese text to show before the program stops.
class EEnvironmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The edition word of AppInfo.ini [Application] OEM that selects the edition colours.
inline constexpr const char* OemHalvernData = "HalvernData";

// Copies the AppInfo.ini values the program uses into the environment: OemKind (1 for the edition
// "HalvernData"), the file and folder names, the five initial-data names, the edition colours and the
// default database credentials.
void applyAppInfo(const TAppInfoRec& info, TEnvironment& env = Env());

// `pattern` with its one integer placeholder ("%d", also with a width or precision such as "%.2d") replaced
// by `n`, and "%%" by "%". Anything else stays as written, so a stored pattern can never act as a format.
std::string formatNumberPattern(const std::string& pattern, int n);

// Builds the environment from the executable's path and the values applyAppInfo copied: names, folders
// (IniDir, LogDir, TempDir and the Documents product folder are created), defaults, and the local settings
// file, which is written with defaults when it is missing or its [LOCAL] section is empty. Raises
// EEnvironmentError with the start-up text when it cannot complete.
void BuildEnvironment(const std::string& exePath, TEnvironment& env = Env());

// Takes the six keys of the local settings file's [LOCAL] section into the environment: HOSTNAME,
// GOGLOBAL and GROUP ("YES" in any case sets a flag), SYSDIR (a stored "\" read as "/"), USER upper-cased
// and PASSWORD lower-cased. A missing key reads as empty.
void applyLocalSection(const platform::IniFile& ini, TEnvironment& env = Env());

} // namespace morvik
