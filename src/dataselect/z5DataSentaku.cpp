/*
 * Keeps a database catalogue of data folders and turns it into the rows of a selection list.
 * Execute reads the parent rows and then the member rows, and loadMembers hangs each member under
 * its parent by REC. The single-row methods look rows up, insert, update, delete and renumber
 * them. For a non-client connection, a working folder on the local disk is mapped back to the
 * registered share path it stands for. Every method reads ServerListMode, ConnectMode and
 * DataPlaceRec, and most return at once in server-list mode. SetDataPlace must run after
 * ConnectMode is set, because it keeps the data place only for a client.
 */
#include "dataselect/z5DataSentaku.h"

#include "database/errors/FileGuards.h"
#include "database/module/AppState.h"
#include "dataselect/DataSentakuInternal.h"
#include "platform/NetworkDrives.h"
#include "platform/Paths.h"
#include "settings/AppUtil.h"
#include "settings/Environment.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace morvik {

namespace dsel {

// Gives the operation name that RunModuleOp reports, e.g. "Execute" becomes
// "TDataSentakuListCtl.Execute".
std::string label(const char* operation) {
    return std::string("TDataSentakuListCtl.") + operation;
}

std::string normalPath(const std::string& path) {
    return platform::fromStoredPath(path);
}

// Strips trailing slashes but keeps a lone "/", so "C:/a/b//" becomes "C:/a/b" while "/" stays
// "/".
std::string normalFolder(const std::string& path) {
    std::string p = normalPath(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Upper-cases the path so that it can be compared with the UPPER(column) the queries match
// against.
std::string pathKey(const std::string& path) {
    return asciiUpper(normalPath(path));
}

std::string lastFolderName(const std::string& path) {
    return platform::extractFileName(normalFolder(path));
}

std::string parentFolder(const std::string& path) {
    return platform::extractFileDir(normalFolder(path));
}

std::string driveLetter(const std::string& path) {
    // A share is known by its mapped drive, whether the path names its mount or its universal name.
    const platform::DriveMap drives;
    const platform::MappedDrive* drive = drives.driveOf(path);
    if (!drive) drive = drives.driveOfUniversalName(path);
    if (drive) return std::string(1, drive->letter);
    // An empty path, or one whose first byte is not ASCII, has no letter and gets a single space.
    if (path.empty()) return " ";
    const unsigned char c = static_cast<unsigned char>(path[0]);
    if (c >= 0x80) return " ";
    return std::string(1, path[0]);
}

// Puts LikeEscapeChar in front of each "%", "_" and escape character, so "a_b" becomes "a", the
// escape character, then "_b", which matches only itself in a LIKE ... ESCAPE pattern.
std::string likeEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == LikeEscapeChar) out += LikeEscapeChar;
        out += c;
    }
    return out;
}

// Gives 0 for text that does not parse or that lies outside int, e.g. "3000000000" gives 0, so
// callers cannot tell a failure from a real 0.
int numberOf(const std::string& text) {
    long long v = 0;
    if (!parseDecimal(text, v)) return 0;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(v);
}

// Compares whole path components after lexical normalisation, so "C:/x/y" lies inside "C:/x" but
// "C:/xy" does not. A path counts as inside itself, and either path being empty gives false.
bool isSameOrInside(const std::string& inner, const std::string& outer) {
    auto parts = [](const std::string& path) {
        std::vector<std::string> out;
        for (const fs::path& part : fs::path(normalFolder(path)).lexically_normal())
            if (!part.empty()) out.push_back(part.string());
        return out;
    };
    if (inner.empty() || outer.empty()) return false;
    const std::vector<std::string> in = parts(inner), out = parts(outer);
    return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

} // namespace dsel

using namespace dsel;

namespace {

// Failure messages that RunModuleOp reports when a catalogue read or write fails.
const char* const MsgListGet = "データリストの取得に失敗しました。";
const char* const MsgListInsert = "データリストの追加に失敗しました。";
const char* const MsgListUpdate = "データリストの更新に失敗しました。";
const char* const MsgListDelete = "データリストの削除に失敗しました。";
const char* const MsgChildGet = "(子)データリストの取得に失敗しました。";
const char* const MsgChildUpdate = "(子)データリストの更新に失敗しました。";
const char* const MsgChildDelete = "(子)データリストの削除に失敗しました。";
const char* const MsgMaxRec = "最大のレコー番号の取得に失敗しました。";
const char* const MsgTorokuCheck = "データリストの登録チェックに失敗しました。";

// The kinds that stand at the top of the list and own a working folder named after their number;
// see LocalDataPath.
bool isParentKind(int gassan) {
    return gassan == GassanNormal || gassan == GassanConsolidated || gassan == GassanBranches;
}
bool isMember(const TDataListRec& row) {
    return row.GASSAN == GassanMember;
}

// "yyyy/mm/dd" (also without leading zeros) as a date; 0 when the text is not a date.
platform::SerialDate parseYmd(const std::string& text) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Stops at a fourth field, and stops before a field can grow past six digits, so that
            // the multiplication below cannot overflow int.
            if (n > 2 || parts[n] > 99999) return 0;
            parts[n] = parts[n] * 10 + (c - '0');
            digit = true;
        } else if (c == '/' && digit && n < 2) {
            ++n;
            digit = false;
        } else {
            return 0;
        }
    }
    // Example: "2024/4/1" leaves parts {2024, 4, 1} and n = 2, and is then checked as a calendar
    // date and encoded. "2024/4" stops here with 0.
    if (n != 2 || !digit) return 0;
    if (!platform::isValidDate(parts[0], parts[1], parts[2])) return 0;
    return platform::encodeDate(parts[0], parts[1], parts[2]);
}

