// The list of data areas this installation knows on shared drives (SERVERDATALIST, CHILD_SERVERDATALIST):
// loaded and rebuilt for the shared data server selection, and kept in step whenever a shared catalogue row
// is written.

#include "dataselect/DataSentakuInternal.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <algorithm>

namespace morvik {

using namespace dsel;

namespace {

// Texts passed to RunModuleOp for its failure report; the list-get text also serves the rebuild in
// ServerExecute.
const char* const MsgServerListGet = "共有データリストの取得に失敗しました。";
const char* const MsgServerListUpdate = "共有データリストの更新に失敗しました。";
const char* const MsgServerChildUpdate = "共有(子)データリストの更新に失敗しました。";
const char* const MsgServerChildDelete = "共有(子)データリストの削除に失敗しました。";

// Every key gets its own DESC, not only the last: {"NENDO","PASNAME"} descending gives "ORDER BY
// NENDO DESC,PASNAME DESC".
std::string withDesc(const std::vector<std::string>& keys, bool descending) {
    std::string s = "ORDER BY ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) s += ",";
        s += keys[i];
        if (descending) s += " DESC";
    }
    return s;
}

} // namespace

// Action 1 clears the group's list for the drive and builds unsaved rows from the folders on disk;
// action 0 reads the stored list into Rows and AllChildren; it returns false only when a module
// operation fails.
bool TDataSentakuListCtl::ServerExecute(int action, const std::string& serverPath, bool descending,
                                        TSortKind sortKind) {
    // Outside server list mode nothing is read or cleared, and the call counts as done.
    if (!ServerListMode) return true;
    ClearLists();
    const std::string share = normalFolder(serverPath);
    // The list is keyed by group and drive letter, not by share, so both actions cover every share
    // on that drive.
    const std::string drive = driveLetter(share);
    const int group = Env().CatalogueGroupId;
    const char* const where = "WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)";

    if (action == 1) {
        const bool ok =
            RunModuleOp(DM().IBTransactionDEF, TOpKind::Write, label("ServerExecute"), MsgServerListGet,
                        TOpFailure::Report, [&] {
                            FbQuery q(DM().IBTransactionDEF);
                            // Both tables lose every row of this group on this drive, including
                            // areas of other shares on the same drive.
                            for (const char* table : {"CHILD_SERVERDATALIST", "SERVERDATALIST"}) {
                                q.setSql({std::string("DELETE FROM ") + table,
                                          "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"});
                                q.setInteger("GROUPID", group);
                                q.setText("DRIVELETTER", drive);
                                q.execute();
                            }
                        });
        // When the delete fails, no rows are built and Rows stays as ClearLists left it.
        if (!ok) return false;
        // Unsaved rows: the server selection writes them one by one once their folders have been read.
        auto emptyArea = [&](const std::string& path) {
            TDataSentakuRec row;
            InitDataListRec(row, path);
            row.ENTTEXT = EmptyAreaName;
            row.DisplayName = row.ENTTEXT;
            row.NENDO = 0;
            row.PeriodText = "～";
            row.NETDRIVE = 1;
            return row;
        };
        // Each subfolder of the share becomes an area, and each subfolder of an area a member;
        // nothing here checks for a database, that is left to the per-row writes.
        for (const std::string& name : ListSubFolderNames(share)) {
            TDataSentakuRec row = emptyArea(platform::joinPath(share, name));
            int rowNo = 0;
            for (const std::string& sub : ListSubFolderNames(row.PASNAME)) {
                TDataSentakuRec member = emptyArea(platform::joinPath(row.PASNAME, sub));
                // Members are numbered from 1 within each area, in the order ListSubFolderNames
                // returns them.
                member.ROWNO = ++rowNo;
                member.GASSAN = GassanMember;
                TDataListRec child = member;
                // Each member goes into both the flat AllChildren list and its own area's
                // Children.
                AllChildren.push_back(child);
                row.Children.push_back(child);
            }
            row.ChildCount = static_cast<int>(row.Children.size());
            Rows.push_back(std::move(row));
        }
        RowCount = static_cast<int>(Rows.size());
        AllChildCount = static_cast<int>(AllChildren.size());
        return true;
    }
    // Actions other than 0 and 1 do nothing and succeed.
    if (action != 0) return true;

    // An area of the server list is shared data, and not taken out by anyone as far as the list knows.
    auto readServerRow = [&](const CatalogueTable& table, const FbQuery& q, TDataListRec& row) {
        table.read(q, row);
        row.NETDRIVE = 1;
        row.KYOYULOCK = 0;
        finishListRow(row);
        // NETDRIVE is set again after finishListRow so the row leaves with 1 whatever that call
        // did to it.
        row.NETDRIVE = 1;
    };
    auto readServerRows = [&](FbQuery& q) {
        q.open();
        while (q.next()) {
            TDataSentakuRec row;
            readServerRow(ServerDataList, q, row);
            Rows.push_back(std::move(row));
        }
        q.close();
    };
    // EMPTYAREA and NEWAREA are bound only when the SQL names them, so one binder serves the
    // count, both area queries and the member queries.
    auto bindWhere = [&](FbQuery& q) {
        q.setText("DRIVELETTER", drive);
        q.setInteger("GROUPID", group);
        if (q.paramExists("EMPTYAREA")) q.setText("EMPTYAREA", EmptyAreaName);
        if (q.paramExists("NEWAREA")) q.setText("NEWAREA", NewAreaName);
    };

    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("ServerExecute"), MsgServerListGet, TOpFailure::Report,
        [&] {
            FbQuery q(DM().IBTransactionDEF);
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST", where});
            bindWhere(q);
            q.open();
            // With no row returned the count is 0: Rows stays empty, but members are still loaded
            // below.
            const int count = q.next() ? q.asInteger(0) : 0;
            q.close();
            if (count > 0) {
                Rows.reserve(static_cast<std::size_t>(count));
                std::string namedOrder;
                // Name, Year, Period, Version and Code load in two parts; every other kind,
                // including Number, takes one query by PASNAME, descending only for Folder.
                switch (sortKind) {
                case TSortKind::Name:
                    namedOrder = withDesc({"ENTTEXT", "PASNAME"}, descending);
                    break;
                case TSortKind::Year:
                    namedOrder = withDesc({"NENDO", "PASNAME"}, descending);
                    break;
                case TSortKind::Period:
                    namedOrder = withDesc({"KISHU", "PASNAME"}, descending);
                    break;
                case TSortKind::Version:
                    namedOrder = withDesc({"VER_MAJOR", "VER_MINOR1", "VER_MINOR2", "REC"}, descending);
                    break;
                case TSortKind::Code:
                    namedOrder = withDesc({"DATACODE", "REC"}, descending);
                    break;
                default:
                    break;
                }
                if (!namedOrder.empty()) {
                    // The areas that hold data first, then the empty ones by folder.
                    q.setSql(ServerDataList.select(
                        {where, "AND (ENTTEXT<>'' AND ENTTEXT<>:EMPTYAREA AND ENTTEXT<>:NEWAREA)",
                         namedOrder}));
                    bindWhere(q);
                    readServerRows(q);
                    // Empty and new areas always follow in ascending folder order, whatever
                    // descending asks.
                    q.setSql(ServerDataList.select(
                        {std::string(where) + " AND (ENTTEXT='' OR ENTTEXT=:EMPTYAREA OR ENTTEXT=:NEWAREA)",
                         "ORDER BY PASNAME"}));
                    bindWhere(q);
                    readServerRows(q);
                } else {
                    q.setSql(ServerDataList.select({where, sortKind == TSortKind::Folder && descending
                                                               ? "ORDER BY PASNAME DESC"
                                                               : "ORDER BY PASNAME"}));
                    bindWhere(q);
                    readServerRows(q);
                }
            }
            // RowCount is set even when no area was listed, so it never keeps a stale count.
            RowCount = static_cast<int>(Rows.size());

            const char* const childWhere = "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)";
            // Ordering by REC groups the members of one area together, since a member carries its
            // area's server number.
            const char* const childOrder = "ORDER BY REC,PASNAME";
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST", childWhere});
            bindWhere(q);
            q.open();
            // A negative count is clamped to 0 before it is used as a size.
            if (q.next()) AllChildren.reserve(static_cast<std::size_t>(std::max(0, q.asInteger(0))));
            q.close();
            q.setSql(ChildServerDataList.select({childWhere, childOrder}));
            bindWhere(q);
            // Members go through the same reader as areas, so they too come back as shared and not
            // taken out.
            loadMembers(q, [&](const FbQuery& result, TDataListRec& child) {
                readServerRow(ChildServerDataList, result, child);
            });
        });
}

