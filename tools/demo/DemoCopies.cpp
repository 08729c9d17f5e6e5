/*
 * Makes copies of one ordinary data set: each copy gets the source's company database and status
 * file in a row folder of its own, and a catalogue row carrying its own code and name and the
 * source row's other columns. All catalogue changes run in one transaction that is committed only
 * after the last copy, and the source row stays open through the loop because every copy reads its
 * column values from it. For each copy the order is: folder and database file, status file,
 * catalogue row, then removal of the row's members.
 */
#include "demo/DemoCopies.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/uAccClasses.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace morvik::demo {
namespace {

namespace fs = std::filesystem;

// The row number is written with at least four digits, zero padded: 7 gives "0007", 123 gives
// "0123" and 12345 stays "12345".
std::string recFolder(const DemoSummary& demo, int rec) {
    char name[16];
    std::snprintf(name, sizeof name, "%.4d", rec);
    return platform::joinPath(demo.sysDir, name);
}

} // namespace

void AddDataSetCopies(const DemoSummary& demo, int fromRec, const std::vector<DemoCopy>& copies) {
    const std::string source = recFolder(demo, fromRec);
    FbConnectParams params;
    params.userName = DefaultDbUser;
    params.password = DefaultDbPassword;
    FbAttachment cat;
    cat.open(demo.catalogueFile, params);
    // Every update, insert and delete below runs in this one transaction, so no catalogue change
    // is committed unless the whole loop finishes.
    FbTransaction tx(cat, {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait});
    tx.begin();
    FbQuery row(tx);
    row.setSql(
        "SELECT GROUPID, SHOUGOU, NETDRIVE, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, TANTOU, VER_MAJOR, "
        "VER_MINOR1, VER_MINOR2, VER_TEXT, GASSAN FROM DATALIST WHERE REC=:REC");
    row.setInteger("REC", fromRec);
    row.open();
    // A missing row, or a source marked as shared or consolidated, throws before any folder is
    // made or any row written.
    if (!row.next()) throw std::runtime_error("no catalogue row " + std::to_string(fromRec));
    if (row.asInteger("NETDRIVE") != 0 || row.asInteger("GASSAN") != 0)
        throw std::runtime_error("only an ordinary local data set is copied");
    FbQuery put(tx);
    // MATCHING (REC) updates the row with that REC when one exists and inserts it otherwise, so a
    // pre-created row is taken over instead of duplicated; NETDRIVE, the locks, GASSAN and
    // DATA_STATUS are always written as 0.
    put.setSql(
        "UPDATE OR INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, "
        "CODETYPE, NENDO, KISHU, KIMATU, DATALOCK, TANTOU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, "
        "KYOYULOCK, UPDATE_LOCK, GASSAN, DATACODE, DATA_STATUS) VALUES (:REC, :GROUPID, :ENTTEXT, "
        ":SHOUGOU, :PASNAME, 0, :DATATYPE, :CODETYPE, :NENDO, :KISHU, :KIMATU, 0, :TANTOU, :VER_MAJOR, "
        ":VER_MINOR1, :VER_MINOR2, :VER_TEXT, 0, 0, 0, :DATACODE, 0) MATCHING (REC)");
    // A row taken over is an ordinary data set from now on: members it had are not its copy's.
    FbQuery members(tx);
    members.setSql("DELETE FROM CHILD_DATALIST WHERE REC=:REC");
    TDataInfomationRec info;
    // The source's status file is read once; each copy starts from this record and changes only
    // its status, code and list name.
    TDataInfomation::ReadInformationFile(source, info);
    TDataInfomation writer;
    writer.Mode = 0;
    for (const DemoCopy& c : copies) {
        const std::string folder = recFolder(demo, c.rec);
        fs::create_directories(folder);
        fs::copy_file(fs::path(source) / kDemoCompanyFile, fs::path(folder) / kDemoCompanyFile,
                      fs::copy_options::overwrite_existing);
        TDataInfomationRec copy = info;
        copy.Status = 1;
        copy.Code = c.code;
        copy.DataListName = c.entText;
        writer.WriteIniFile(folder, "", copy);

        put.setInteger("REC", c.rec);
        put.setInteger("GROUPID", row.asInteger("GROUPID"));
        put.setText("ENTTEXT", c.entText);
        put.setText("SHOUGOU", row.asText("SHOUGOU"));
        // The catalogue row points at the copy's own folder, not at the source's.
        put.setText("PASNAME", folder);
        put.setInteger("DATATYPE", row.asInteger("DATATYPE"));
        put.setInteger("CODETYPE", row.asInteger("CODETYPE"));
        put.setInteger("NENDO", row.asInteger("NENDO"));
        put.setDate("KISHU", row.asDate("KISHU"));
        put.setDate("KIMATU", row.asDate("KIMATU"));
        put.setInteger("TANTOU", row.asInteger("TANTOU"));
        put.setInteger("VER_MAJOR", row.asInteger("VER_MAJOR"));
        put.setInteger("VER_MINOR1", row.asInteger("VER_MINOR1"));
        put.setInteger("VER_MINOR2", row.asInteger("VER_MINOR2"));
        put.setText("VER_TEXT", row.asText("VER_TEXT"));
        put.setText("DATACODE", c.code);
        put.execute();
        // Members are deleted for every copy's row, including one that was just inserted and so
        // has none.
        members.setInteger("REC", c.rec);
        members.execute();
    }
    // The source row is closed only after the loop, because each copy reads its column values from
    // it.
    row.close();
    tx.commit();
    cat.detach();
}

} // namespace morvik::demo