// Zero-pads to at least two digits: 5 gives "05" and 123 stays "123".
std::string format2(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

// Zero-pads to at least four digits: REC 12 gives "0012", the working-folder name that
// LocalDataPath builds.
std::string format4(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", n);
    return buf;
}

// One order of the list: the grid column that offers it and its ORDER BY, ascending and descending.
struct TSortOrder {
    // Key that sortOrderOf looks the entry up by.
    TSortKind Kind;
    // Grid column whose header selects this order; SortKindOfColumn maps back from it.
    int GridColumn;
    const char* Ascending;
    const char* Descending;
    std::string orderBy(bool descending) const { return descending ? Descending : Ascending; }
};

// The first entry is the order of any column that offers none of its own.
constexpr TSortOrder SortOrders[] = {
    {TSortKind::Number, 0, "ORDER BY REC", "ORDER BY REC DESC"},
    {TSortKind::Code, 1, "ORDER BY DATACODE,REC", "ORDER BY DATACODE DESC,REC DESC"},
    {TSortKind::Name, 2, "ORDER BY ENTTEXT,NENDO DESC,REC", "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC"},
    {TSortKind::Year, 3, "ORDER BY NENDO,REC", "ORDER BY NENDO DESC,REC DESC"},
    {TSortKind::Period, 4, "ORDER BY KISHU,REC", "ORDER BY KISHU DESC,REC DESC"},
    {TSortKind::Folder, 5, "ORDER BY UPPER(PASNAME),REC", "ORDER BY UPPER(PASNAME) DESC,REC DESC"},
    {TSortKind::Version, 6, "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
     "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"},
};

// Unknown kinds, including OwnOrder, fall back to the number order.
const TSortOrder& sortOrderOf(TSortKind kind) {
    for (const TSortOrder& order : SortOrders)
        if (order.Kind == kind) return order;
    return SortOrders[0];
}

} // namespace

// A column without an entry of its own sorts by number.
TSortKind SortKindOfColumn(int column) {
    for (const TSortOrder& order : SortOrders)
        if (order.GridColumn == column) return order.Kind;
    return SortOrders[0].Kind;
}

// Clicking the current column again flips its direction, while a new column always starts
// ascending. Example: column 2 descending, then a click on 2 gives ascending, and a click on 3
// gives column 3 ascending.
void ToggleSort(int column, int& sortColumn, bool& descending) {
    descending = column == sortColumn ? !descending : false;
    sortColumn = column;
}

// Creates the data-information object through the data module and stamps it with the numeric value
// of the connection mode.
std::unique_ptr<TDataInfomation> NewDataInfo(TConnectMode mode) {
    std::unique_ptr<TDataInfomation> info = DM().NewDataInfomation();
    info->Mode = ModeValue(mode);
    return info;
}

// ---- construction and lists
// -----------------------------------------------------------------------------------

TDataSentakuListCtl::TDataSentakuListCtl() : EraMode(SysDef().Options.EraCalendar()) {
    // Runs with whatever ConnectMode holds at construction; a caller that changes ConnectMode
    // later must call SetDataPlace again.
    SetDataPlace(0);
}

void TDataSentakuListCtl::SetDataPlace(int place) {
    // Only a client works per data place; every other mode uses place 0, so the DATAPLACEREC
    // filters in the queries below stay off.
    DataPlaceRec = ConnectMode == TConnectMode::Client ? place : 0;
    TableName = listTable(DataPlaceRec).name();
}

void TDataSentakuListCtl::ClearLists() {
    Rows.clear();
    RowCount = 0;
    AllChildren.clear();
    AllChildCount = 0;
}

std::string TDataSentakuListCtl::periodTextOf(platform::SerialDate from, platform::SerialDate to) const {
    return PeriodText(from, to, EraMode, EraList());
}

// The derived fields of a row just read from a list.
void TDataSentakuListCtl::finishListRow(TDataListRec& row) const {
    // Rows read from the database take the current catalogue group, and their display name starts
    // as ENTTEXT.
    row.GROUPID = Env().CatalogueGroupId;
    row.PeriodText = periodTextOf(row.KISHU, row.KIMATU);
    row.DisplayName = row.ENTTEXT;
    // LocalPath depends on NETDRIVE, REC, GASSAN and PASNAME, so it has to be set after the read
    // fills them in.
    row.LocalPath = LocalDataPath(row);
    // A row whose registered folder is its own working folder is local.
    if (row.PASNAME == row.LocalPath) row.NETDRIVE = 0;
}

