// Statements on a real embedded database: named parameters, every field type, amounts, Japanese text.

#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using platform::encodeDate;
using test::FbFixture;
using test::TempDir;

// Each test gets its own copy of the database built from layer.sql, inside its own temporary
// directory. The test attaches to it and begins one transaction that the test itself never
// commits, except where ending the transaction is what is being tested.
class FbQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // freshCopy returns the path of a copy placed inside dir, so no two tests write to the
        // same file. The attachment must be open before tr.begin(), because tr is built on att.
        att.open(FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir), FbFixture::params());
        tr.begin();
    }

    // The row of ITEMS with the given ID, opened and fetched.
    void item(FbQuery& q, int id) {
        // The ID is bound by name on every call, so one FbQuery can be reused. On return, q is
        // positioned on the row, and the as... accessors read its columns.
        q.setSql("SELECT * FROM ITEMS WHERE ID = :ID");
        q.setInteger("ID", id);
        q.open();
        ASSERT_TRUE(q.next());
    }

    // The members are built in order and destroyed in reverse: dir outlives att and tr, and att is
    // built before tr, which is constructed from it.
    TempDir dir;
    FbAttachment att;
    // Read committed with record versions and no wait. Under nowait, a lock conflict fails at once
    // instead of blocking, as the transaction tests show.
    FbTransaction tr{att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait}};
};

// ":name" text is placed in an ordinary literal, in a q'{...}' literal, in a block comment, in a
// line comment and inside 'x:y'. Only the two occurrences in the WHERE clause count as parameters.
TEST_F(FbQueryTest, NamedParametersMapToPositionsOutsideLiteralsAndComments) {
    FbQuery q(tr);
    q.setSql(
        "SELECT ID, ':NOT_A_PARAM' AS LIT, q'{:nor_this}' AS ALT /* :nor_this */ FROM ITEMS\nWHERE (ID = :ID OR ID = :Id + 1) AND COALESCE(NAME, '') <> 'x:y' -- :comment\nORDER BY ID");
    // :ID and :Id are the same parameter, so the name is listed once.
    EXPECT_EQ(q.paramNames(), std::vector<std::string>{"ID"});
    // The lower-case name still matches. Setting it fills both positions, so the WHERE clause
    // selects ID 1 and ID 1 + 1 = 2.
    q.setInteger("id", 1);
    q.open();
    std::vector<int> ids;
    while (q.next()) {
        ids.push_back(q.asInteger("ID"));
        // Literals are CHAR; the server pads them to their byte width.
        EXPECT_EQ(q.asText("LIT").substr(0, 13), ":NOT_A_PARAM ");
        EXPECT_EQ(q.asText("ALT").substr(0, 10), ":nor_this ");
    }
    // Row 3 is excluded by the parameter, and ORDER BY fixes the order of the rows that remain.
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    EXPECT_TRUE(q.eof());
    // A name that appears only inside a literal was never a parameter, so setting it throws
    // instead of being ignored.
    EXPECT_THROW(q.setInteger("NOT_A_PARAM", 1), EUsageError);
}

// :NAME is never set, so it is sent as NULL. IS NOT DISTINCT FROM treats NULL as equal to NULL, so
// the count is the number of rows with no name.
TEST_F(FbQueryTest, ParametersNotSetAreNull) {
    FbQuery q(tr);
    q.setSql("SELECT COUNT(*) FROM ITEMS WHERE NAME IS NOT DISTINCT FROM :NAME");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(0), 1); // only row 2 has no name
}

TEST_F(FbQueryTest, SqlGivenAsLinesIsJoinedWithLineBreaks) {
    FbQuery q(tr);
    // The vector form joins its lines with "\n" and adds no trailing break. addSql appends one
    // more line after a break.
    q.setSql(std::vector<std::string>{"SELECT ID", "FROM ITEMS", "WHERE ID = :ID"});
    EXPECT_EQ(q.sql(), "SELECT ID\nFROM ITEMS\nWHERE ID = :ID");
    q.addSql("AND ID > 0");
    EXPECT_EQ(q.sql(), "SELECT ID\nFROM ITEMS\nWHERE ID = :ID\nAND ID > 0");
    q.setInteger("ID", 3);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger("ID"), 3);
    EXPECT_FALSE(q.next());
    // Lines written in place, as the callers build their statements.
    q.setSql({"SELECT COUNT(*)", "FROM ITEMS"});
    EXPECT_EQ(q.sql(), "SELECT COUNT(*)\nFROM ITEMS");
}