// Local rows (NETDRIVE 0) are not mirrored, and members are passed to the child method; an area is
// found by its normalized path, written only if its folder exists, and its lock flag is then
// copied to DATALIST.
bool TDataSentakuListCtl::UpdateServerDataListRecord(const TDataListRec& row, int alsoName, bool show) {
    if (row.NETDRIVE == 0) return true;
    if (row.GASSAN == GassanMember) return UpdateServerDataListChildRecord(row, alsoName, show);
    const std::string path = normalFolder(row.PASNAME);
    const std::string drive = driveLetter(path);
    const int group = Env().CatalogueGroupId;
    const std::string where =
        std::string("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (") + PasCol + "=:PASNAME)";
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("UpdateServerDataListRecord"), MsgServerListUpdate,
        ReportIf(show), [&] {
            FbQuery q(DM().IBTransactionDEF);
            auto bindKey = [&] {
                q.setInteger("GROUPID", group);
                q.setText("DRIVELETTER", drive);
                if (q.paramExists("PASNAME")) q.setText("PASNAME", path);
            };
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST", where});
            bindKey();
            q.open();
            const int count = q.next() ? q.asInteger(0) : 0;
            q.close();
            // The number stays 0 when no row or several rows matched, which leads to the insert
            // branch below.
            int serverRec = 0;
            if (count == 1) {
                q.setSql({"SELECT REC FROM SERVERDATALIST", where});
                bindKey();
                q.open();
                if (q.next()) serverRec = q.asInteger(0);
                q.close();
            } else if (count > 1) {
                // The same area listed twice: both go, one row is written afresh below.
                q.setSql({"DELETE FROM SERVERDATALIST", where});
                bindKey();
                q.execute();
            }
            // Only an area that is there is listed.
            if (platform::directoryExists(path)) {
                if (serverRec > 0) {
                    // alsoName is handed to ServerDataList.update as true only when it equals 1.
                    std::vector<std::string> sql = ServerDataList.update(alsoName == 1);
                    sql.push_back("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)");
                    q.setSql(sql);
                } else {
                    q.setSql({"SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST",
                              "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"});
                    bindKey();
                    q.open();
                    // The new number follows the highest one of this group and drive: with 7 the
                    // area gets 8; with no row returned numbering starts at 1.
                    serverRec = (q.next() ? q.asInteger(0) : 0) + 1;
                    q.close();
                    q.setSql(ServerDataList.insert());
                }
                ServerDataList.bind(q, row);
                // bindKey runs after bind, so the key parameters carry this group, this drive and
                // the normalized path whatever bind put in them.
                bindKey();
                q.setInteger("REC", serverRec);
                q.execute();
            }
            // A cleared area leaves the list. The server number is per group and drive, so the drive is part
            // of the key here too: the same number on another drive is another area.
            if (row.ENTTEXT != EmptyAreaName && row.ENTTEXT != NewAreaName && row.KISHU == 0 &&
                row.KIMATU == 0) {
                q.setSql({"DELETE FROM SERVERDATALIST",
                          "WHERE REC=:REC AND GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER"});
                q.setInteger("REC", serverRec);
                bindKey();
                q.execute();
            }
            // The lock flag reaches every DATALIST row on this path, even when the folder no
            // longer exists.
            q.setSql(
                {"UPDATE DATALIST", "SET DATALOCK=:DATALOCK", std::string("WHERE ") + PasCol + "=:PASNAME"});
            q.setInteger("DATALOCK", row.DATALOCK);
            q.setText("PASNAME", path);
            q.execute();
        });
}