bool TDataSentakuListCtl::Execute(int excludeReceived, TSortKind sortKind, const std::string& ownOrderBy,
                                  bool descending) {
    // In server-list mode the lists are left as they are and the call counts as a success.
    if (ServerListMode) return true;
    ClearLists();
    // Taken (KYOYULOCK=1) rows are hidden only for a non-client connection that asks for it with
    // excludeReceived == 1.
    const bool excludeTaken = ConnectMode != TConnectMode::Client && excludeReceived == 1;
    const CatalogueTable& table = listTable(DataPlaceRec);

    // Builds the same optional filters into every parent query, so that the count query and the
    // row queries see the same filter set.
    auto optionalClauses = [&](std::vector<std::string>& sql) {
        if (excludeTaken) sql.push_back("AND (KYOYULOCK<>1)");
        if (NendoFilter > 0) sql.push_back("AND (NENDO=:NENDO)");
        if (!ShougouFilter.empty()) sql.push_back("AND (SHOUGOU=:SHOUGOU)");
        if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
    };
    // Binds only the parameters that optionalClauses actually put into the SQL.
    auto bindFilters = [&](FbQuery& q) {
        q.setInteger("GROUPID", Env().CatalogueGroupId);
        if (q.paramExists("NENDO")) q.setInteger("NENDO", NendoFilter);
        if (q.paramExists("SHOUGOU")) q.setText("SHOUGOU", ShougouFilter);
        if (q.paramExists("DATAPLACEREC")) q.setInteger("DATAPLACEREC", DataPlaceRec);
    };
    auto readParents = [&](FbQuery& q) {
        q.open();
        while (q.next()) {
            TDataSentakuRec row;
            table.read(q, row);
            // Parent rows always carry member number 0.
            row.ROWNO = 0;
            finishListRow(row);
            Rows.push_back(std::move(row));
        }
        q.close();
    };

    // Sorted by a column, the rows that hold data come first; the others follow in number order.
    const bool byColumn = sortKind != TSortKind::Number && sortKind != TSortKind::OwnOrder;
    // OwnOrder uses the caller's ORDER BY as given, which may be empty and then leaves the order
    // to the database.
    const std::string namedOrder =
        sortKind == TSortKind::OwnOrder ? ownOrderBy : sortOrderOf(sortKind).orderBy(descending);

    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("Execute"), MsgListGet, TOpFailure::Report, [&] {
            FbQuery q(DM().IBTransactionDEF);
            {
                std::vector<std::string> sql = {"SELECT COUNT(REC) AS RECCNT FROM " + TableName};
                if (ListFilter == TListFilter::WithData)
                    sql.push_back("WHERE (GROUPID=:GROUPID) AND (ENTTEXT<>'')");
                else if (ListFilter == TListFilter::WithoutData)
                    sql.push_back("WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')");
                else
                    sql.push_back("WHERE (GROUPID=:GROUPID)");
                optionalClauses(sql);
                q.setSql(sql);
                bindFilters(q);
                q.open();
                // The count only pre-sizes Rows. It ignores the named/empty split, so it can
                // exceed the rows that are read.
                if (q.next()) Rows.reserve(static_cast<std::size_t>(std::max(0, q.asInteger(0))));
                q.close();
            }
            if (ListFilter != TListFilter::WithoutData) {
                std::vector<std::string> sql = table.select({"WHERE (GROUPID=:GROUPID)"});
                // A column sort reads only the named rows here; their empty rows come from the
                // second query. Example: a Code sort with no filter gives named rows by DATACODE,
                // then empty rows by REC.
                if (ListFilter == TListFilter::WithData || byColumn) sql.push_back("AND (ENTTEXT<>'')");
                optionalClauses(sql);
                if (!namedOrder.empty()) sql.push_back(namedOrder);
                q.setSql(sql);
                bindFilters(q);
                readParents(q);
            }
            // The rows without data follow the named ones in number order (by folder for the folder sort).
            // With the empty-rows filter they are the whole list, whatever the sort.
            const bool emptyPart =
                (byColumn && ListFilter != TListFilter::WithData) || ListFilter == TListFilter::WithoutData;
            if (emptyPart) {
                std::vector<std::string> sql = table.select({"WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')"});
                optionalClauses(sql);
                if (sortKind == TSortKind::Folder)
                    sql.push_back(descending ? "ORDER BY PASNAME DESC,REC DESC" : "ORDER BY PASNAME,REC");
                else if (sortKind == TSortKind::OwnOrder && !ownOrderBy.empty())
                    sql.push_back(ownOrderBy);
                else
                    sql.push_back(descending ? "ORDER BY REC DESC" : "ORDER BY REC");
                q.setSql(sql);
                bindFilters(q);
                readParents(q);
            }
            // RowCount covers the parent rows only, taken before any member is read.
            RowCount = static_cast<int>(Rows.size());

            // Members are not filtered by data place: they belong to whichever parent was loaded.
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST", "WHERE (GROUPID=:GROUPID)"});
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.open();
            if (q.next()) AllChildren.reserve(static_cast<std::size_t>(std::max(0, q.asInteger(0))));
            q.close();

            // The REC,PASNAME order makes the members of one parent arrive together and sorted by
            // folder.
            q.setSql(ChildDataList.select({"WHERE (GROUPID=:GROUPID)", "ORDER BY REC,PASNAME"}));
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            loadMembers(q, [&](const FbQuery& result, TDataListRec& child) {
                ChildDataList.read(result, child);
                finishListRow(child);
            });
        });
}

// Builds a REC-to-index map of the loaded parents so that each member finds its parent without a
// linear search. The readMember callback fills each row.
void TDataSentakuListCtl::loadMembers(FbQuery& q,
                                      const std::function<void(const FbQuery&, TDataListRec&)>& readMember) {
    std::map<int, std::size_t> firstParent;
    for (std::size_t i = 0; i < Rows.size(); ++i)
        firstParent.emplace(Rows[i].REC, i);
    q.open();
    while (q.next()) {
        TDataListRec child;
        readMember(q, child);
        // Every member goes into AllChildren, even one whose parent was filtered out of Rows.
        AllChildren.push_back(child);
        auto it = firstParent.find(child.REC);
        if (it != firstParent.end()) {
            TDataSentakuRec& parent = Rows[it->second];
            parent.Children.push_back(child);
            // ChildCount is kept equal to Children.size() after each append.
            parent.ChildCount = static_cast<int>(parent.Children.size());
        }
    }
    q.close();
    AllChildCount = static_cast<int>(AllChildren.size());
}

// ---- single rows
// ---------------------------------------------------------------------------------------------

