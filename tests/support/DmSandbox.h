#pragma once
// A private installation for the database module's tests: the environment inside a temporary folder, a
// system catalogue built from sql/catalogue*.sql in SysDir, company data sets built from sql/company.sql
// in data folders below "DATA", recording dialogs, and the one database module.

#include "CatalogueSandbox.h"
#include "FbFixture.h"
#include "RecordingDialogs.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbService.h"
#include "database/fb/FbSqlScript.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "database/module/DataModule.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace morvik::test {

// The operator of these tests: group 10000, number 10.
inline constexpr int TestOperatorCode = 100000010;
inline constexpr const char* TestOperatorName = "経理担当";

class DmSandbox : public CatalogueSandbox {
public:
    DmSandbox() : CatalogueSandbox("sys", 10, TestOperatorName) {}

    // A data folder ".../DATA/<rec as 4 digits>[/<rowNo as 2 digits>]" holding a company database with its
    // basic settings, and its catalogue row.
    std::string dataSet(int rec, int rowNo = 0, const std::string& shougou = "株式会社テスト商事") {
        char name[32];
        if (rowNo > 0)
            std::snprintf(name, sizeof name, "DATA/%04d/%02d", rec, rowNo);
        else
            std::snprintf(name, sizeof name, "DATA/%04d", rec);
        const std::string folder = dbs.file(name);
        std::filesystem::create_directories(folder);
        companyFixture().freshCopy(dbs, std::string(name) + "/tlvacc.fdb");
        runSql(folder + "/tlvacc.fdb",
               "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, SKANA, DATATYPE, CODETYPE, NENDO, KISHU, "
               "KIMATU, TANTOU, SITEN, BUMON, DATALOCK) VALUES (1, '', 'C001', '" +
                   shougou +
                   "', 'ﾃｽﾄｼｮｳｼﾞ', 1, 1, 12, DATE '2023-04-01', DATE '2024-03-31', 5, 1, 0, 0);"
                   "INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, 9, 1, 3);"
                   "INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('', '本社', 40);"
                   "INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('01', '大阪', 2);");
        const std::string table = rowNo > 0 ? "CHILD_DATALIST" : "DATALIST";
        const std::string columns = rowNo > 0 ? "REC, ROWNO, " : "REC, ";
        const std::string values = rowNo > 0 ? std::to_string(rec) + ", " + std::to_string(rowNo) + ", "
                                             : std::to_string(rec) + ", ";
        if (rowNo > 0 &&
            queryText(catalogue(), "SELECT COUNT(*) FROM DATALIST WHERE REC = " + std::to_string(rec)) == "0")
            runSql(catalogue(),
                   "INSERT INTO DATALIST (REC, PASNAME) VALUES (" + std::to_string(rec) + ", '');");
        runSql(catalogue(), "INSERT INTO " + table + " (" + columns + "PASNAME, SHOUGOU) VALUES (" + values +
                                "'" + folder + "', '" + shougou + "');");
        return folder;
    }

    static std::string companyFile(const std::string& folder) { return folder + "/tlvacc.fdb"; }

    // The databases the engine of this process has open (its service answers the list to SYSDBA only).
    static std::vector<std::string> attachedDatabases() {
        FbService svc;
        svc.attach("", {"SYSDBA", "", ""});
        return svc.attachedDatabases();
    }
    static bool isAttached(const std::string& file) {
        auto names = attachedDatabases();
        return std::find(names.begin(), names.end(), file) != names.end();
    }

    // A value of the folder's information file.
    static std::string statusValue(const std::string& folder, const std::string& section,
                                   const std::string& key, const std::string& def = "<none>") {
        platform::IniFile ini(folder + "/tlvacc.ini");
        return ini.readString(section, key, def);
    }

    TempDir dbs; // the data folders
};

} // namespace morvik::test
