/*
 * Describes five catalogue list tables at compile time and turns the descriptions into statement
 * texts, reading and binding. Each column pairs a name and a `Written` kind with optional read and
 * bind function pointers, which are made from `TDataListRec` member pointers.
 * `CatalogueTable::select`, `insert` and `update` build texts from a table's columns. `read`
 * copies a `select` row back by position, and `bind` fills whichever parameters a statement names.
 * `read` must therefore use the same table whose `select` produced the row, because the position
 * counts only the columns that have a read function. The server variants reuse the common columns,
 * changing only their `Written` kind or their functions.
 */
#include "dataselect/CatalogueColumns.h"

#include "database/fb/FbQuery.h"
#include "dataselect/DataSentakuInternal.h"
#include "settings/Environment.h"

#include <algorithm>
#include <array>

namespace morvik::dsel {

namespace {

using Column = CatalogueColumn;

// The member pointer is a template argument, so the lambdas capture nothing and convert to the
// plain function pointers a column holds, all within a constant expression. Only REC and ROWNO
// pass `Written::Key`.
template <int TDataListRec::*Field>
constexpr Column integer(const char* name, Written written = Written::Value) {
    return {name, written, [](const FbQuery& q, int i, TDataListRec& row) { row.*Field = q.asInteger(i); },
            [](FbQuery& q, std::string_view p, const TDataListRec& row) { q.setInteger(p, row.*Field); }};
}

template <std::string TDataListRec::*Field> constexpr Column text(const char* name) {
    return {name, Written::Value,
            [](const FbQuery& q, int i, TDataListRec& row) { row.*Field = q.asText(i); },
            [](FbQuery& q, std::string_view p, const TDataListRec& row) { q.setText(p, row.*Field); }};
}

template <platform::SerialDate TDataListRec::*Field> constexpr Column date(const char* name) {
    return {name, Written::Value,
            [](const FbQuery& q, int i, TDataListRec& row) { row.*Field = q.asDate(i); },
            [](FbQuery& q, std::string_view p, const TDataListRec& row) { q.setDate(p, row.*Field); }};
}

// A key column that is neither read nor bound here: the caller binds its parameter.
constexpr Column key(const char* name) {
    // With both functions null, `select` leaves the column out, `read` does not advance its index
    // for it and `bind` skips it. `insert` still lists it, because Key is not NotInserted.
    return {name, Written::Key, nullptr, nullptr};
}

// Takes the column by value, so the shared column keeps its own kind and only the returned copy
// differs.
constexpr Column written(Column column, Written how) {
    column.written = how;
    return column;
}

// Concatenates two arrays in a constant expression. DATALIST_EX gets 1 + 25 = 26 columns, with
// DATAPLACEREC first.
template <std::size_t N, std::size_t M>
constexpr std::array<Column, N + M> joined(const std::array<Column, N>& head,
                                           const std::array<Column, M>& tail) {
    // Value-initialised first, since `std::array` needs every slot; both copies then overwrite all
    // N + M slots, the tail starting at offset N.
    std::array<Column, N + M> out{};
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(tail.begin(), tail.end(), out.begin() + N);
    return out;
}

// Stored paths may hold "\" (rows the accounting product wrote); a record holds the "/" form.
void readPath(const FbQuery& q, int i, TDataListRec& row) {
    // Shared by PASNAME and SERVER_PASNAME, so both read the same form and differ only in how they
    // bind.
    row.PASNAME = normalPath(q.asText(i));
}

// ---- the columns, each read and bound the same way in every table that has it

constexpr Column REC = integer<&TDataListRec::REC>("REC", Written::Key);
// Key, so it is inserted but never in a SET list. Only the two child tables have it.
constexpr Column ROWNO = integer<&TDataListRec::ROWNO>("ROWNO", Written::Key);
// A catalogue row belongs to the installation's group, whatever group the record was filled for.
constexpr Column GROUPID{
    "GROUPID", Written::Key, nullptr,
    [](FbQuery& q, std::string_view p, const TDataListRec&) { q.setInteger(p, Env().CatalogueGroupId); }};
constexpr Column ENTTEXT = text<&TDataListRec::ENTTEXT>("ENTTEXT");
constexpr Column SHOUGOU = text<&TDataListRec::SHOUGOU>("SHOUGOU");
// The read normalises the path but the bind writes `row.PASNAME` as held, so a row that is read
// and then written back stores the "/" form.
constexpr Column PASNAME{
    "PASNAME", Written::Value, readPath,
    [](FbQuery& q, std::string_view p, const TDataListRec& row) { q.setText(p, row.PASNAME); }};
constexpr Column NETDRIVE = integer<&TDataListRec::NETDRIVE>("NETDRIVE");
constexpr Column DATATYPE = integer<&TDataListRec::DATATYPE>("DATATYPE");
constexpr Column CODETYPE = integer<&TDataListRec::CODETYPE>("CODETYPE");
constexpr Column NENDO = integer<&TDataListRec::NENDO>("NENDO");
constexpr Column KISHU = date<&TDataListRec::KISHU>("KISHU");
constexpr Column KIMATU = date<&TDataListRec::KIMATU>("KIMATU");
constexpr Column DATALOCK = integer<&TDataListRec::DATALOCK>("DATALOCK");
constexpr Column TANTOU = integer<&TDataListRec::TANTOU>("TANTOU");
constexpr Column VER_MAJOR = integer<&TDataListRec::VER_MAJOR>("VER_MAJOR");
constexpr Column VER_MINOR1 = integer<&TDataListRec::VER_MINOR1>("VER_MINOR1");
constexpr Column VER_MINOR2 = integer<&TDataListRec::VER_MINOR2>("VER_MINOR2");
constexpr Column VER_TEXT = text<&TDataListRec::VER_TEXT>("VER_TEXT");
constexpr Column KYOYULOCK = integer<&TDataListRec::KYOYULOCK>("KYOYULOCK");
constexpr Column UPDATE_LOCK = integer<&TDataListRec::UPDATE_LOCK>("UPDATE_LOCK");
constexpr Column GASSAN = integer<&TDataListRec::GASSAN>("GASSAN");
constexpr Column DATACODE = text<&TDataListRec::DATACODE>("DATACODE");
constexpr Column DATA_STATUS = integer<&TDataListRec::DATA_STATUS>("DATA_STATUS");
constexpr Column YOBI1 = text<&TDataListRec::YOBI1>("YOBI1");
constexpr Column YOBI2 = text<&TDataListRec::YOBI2>("YOBI2");
constexpr Column YOBI3 = text<&TDataListRec::YOBI3>("YOBI3");

// The server lists number their areas per group and drive: the number is read into the record, but the
// record written is a catalogue row whose REC is its catalogue number, so the caller binds the server's.
constexpr Column SERVER_REC{"REC", Written::Key, REC.read, nullptr};
// The server lists keep a folder without a trailing delimiter.
constexpr Column SERVER_PASNAME{
    "PASNAME", Written::Value, readPath,
    [](FbQuery& q, std::string_view p, const TDataListRec& row) { q.setText(p, normalFolder(row.PASNAME)); }};

// UPDATE_LOCK in the SET list only: a new standard-place row takes the column default.
constexpr Column UPDATE_LOCK_SET = written(UPDATE_LOCK, Written::NotInserted);
// The server lists change an area's names only when asked to.
constexpr Column SERVER_ENTTEXT = written(ENTTEXT, Written::Name);
constexpr Column SERVER_SHOUGOU = written(SHOUGOU, Written::Name);
// With no read function, neither this column nor DRIVELETTER is fetched. A server `select`
// therefore starts "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,…", and `read` puts result column
// 0 into REC.
constexpr Column SERVER_GROUPID = key("GROUPID");
constexpr Column DRIVELETTER = key("DRIVELETTER");

// ---- the tables, their columns in the order of the schema

constexpr std::array DataListColumns{REC,        GROUPID,     ENTTEXT,   SHOUGOU,         PASNAME,
                                     NETDRIVE,   DATATYPE,    CODETYPE,  NENDO,           KISHU,
                                     KIMATU,     DATALOCK,    TANTOU,    VER_MAJOR,       VER_MINOR1,
                                     VER_MINOR2, VER_TEXT,    KYOYULOCK, UPDATE_LOCK_SET, GASSAN,
                                     DATACODE,   DATA_STATUS, YOBI1,     YOBI2,           YOBI3};
// The other places' rows: the standard place's columns after the place number.
constexpr std::array DataListExColumns = joined(std::array{key("DATAPLACEREC")}, DataListColumns);
// Uses the plain UPDATE_LOCK (Value), so unlike DATALIST this table both inserts and sets it.
constexpr std::array ChildDataListColumns{
    REC,       ROWNO,       GROUPID, ENTTEXT,  SHOUGOU,     PASNAME,   NETDRIVE,   DATATYPE,   CODETYPE,
    NENDO,     KISHU,       KIMATU,  DATALOCK, TANTOU,      VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT,
    KYOYULOCK, UPDATE_LOCK, GASSAN,  DATACODE, DATA_STATUS, YOBI1,     YOBI2,      YOBI3};
// Has no NETDRIVE and no KYOYULOCK. SERVER_REC reads but does not bind, so the caller's REC
// parameter stays in place.
constexpr std::array ServerDataListColumns{
    SERVER_GROUPID, DRIVELETTER, SERVER_REC,  SERVER_ENTTEXT, SERVER_SHOUGOU, SERVER_PASNAME,
    DATATYPE,       CODETYPE,    NENDO,       KISHU,          KIMATU,         DATALOCK,
    TANTOU,         VER_MAJOR,   VER_MINOR1,  VER_MINOR2,     VER_TEXT,       UPDATE_LOCK,
    GASSAN,         DATACODE,    DATA_STATUS, YOBI1,          YOBI2,          YOBI3};
constexpr std::array ChildServerDataListColumns{
    SERVER_GROUPID, DRIVELETTER, SERVER_REC, ROWNO,    SERVER_ENTTEXT, SERVER_SHOUGOU, SERVER_PASNAME,
    DATATYPE,       CODETYPE,    NENDO,      KISHU,    KIMATU,         DATALOCK,       TANTOU,
    VER_MAJOR,      VER_MINOR1,  VER_MINOR2, VER_TEXT, UPDATE_LOCK,    GASSAN,         DATACODE,
    DATA_STATUS,    YOBI1,       YOBI2,      YOBI3};

// Key columns are never set. For example, `update(false)` on SERVERDATALIST leaves ENTTEXT and
// SHOUGOU out of the SET list.
bool isSet(const Column& c, bool withNames) {
    return c.written == Written::Value || c.written == Written::NotInserted ||
           (c.written == Written::Name && withNames);
}

} // namespace

// `constinit` makes these constant-initialised, so other static initialisers may use them. The
// spans view namespace-scope arrays of static storage duration, which outlive every use.
constinit const CatalogueTable DataList{"DATALIST", DataListColumns};
constinit const CatalogueTable DataListEx{"DATALIST_EX", DataListExColumns};
constinit const CatalogueTable ChildDataList{"CHILD_DATALIST", ChildDataListColumns};
constinit const CatalogueTable ServerDataList{"SERVERDATALIST", ServerDataListColumns};
constinit const CatalogueTable ChildServerDataList{"CHILD_SERVERDATALIST", ChildServerDataListColumns};

// A fixed order over all five tables, held in a static array, so the span stays valid after the
// call.
std::span<const CatalogueTable* const> catalogueTables() {
    static constexpr const CatalogueTable* all[] = {&DataList, &DataListEx, &ChildDataList, &ServerDataList,
                                                    &ChildServerDataList};
    return all;
}

// Lists only columns with a read function, with a comma before every one but the first. For
// DATALIST this gives all 25 names in schema order.
std::vector<std::string> CatalogueTable::select(std::initializer_list<std::string> clauses) const {
    std::string list;
    for (const Column& c : columns_) {
        if (!c.read) continue;
        if (!list.empty()) list += ',';
        list += c.name;
    }
    std::vector<std::string> sql = {"SELECT " + list, std::string("FROM ") + name_};
    // Each clause stays its own line after "FROM <table>".
    sql.insert(sql.end(), clauses);
    return sql;
}

// Lists the Key, Value and Name columns, each with a parameter of the same name, which is the name
// `bind` looks up. DATALIST yields 24 columns, because UPDATE_LOCK_SET is left to its default.
std::vector<std::string> CatalogueTable::insert() const {
    std::string names, params;
    for (const Column& c : columns_) {
        if (c.written == Written::NotInserted) continue;
        if (!names.empty()) {
            names += ',';
            params += ',';
        }
        names += c.name;
        params += std::string(":") + c.name;
    }
    return {std::string("INSERT INTO ") + name_ + "(" + names + ")", "VALUES(" + params + ")"};
}

// The first qualifying column opens the text with "SET ", and each later one adds ",NAME=:NAME".
std::vector<std::string> CatalogueTable::update(bool withNames) const {
    std::string set;
    for (const Column& c : columns_) {
        if (!isSet(c, withNames)) continue;
        set += set.empty() ? "SET " : ",";
        set += std::string(c.name) + "=:" + c.name;
    }
    return {std::string("UPDATE ") + name_, set};
}

// `index` counts only columns with a read function, in table order, which is exactly the order
// `select` listed them in.
void CatalogueTable::read(const FbQuery& q, TDataListRec& row) const {
    int index = 0;
    for (const Column& c : columns_)
        if (c.read) c.read(q, index++, row);
}

// `paramExists` lets one call serve an INSERT, an UPDATE with or without names, or a WHERE that
// names only keys. For example, after `update(false)` there is no :ENTTEXT, so that column is not
// bound, while REC or GROUPID are bound whenever the WHERE names them.
void CatalogueTable::bind(FbQuery& q, const TDataListRec& row) const {
    for (const Column& c : columns_)
        if (c.bind && q.paramExists(c.name)) c.bind(q, c.name, row);
}

} // namespace morvik::dsel