bool TDataSentakuListCtl::GetDataListRecord(int mode, TDataListRec& row, bool show) {
    if (ServerListMode) return true;
    std::string wanted;
    // Mode 1 looks the row up by its folder (row.PASNAME), and mode 0 by REC (plus ROWNO for a
    // member). Any other mode resets the row and fails.
    if (mode == 1) {
        wanted = normalFolder(row.PASNAME);
        // Resolves a working folder to its registered path first. This can rewrite row.PASNAME and
        // row.REC, so the folder to compare against is saved beforehand.
        if (!GetLocalPathToData(row.PASNAME, row)) {
            InitDataListRec(row, {});
            return false;
        }
    } else if (mode != 0) {
        InitDataListRec(row, {});
        return false;
    }
    bool found = false;
    const bool ok = RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Read, label("GetDataListRecord"), MsgListGet, ReportIf(show), [&] {
            FbQuery q(DM().IBTransactionDEF);
            // Whether the row is a member comes from the GASSAN the caller set before the call,
            // not from what the query returns.
            const bool member = isMember(row);
            const CatalogueTable& table = member ? ChildDataList : listTable(DataPlaceRec);
            std::vector<std::string> sql = table.select();
            if (mode == 1)
                sql.push_back(std::string("WHERE (GROUPID=:GROUPID) AND (UPPER(") + PasCol + ")=:PASNAME)");
            else if (member)
                sql.push_back("WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)");
            else
                sql.push_back("WHERE (REC=:REC) AND (GROUPID=:GROUPID)");
            // Member rows are never filtered by data place, which matches Execute.
            if (!member && DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
            q.setSql(sql);
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            if (mode == 0) {
                q.setInteger("REC", row.REC);
                if (q.paramExists("ROWNO")) q.setInteger("ROWNO", row.ROWNO);
            } else {
                q.setText("PASNAME", pathKey(row.PASNAME));
            }
            if (q.paramExists("DATAPLACEREC")) q.setInteger("DATAPLACEREC", DataPlaceRec);
            q.open();
            while (q.next()) {
                table.read(q, row);
                // A parent row has no member number, whatever the record held before.
                if (!member) row.ROWNO = 0;
                finishListRow(row);
                found = true;
                // Several rows can share a path. The loop stops at the one whose LocalPath is the
                // requested folder; otherwise the last row read is kept, and found is still true.
                if (mode == 1 && row.LocalPath == wanted) break;
            }
            q.close();
        });
    return ok && found;
}

bool TDataSentakuListCtl::GetLocalPathToData(const std::string& path, TDataListRec& row) {
    if (ServerListMode) return true;
    // PASNAME is normalised even when the call then fails or leaves early.
    row.PASNAME = normalPath(path);
    if (FullTrim(path).empty()) return false;
    // A client has no working folders, so the given path already is the registered one.
    if (ConnectMode == TConnectMode::Client) return true;
    // Resolving to the universal name lets a mapped drive letter and its share name match the same
    // registered row.
    const std::string unc = platform::DriveMap().universalName(row.PASNAME);
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("GetLocalPathToData"), {}, TOpFailure::Report, [&] {
            FbQuery q(DM().IBTransactionDEF);
            q.setSql({std::string("SELECT COUNT(REC) AS RECCNT FROM ") +
                          (isMember(row) ? "CHILD_DATALIST" : "DATALIST"),
                      std::string("WHERE (GROUPID=:GROUPID) AND (UPPER(") + PasCol + ")=:PASNAME)"});
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.setText("PASNAME", pathKey(unc));
            q.open();
            const int count = q.next() ? q.asInteger(0) : 0;
            q.close();
            // A path on a network drive is never a local working folder.
            if (count != 0 || unc != row.PASNAME) return;
            // Not registered as it is: a local working folder, named by its catalogue number.
            if (!isMember(row)) {
                // The working folder is named after the row number, e.g. ".../0012" gives REC 12
                // when numberOf accepts the leading zeros. The registered PASNAME of that row
                // replaces the local path.
                row.REC = numberOf(lastFolderName(unc));
                q.setSql({"SELECT PASNAME FROM DATALIST", "WHERE (REC=:REC)"});
                q.setInteger("REC", row.REC);
                q.open();
                if (q.next()) row.PASNAME = normalPath(q.asText(0));
                q.close();
            } else {
                // A member's working folder sits inside its parent's, so REC comes from the parent
                // folder name. The member is the one whose own last folder name matches, ignoring
                // ASCII case.
                row.REC = numberOf(lastFolderName(parentFolder(unc)));
                const std::string member = asciiUpper(lastFolderName(unc));
                q.setSql({"SELECT PASNAME FROM CHILD_DATALIST", "WHERE (REC=:REC)"});
                q.setInteger("REC", row.REC);
                q.open();
                while (q.next()) {
                    const std::string candidate = normalPath(q.asText(0));
                    if (asciiUpper(lastFolderName(candidate)) == member) {
                        row.PASNAME = candidate;
                        break;
                    }
                }
                q.close();
            }
            // LocalPath is recomputed only when a working folder was resolved here; the early
            // returns above leave it as it was.
            row.LocalPath = LocalDataPath(row);
        });
}

bool TDataSentakuListCtl::ConvLocalPathToSharePath(const std::string& localPath, std::string& sharePath,
                                                   int& kyoyuLock, int& netDrive) {
    if (ServerListMode) return true;
    // The outputs start as the identity mapping with no lock and no network flag, and that is what
    // a client or an empty path gets.
    sharePath = localPath;
    kyoyuLock = 0;
    netDrive = 0;
    if (localPath.empty()) return false;
    if (ConnectMode == TConnectMode::Client) return true;
    const std::string path = normalPath(localPath);
    const std::string unc = platform::DriveMap().universalName(path);
    sharePath = path;
    std::string registered = path;
    int lock = 0, net = 0;
    const bool ok = RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("ConvLocalPathToSharePath"), {}, TOpFailure::Report,
        [&] {
            FbQuery q(DM().IBTransactionDEF);
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM DATALIST",
                      std::string("WHERE (GROUPID=:GROUPID1) AND (UPPER(") + PasCol + ")=:PASNAME1)", "UNION",
                      "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                      std::string("WHERE (GROUPID=:GROUPID2) AND (UPPER(") + PasCol + ")=:PASNAME2)"});
            q.setInteger("GROUPID1", Env().CatalogueGroupId);
            q.setInteger("GROUPID2", Env().CatalogueGroupId);
            q.setText("PASNAME1", pathKey(unc));
            q.setText("PASNAME2", pathKey(unc));
            q.open();
            // Sums the count rows that the UNION of the parent and member tables returns.
            long long sum = 0;
            while (q.next())
                sum += q.asInteger(0);
            q.close();
            // A path on a network drive converts to itself.
            if (sum != 0 || unc != path) return;
            // A working folder "<...>/DATA/<number>[/<member>]": the registered path of row <number>.
            std::string recText, memberName;
            SplitDataPath(unc, recText, memberName);
            q.setSql({"SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST", "WHERE REC=:REC"});
            q.setInteger("REC", numberOf(recText));
            q.open();
            if (q.next()) {
                // Example: "<...>/DATA/0012/B" splits into "0012" and "B". If row 12 is registered
                // at a share folder, the result is that folder with "/B" appended, plus that row's
                // NETDRIVE and KYOYULOCK.
                registered = normalFolder(q.asText("PASNAME"));
                net = q.asInteger("NETDRIVE");
                lock = q.asInteger("KYOYULOCK");
                if (!memberName.empty()) registered += "/" + memberName;
            }
            q.close();
        });
    // The outputs are written only after a successful operation; on failure sharePath keeps the
    // normalised input and both flags stay 0.
    if (!ok) return false;
    sharePath = registered;
    kyoyuLock = lock;
    netDrive = net;
    return true;
}

