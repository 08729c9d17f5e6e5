#include "settings/AppInfo.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <exception>

namespace morvik {

namespace {

// The record used when "OEM" is missing. The program stops in that case, so these values only have to be
// harmless: the accounting product's usual file names, nothing that points at a folder.
TAppInfoRec builtInDefaults() {
    TAppInfoRec r;
    r.DataDefFile = "tlvaccdef.fdb";
    r.DataFile = "tlvacc.fdb";
    r.DataBackupFile = "tlvacc.fbk";
    r.DataListCnt = 120;
    return r;
}

void readAll(const platform::IniFile& ini, TAppInfoRec& r) {
    auto s = [&ini](const char* section, const char* key) { return ini.readString(section, key, ""); };
    r.Since = s("Application", "Since");
    r.RegKey = s("Application", "RegKey");
    r.VerMajorDiff = ini.readInteger("Application", "VerMajorDiff", 0);
    r.VerMinorDiff = ini.readInteger("Application", "VerMinorDiff", 0);
    r.VerRevDiff = ini.readInteger("Application", "VerRevDiff", 0);
    r.VerTest = s("Application", "VerTest");

    r.CompanyName = s("Company", "Name");
    r.CompanyPostCode = s("Company", "PostCode");
    r.CompanyAddress = s("Company", "Address");
    r.CompanyTel = s("Company", "Tel");
    r.CompanyFax = s("Company", "Fax");
    r.CompanyMail = s("Company", "Mail");
    r.CompanyUrl = s("Company", "Url");

    r.AppName = s("Zaimu", "AppName");
    r.AppTitle = s("Zaimu", "AppTitle");
    r.AppTitle_CL = s("Zaimu", "AppTitle_CL");
    r.ZaimuRegKey = s("Zaimu", "RegKey");
    r.HomeDir = s("Zaimu", "HomeDir");
    r.ShareDir = s("Zaimu", "ShareDir");
    r.ServerDir = s("Zaimu", "ServerDir");
    r.ServerTempDir = s("Zaimu", "ServerTempDir");
    r.DataDefFile = s("Zaimu", "DataDefFile");
    r.DataFile = s("Zaimu", "DataFile");
    r.DataBackupFile = s("Zaimu", "DataBackupFile");
    r.DataInitFile = s("Zaimu", "DataInitFile");
    r.DataIniFile = s("Zaimu", "DataIniFile");
    r.DataListCnt = ini.readInteger("Zaimu", "DataListCnt", 120);

    r.EChoboAppTitle = s("EChobo", "AppTitle");
    r.EChoboDataDir = s("EChobo", "DataDir");
    r.EChoboWriteDirFmt = s("EChobo", "WriteDirFmt");

    r.SuitochoAppTitle = s("Suitocho", "AppTitle");
    r.SuitochoRegKey = s("Suitocho", "RegKey");
    r.SuitochoDataDir = s("Suitocho", "DataDir");
    r.SuitochoDataBackupFile = s("Suitocho", "DataBackupFile");

    r.DataCon = s("Menu", "DataCon");
    r.DataCon01 = s("Menu", "DataCon01");
    r.DataCon02 = s("Menu", "DataCon02");
    r.DataCon03 = s("Menu", "DataCon03");

    // A blank value is no usable credential: it keeps the default.
    r.DbUser = ini.readString("Database", "User", "");
    if (r.DbUser.empty()) r.DbUser = DefaultDbUser;
    r.DbPassword = ini.readString("Database", "Password", "");
    if (r.DbPassword.empty()) r.DbPassword = DefaultDbPassword;
}

} // namespace

int ReadAppInfo(const std::string& exePath, TAppInfoRec& rec) {
    try {
        const std::string path = platform::joinPath(platform::extractFileDir(exePath), "AppInfo.ini");
        if (!platform::fileExists(path)) return 0;
        platform::IniFile ini(path);
        TAppInfoRec r;
        r.OEM = ini.readString("Application", "OEM", "");
        if (r.OEM.empty()) {
            rec = builtInDefaults();
            return -1;
        }
        readAll(ini, r);
        rec = std::move(r);
        return 1;
    } catch (...) {
        // Whatever goes wrong while reading (an unreadable file, bytes the code page cannot hold, memory)
        // is one answer to the caller: the settings cannot be read.
        return -10;
    }
}

std::string AppInfoValueProblem(const TAppInfoRec& rec) {
    auto climbsOrRoots = [](const std::string& path) {
        if (path.empty() || path.front() == '/' || path.front() == '\\') return true;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = path.find_first_of("/\\", start);
            const std::string part =
                path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part == ".." || part == "." || (part.size() == 2 && part[1] == ':')) return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return false;
    };
    if (climbsOrRoots(rec.HomeDir)) return "[Zaimu] HomeDir=" + rec.HomeDir;
    if (rec.AppName.empty() || rec.AppName == "." || rec.AppName == ".." ||
        rec.AppName.find_first_of("/\\") != std::string::npos)
        return "[Zaimu] AppName=" + rec.AppName;
    // The databases' file names are joined to every data folder: a delimiter would lead elsewhere and a
    // colon makes the database client read the part before it as the name of a server.
    auto notAFileName = [](const std::string& name) {
        return name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos;
    };
    if (notAFileName(rec.DataFile)) return "[Zaimu] DataFile=" + rec.DataFile;
    if (notAFileName(rec.DataDefFile)) return "[Zaimu] DataDefFile=" + rec.DataDefFile;
    return {};
}

} // namespace morvik
