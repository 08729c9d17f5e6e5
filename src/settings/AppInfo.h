#pragma once
// The installation settings file AppInfo.ini beside the executable.

#include <string>

namespace morvik {

// The accounting product's default database credentials, used when AppInfo.ini names none.
inline constexpr const char* DefaultDbUser = "TOLVAN";
inline constexpr const char* DefaultDbPassword = "qopzel";

struct TAppInfoRec {
    // [Application]
    std::string OEM, Since, RegKey;
    int VerMajorDiff = 0, VerMinorDiff = 0, VerRevDiff = 0;
    std::string VerTest;
    // [Company]: the maker's contact record
    std::string CompanyName, CompanyPostCode, CompanyAddress, CompanyTel, CompanyFax, CompanyMail, CompanyUrl;
    // [Zaimu]
    std::string AppName, AppTitle, AppTitle_CL, ZaimuRegKey, HomeDir, ShareDir, ServerDir, ServerTempDir;
    std::string DataDefFile, DataFile, DataBackupFile, DataInitFile, DataIniFile;
    int DataListCnt = 120;
    // [EChobo]
    std::string EChoboAppTitle, EChoboDataDir, EChoboWriteDirFmt;
    // [Suitocho]
    std::string SuitochoAppTitle, SuitochoRegKey, SuitochoDataDir, SuitochoDataBackupFile;
    // [Menu]
    std::string DataCon, DataCon01, DataCon02, DataCon03;
    // [Database]: the database user and password the installation uses by default. They are settings, not
    // built into the program, so that an installation can change them; a missing key keeps the accounting
    // product's own defaults.
    std::string DbUser = DefaultDbUser, DbPassword = DefaultDbPassword;
};

// Reads "AppInfo.ini" in the folder of `exePath` into `rec`. Returns 1 read; 0 no AppInfo.ini; -1
// [Application] "OEM" empty or missing (rec then holds built-in defaults); -10 reading failed.
int ReadAppInfo(const std::string& exePath, TAppInfoRec& rec);

// A value of the record that names files or folders the program would create outside its own places:
// [Zaimu] HomeDir that is empty, absolute or climbs with "..", or an AppName that is empty or not a plain
// file name. The key and its value ("[Zaimu] HomeDir=../.."), empty when every value is usable. Checked
// before anything is created from them.
std::string AppInfoValueProblem(const TAppInfoRec& rec);

// The application record of the application state (CoreState.h).
TAppInfoRec& AppInfo();

} // namespace morvik
