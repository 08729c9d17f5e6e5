/*
 * Makes a client-mode copy of a stand-alone demo installation. AddServerCopy first checks the host
 * and password, then clears the target folder only if an earlier marked copy is there, and writes
 * the marker. It then copies the installation's system folder, rewrites the path columns of the
 * copied catalogue with movePaths, and hands every file to the server's user with giveToServer.
 * Finally it writes the local settings in client mode. FormatServerSummary describes the result
 * for the user, including a sample export command for the corporation data set.
 */
#include "demo/ServerDemo.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "platform/Paths.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvik::demo {

namespace {

// Marks a folder as a server copy of a demo installation, which a later run may replace.
constexpr const char* kMarker = ".morvik-demo-server";

// The server opens the files as its own user: they become its files (or, without the right to give them
// away, everybody's).
void giveToServer(const fs::path& root) {
    // getpwnam gives null when the system has no such user. Changing ownership also needs an
    // effective user of root, so otherwise the files stay the caller's and are opened up instead.
    const passwd* pw = getpwnam("firebird");
    const bool owner = pw && geteuid() == 0;
    auto one = [&](const fs::path& p) {
        std::error_code ec;
        if (owner) {
            // lchown changes a symbolic link itself rather than its target.
            if (::lchown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("cannot hand " + p.string() + " to the server's user");
        } else {
            // Adds read, write and execute for owner, group and others. Failures are collected in
            // ec and ignored.
            fs::permissions(p, fs::perms::all, fs::perm_options::add, ec);
        }
    };
    // The root folder is handled apart, because the recursive iterator yields only what lies below
    // it.
    one(root);
    for (const auto& e : fs::recursive_directory_iterator(root))
        one(e.path());
}

// Replaces the prefix `from` of the path columns with `to`.
void movePaths(const std::string& catalogue, const std::string& from, const std::string& to) {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    FbAttachment db;
    // Opens the copied catalogue with the program's default database user.
    db.open(catalogue, p);
    {
        FbTransaction tx(db, {FbTpbItem::write, FbTpbItem::concurrency, FbTpbItem::nowait});
        tx.begin();
        FbQuery q(tx);
        // Each statement keeps the part of the path after the old prefix and puts the new prefix
        // in front. With from "/a/demo/data" and to "/srv/demo/data", the path "/a/demo/data/0001"
        // becomes "/srv/demo/data/0001". Rows that do not start with the old prefix are untouched.
        // The old prefix is bound under two names, OLDP and OLDP2.
        const char* statements[] = {
            "UPDATE DATALIST SET PASNAME = CAST(:NEWP AS VARCHAR(254)) || SUBSTRING(PASNAME FROM "
            "CHAR_LENGTH(CAST(:OLDP AS VARCHAR(254))) + 1) WHERE PASNAME STARTING WITH CAST(:OLDP2 AS "
            "VARCHAR(254))",
            "UPDATE CHILD_DATALIST SET PASNAME = CAST(:NEWP AS VARCHAR(254)) || SUBSTRING(PASNAME FROM "
            "CHAR_LENGTH(CAST(:OLDP AS VARCHAR(254))) + 1) WHERE PASNAME STARTING WITH CAST(:OLDP2 AS "
            "VARCHAR(254))",
            "UPDATE DATAPLACEMAN SET PATH = CAST(:NEWP AS VARCHAR(254)) || SUBSTRING(PATH FROM "
            "CHAR_LENGTH(CAST(:OLDP AS VARCHAR(254))) + 1) WHERE PATH STARTING WITH CAST(:OLDP2 AS "
            "VARCHAR(254))",
        };
        for (const char* sql : statements) {
            q.setSql(sql);
            q.setText("NEWP", to);
            q.setText("OLDP", from);
            q.setText("OLDP2", from);
            q.execute();
        }
        // The standard place is named by its folder, or by "標準の場所" when the folder is too long a name.
        q.setSql("UPDATE DATAPLACEMAN SET NAME = :NAME WHERE REC = 0 AND NAME = CAST(:OLDP AS VARCHAR(254))");
        // The 40-byte test counts bytes. A longer new path gives the fixed name, and only the REC
        // 0 row still named by the old path is renamed.
        q.setText("NAME", to.size() > 40 ? std::string("標準の場所") : to);
        q.setText("OLDP", from);
        q.execute();
        // The path changes become durable together, before the attachment is detached.
        tx.commit();
    }
    db.detach();
}

} // namespace

std::string DefaultServerDemoDir() {
    return "/var/lib/firebird/3.0/data/morvik-demo";
}

ServerDemoSummary AddServerCopy(const DemoSummary& s, const ServerDemoOptions& options) {
    ServerDemoSummary r;
    // An empty host falls back to localhost.
    r.host = options.host.empty() ? std::string("localhost") : options.host;
    if (r.host == "127.0.0.1")
        throw std::runtime_error(
            "the host 127.0.0.1 names local files; give the server as localhost or a name");
    if (options.password.empty())
        throw std::runtime_error("no password of the database user " + std::string(DefaultDbUser) +
                                 " on the server (the one scripts/fbserver.sh printed)");
    // Made absolute and normalised, with trailing slashes removed, so that "/srv/demo/" becomes
    // "/srv/demo" and the joins below add exactly one slash. A lone "/" is kept.
    r.serverDir = fs::absolute(options.serverDir.empty() ? DefaultServerDemoDir() : options.serverDir)
                      .lexically_normal()
                      .string();
    while (r.serverDir.size() > 1 && r.serverDir.back() == '/')
        r.serverDir.pop_back();
    std::error_code ec;
    // When the existence check fails, ec is set and the folder is treated as absent. A non-empty
    // folder without the marker is refused; one with the marker is deleted whole.
    if (fs::exists(r.serverDir, ec) && !fs::is_empty(r.serverDir, ec)) {
        if (!fs::exists(fs::path(r.serverDir) / kMarker))
            throw std::runtime_error("the server folder exists and is not a demo server copy: " +
                                     r.serverDir);
        fs::remove_all(r.serverDir);
    }
    fs::create_directories(r.serverDir);
    // Marked first, so that a run that fails half-way can be repeated over what it left.
    std::ofstream(fs::path(r.serverDir) / kMarker)
        << "server copy of the demo installation " << s.folder << "\n";
    r.sysDir = r.serverDir + "/data";
    r.catalogueFile = r.sysDir + "/" + kDemoCatalogueFile;

    // The catalogue and the data folders, with the status files the stand-alone copies keep.
    fs::copy(s.sysDir, r.sysDir, fs::copy_options::recursive);
    movePaths(r.catalogueFile, s.sysDir, r.sysDir);
    giveToServer(r.serverDir);

    // The client settings of the installation.
    TEnvironment env;
    // Client mode: the local settings name the server host and the server's catalogue folder,
    // while DataDir stays the stand-alone value.
    env.ConnectMode = 1;
    env.DataDir = s.dataDir;
    env.SysDir = r.sysDir;
    env.ServerHost = r.host;
    env.LocalIniFile = s.localIniFile;
    env.DbUser = DefaultDbUser;
    env.DbPassword = options.password;
    WriteLocalIni(false, env);
    return r;
}

std::string FormatServerSummary(const DemoSummary& s, const ServerDemoSummary& r) {
    std::ostringstream o;
    std::string corporation;
    // The corporation data set is the one with rec 1. Its path on the server comes from swapping
    // the installation's system-folder prefix for the server's, the same substitution movePaths
    // makes in the catalogue. With no such data set the string stays empty.
    for (const DemoDataSet& d : s.dataSets)
        if (d.rec == 1) corporation = r.sysDir + d.folder.substr(s.sysDir.size());
    o << "\nClient (server) mode: the catalogue and the data sets on the database server " << r.host << "\n"
      << "  server folder    " << r.serverDir << "\n"
      << "  catalogue        " << r.host << ":" << r.catalogueFile << "\n"
      << "  [SERVER]         HOSTNAME=" << r.host << ", SYSDIR=" << r.sysDir << " in " << s.localIniFile
      << "\n"
      << "The server must be running (scripts/fbserver.sh start). Choose クライアント(C/S) at the login, "
         "or:\n"
      << "  " << s.binDir << "/morvik-export --server " << r.host << " --data " << corporation
      << " --operator 10 --password-stdin\n";
    return o.str();
}

} // namespace morvik::demo
