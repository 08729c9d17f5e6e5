#pragma once
// Client (server) mode against the local Firebird server on 127.0.0.1:3050 (scripts/fbserver.sh starts
// it). Every test gets a folder of its own in the server's data root (the default root of the server file
// procedures, /var/lib/firebird/3.0/data, or MORVIK_SERVER_TEST_ROOT), owned by the server's user: the server
// opens the catalogue and company files there itself, and keeps them to itself while it has them open, so
// the files are built with this process's engine first and only then handed to the server.
//
// Without a server the tests fail when CI=true (the test command starts one) and are skipped otherwise.

#include "../support/DmSandbox.h"

#include "platform/IniFile.h"
#include "settings/LocalIni.h"

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace morvik::test {

// The host through which the program reaches the server: anything but "127.0.0.1", which the program
// reads as "a local file".
inline constexpr const char* ServerHostName = "localhost";

inline std::string serverRoot() {
    const char* v = std::getenv("MORVIK_SERVER_TEST_ROOT");
    return v && *v ? std::string(v) : std::string("/var/lib/firebird/3.0/data");
}

// Whether the server answers the program's database user.
inline bool serverAvailable() {
    static const bool available = [] {
        try {
            FbService svc;
            svc.attach(ServerHostName, {"TOLVAN", "qopzel", ""});
            svc.detach();
            return true;
        } catch (...) {
            return false;
        }
    }();
    return available;
}

#define MORVIK_REQUIRE_SERVER()                                                                              \
    do {                                                                                                     \
        if (!::morvik::test::serverAvailable()) {                                                            \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && std::string(ci) == "true")                                                             \
                FAIL() << "no Firebird server on 127.0.0.1:3050 (scripts/fbserver.sh start)";                \
            GTEST_SKIP() << "no Firebird server on 127.0.0.1:3050 (scripts/fbserver.sh start)";              \
        }                                                                                                    \
    } while (0)

// Hands a file or folder tree to the server's user (when this process may), else opens it to everyone.
inline void giveToServer(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    const passwd* pw = getpwnam("firebird");
    auto one = [&](const fs::path& x) {
        if (pw && geteuid() == 0) {
            if (::lchown(x.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("chown " + x.string());
        } else {
            std::error_code ec;
            fs::permissions(x, fs::perms::all, fs::perm_options::add, ec);
        }
    };
    one(p);
    std::error_code ec;
    if (fs::is_directory(p, ec))
        for (const auto& e : fs::recursive_directory_iterator(p, ec))
            one(e.path());
}

// A folder of this test in the server's data root, removed afterwards.
class ServerArea {
public:
    ServerArea() {
        namespace fs = std::filesystem;
        const fs::path base = fs::path(serverRoot()) / "morvik-tests";
        fs::create_directories(base);
        giveToServer(base);
        std::string tmpl = (base / "t-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp in " + base.string());
        path_ = tmpl;
        giveToServer(path_);
    }
    ~ServerArea() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ServerArea(const ServerArea&) = delete;
    ServerArea& operator=(const ServerArea&) = delete;
    std::string str() const { return path_.string(); }
    std::string file(const std::string& rest) const { return (path_ / rest).string(); }

private:
    std::filesystem::path path_;
};

// The connection name of a file on the server.
inline std::string remote(const std::string& file) {
    return std::string(ServerHostName) + ":" + file;
}

// A client installation whose system catalogue and data sets are on the server.
class ServerSandbox {
public:
    ServerSandbox() {
        namespace fs = std::filesystem;
        Env().LocalIniFile = s.box.dir("tlvzaimu.ini");
        Env().PcName = "TESTPC";
        Env().AppTitleText = "連動ﾃﾞｰﾀの作成";
        sysDir = area.file("sys");
        fs::create_directories(sysDir);
        fs::copy_file(s.catalogue(), sysDir + "/tlvaccdef.fdb");
        runSql(sysDir + "/tlvaccdef.fdb",
               "UPDATE OPERATOR SET PASWORD = 'keiri' WHERE OPCODE = 10;"
               "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES "
               "(10000, 20, '山田', 1, 'yamada');");
        giveToServer(area.str());
        Env().SysDir = sysDir;
        Env().ConnectMode = 1;
        Env().ServerHost = ServerHostName;
        writeServerSection(ServerHostName, sysDir);
    }
    ~ServerSandbox() {
        // The module lets go of the server's files before they are removed.
        if (DMExists()) {
            DM().IBDatabaseDAT.closeQuietly();
            DM().IBDatabaseDEF.closeQuietly();
        }
    }

    void writeServerSection(const std::string& host, const std::string& dir,
                            const std::string& user = "tolvan", const std::string& password = "QOPZEL") {
        platform::IniFile ini(Env().LocalIniFile);
        ini.writeString(ServerSection, "HOSTNAME", host);
        ini.writeString(ServerSection, "SYSDIR", dir);
        ini.writeString(ServerSection, "USER", user);
        ini.writeString(ServerSection, "PASSWORD", password);
        ini.updateFile();
    }

    std::string catalogue() const { return remote(sysDir + "/tlvaccdef.fdb"); }

    // A data folder DATA/<rec> on the server holding a company database, with its catalogue row.
    std::string dataSet(int rec, const std::string& shougou = "株式会社テスト商事") {
        char name[32];
        std::snprintf(name, sizeof name, "DATA/%04d", rec);
        const std::string folder = area.file(name);
        std::filesystem::create_directories(folder);
        companyFixture().freshCopy(s.dbs, "company.tmp");
        std::filesystem::copy_file(s.dbs.file("company.tmp"), folder + "/tlvacc.fdb");
        std::filesystem::remove(s.dbs.file("company.tmp"));
        runSql(folder + "/tlvacc.fdb",
               "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, SKANA, DATATYPE, CODETYPE, NENDO, KISHU, "
               "KIMATU, TANTOU, SITEN, BUMON, DATALOCK) VALUES (1, '', 'C001', '" +
                   shougou +
                   "', 'ﾃｽﾄ', 1, 1, 12, DATE '2023-04-01', DATE '2024-03-31', 5, 0, 0, 0);"
                   "INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, 9, 1, 3);");
        giveToServer(area.file("DATA"));
        runSql(catalogue(), "INSERT INTO DATALIST (REC, PASNAME, SHOUGOU) VALUES (" + std::to_string(rec) +
                                ", '" + folder + "', '" + shougou + "');");
        return folder;
    }

    DmSandbox s;
    ServerArea area;
    std::string sysDir;
    TDM& dm() { return s.dm(); }
};

} // namespace morvik::test
