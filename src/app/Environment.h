#pragma once
// The application environment: process-wide values written at start-up, by the login, the settings dialog
// and the data selection, and read everywhere. Folder values are kept without a trailing delimiter.

#include <string>

namespace morvik {

struct TEnvironment {
    std::string AppTitleText;      // program name inside messages; empty until the main form first shows
    std::string WinUserName;
    std::string PcName;
    std::string ExeDir;
    std::string BaseDir;
    std::string PrintDir, HelpDir, SqlDir;
    std::string DataDir;
    std::string IniDir, LogDir, TempDir;
    std::string WinTempDir;
    std::string SystemDir;         // the system folder ("/usr" on Linux)
    std::string DocumentsDir;      // the user's Documents folder
    std::string DocumentsProductDir; // Documents + HomeDir
    std::string EChoboTempDir;
    std::string SysDir;
    std::string DataPath;
    std::string ServerHost;
    std::string DbUser = "TOLVAN";
    std::string DbPassword = "qopzel";
    bool GoGlobal = false;
    bool GroupFlag = false;
    std::string LocalIniFile;
    int ConnectMode = 0;           // 0 stand-alone, 1 client of a database server
    int CatalogueGroupId = 10000;
    int OemKind = 0;
    int WinMajorVersion = 10;
    int MenuHeight = 0, CaptionHeight = 0, FrameHeight = 0, FrameExtra = 0;

    // Framework settings copied from AppInfo.ini.
    std::string AppName;
    std::string HomeDir;
    std::string ShareDir, ServerDir, ServerTempDir;
    std::string SystemDbFile = "tlvaccdef.fdb";   // [Zaimu] DataDefFile
    std::string CompanyDbFile = "tlvacc.fdb";     // [Zaimu] DataFile
    std::string BackupDbFile = "tlvacc.fbk";      // [Zaimu] DataBackupFile
    std::string DataIniFile;                      // [Zaimu] DataIniFile
    std::string InitDataFiles[5];                 // DataInitFile formatted with 11, 21, 22, 23, 31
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

// The one environment of the process.
TEnvironment& Env();

} // namespace morvik