// One column of item 1 together with its expected reading through each accessor. A zero in
// integer, currency or real means that accessor is not checked for this column.
struct FieldCase {
    const char* field;
    const char* text;
    std::int64_t integer;
    // The amount as an integer scaled by 10,000, i.e. four decimal places; for example, ID 1 reads
    // as 10000 and 1234.56 reads as 12345600.
    std::int64_t currency;
    double real;
};

TEST_F(FbQueryTest, EveryFieldTypeReadsByName) {
    // Worked numbers: AMOUNT 1234567.8912 rounds to the int64 1234568. FINE 0.000051 is 0.51 units
    // of 1/10,000 and rounds to 1. BIGNUM 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so asDouble gives 2^53.
    const FieldCase cases[] = {
        {"ID", "1", 1, 10000, 1},
        {"NAME", "固定資産 ｶﾞｿﾘﾝ", 0, 0, 0},
        {"SMALLNUM", "-12", -12, -120000, -12},
        {"BIGNUM", "9007199254740993", 9007199254740993, 0, 9007199254740992.0}, // too large for an amount
        {"AMOUNT", "1234567.8912", 1234568, 12345678912, 1234567.8912},
        {"PRICE", "1234.56", 1235, 12345600, 1234.56},
        {"FINE", "0.000051", 0, 1, 0.000051},
        {"RATE", "0.1", 0, 1000, 0.1},
        {"NOTE", "メモ: 備考", 0, 0, 0},
        {"FLAG", "True", 1, 0, 1},
    };
    FbQuery q(tr);
    item(q, 1);
    for (const FieldCase& c : cases) {
        // Each failure message from this pass of the loop names the field.
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(q.isNull(c.field));
        EXPECT_EQ(q.asText(c.field), c.text);
        // The zero entries skip these calls, so the text columns NAME and NOTE are never read
        // through the numeric accessors here.
        if (c.integer) {
            EXPECT_EQ(q.asInt64(c.field), c.integer);
        }
        if (c.currency) {
            EXPECT_EQ(q.asCurrency(c.field), c.currency);
        }
        if (c.real) {
            EXPECT_DOUBLE_EQ(q.asDouble(c.field), c.real);
        }
    }
    // Dates: a DATE and the date part of a TIMESTAMP.
    EXPECT_EQ(q.asDate("DAYDATE"), encodeDate(2024, 3, 31));
    // asText writes a DATE as year/month/day with slashes. A TIMESTAMP adds hh:mm:ss after a
    // space.
    EXPECT_EQ(q.asText("DAYDATE"), "2024/03/31");
    EXPECT_EQ(q.asDate("STAMP"), encodeDate(2024, 3, 31));
    EXPECT_EQ(q.asText("STAMP"), "2024/03/31 13:45:10");
    // CHAR keeps the padding the server gives.
    std::string code = q.asText("CODE");
    EXPECT_EQ(code.substr(0, 3), "A01");
    EXPECT_GE(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of(' ', 3), std::string::npos);
}

