// The service manager of the embedded engine: backup, restore, validation and attached databases.

#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbService.h"
#include "database/fb/FbTransaction.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::FbFixture;
using test::TempDir;

// Page boundaries when scanning the raw file are found at multiples of this value.
constexpr int kPageSize = 8192; // the fixture databases' page size

FbServiceParams serviceParams() {
    // The service attachment uses the fixture's user name and password, with the third member
    // empty.
    return {FbFixture::params().userName, FbFixture::params().password, ""};
}

// Returns column 0 of the first row as text, read through a short read-committed transaction.
std::string text(FbAttachment& att, const std::string& sql) {
    FbTransaction t(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    FbQuery q(t);
    q.setSql(sql);
    q.execute();
    return q.asText(0);
}

// A fixture copy with enough rows to fill many data pages.
std::string filledDatabase(const TempDir& dir) {
    // An EXECUTE BLOCK inserts IDs 100 to 5099, which is 5000 rows with AMOUNT = ID × 1.25. The
    // work is committed and detached, so the file is closed when the service works on it.
    std::string path = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
    FbAttachment att;
    att.open(path, FbFixture::params());
    FbTransaction t(att, {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait});
    t.begin();
    FbQuery q(t);
    q.setParamCheck(false);
    q.setSql("EXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN WHILE (I < 5100) DO BEGIN "
             "INSERT INTO ITEMS (ID, NAME, AMOUNT, NOTE) VALUES (:I, '資産 ' || :I, :I * 1.25, 'note'); "
             "I = I + 1; END END");
    q.execute();
    t.commit();
    att.detach();
    return path;
}

TEST(FbService, BackupAndRestoreGiveAReadableDatabase) {
    TempDir dir;
    std::string db = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
    FbService svc;
    svc.attach("", serviceParams());
    ASSERT_TRUE(svc.attached());

    FbBackupOptions backup;
    backup.ignoreLimbo = backup.noGarbageCollect = backup.nonTransportable = true;
    int seen = 0;
    // onLine is called for each line that backup returns, so the count equals the size of the
    // returned vector.
    backup.onLine = [&](const std::string&) { ++seen; };
    std::vector<std::string> lines = svc.backup(db, dir.file("tlvacc.fbk"), backup);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(seen, static_cast<int>(lines.size()));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("ITEMS") != std::string::npos; }));
    ASSERT_TRUE(std::filesystem::exists(dir.file("tlvacc.fbk")));

    FbRestoreOptions restore;
    restore.replace = true;
    restore.pageSize = 16384;
    restore.pageBuffers = 4096;
    std::string restored = dir.file("restored/tlvacc.fdb");
    // The restore target's directory is created before restore runs.
    std::filesystem::create_directories(dir.file("restored"));
    lines = svc.restore(dir.file("tlvacc.fbk"), restored, restore);
    EXPECT_FALSE(lines.empty());
    svc.detach();

    FbAttachment att;
    att.open(restored, FbFixture::params());
    EXPECT_EQ(text(att, "SELECT NAME FROM ITEMS WHERE ID = 1"), "固定資産 ｶﾞｿﾘﾝ");
    EXPECT_EQ(text(att, "SELECT AMOUNT FROM ITEMS WHERE ID = 1"), "1234567.8912");
    // The database name and the four-place amount come back intact, and MON$DATABASE shows the
    // page size that was asked for at restore.
    EXPECT_EQ(text(att, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
}

// a.fdb is emptied and backed up. Restoring that backup onto b.fdb without replace must fail, and
// b.fdb must keep its 3 fixture rows.
TEST(FbService, RestoreWithoutReplaceLeavesAnExistingDatabaseAlone) {
    TempDir dir;
    FbFixture fixture({FbFixture::dataScript("layer.sql")});
    std::string db = fixture.freshCopy(dir, "a.fdb");
    std::string other = fixture.freshCopy(dir, "b.fdb");
    {
        FbAttachment att;
        att.open(db, FbFixture::params());
        FbTransaction t(att, {FbTpbItem::write, FbTpbItem::consistency});
        t.begin();
        FbQuery q(t);
        q.setSql("DELETE FROM ITEMS");
        q.execute();
        t.commit();
    }
    FbService svc;
    svc.attach("", serviceParams());
    // Called without option arguments, backup and restore use their defaults, and those defaults
    // do not replace an existing file.
    svc.backup(db, dir.file("a.fbk"));
    try {
        svc.restore(dir.file("a.fbk"), other);
        ADD_FAILURE() << "restored over an existing database";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), 336330766) << e.what(); // gbak: the database already exists
    }
    FbAttachment att;
    att.open(other, FbFixture::params());
    EXPECT_EQ(text(att, "SELECT COUNT(*) FROM ITEMS"), "3");
}