int TDataSentakuListCtl::GetRecOfPath(const std::string& path) {
    if (FullTrim(path).empty()) return 0;
    // Outside client mode the number is read straight from the folder path; only a client asks the
    // database.
    if (ConnectMode != TConnectMode::Client) {
        std::string recText, rowText;
        SplitDataPath(path, recText, rowText);
        return numberOf(recText);
    }
    TDataListRec row;
    InitDataListRec(row, path);
    // The lookup's own result is ignored, and its failure path resets the row. The caller gets
    // whatever REC the row holds afterwards.
    GetDataListRecord(1, row, true);
    return row.REC;
}

int TDataSentakuListCtl::FindRecByPath(const std::string& path) {
    int rec = 0;
    // PassOn lets a database failure reach the catch below, so any error comes back as 0 with no
    // message.
    try {
        RunModuleOp(DM().IBTransactionDEF, TOpKind::Read, label("FindRecByPath"), {}, TOpFailure::PassOn,
                    [&] {
                        FbQuery q(DM().IBTransactionDEF);
                        std::vector<std::string> sql = {"SELECT REC FROM " + TableName,
                                                        std::string("WHERE (") + PasCol + "=:PASNAME)"};
                        if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
                        q.setSql(sql);
                        q.setText("PASNAME", normalPath(path));
                        if (DataPlaceRec > 0) q.setInteger("DATAPLACEREC", DataPlaceRec);
                        q.open();
                        if (q.next()) rec = q.asInteger(0);
                        q.close();
                    });
    } catch (...) {
        rec = 0;
    }
    return rec;
}

// True only when the count succeeded and at least one row of the current group (and place) has
// this path, ignoring case.
bool TDataSentakuListCtl::IsDataPathToroku(const std::string& path) {
    if (ServerListMode) return true;
    int count = 0;
    const bool ok =
        RunModuleOp(DM().IBTransactionDEF, TOpKind::Read, label("IsDataPathToroku"), MsgTorokuCheck,
                    TOpFailure::Report, [&] {
                        FbQuery q(DM().IBTransactionDEF);
                        std::vector<std::string> sql = {"SELECT COUNT(REC) AS RECCNT FROM " + TableName,
                                                        std::string("WHERE (GROUPID=:GROUPID) AND (UPPER(") +
                                                            PasCol + ")=:PASNAME)"};
                        if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
                        q.setSql(sql);
                        q.setInteger("GROUPID", Env().CatalogueGroupId);
                        q.setText("PASNAME", pathKey(path));
                        if (DataPlaceRec > 0) q.setInteger("DATAPLACEREC", DataPlaceRec);
                        q.open();
                        if (q.next()) count = q.asInteger(0);
                        q.close();
                    });
    return ok && count > 0;
}

// Returns the highest REC in the group (and place) plus n, e.g. highest 12 with n = 1 gives 13.
// Gives 0 in server-list mode or on failure.
int TDataSentakuListCtl::GetDataFolderName(int n) {
    if (ServerListMode) return 0;
    int result = 0;
    const bool ok = RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Read, label("GetDataFolderName"), MsgMaxRec, TOpFailure::Report, [&] {
            FbQuery q(DM().IBTransactionDEF);
            std::vector<std::string> sql = {"SELECT MAX(REC) AS RECMAX FROM " + TableName,
                                            "WHERE (GROUPID=:GROUPID)"};
            if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
            q.setSql(sql);
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            if (DataPlaceRec > 0) q.setInteger("DATAPLACEREC", DataPlaceRec);
            q.open();
            const int highest = q.next() ? q.asInteger(0) : 0;
            q.close();
            result = highest + n;
        });
    return ok ? result : 0;
}

bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& row, bool show) {
    if (ServerListMode) return true;
    if (FullTrim(row.PASNAME).empty()) return false;
    // The stand-alone catalogue's rows exist from the start; they are only ever filled and cleared.
    if (ConnectMode != TConnectMode::Client) return true;
    // The new number comes from MAX(REC) in a separate operation, so it is read before the
    // insert's own operation begins.
    const int rec = GetDataFolderName(1);
    // GetDataFolderName reports its own failure with 0; a row numbered from it would collide.
    if (rec <= 0) return false;
    // REC is written into the caller's row even if the insert then fails.
    row.REC = rec;
    return RunModuleOp(DM().IBTransactionDEF, TOpKind::Write, label("InsertDataListRecord"), MsgListInsert,
                       ReportIf(show), [&] {
                           FbQuery q(DM().IBTransactionDEF);
                           const CatalogueTable& table = listTable(DataPlaceRec);
                           q.setSql(table.insert());
                           table.bind(q, row);
                           // Binds the data place only when the table's insert SQL names it.
                           if (q.paramExists("DATAPLACEREC")) q.setInteger("DATAPLACEREC", DataPlaceRec);
                           q.execute();
                       });
}

bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& row, int alsoName, bool show) {
    if (ServerListMode) return true;
    // A row with no number or no path is never written.
    if (row.REC == 0 || FullTrim(row.PASNAME).empty()) return false;
    // Members are routed to the member table, and their upsert there is done only outside client
    // mode.
    if (isMember(row)) return UpdateDataListChildRecord(row, show, alsoName);
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("UpdateDataListRecord"), MsgListUpdate, ReportIf(show),
        [&] {
            FbQuery q(DM().IBTransactionDEF);
            const CatalogueTable& table = listTable(DataPlaceRec);
            std::vector<std::string> sql = table.update();
            sql.push_back("WHERE (REC=:REC)");
            if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
            q.setSql(sql);
            table.bind(q, row);
            if (q.paramExists("DATAPLACEREC")) q.setInteger("DATAPLACEREC", DataPlaceRec);
            q.execute();
            // A cleared row keeps no members.
            if (row.SHOUGOU.empty() && row.KISHU == 0 && row.KIMATU == 0) {
                q.setSql({"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID"});
                q.setInteger("REC", row.REC);
                q.setInteger("GROUPID", Env().CatalogueGroupId);
                q.execute();
            }
            // Network rows also call UpdateServerDataListRecord inside the same operation, with
            // its own failure report turned off.
            if (row.NETDRIVE == 1) UpdateServerDataListRecord(row, alsoName, false);
        });
}

bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& row, bool show) {
    if (ServerListMode) return true;
    if (FullTrim(row.PASNAME).empty()) return false;
    // Outside client mode a member is removed from the member table alone.
    if (ConnectMode != TConnectMode::Client && isMember(row)) return DeleteDataListChildRecord(row, show);
    // The pre-created rows are never deleted (the list clears them instead): only added rows of the path go.
    return RunModuleOp(DM().IBTransactionDEF, TOpKind::Write, label("DeleteDataListRecord"), MsgListDelete,
                       ReportIf(show), [&] {
                           FbQuery q(DM().IBTransactionDEF);
                           std::vector<std::string> sql = {"DELETE FROM " + TableName,
                                                           std::string("WHERE (") + PasCol +
                                                               "=:PASNAME) AND (REC>:REC)"};
                           if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
                           q.setSql(sql);
                           q.setText("PASNAME", normalPath(row.PASNAME));
                           // Rows numbered LastFixedRec or below are never matched by this delete.
                           q.setInteger("REC", LastFixedRec);
                           if (DataPlaceRec > 0) q.setInteger("DATAPLACEREC", DataPlaceRec);
                           q.execute();
                           // Runs in the same operation with reporting off. In client mode that
                           // call returns at once, so only a non-client connection clears members
                           // here.
                           DeleteDataListChildRecord(row, false);
                       });
}

// Closes the gaps that deletes leave among the added rows. Only a client adds rows, so other modes
// return at once.
void TDataSentakuListCtl::CompactRecNumbers() {
    if (ConnectMode != TConnectMode::Client || ServerListMode) return;
    RunModuleOp(DM().IBTransactionDEF, TOpKind::Write, label("CompactRecNumbers"), {}, TOpFailure::PassOn,
                [&] {
                    FbQuery q(DM().IBTransactionDEF);
                    std::vector<std::string> sql = {"SELECT REC FROM " + TableName, "WHERE (REC>:REC)"};
                    if (DataPlaceRec > 0) sql.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
                    sql.push_back("ORDER BY REC");
                    q.setSql(sql);
                    q.setInteger("REC", LastFixedRec);
                    if (DataPlaceRec > 0) q.setInteger("DATAPLACEREC", DataPlaceRec);
                    // All numbers are read before any update, so renumbering cannot disturb the
                    // rows still being read.
                    std::vector<int> recs;
                    q.open();
                    while (q.next())
                        recs.push_back(q.asInteger(0));
                    q.close();

                    FbQuery renumber(DM().IBTransactionDEF);
                    std::vector<std::string> update = {"UPDATE " + TableName + " SET REC=:NEWREC",
                                                       "WHERE (REC=:OLDREC)"};
                    if (DataPlaceRec > 0) update.push_back("AND (DATAPLACEREC=:DATAPLACEREC)");
                    renumber.setSql(update);
                    // Ascending order: every lower number a row moves to is free by then.
                    int expected = LastFixedRec + 1;
                    for (int rec : recs) {
                        if (rec != expected) {
                            renumber.setInteger("NEWREC", expected);
                            renumber.setInteger("OLDREC", rec);
                            if (DataPlaceRec > 0) renumber.setInteger("DATAPLACEREC", DataPlaceRec);
                            renumber.execute();
                        }
                        ++expected;
                    }
                });
}

bool TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& row, bool show) {
    // Members exist only outside client mode; in client or server-list mode the row is left
    // untouched.
    if (ServerListMode || ConnectMode == TConnectMode::Client) return true;
    // Only consolidated and branch rows own members; any other kind gets an empty member list.
    if (row.GASSAN != GassanConsolidated && row.GASSAN != GassanBranches) {
        row.Children.clear();
        row.ChildCount = 0;
        return true;
    }
    TDataListArray children;
    const bool ok = RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Read, label("GetDataListChildRecord"), MsgChildGet, ReportIf(show),
        [&] {
            FbQuery q(DM().IBTransactionDEF);
            q.setSql({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                      "WHERE (REC=:REC) AND (GROUPID=:GROUPID)"});
            q.setInteger("REC", row.REC);
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.open();
            if (q.next()) children.reserve(static_cast<std::size_t>(std::max(0, q.asInteger(0))));
            q.close();
            q.setSql(ChildDataList.select({"WHERE (REC=:REC) AND (GROUPID=:GROUPID)", "ORDER BY PASNAME"}));
            q.setInteger("REC", row.REC);
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.open();
            while (q.next()) {
                TDataListRec child;
                ChildDataList.read(q, child);
                finishListRow(child);
                children.push_back(std::move(child));
            }
            q.close();
        });
    // Replaces the members even when the operation failed, so a failure can leave an empty or
    // partial list beside a false result.
    row.Children = std::move(children);
    row.ChildCount = static_cast<int>(row.Children.size());
    return ok;
}

