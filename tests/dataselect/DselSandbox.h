#pragma once
// A private stand-alone installation for the catalogue controller's tests: the environment inside a
// temporary folder, SysDir ".../common/TolvanZaimu/data" holding a system catalogue built from
// sql/catalogue*.sql, a file server folder ".../server/share", recording dialogs, and the database module
// with the catalogue connected. Data sets for the shared-data tests are folders with a stand-in database
// file and a status file (the status file is what the transfer reads); a real company database is made only
// where a test reads one.

#include "../support/CatalogueSandbox.h"
#include "../support/FakeDatabase.h"
#include "../support/FbFixture.h"
#include "../support/RecordingDialogs.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbSqlScript.h"
#include "database/module/DataModule.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace morvik::test {

// The operator of these tests: group 10000, number 11; another computer's operator is number 22.
inline constexpr int TestOperatorCode = 100000011;
inline constexpr const char* TestOperatorName = "経理担当";
inline constexpr int OtherOperatorCode = 100000022;

class DselSandbox : public CatalogueSandbox {
public:
    DselSandbox() : CatalogueSandbox("common/TolvanZaimu/data", 11, TestOperatorName) {
        Env().DataDir = box.dir("common/TolvanZaimu");
        std::filesystem::create_directories(server());
        if (!DM().fnAccDefConnected({}, true)) throw std::runtime_error("catalogue not connected");
    }

    std::string sysDir() const { return Env().SysDir; }
    std::string server() const { return box.dir("server/share"); }
    std::string work(int rec) const {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", rec);
        return platform::joinPath(sysDir(), name);
    }

    // Maps a network drive in the registry store: `letter` is the share `remote` mounted at `mount`.
    void mapDrive(char letter, const std::string& mount, const std::string& remote) {
        std::ofstream f(box.dir("registry.ini"), std::ios::binary | std::ios::app);
        f << "[Network\\" << letter << "]\r\nMountPath=" << mount << "\r\nRemotePath=" << remote << "\r\n";
    }

    // Runs one statement on the catalogue in its own transaction.
    void exec(const std::string& sql) {
        TTransactionUse tx(DM().IBTransactionDEF);
        FbQuery q(DM().IBTransactionDEF);
        q.setSql(sql);
        q.execute();
        q.close();
        tx.commit();
    }
    // The rows of a query, each row its columns as text.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        TTransactionUse tx(DM().IBTransactionDEF);
        FbQuery q(DM().IBTransactionDEF);
        q.setSql(sql);
        q.open();
        while (q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row.push_back(q.asText(i));
            out.push_back(row);
        }
        q.close();
        tx.commit();
        return out;
    }
    // The first column of a query, one text per row.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& r : rows(sql))
            out.push_back(r.at(0));
        return out;
    }
    std::string value(const std::string& sql) {
        auto c = column(sql);
        return c.empty() ? std::string() : c.front();
    }

    // The pre-created rows 1 to n, as the accounting product makes them ("\" between SysDir and the number).
    void precreateRows(int n) {
        TTransactionUse tx(DM().IBTransactionDEF);
        FbQuery q(DM().IBTransactionDEF);
        q.setSql("SELECT REC FROM SP_DATALIST_INSERT(0,:PATH,:MAXCNT)");
        q.setText("PATH", sysDir());
        q.setInteger("MAXCNT", n);
        q.open();
        while (q.next()) {
        }
        q.close();
        tx.commit();
    }

    // A data set folder as the transfer sees it: a stand-in database file (a database header and whole
    // pages, `tag` inside) and a status file.
    void dataFolder(const std::string& folder, const TDataInfomationRec& rec,
                    const std::string& tag = "stand-in database") const {
        writeDb(folder, tag);
        TDataInfomation info;
        info.WriteIniFile(folder, "", rec);
    }
    static TDataInfomationRec info(const std::string& name, const std::string& shougou, int gassan = 0) {
        TDataInfomationRec r;
        r.DataListName = name;
        r.Shougou = shougou;
        r.Code = "D01";
        r.DataType = 1;
        r.CodeType = 1;
        r.Nendo = 21;
        r.Kishu = "2025/01/01";
        r.Kimatu = "2025/12/31";
        r.VerMajor = 9;
        r.VerMinor1 = 3;
        r.VerMinor2 = 1;
        r.VerText = "11版";
        r.GassanKbn = gassan;
        return r;
    }
    // A value of a folder's status file ("<none>" when missing).
    static std::string status(const std::string& folder, const std::string& key,
                              const std::string& def = "<none>") {
        platform::IniFile ini(std::filesystem::path(folder) / "tlvacc.ini");
        return ini.readString("DATASTS", key, def);
    }
    static std::string bytes(const std::string& file) { return readBytes(file); }
    // The stand-in database of a folder, and the tag it carries ("<none>" without a whole database).
    static void writeDb(const std::string& folder, const std::string& tag) {
        writeBytes(std::filesystem::path(folder) / "tlvacc.fdb", fakeDatabase(tag));
    }
    static std::string dbTag(const std::string& folder) {
        const std::string b = readBytes(std::filesystem::path(folder) / "tlvacc.fdb");
        if (b.size() != fakeDatabase("").size()) return "<none>";
        return b.substr(64, b.find('\0', 64) - 64);
    }
};

// A controller in the process's connection mode.
inline TDataSentakuListCtl controller(TConnectMode mode = TConnectMode::StandAlone) {
    TDataSentakuListCtl c;
    c.ConnectMode = mode;
    c.SetDataPlace(0);
    return c;
}

} // namespace morvik::test