// Row 2 is NULL in every column except ID. Every accessor returns its empty value ("" or 0)
// instead of throwing.
TEST_F(FbQueryTest, NullFieldsReadAsEmptyValues) {
    FbQuery q(tr);
    item(q, 2);
    for (const char* f : {"NAME", "CODE", "SMALLNUM", "BIGNUM", "AMOUNT", "PRICE", "FINE", "RATE", "DAYDATE",
                          "STAMP", "NOTE", "FLAG"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(q.isNull(f));
        EXPECT_EQ(q.asText(f), "");
        EXPECT_EQ(q.asInteger(f), 0);
        EXPECT_EQ(q.asDate(f), 0);
        EXPECT_EQ(q.asDouble(f), 0);
    }
    EXPECT_EQ(q.asCurrency("AMOUNT"), 0);
    EXPECT_FALSE(q.isNull("ID"));
}

TEST_F(FbQueryTest, NegativeAmountsRescaleExactlyAndRoundHalfAwayFromZero) {
    FbQuery q(tr);
    item(q, 3);
    EXPECT_EQ(q.asCurrency("AMOUNT"), -1);
    EXPECT_EQ(q.asText("AMOUNT"), "-0.0001");
    EXPECT_EQ(q.asCurrency("PRICE"), -500);
    EXPECT_EQ(q.asText("PRICE"), "-0.05");
    EXPECT_EQ(q.asCurrency("FINE"), -20000); // -1.99995 has five places
    EXPECT_EQ(q.asText("FINE"), "-1.99995");
    EXPECT_EQ(q.asCurrency("RATE"), -25000);
}

TEST_F(FbQueryTest, FieldsReadByIndexAsByName) {
    FbQuery q(tr);
    item(q, 1);
    // Name lookup ignores case. fieldName returns the column's name in upper case.
    int amount = q.fieldIndex("amount");
    ASSERT_GE(amount, 0);
    EXPECT_EQ(q.fieldName(amount), "AMOUNT");
    EXPECT_EQ(q.asCurrency(amount), 12345678912);
    // SELECT * on ITEMS returns 13 columns.
    EXPECT_EQ(q.fieldCount(), 13);
    EXPECT_TRUE(q.fieldExists("Note"));
    EXPECT_FALSE(q.fieldExists("TEIRITU250"));
    // An unknown name gives -1 from fieldIndex, but an accessor given an unknown name or an index
    // out of range throws EUsageError.
    EXPECT_EQ(q.fieldIndex("TEIRITU250"), -1);
    EXPECT_THROW(q.asText("TEIRITU250"), EUsageError);
    EXPECT_THROW(q.asText(99), EUsageError);
    std::string reused;
    // The two-argument asText fills a string the caller already has, so a loop can reuse one
    // buffer.
    q.asText(q.fieldIndex("NAME"), reused);
    EXPECT_EQ(reused, "固定資産 ｶﾞｿﾘﾝ");
}

// Each setCurrency value is in units of 1/10,000 and is rescaled to its column's scale. 12345600
// is 1234.56 for PRICE, -19999 is -1.9999 for FINE, and 25000 is 2.5 for RATE.
TEST_F(FbQueryTest, AmountParametersReachEveryScaleExactly) {
    FbQuery up(tr);
    up.setSql("UPDATE ITEMS SET AMOUNT = :A, PRICE = :P, FINE = :F, RATE = :R WHERE ID = 2");
    up.setCurrency("A", 12345678912);
    up.setCurrency("P", 12345600);
    up.setCurrency("F", -19999);
    up.setCurrency("R", 25000);
    // execute returns the number of changed rows, here only the row with ID 2.
    EXPECT_EQ(up.execute(), 1);
    FbQuery q(tr);
    item(q, 2);
    EXPECT_EQ(q.asText("AMOUNT"), "1234567.8912");
    EXPECT_EQ(q.asCurrency("PRICE"), 12345600);
    EXPECT_EQ(q.asText("FINE"), "-1.9999");
    EXPECT_DOUBLE_EQ(q.asDouble("RATE"), 2.5);
}

// :DAY appears twice, so one setDate fills both DAYDATE and STAMP; STAMP then reads as midnight.
// BIGNUM gets -(2^53 + 1), which round-trips as int64. Columns left out of the INSERT stay NULL.
TEST_F(FbQueryTest, ValuesOfEveryKindBindToTheirColumns) {
    FbQuery ins(tr);
    ins.setSql("INSERT INTO ITEMS (ID, NAME, BIGNUM, RATE, DAYDATE, STAMP, NOTE, SMALLNUM)"
               " VALUES (:ID, :NAME, :BIG, :RATE, :DAY, :DAY, :NOTE, :SMALL)");
    ins.setInteger("ID", 10);
    ins.setText("NAME", "ｱｲｳｴｵ 全角ＡＢＣ ～－");
    ins.setInt64("BIG", -9007199254740993);
    ins.setDouble("RATE", 0.125);
    ins.setDate("DAY", encodeDate(1999, 12, 31));
    ins.setText("NOTE", "長い備考");
    ins.setText("SMALL", "7"); // the server converts a text to the column's type
    EXPECT_EQ(ins.execute(), 1);

    FbQuery q(tr);
    item(q, 10);
    EXPECT_EQ(q.asText("NAME"), "ｱｲｳｴｵ 全角ＡＢＣ ～－");
    EXPECT_EQ(q.asInt64("BIGNUM"), -9007199254740993);
    EXPECT_DOUBLE_EQ(q.asDouble("RATE"), 0.125);
    EXPECT_EQ(q.asDate("DAYDATE"), encodeDate(1999, 12, 31));
    EXPECT_EQ(q.asText("STAMP"), "1999/12/31 00:00:00");
    EXPECT_EQ(q.asText("NOTE"), "長い備考");
    EXPECT_EQ(q.asInteger("SMALLNUM"), 7);
}

TEST_F(FbQueryTest, JapaneseTextComparesOnTheServer) {
    FbQuery q(tr);
    // The same text is sent both as a parameter and inside the SQL text, and both must equal the
    // stored NAME for row 1 to match.
    q.setSql("SELECT ID FROM ITEMS WHERE NAME = :NAME AND NAME = '固定資産 ｶﾞｿﾘﾝ'");
    q.setText("NAME", "固定資産 ｶﾞｿﾘﾝ");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(0), 1);
}