// Inserts the member when no row with its REC, ROWNO and group exists yet, and updates it
// otherwise.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& child, bool show, int alsoName) {
    if (ConnectMode == TConnectMode::Client || ServerListMode) return true;
    if (FullTrim(child.PASNAME).empty()) return false;
    return RunModuleOp(DM().IBTransactionDEF, TOpKind::Write, label("UpdateDataListChildRecord"),
                       MsgChildUpdate, ReportIf(show), [&] {
                           FbQuery q(DM().IBTransactionDEF);
                           q.setSql({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                                     "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"});
                           ChildDataList.bind(q, child);
                           q.open();
                           const int count = q.next() ? q.asInteger(0) : 0;
                           q.close();
                           if (count > 0) {
                               std::vector<std::string> sql = ChildDataList.update();
                               sql.push_back("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
                               q.setSql(sql);
                           } else {
                               q.setSql(ChildDataList.insert());
                           }
                           ChildDataList.bind(q, child);
                           q.execute();
                           // A network member also calls UpdateServerDataListChildRecord inside
                           // the same operation, with reporting off.
                           if (child.NETDRIVE == 1) UpdateServerDataListChildRecord(child, alsoName, false);
                       });
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& row, bool show) {
    if (ConnectMode == TConnectMode::Client || ServerListMode) return true;
    if (FullTrim(row.PASNAME).empty()) return false;
    return RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Write, label("DeleteDataListChildRecord"), MsgChildDelete,
        ReportIf(show), [&] {
            FbQuery q(DM().IBTransactionDEF);
            // A member removes only its own row by ROWNO; a parent removes every member under its
            // REC.
            if (isMember(row)) {
                q.setSql(
                    {"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"});
                q.setInteger("ROWNO", row.ROWNO);
            } else {
                q.setSql({"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID"});
            }
            q.setInteger("REC", row.REC);
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            q.execute();
            // Only network rows have entries in the server member list to clean up.
            if (row.NETDRIVE != 1) return;
            const std::string path = normalFolder(row.PASNAME);
            if (isMember(row)) {
                q.setSql({"DELETE FROM CHILD_SERVERDATALIST",
                          std::string("WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND ") + PasCol +
                              "=:PASNAME"});
                q.setText("PASNAME", path);
            } else {
                // Every server member below the parent folder, and nothing else: the path is a bound pattern
                // with its wildcards escaped, so quotes, "%" and "_" in folder names stand for themselves.
                q.setSql({"DELETE FROM CHILD_SERVERDATALIST",
                          std::string("WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND ") + PasCol +
                              " LIKE :PASPATTERN ESCAPE '" + LikeEscapeChar + "'"});
                // Example: parent "//srv/a_b" gives a pattern of "//srv/a", the escape character,
                // "_b/%". It matches "//srv/a_b/x" but not "//srv/a_b" itself or "//srv/aXb/x".
                q.setText("PASPATTERN", likeEscape(path + "/") + "%");
            }
            q.setInteger("GROUPID", Env().CatalogueGroupId);
            // The drive letter comes from the normalised path, the same path the PASNAME pattern
            // is built from.
            q.setText("DRIVELETTER", driveLetter(path));
            q.execute();
        });
}

// ---- row helpers
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::InitDataListRec(TDataListRec& row, const std::string& path) {
    // Starts from a value-initialised record, so no field of the previous row survives; the year
    // starts at 1.
    row = TDataListRec{};
    row.GROUPID = Env().CatalogueGroupId;
    row.NENDO = 1;
    row.PASNAME = path;
    row.LocalPath = LocalDataPath(row);
}

// The base overload resets only the TDataListRec part, so the member list and count are cleared
// here.
void TDataSentakuListCtl::InitDataListRec(TDataSentakuRec& row, const std::string& path) {
    InitDataListRec(static_cast<TDataListRec&>(row), path);
    row.Children.clear();
    row.ChildCount = 0;
}

// Dates that parseYmd rejects are stored as 0, and the period text is rebuilt from whatever dates
// result.
void TDataSentakuListCtl::copyDataFacts(const TDataInfomationRec& info, TDataListRec& row) const {
    row.DATACODE = info.Code;
    row.SHOUGOU = info.Shougou;
    row.NENDO = info.Nendo;
    row.KISHU = parseYmd(info.Kishu);
    row.KIMATU = parseYmd(info.Kimatu);
    row.PeriodText = periodTextOf(row.KISHU, row.KIMATU);
    row.DATATYPE = info.DataType;
    row.CODETYPE = info.CodeType;
    row.TANTOU = info.Tanto;
    row.VER_MAJOR = info.VerMajor;
    row.VER_MINOR1 = info.VerMinor1;
    row.VER_MINOR2 = info.VerMinor2;
    row.VER_TEXT = info.VerText;
}

void TDataSentakuListCtl::FillFromDataInfo(const TDataInfomationRec& info, TDataListRec& row) const {
    row.GROUPID = Env().CatalogueGroupId;
    copyDataFacts(info, row);
    row.ENTTEXT = info.DataListName;
    row.UPDATE_LOCK = info.UpdateLock;
    row.DATALOCK = 0;
    // Example: group 3 gives base 30000, so OpCode 30012 is stored as 12. A group of 0 or below
    // stores OpCode unchanged.
    if (info.Status == 3 && info.OpCode != 0) {
        const long long base = static_cast<long long>(Env().CatalogueGroupId) * 10000;
        row.DATALOCK = static_cast<int>(base > 0 ? info.OpCode % base : info.OpCode);
    }
    // KYOYULOCK is only ever set to 1 here and never cleared, so a row already marked keeps its
    // mark.
    if (info.ShareStatus == 2 && info.ShareOpCode == Env().OperatorCode) row.KYOYULOCK = 1;
    // Any row with a member number becomes a member, whatever GASSAN it held.
    if (row.ROWNO > 0) row.GASSAN = GassanMember;
    if (row.NETDRIVE != 0) {
        // A network row also takes SHOUGOU in place of the empty-area or new-area placeholder
        // names; a local row takes it only when ENTTEXT is empty.
        if (row.ENTTEXT.empty() || row.ENTTEXT == EmptyAreaName || row.ENTTEXT == NewAreaName)
            row.ENTTEXT = info.Shougou;
    } else if (row.ENTTEXT.empty()) {
        row.ENTTEXT = info.Shougou;
    }
    row.DisplayName = row.ENTTEXT;
    row.LocalPath = LocalDataPath(row);
}