TEST(FbService, ValidationOfASoundDatabaseReportsNothing) {
    TempDir dir;
    // Even with 5000 extra rows over many pages, a sound file must give errorsFound false and no
    // lines at all. Any line fails the test.
    std::string db = filledDatabase(dir);
    FbService svc;
    svc.attach("", serviceParams());
    FbValidationReport report = svc.validate(db);
    EXPECT_FALSE(report.errorsFound);
    for (const std::string& line : report.lines)
        ADD_FAILURE() << line;
}

// Damage that the full validation reliably reports: a data page of the filled table in the middle of the
// file whose header (relation, record count, line index) is overwritten, or the whole page zeroed.
struct DamageCase {
    const char* name;
    std::size_t offset;
    std::size_t length;
    char byte;
};

class FbServiceDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FbServiceDamage, ValidationReportsADamagedDataPage) {
    TempDir dir;
    std::string db = filledDatabase(dir);
    std::string bytes = test::readBytes(db);
    // Data pages (type 5) of user tables (relation id from 128), in file order.
    std::vector<std::size_t> dataPages;
    // The loop starts after page 0, and (p + 1) * kPageSize <= size stops it before a partial
    // trailing page.
    for (std::size_t p = 1; (p + 1) * kPageSize <= bytes.size(); ++p) {
        const unsigned char* page = reinterpret_cast<const unsigned char*>(bytes.data()) + p * kPageSize;
        // Reads the 16-bit value at bytes 20 and 21 with the low byte first.
        unsigned relation = page[20] | (page[21] << 8);
        if (page[0] == 5 && relation >= 128) dataPages.push_back(p);
    }
    // The middle data page is chosen from at least ten, so the damage lands away from the start
    // and end of the file.
    ASSERT_GE(dataPages.size(), 10u);
    std::size_t start = dataPages[dataPages.size() / 2] * kPageSize + GetParam().offset;
    // length bytes starting at offset within that page are overwritten with byte, and the file is
    // written back before validating.
    bytes.replace(start, GetParam().length, std::string(GetParam().length, GetParam().byte));
    test::writeBytes(db, bytes);

    FbService svc;
    svc.attach("", serviceParams());
    std::vector<std::string> shown;
    // The second argument asks for full validation. The callback must receive exactly the lines in
    // report.lines, in the same order.
    FbValidationReport report = svc.validate(db, true, [&](const std::string& l) { shown.push_back(l); });
    EXPECT_TRUE(report.errorsFound);
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(shown, report.lines);
    std::string all;
    for (const std::string& l : report.lines)
        all += l + "\n";
    EXPECT_NE(all.find("error"), std::string::npos) << all;
}

// "header" sets 32 bytes from offset 16 to 0xFF; "zeroed" clears the whole page. The case name
// becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Damage, FbServiceDamage,
                         ::testing::Values(DamageCase{"header", 16, 32, '\xFF'},
                                           DamageCase{"zeroed", 0, kPageSize, '\0'}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path with no file raises EDatabaseError instead of returning a report.
TEST(FbService, ValidationOfAMissingFileRaisesTheIoError) {
    TempDir dir;
    FbService svc;
    svc.attach("", serviceParams());
    try {
        svc.validate(dir.file("missing.fdb"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), 335544344) << e.what();
    }
}

TEST(FbService, AttachedDatabasesListTheOpenFile) {
    TempDir dir;
    std::string db = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
    FbService svc;
    // The embedded service manager gives this list to SYSDBA only.
    svc.attach("", {"SYSDBA", "", ""});
    // Paths are compared as exact strings, so db must match the name the service lists for the
    // open file.
    auto contains = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), db) != names.end();
    };
    EXPECT_FALSE(contains(svc.attachedDatabases()));
    FbAttachment att;
    att.open(db, FbFixture::params());
    EXPECT_TRUE(contains(svc.attachedDatabases()));
    att.detach();
    EXPECT_FALSE(contains(svc.attachedDatabases()));
}

// Service calls made before attach throw EUsageError.
TEST(FbService, WorkBeforeAttachingIsRefused) {
    FbService svc;
    EXPECT_FALSE(svc.attached());
    EXPECT_THROW(svc.attachedDatabases(), EUsageError);
    EXPECT_THROW(svc.backup("a.fdb", "a.fbk"), EUsageError);
}

} // namespace
} // namespace morvik