// A member is updated only when exactly one row with a positive number matches its path; otherwise
// it is inserted under its parent folder's server number, and its lock flag always goes to
// CHILD_DATALIST.
bool TDataSentakuListCtl::UpdateServerDataListChildRecord(const TDataListRec& child, int alsoName,
                                                          bool show) {
    if (child.NETDRIVE == 0) return true;
    const std::string path = normalFolder(child.PASNAME);
    const std::string drive = driveLetter(path);
    const int group = Env().CatalogueGroupId;
    const std::string where =
        std::string("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (") + PasCol + "=:PASNAME)";
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("UpdateServerDataListChildRecord"), MsgServerChildUpdate,
        ReportIf(show), [&] {
            FbQuery q(DM().IBTransactionDEF);
            auto bindKey = [&](const std::string& pasname) {
                q.setInteger("GROUPID", group);
                q.setText("DRIVELETTER", drive);
                if (q.paramExists("PASNAME")) q.setText("PASNAME", pasname);
            };
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST", where});
            bindKey(path);
            q.open();
            const int count = q.next() ? q.asInteger(0) : 0;
            q.close();
            int serverRec = 0;
            bool found = false;
            if (count == 1) {
                q.setSql({"SELECT REC FROM CHILD_SERVERDATALIST", where});
                bindKey(path);
                q.open();
                if (q.next()) serverRec = q.asInteger(0);
                q.close();
                found = serverRec > 0;
            } else if (count > 1) {
                // Duplicates are all removed and found stays false, so one member row is inserted
                // afresh.
                q.setSql({"DELETE FROM CHILD_SERVERDATALIST", where});
                bindKey(path);
                q.execute();
            }
            if (found) {
                std::vector<std::string> sql = ChildServerDataList.update(alsoName == 1);
                sql.push_back(
                    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND (ROWNO=:ROWNO)");
                q.setSql(sql);
            } else {
                // A new member belongs to its parent folder's server row; without one nothing is written.
                q.setSql({"SELECT REC FROM SERVERDATALIST", where});
                // The parent's path is looked up on the same drive; with no parent row serverRec
                // stays 0 and the insert is skipped.
                bindKey(parentFolder(path));
                q.open();
                if (q.next()) serverRec = q.asInteger(0);
                q.close();
                q.setSql(ChildServerDataList.insert());
            }
            if (serverRec > 0) {
                ChildServerDataList.bind(q, child);
                bindKey(path);
                q.setInteger("REC", serverRec);
                q.execute();
            }
            q.setSql({"UPDATE CHILD_DATALIST", "SET DATALOCK=:DATALOCK",
                      std::string("WHERE ") + PasCol + "=:PASNAME"});
            q.setInteger("DATALOCK", child.DATALOCK);
            q.setText("PASNAME", path);
            q.execute();
        });
}