// A character outside the connection's character set makes execute throw with statusCode 0, and
// the message names the parameter. Row 1 still holds its old name when read in the same
// transaction, so nothing was written.
TEST_F(FbQueryTest, TextOutsideTheConnectionCharacterSetIsRefusedBeforeWriting) {
    FbQuery q(tr);
    q.setSql("UPDATE ITEMS SET NAME = :NAME");
    q.setText("NAME", "emoji \xF0\x9F\x98\x80");
    try {
        q.execute();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
    }
    FbQuery check(tr);
    item(check, 1);
    EXPECT_EQ(check.asText("NAME"), "固定資産 ｶﾞｿﾘﾝ");
}

// Text columns convert on reading: "42" becomes an integer, and a date with spaces around it
// becomes a date. "12.34567" is 123456.7 units of 1/10,000 and rounds to 123457. Text that is
// neither a number nor a date throws EDatabaseError.
TEST_F(FbQueryTest, TextFieldsConvertToNumbersAndDates) {
    FbQuery q(tr);
    // RDB$DATABASE has exactly one row, so this returns one row of literals.
    q.setSql("SELECT '42' AS I, ' 2024/01/05 ' AS D, '12.34567' AS C, 'abc' AS BAD FROM RDB$DATABASE");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger("I"), 42);
    EXPECT_EQ(q.asDate("D"), encodeDate(2024, 1, 5));
    EXPECT_EQ(q.asCurrency("C"), 123457);
    EXPECT_DOUBLE_EQ(q.asDouble("C"), 12.34567);
    EXPECT_THROW(q.asInteger("BAD"), EDatabaseError);
    EXPECT_THROW(q.asDate("BAD"), EDatabaseError);
}

TEST_F(FbQueryTest, ExecuteReturnsTheNumberOfChangedRows) {
    FbQuery q(tr);
    q.setSql("UPDATE ITEMS SET CODE = :CODE WHERE ID >= :FROM_ID");
    q.setText("CODE", "Z");
    q.setInteger("FROM_ID", 2);
    // IDs 2 and 3 are both >= 2, so two rows change. An UPDATE leaves no row to read.
    EXPECT_EQ(q.execute(), 2);
    EXPECT_FALSE(q.hasRow());
}

