// The SQL script runner and building databases from scripts.

#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbSqlScript.h"
#include "database/fb/FbTransaction.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::FbFixture;
using test::TempDir;

// Each test starts from a newly created, empty database file. value() reads through its own
// read-committed transaction, so it sees only work that the script committed.
class FbScriptTest : public ::testing::Test {
protected:
    void SetUp() override { att.create(dir.file("s.fdb"), FbFixture::params()); }

    // t is destroyed when the function returns, without a commit. The query only reads, so nothing
    // is lost.
    std::string value(const std::string& sql) {
        FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        t.begin();
        FbQuery q(t);
        q.setSql(sql);
        q.execute();
        return q.asText(0);
    }

    TempDir dir;
    FbAttachment att;
};

// Semicolons inside comments and inside the 'a;b' literal do not end a statement. After set term
// !!, the procedure body with its inner semicolons is one statement, ended by !!. SET TERM ; !!
// then restores the terminator. The count of 4 is CREATE TABLE, the two INSERTs and CREATE
// PROCEDURE; the SET TERM lines are not counted. When called, P sees two rows, so n=2.
TEST_F(FbScriptTest, RunsProcedureBodiesBetweenSetTermAndSkipsComments) {
    SqlScript script(att);
    script.runText(
        "-- a comment; with a semicolon\nCREATE TABLE T (ID INTEGER, S VARCHAR(20)); /* another; one */\nINSERT INTO T VALUES (1, 'a;b');\nset term !! ;\nCREATE PROCEDURE P (X INTEGER) RETURNS (Y VARCHAR(30)) AS\n"
        "  DECLARE N INTEGER; -- local; variable\nBEGIN\n"
        "  SELECT COUNT(*) FROM T INTO :N;\n"
        "  Y = 'x=' || :X || ';n=' || :N || ';全角';\nEND!!\nSET TERM ; !!\nINSERT INTO T VALUES (2, 'c');\n",
        "inline.sql");
    EXPECT_EQ(script.statementsExecuted(), 4);
    EXPECT_EQ(value("SELECT S FROM T WHERE ID = 1"), "a;b");
    EXPECT_EQ(value("EXECUTE PROCEDURE P(7)"), "x=7;n=2;全角");
}

TEST_F(FbScriptTest, AnErrorNamesTheLineAndStatementAndKeepsOnlyCommittedWork) {
    SqlScript script(att);
    script.runText("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n");
    try {
        script.runText("INSERT INTO T VALUES (1);\nCOMMIT WORK;\nINSERT INTO T VALUES (2);\n"
                       "\nINSERT INTO T\n"
                       "  VALUES (1);\nINSERT INTO T VALUES (3);\n",
                       "fill.sql");
        FAIL() << "the duplicate key went through";
    } catch (const EDatabaseError& e) {
        std::string m = e.what();
        EXPECT_EQ(m.rfind("fill.sql:5: INSERT INTO T\n", 0), 0u) << m;
        EXPECT_NE(m.find("PRIMARY"), std::string::npos) << m;
        EXPECT_EQ(e.statusCode(), 335544665) << m; // isc_unique_key_violation
        EXPECT_EQ(e.sqlCode(), -803) << m;
    }
    EXPECT_EQ(value("SELECT LIST(ID) FROM T"), "1");
}

// Each definition is usable by the very next statement: the domain by CREATE TABLE, and column B
// by the UPDATE. The last statement has no terminating semicolon and is still accepted.
TEST_F(FbScriptTest, DefinitionsAreUsableByTheNextStatement) {
    SqlScript script(att);
    script.runText(
        "CREATE DOMAIN CURRENCY AS NUMERIC(18,4);\nCREATE TABLE T (A CURRENCY);\nINSERT INTO T VALUES (12.3456);\nALTER TABLE T ADD B INTEGER;\nUPDATE T SET B = 5;\nSELECT A FROM T");
    EXPECT_EQ(value("SELECT A || '/' || B FROM T"), "12.3456/5");
}

// Statements that would create or connect to a database are refused, as is this bare SET TERM
// line. Each raises EDatabaseError.
TEST_F(FbScriptTest, RefusesToCreateOrConnectDatabases) {
    SqlScript script(att);
    EXPECT_THROW(script.runText("CREATE DATABASE '/tmp/x.fdb';"), EDatabaseError);
    EXPECT_THROW(script.runText("CONNECT '/tmp/x.fdb';"), EDatabaseError);
    EXPECT_THROW(script.runText("SET TERM ;"), EDatabaseError);
}

// Scripts run in list order against a new file. one.sql inserts ID 1, and two.sql copies it as ID
// 2, so the sum is 3.
TEST(FbScriptBuild, CreatesTheDatabaseFromScriptsInOrder) {
    TempDir dir;
    test::writeBytes(dir.file("one.sql"), "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\n");
    test::writeBytes(dir.file("two.sql"), "\xEF\xBB\xBFINSERT INTO T SELECT ID + 1 FROM T;\n");
    std::string path = dir.file("built.fdb");
    createDatabaseFromScripts(path, {dir.file("one.sql"), dir.file("two.sql")}, FbFixture::params());
    FbAttachment att;
    att.open(path, FbFixture::params());
    FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    FbQuery q(t);
    q.setSql("SELECT SUM(ID) FROM T");
    q.execute();
    EXPECT_EQ(q.asInteger(0), 3);
}

// The same target path is used on each pass: once for a script that fails on its second statement,
// and once for a script file that does not exist. Each error names the script, and no database
// file is left behind.
TEST(FbScriptBuild, AFailedBuildLeavesNoFileBehind) {
    TempDir dir;
    test::writeBytes(dir.file("bad.sql"), "CREATE TABLE T (ID INTEGER);\nINSERT INTO NOWHERE VALUES (1);\n");
    for (const std::string& script : {dir.file("bad.sql"), dir.file("missing.sql")}) {
        SCOPED_TRACE(script);
        std::string path = dir.file("built.fdb");
        try {
            createDatabaseFromScripts(path, {script}, FbFixture::params());
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(script), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A file already at the target path is an error even with no scripts, and its bytes are left as
// they were.
TEST(FbScriptBuild, AnExistingFileIsNotReplaced) {
    TempDir dir;
    std::string path = dir.file("keep.fdb");
    test::writeBytes(path, "precious");
    EXPECT_THROW(createDatabaseFromScripts(path, {}, FbFixture::params()), EDatabaseError);
    EXPECT_EQ(test::readBytes(path), "precious");
}

} // namespace
} // namespace morvik