// Numbers the members from 1 in their current order, e.g. the second member "X" is shown as "02
// X".
void TDataSentakuListCtl::NumberChildNames(TDataSentakuRec& row) {
    for (std::size_t i = 0; i < row.Children.size(); ++i)
        row.Children[i].DisplayName = format2(static_cast<int>(i) + 1) + " " + row.Children[i].ENTTEXT;
}

void TDataSentakuListCtl::RemoveChild(TDataSentakuRec& row, int index) {
    // An out-of-range index is ignored; ChildCount is kept equal to the member list's size.
    if (index < 0 || index >= static_cast<int>(row.Children.size())) return;
    row.Children.erase(row.Children.begin() + index);
    row.ChildCount = static_cast<int>(row.Children.size());
}

std::vector<std::string> TDataSentakuListCtl::ListSubFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    const std::string dir = normalFolder(folder);
    if (dir.empty()) return names;
    // A directory error ends the listing quietly, and the names gathered so far are returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // A link is not one of the data's folders (and is never followed out of the tree).
        if (it->is_symlink(e2) || !it->is_directory(e2)) continue;
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    // The order Windows lists a folder in: by name, ignoring case.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = asciiUpper(a), ub = asciiUpper(b);
        // Names equal apart from case fall back to a case-sensitive compare, so the order is
        // fixed: "b", "A", "a" sort as "A", "a", "b".
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

// Keeps the full paths in FolderList and returns a copy of it; each call replaces the previous
// list.
std::vector<std::string> TDataSentakuListCtl::ListSubFolders(const TDataListRec& row, bool local) {
    const std::string base = normalFolder(local ? row.LocalPath : row.PASNAME);
    FolderList.clear();
    for (const std::string& name : ListSubFolderNames(base))
        FolderList.push_back(platform::joinPath(base, name));
    return FolderList;
}

// Status 0 and 1 share one text, and any code outside 0 to 10 gets the unknown-state text.
std::string TDataSentakuListCtl::StatusText(int status) {
    switch (status) {
    case 0:
    case 1:
        return "－";
    case 2:
        return "使用中";
    case 3:
        return "データロック中";
    case 4:
        return "保存中";
    case 5:
        return "復元中";
    case 6:
        return "コピー中";
    case 7:
        return "貼り付け中";
    case 8:
        return "削除中";
    case 9:
        return "新規作成中";
    case 10:
        return "破損";
    default:
        return "状態不明";
    }
}

std::string TDataSentakuListCtl::LocalDataPath(const TDataListRec& row) {
    // A network row works in a folder under SysDir named after its number, e.g. REC 12 gives
    // "<SysDir>/0012", and member "//srv/p/B" gives "<SysDir>/0012/B". Other kinds, and local
    // rows, use the registered folder itself.
    if (row.NETDRIVE == 1 && !row.PASNAME.empty()) {
        const std::string work = platform::joinPath(Env().SysDir, format4(row.REC));
        if (isParentKind(row.GASSAN)) return work;
        if (row.GASSAN == GassanMember) return platform::joinPath(work, lastFolderName(row.PASNAME));
    }
    return normalFolder(row.PASNAME);
}

// ---- the catalogue refresh
// -------------------------------------------------------------------------------------

bool TDataSentakuListCtl::RefreshRowFromDataInfo(const std::string& folder, const TDataInfomationRec& info,
                                                 bool show) {
    // Server-list mode and an empty folder count as done, with nothing changed.
    if (ServerListMode || FullTrim(folder).empty()) return true;
    // A lookup by path also names the row of a working folder by its number; only a row that is really
    // opened in this folder is this folder's row.
    const std::string wanted = normalFolder(folder);
    // Each attempt resets the row. It is first looked up as a parent, then as a member, since
    // GetDataListRecord picks its table from the GASSAN set beforehand.
    auto find = [&](TDataListRec& row, int gassan) {
        InitDataListRec(row, folder);
        row.GASSAN = gassan;
        return GetDataListRecord(1, row, show) && row.REC > 0 && row.LocalPath == wanted;
    };
    TDataListRec row;
    // A folder that is no catalogue row's working folder is not refreshed, and the call reports
    // false.
    if (!find(row, GassanNormal) && !find(row, GassanMember)) return false;
    copyDataFacts(info, row);
    // A member stays a member whatever kind its own data records.
    if (!isMember(row)) row.GASSAN = info.GassanKbn;
    // Writes the row back with alsoName = 1, which for a network row also reaches the server list.
    return UpdateDataListRecord(row, 1, show);
}

// Installs a refresh callback on the data module. Each call builds a fresh controller, so no list
// state is shared between refreshes.
void InstallCatalogueRefresh(TDM& dm, std::function<int()> dataPlace) {
    dm.RefreshCatalogueRow = [dataPlace](const std::string& folder, const TDataInfomationRec& rec) {
        TDataSentakuListCtl ctl;
        // ConnectMode has to be set before SetDataPlace, which keeps the place only for a client;
        // an empty dataPlace function means place 0.
        ctl.ConnectMode = ConnectModeOf(Env().ConnectMode);
        ctl.SetDataPlace(dataPlace ? dataPlace() : 0);
        // The refresh result is dropped; failures surface only through the message that show =
        // true allows.
        ctl.RefreshRowFromDataInfo(folder, rec, true);
    };
}

} // namespace morvik
