#pragma once
// The columns of the catalogue list tables (DATALIST, DATALIST_EX, CHILD_DATALIST, SERVERDATALIST,
// CHILD_SERVERDATALIST), each table described once: which columns it has, how each is read from a result
// row into a `TDataListRec` and bound from one to a statement parameter, and in which statements it is
// written. The select lists, INSERT statements and UPDATE SET lists of the controller are produced from
// these descriptions, so a column added to a table is added in one place.
//
// Values only ever reach the statements as bound parameters: the produced texts hold column names and
// ":NAME" parameters, never a value.

#include "dataselect/z5DataSentaku.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class FbQuery;

namespace dsel {

// How a column is written by the produced statements.
enum class Written {
    Key,         // in the INSERT column list only; the WHERE clauses name it
    Value,       // in the INSERT column list and the UPDATE SET list
    NotInserted, // in the UPDATE SET list only: a new row takes the column default
    Name,        // in the INSERT column list, and in the UPDATE SET list when the names are written too
};

struct CatalogueColumn {
    const char* name = "";
    Written written = Written::Value;
    // Copies the result column at `index` into the record; null for a column that is not read.
    void (*read)(const FbQuery& q, int index, TDataListRec& row) = nullptr;
    // Sets the parameter `param` from the record; null for a column whose parameter the caller binds.
    void (*bind)(FbQuery& q, std::string_view param, const TDataListRec& row) = nullptr;
};

class CatalogueTable {
public:
    constexpr CatalogueTable(const char* name, std::span<const CatalogueColumn> columns)
        : name_(name), columns_(columns) {}

    const char* name() const { return name_; }
    std::span<const CatalogueColumn> columns() const { return columns_; }

    // {"SELECT <the read columns>", "FROM <table>"} followed by the caller's WHERE and ORDER BY lines.
    std::vector<std::string> select(std::initializer_list<std::string> clauses = {}) const;
    // {"INSERT INTO <table>(<columns>)", "VALUES(<parameters>)"}.
    std::vector<std::string> insert() const;
    // {"UPDATE <table>", "SET <column>=:<column>,..."}; the caller adds the WHERE lines. The Name columns
    // are set only `withNames`.
    std::vector<std::string> update(bool withNames = true) const;

    // Copies a row of select() into `row`, by position; the record's other fields keep their values.
    void read(const FbQuery& q, TDataListRec& row) const;
    // Binds every parameter the statement names that a column of this table binds from the record.
    void bind(FbQuery& q, const TDataListRec& row) const;

private:
    const char* name_;
    std::span<const CatalogueColumn> columns_;
};

// The standard data place's rows, and the other places' rows (DATAPLACEREC bound by the caller).
extern const CatalogueTable DataList;
extern const CatalogueTable DataListEx;
// Members of consolidated data.
extern const CatalogueTable ChildDataList;
// Areas on shared drives and their members (GROUPID, DRIVELETTER and the server's REC bound by the caller).
extern const CatalogueTable ServerDataList;
extern const CatalogueTable ChildServerDataList;

// Every described table.
std::span<const CatalogueTable* const> catalogueTables();

// The list table of a data place: DATALIST_EX above 0, else DATALIST.
inline const CatalogueTable& listTable(int dataPlace) {
    return dataPlace > 0 ? DataListEx : DataList;
}

} // namespace dsel
} // namespace morvik