// Local rows succeed untouched and a blank path fails before any query; a member removes only its
// own row by REC and ROWNO, an area removes all members under its REC.
bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec& serverRow, bool show) {
    if (serverRow.NETDRIVE == 0) return true;
    if (FullTrim(serverRow.PASNAME).empty()) return false;
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("DeleteServerDataListChildRecord"), MsgServerChildDelete,
        ReportIf(show), [&] {
            FbQuery q(DM().IBTransactionDEF);
            if (serverRow.GASSAN == GassanMember) {
                q.setSql(
                    {"DELETE FROM CHILD_SERVERDATALIST",
                     "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO"});
                q.setInteger("ROWNO", serverRow.ROWNO);
            } else {
                q.setSql({"DELETE FROM CHILD_SERVERDATALIST",
                          "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"});
            }
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.setText("DRIVELETTER", driveLetter(normalFolder(serverRow.PASNAME)));
            // The row's own REC is the key, so for a member it must be its area's server number.
            q.setInteger("REC", serverRow.REC);
            q.execute();
        });
}

// Returns the name after the highest "sv" folder listed under the share, plus n: with ".../sv0012"
// and n 2 it gives "sv0014"; with nothing listed and n 1, "sv0001".
std::string TDataSentakuListCtl::NextServerFolderName(const std::string& sharePath, int n) {
    const std::string share = normalFolder(sharePath);
    std::string maxPath;
    try {
        RunModuleOp(
            DM().IBTransactionDEF, TOpKind::Read, label("NextServerFolderName"), {}, TOpFailure::PassOn, [&] {
                FbQuery q(DM().IBTransactionDEF);
                q.setSql({"SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST",
                          std::string("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (") +
                              PasCol + " LIKE :PASNAME ESCAPE '" + LikeEscapeChar + "')"});
                q.setInteger("GROUPID", Env().CatalogueGroupId);
                q.setText("DRIVELETTER", driveLetter(share));
                q.setText("PASNAME", likeEscape(share + "/sv") + "%");
                q.open();
                if (q.next()) maxPath = normalFolder(q.asText(0));
                q.close();
            });
    } catch (...) {
        return "sv0001";
    }
    // A path shorter than four characters counts as number 0.
    const int last = maxPath.size() >= 4 ? numberOf(maxPath.substr(maxPath.size() - 4)) : 0;
    char buf[32];
    // %.4d pads to at least four digits: 9 gives "sv0009", while 10000 gives "sv10000".
    std::snprintf(buf, sizeof buf, "sv%.4d", last + n);
    return buf;
}

} // namespace morvik
