// Attachments on real embedded databases in temporary folders.

#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::FbFixture;
using test::TempDir;

// Firebird 3 status codes of failed attachments.
constexpr std::int64_t kIoError = 335544344;     // isc_io_error: the file cannot be opened
constexpr std::int64_t kBadDbFormat = 335544323; // isc_bad_db_format: the file is not a database

// Runs a query in its own read-committed, no-wait transaction and returns the first column of the
// first row. It reads before committing, so the value is taken while the transaction is open.
int countRows(FbAttachment& att, const std::string& sql) {
    FbTransaction tr(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    tr.begin();
    FbQuery q(tr);
    q.setSql(sql);
    q.open();
    EXPECT_TRUE(q.next());
    int n = q.asInteger(0);
    tr.commit();
    return n;
}

TEST(FbAttachment, CreatesAttachesAndDetachesADatabaseFile) {
    TempDir dir;
    std::string path = dir.file("new.fdb");
    {
        FbAttachment att;
        EXPECT_FALSE(att.connected());
        att.create(path, FbFixture::params());
        EXPECT_TRUE(att.connected());
        // Detaching inside the block leaves the file in place for the second attachment below.
        att.detach();
        EXPECT_FALSE(att.connected());
    }
    ASSERT_TRUE(std::filesystem::exists(path));

    FbAttachment att;
    att.open(path, FbFixture::params());
    EXPECT_TRUE(att.connected());
    // databaseName reports the path exactly as it was passed to open.
    EXPECT_EQ(att.databaseName(), path);
    // The new database has the program's character set and dialect.
    FbTransaction tr(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    tr.begin();
    FbQuery q(tr);
    // RDB$DATABASE supplies the character set and MON$DATABASE the dialect and page size. Each
    // table has one row, so the cross join yields exactly one row.
    q.setSql("SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CS, MON$SQL_DIALECT AS DIALECT, MON$PAGE_SIZE AS PS "
             "FROM RDB$DATABASE CROSS JOIN MON$DATABASE");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asText("CS"), "SJIS_0208");
    EXPECT_EQ(q.asInteger("DIALECT"), 3);
    EXPECT_EQ(q.asInteger("PS"), 8192);
    tr.commit();
    att.detach();
}

TEST(FbAttachment, ReopeningDetachesThePreviousDatabaseFirst) {
    TempDir dir;
    FbFixture fixture({FbFixture::dataScript("layer.sql")});
    std::string a = fixture.freshCopy(dir, "a.fdb");
    std::string b = fixture.freshCopy(dir, "b.fdb");
    FbAttachment att;
    att.open(a, FbFixture::params());
    FbTransaction tr(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    tr.begin();
    // Opening a second file while a transaction is active on the first is allowed. open detaches
    // the first database before attaching the second.
    att.open(b, FbFixture::params());
    // The transaction on the first database was rolled back with its attachment.
    EXPECT_FALSE(tr.active());
    EXPECT_EQ(att.databaseName(), b);
    // Both copies start from the same script, so this count cannot tell them apart; databaseName
    // above does.
    EXPECT_EQ(countRows(att, "SELECT COUNT(*) FROM ITEMS"), 3);
}

TEST(FbAttachment, DropDeletesTheFile) {
    TempDir dir;
    std::string path = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
    FbAttachment att;
    att.open(path, FbFixture::params());
    // drop removes the file and leaves the attachment disconnected.
    att.drop();
    EXPECT_FALSE(att.connected());
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct BadFileCase {
    const char* name;
    const char* content; // nullptr: the file does not exist
    std::int64_t status;
    int sqlCode;
};

class FbAttachmentBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(FbAttachmentBadFile, FailsWithTheFirebirdStatusCode) {
    TempDir dir;
    std::string path = dir.file("data/tlvacc.fdb");
    // A case with null content writes nothing, so open meets a missing file.
    if (GetParam().content) test::writeBytes(path, std::string(GetParam().content) + std::string(20000, 'x'));
    FbAttachment att;
    try {
        att.open(path, FbFixture::params());
        FAIL() << "opened " << path;
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), GetParam().status) << e.what();
        EXPECT_EQ(e.sqlCode(), GetParam().sqlCode) << e.what();
        // The error text must contain the full path that was passed to open.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // A failed open leaves the attachment disconnected.
    EXPECT_FALSE(att.connected());
}

INSTANTIATE_TEST_SUITE_P(Files, FbAttachmentBadFile,
                         ::testing::Values(BadFileCase{"missing", nullptr, kIoError, -902},
                                           BadFileCase{"text", "This is a text file, not a database.\n",
                                                       kBadDbFormat, -922}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FbAttachment, DestructionDetachesAndRollsBackQuietly) {
    TempDir dir;
    std::string path = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
    {
        FbAttachment att;
        att.open(path, FbFixture::params());
        FbTransaction tr(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
        tr.begin();
        FbQuery q(tr);
        q.setSql("DELETE FROM ITEMS");
        // execute returns the number of rows affected, here all three.
        EXPECT_EQ(q.execute(), 3);
        // The attachment goes first; the transaction and the statement outlive it harmlessly.
        FbAttachment gone = std::move(att);
    }
    FbAttachment att;
    att.open(path, FbFixture::params());
    // Destroying the attachment without a commit rolled the DELETE back, so all three rows remain.
    EXPECT_EQ(countRows(att, "SELECT COUNT(*) FROM ITEMS"), 3);
}

TEST(FbAttachment, JapaneseFolderNamesReachTheFile) {
    TempDir dir;
    // The non-ASCII folder name checks that such a path reaches the engine in a form it can open.
    std::string path =
        FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir, "会社データ/tlvacc.fdb");
    FbAttachment att;
    att.open(path, FbFixture::params());
    EXPECT_EQ(countRows(att, "SELECT COUNT(*) FROM ITEMS"), 3);
}

} // namespace
} // namespace morvik
