// The column descriptions of the catalogue list tables: every statement they produce compiles against the
// system catalogue, and a record written through a table's INSERT and UPDATE comes back through its SELECT
// field by field, so a misspelt column, a column missing from a description or a column read into or bound
// from the wrong field fails here.

#include "../support/FbFixture.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "dataselect/CatalogueColumns.h"
#include "platform/DateUtil.h"
#include "settings/Environment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace morvik::test {
namespace {

using dsel::CatalogueColumn;
using dsel::CatalogueTable;

// The installation's group; a record filled for another group is still written to this one.
constexpr int Group = 10000;

struct TableCase {
    const CatalogueTable* table;
    const char* parentRows; // what the table's row refers to, or null
    bool namesAlwaysSet;    // false: ENTTEXT and SHOUGOU are set only when the names are asked for
    bool insertsUpdateLock; // false: a new row takes UPDATE_LOCK's default
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.table->name();
}

const TableCase Cases[] = {
    {&dsel::DataList, nullptr, true, false},
    {&dsel::DataListEx, "INSERT INTO DATAPLACEMAN (REC, NAME) VALUES (1, 'place')", true, false},
    {&dsel::ChildDataList, "INSERT INTO DATALIST (REC, GROUPID) VALUES (7, 10000)", true, true},
    {&dsel::ServerDataList, nullptr, false, true},
    {&dsel::ChildServerDataList,
     "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC) VALUES (10000, '/', 7)", false, true},
};

// The record's fields a list table may hold, as text, by column name; GROUPID is never read back (a list
// row takes the installation's group) and the derived fields are never read at all.
std::map<std::string, std::string> fields(const TDataListRec& r) {
    auto n = [](int v) { return std::to_string(v); };
    return {{"REC", n(r.REC)},
            {"ROWNO", n(r.ROWNO)},
            {"GROUPID", n(r.GROUPID)},
            {"ENTTEXT", r.ENTTEXT},
            {"SHOUGOU", r.SHOUGOU},
            {"PASNAME", r.PASNAME},
            {"NETDRIVE", n(r.NETDRIVE)},
            {"DATATYPE", n(r.DATATYPE)},
            {"CODETYPE", n(r.CODETYPE)},
            {"NENDO", n(r.NENDO)},
            {"KISHU", n(r.KISHU)},
            {"KIMATU", n(r.KIMATU)},
            {"DATALOCK", n(r.DATALOCK)},
            {"KYOYULOCK", n(r.KYOYULOCK)},
            {"TANTOU", n(r.TANTOU)},
            {"VER_MAJOR", n(r.VER_MAJOR)},
            {"VER_MINOR1", n(r.VER_MINOR1)},
            {"VER_MINOR2", n(r.VER_MINOR2)},
            {"VER_TEXT", r.VER_TEXT},
            {"UPDATE_LOCK", n(r.UPDATE_LOCK)},
            {"GASSAN", n(r.GASSAN)},
            {"DATACODE", r.DATACODE},
            {"DATA_STATUS", n(r.DATA_STATUS)},
            {"YOBI1", r.YOBI1},
            {"YOBI2", r.YOBI2},
            {"YOBI3", r.YOBI3},
            {"PeriodText", r.PeriodText},
            {"LocalPath", r.LocalPath},
            {"DisplayName", r.DisplayName}};
}

// A value in every field, no two alike; `variant` gives another such record with the same keys.
TDataListRec distinctRecord(int variant) {
    const std::string v = std::to_string(variant);
    const int k = variant * 100;
    TDataListRec r;
    r.REC = 7;
    r.ROWNO = 3;
    r.GROUPID = 555;
    r.ENTTEXT = "帳簿" + v;
    r.SHOUGOU = "商事" + v;
    r.PASNAME = "/srv/share/area" + v;
    r.NETDRIVE = k + 1;
    r.DATATYPE = k + 2;
    r.CODETYPE = k + 3;
    r.NENDO = k + 4;
    r.KISHU = platform::encodeDate(2025, 4, variant);
    r.KIMATU = platform::encodeDate(2026, 3, 20 + variant);
    r.DATALOCK = k + 5;
    r.KYOYULOCK = k + 6;
    r.TANTOU = k + 7;
    r.VER_MAJOR = k + 8;
    r.VER_MINOR1 = k + 9;
    r.VER_MINOR2 = k + 10;
    r.VER_TEXT = "版" + v;
    r.UPDATE_LOCK = k + 11;
    r.GASSAN = k + 12;
    r.DATACODE = "C" + v;
    r.DATA_STATUS = k + 13;
    r.YOBI1 = "Y1-" + v;
    r.YOBI2 = "Y2-" + v;
    r.YOBI3 = "Y3-" + v;
    r.PeriodText = "period" + v;
    r.LocalPath = "/local" + v;
    r.DisplayName = "display" + v;
    return r;
}

// What a read leaves alone shows as these values.
TDataListRec untouched() {
    TDataListRec r = distinctRecord(9);
    for (std::string* s :
         {&r.ENTTEXT, &r.SHOUGOU, &r.PASNAME, &r.VER_TEXT, &r.DATACODE, &r.YOBI1, &r.YOBI2, &r.YOBI3})
        *s = "untouched";
    return r;
}

TEST(CatalogueColumns, EveryProducedStatementCompilesAgainstTheCatalogue) {
    TempDir dir;
    FbAttachment db;
    db.open(catalogueFixture().freshCopy(dir), FbFixture::params());
    for (const CatalogueTable* table : dsel::catalogueTables()) {
        for (const std::vector<std::string>& sql :
             {table->select(), table->insert(), table->update(true), table->update(false)}) {
            std::string text;
            for (const std::string& line : sql)
                text += line + "\n";
            EXPECT_EQ(prepareError(db, sql), "") << text;
        }
    }
    db.detach();
}

class CatalogueRoundTrip : public ::testing::TestWithParam<TableCase> {
protected:
    void SetUp() override {
        Env().CatalogueGroupId = Group;
        db.open(catalogueFixture().freshCopy(dir), FbFixture::params());
        tx.begin();
    }
    void TearDown() override {
        if (tx.active()) tx.rollback();
        db.detach();
    }