TEST_F(FbQueryTest, ExecuteProcedureGivesItsOutputRow) {
    FbQuery q(tr);
    q.setSql("EXECUTE PROCEDURE ADD_COUNTER(:NAME, :STEP)");
    // The statement type is available right after setSql, before any parameter is set.
    EXPECT_EQ(q.statementType(), FbStatementType::ExecProcedure);
    q.setText("NAME", "first");
    q.setInteger("STEP", 3);
    q.execute();
    ASSERT_TRUE(q.hasRow());
    // A step of 3 yields 4, so the fixture's counter named first holds 1 beforehand.
    EXPECT_EQ(q.asInteger("NEWVAL"), 4);
    EXPECT_EQ(q.asText("NOTE"), "加算; 完了");
    // The output row stays readable after the transaction ends.
    tr.commit();
    EXPECT_EQ(q.asInteger("NEWVAL"), 4);
}

TEST_F(FbQueryTest, FetchLoopRunsToTheEndOnce) {
    FbQuery q(tr);
    q.setSql("SELECT I FROM SERIES(:N)");
    // SERIES(5) yields 1 to 5, so there are 5 rows summing to 15.
    q.setInteger("N", 5);
    q.open();
    // Right after open, eof is false even though no row has been fetched yet.
    EXPECT_FALSE(q.eof());
    int sum = 0, rows = 0;
    while (q.next()) {
        sum += q.asInteger(0);
        ++rows;
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(sum, 15);
    EXPECT_TRUE(q.eof());
    // Past the end, next keeps returning false and there is no current row, so reading a column
    // throws.
    EXPECT_FALSE(q.next());
    EXPECT_THROW(q.asInteger(0), EUsageError);
    // Opened again with another value, the prepared statement is reused.
    q.setInteger("N", 2);
    q.open();
    rows = 0;
    while (q.next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

TEST_F(FbQueryTest, ExecuteOnASelectFetchesTheFirstRow) {
    FbQuery q(tr);
    q.setSql("SELECT COUNT(*) AS N FROM ITEMS");
    // On a SELECT, execute reports 0 changed rows but fetches the first row; the fixture holds 3
    // items.
    EXPECT_EQ(q.execute(), 0);
    ASSERT_TRUE(q.hasRow());
    EXPECT_EQ(q.asInteger("N"), 3);
    FbQuery update(tr);
    update.setSql("UPDATE ITEMS SET CODE = 'X'");
    // open is only for statements that return rows. An UPDATE must go through execute.
    EXPECT_THROW(update.open(), EUsageError);
}

// The commit closes q's cursor. After a new begin, the same query reopens from the first row
// without calling setSql again.
TEST_F(FbQueryTest, EndingTheTransactionClosesTheResultSet) {
    FbQuery q(tr);
    q.setSql("SELECT ID FROM ITEMS ORDER BY ID");
    q.open();
    ASSERT_TRUE(q.next());
    tr.commit();
    EXPECT_FALSE(q.isOpen());
    EXPECT_THROW(q.next(), EUsageError);
    EXPECT_THROW(q.open(), EUsageError); // no active transaction
    tr.begin();
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(0), 1);
}

TEST_F(FbQueryTest, StatementsSurviveReconnecting) {
    FbQuery q(tr);
    q.setSql("SELECT COUNT(*) FROM ITEMS");
    q.execute();
    EXPECT_TRUE(q.prepared());
    std::string path = att.databaseName();
    // Detaching unprepares q and ends tr. After reopening and calling begin, execute prepares the
    // same SQL again.
    att.detach();
    EXPECT_FALSE(q.prepared());
    EXPECT_FALSE(tr.active());
    att.open(path, FbFixture::params());
    tr.begin();
    q.execute();
    EXPECT_EQ(q.asInteger(0), 3);
}

// The server's rejection of an unknown table carries its status code, its SQL code and a message
// that names the table.
TEST_F(FbQueryTest, ServerErrorsCarryTheirCodes) {
    FbQuery q(tr);
    q.setSql("SELECT * FROM NO_SUCH_TABLE");
    try {
        q.open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), 335544569); // isc_dsql_error
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace morvik