    void exec(const std::string& sql) {
        FbQuery q(tx);
        q.setSql(sql);
        q.execute();
    }

    // Runs a produced INSERT or UPDATE with the record's values, binding the keys the controller binds
    // itself as the controller does.
    void write(const std::vector<std::string>& sql, const TDataListRec& row) {
        const CatalogueTable& table = *GetParam().table;
        FbQuery q(tx);
        q.setSql(sql);
        table.bind(q, row);
        for (const CatalogueColumn& c : table.columns()) {
            if (c.bind || !q.paramExists(c.name)) continue;
            const std::string name = c.name;
            if (name == "GROUPID")
                q.setInteger(name, Group);
            else if (name == "DRIVELETTER")
                q.setText(name, "/");
            else if (name == "DATAPLACEREC")
                q.setInteger(name, 1);
            else if (name == "REC")
                q.setInteger(name, row.REC);
            else
                ADD_FAILURE() << "a parameter nobody binds: " << name;
        }
        EXPECT_EQ(q.execute(), 1);
    }

    // The one row of the table, read through the description into a record whose fields are all set.
    TDataListRec readBack() {
        const CatalogueTable& table = *GetParam().table;
        FbQuery q(tx);
        q.setSql(table.select());
        q.open();
        TDataListRec row = untouched();
        if (!q.next()) {
            ADD_FAILURE() << "no row in " << table.name();
            return row;
        }
        table.read(q, row);
        EXPECT_FALSE(q.next());
        q.close();
        return row;
    }

    std::vector<std::string> schemaColumns() {
        FbQuery q(tx);
        q.setSql({"SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS", "WHERE RDB$RELATION_NAME=:T"});
        q.setText("T", GetParam().table->name());
        std::vector<std::string> out;
        q.open();
        while (q.next())
            out.push_back(q.asText(0));
        q.close();
        return out;
    }

    // The table's columns that a list row is read from: all but the keys the controller binds itself.
    std::set<std::string> readColumns() {
        std::set<std::string> out;
        const std::map<std::string, std::string> known = fields(TDataListRec{});
        for (const std::string& column : schemaColumns()) {
            if (column == "GROUPID" || column == "DRIVELETTER" || column == "DATAPLACEREC") continue;
            EXPECT_TRUE(known.count(column)) << "a column the record has no field for: " << column;
            out.insert(column);
        }
        EXPECT_FALSE(out.empty()) << "no such table";
        return out;
    }

    // Every field: the expected value for the table's columns, untouched otherwise.
    void expectFields(const TDataListRec& got, const std::map<std::string, std::string>& expected,
                      const char* step) {
        const std::map<std::string, std::string> actual = fields(got), kept = fields(untouched());
        for (const auto& [name, value] : actual) {
            auto it = expected.find(name);
            EXPECT_EQ(value, it != expected.end() ? it->second : kept.at(name)) << step << ": " << name;
        }
    }

    TempDir dir;
    FbAttachment db;
    FbTransaction tx{db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait}};
};

TEST_P(CatalogueRoundTrip, ARecordComesBackThroughTheSelectAfterInsertAndUpdate) {
    const TableCase& c = GetParam();
    const CatalogueTable& table = *c.table;
    if (c.parentRows) exec(c.parentRows);
    const std::set<std::string> columns = readColumns();
    const TDataListRec first = distinctRecord(1), second = distinctRecord(2);
    const std::map<std::string, std::string> one = fields(first), two = fields(second);

    write(table.insert(), first);
    std::map<std::string, std::string> expected;
    for (const std::string& column : columns)
        expected[column] = one.at(column);
    if (!c.insertsUpdateLock) expected["UPDATE_LOCK"] = "0";
    expectFields(readBack(), expected, "inserted");
    {
        FbQuery q(tx);
        q.setSql(std::string("SELECT GROUPID FROM ") + table.name());
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.asInteger(0), Group);
    }

    // Without the names: the keys stay, and so do the server lists' names.
    write(table.update(false), second);
    for (const std::string& column : columns)
        expected[column] = two.at(column);
    for (const char* key : {"REC", "ROWNO"})
        if (columns.count(key)) expected[key] = one.at(key);
    if (!c.namesAlwaysSet)
        for (const char* name : {"ENTTEXT", "SHOUGOU"})
            expected[name] = one.at(name);
    expectFields(readBack(), expected, "updated without names");

    write(table.update(true), second);
    for (const char* name : {"ENTTEXT", "SHOUGOU"})
        expected[name] = two.at(name);
    expectFields(readBack(), expected, "updated with names");
}

INSTANTIATE_TEST_SUITE_P(Tables, CatalogueRoundTrip, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.table->name()); });

} // namespace
} // namespace morvik::test
