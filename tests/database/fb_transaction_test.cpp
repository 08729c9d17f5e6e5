// Transactions on a real embedded database: ending them, their parameter items and lock conflicts.

#include "FbFixture.h"
#include "TempDir.h"
#include "database/fb/DbError.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <gtest/gtest.h>
#include <optional>

namespace morvik {
namespace {

using test::FbFixture;
using test::TempDir;

// Read committed with record versions and no wait. This is used for most transactions here, and
// also as the result expected from itemsFromNames.
const std::vector<FbTpbItem> kReadCommitted = {FbTpbItem::read_committed, FbTpbItem::rec_version,
                                               FbTpbItem::nowait};

// path is kept so that committedRows can open a second attachment to the same file, which sees
// only committed work.
class FbTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = FbFixture({FbFixture::dataScript("layer.sql")}).freshCopy(dir);
        att.open(path, FbFixture::params());
    }

    // Rows of ITEMS as a separate attachment sees them.
    int committedRows() {
        FbAttachment other;
        other.open(path, FbFixture::params());
        return rows(other, kReadCommitted);
    }

    // t is destroyed when the function returns, without a commit. It only reads, so nothing is
    // lost.
    static int rows(FbAttachment& a, const std::vector<FbTpbItem>& items) {
        FbTransaction t(a, items);
        t.begin();
        return rows(t);
    }

    // The count is taken inside the caller's transaction, so it follows that transaction's
    // isolation.
    static int rows(FbTransaction& t) {
        FbQuery q(t);
        q.setSql("SELECT COUNT(*) FROM ITEMS");
        q.execute();
        return q.asInteger(0);
    }

    static void insertItem(FbTransaction& t, int id) {
        FbQuery q(t);
        q.setSql("INSERT INTO ITEMS (ID) VALUES (:ID)");
        q.setInteger("ID", id);
        q.execute();
    }

    TempDir dir;
    std::string path;
    FbAttachment att;
};

// The three ways a transaction can end: an explicit commit, an explicit rollback, or destruction
// of the object while still active.
enum class Ending { Commit, Rollback, Destruction };

struct EndingCase {
    const char* name;
    Ending ending;
    int rowsAfter;
};

class FbTransactionEnding : public FbTransactionTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(FbTransactionEnding, KeepsOrDiscardsTheWork) {
    {
        // std::optional lets the Destruction case destroy the transaction through reset while the
        // scope is still open.
        std::optional<FbTransaction> tr(std::in_place, att, kReadCommitted);
        tr->begin();
        EXPECT_TRUE(tr->active());
        insertItem(*tr, 50);
        EXPECT_EQ(committedRows(), 3); // not visible to others before the end
        switch (GetParam().ending) {
        case Ending::Commit:
            tr->commit();
            break;
        case Ending::Rollback:
            tr->rollback();
            break;
        case Ending::Destruction:
            tr.reset();
            break;
        }
        // After reset the optional is empty, so active can be checked only after commit or
        // rollback.
        if (tr) {
            EXPECT_FALSE(tr->active());
        }
    }
    // Only commit keeps row 50, giving 4 rows. Rollback and destruction both leave the fixture's
    // 3, so destroying an active transaction discards its work.
    EXPECT_EQ(committedRows(), GetParam().rowsAfter);
}

// The case name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Endings, FbTransactionEnding,
                         ::testing::Values(EndingCase{"commit", Ending::Commit, 4},
                                           EndingCase{"rollback", Ending::Rollback, 3},
                                           EndingCase{"destruction", Ending::Destruction, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Firebird 3 reports an update conflict under nowait as "deadlock" (isc_deadlock) followed by "update
// conflicts with concurrent update", not as isc_lock_conflict (335544345).
TEST_F(FbTransactionTest, ConflictingUpdateWithNowaitFailsAtOnceWithTheUpdateConflictCode) {
    // first holds an uncommitted update of the counter named first. Then second, on another
    // attachment with nowait, updates the same row and fails at once instead of waiting for first.
    FbTransaction first(att, kReadCommitted);
    first.begin();
    FbQuery up1(first);
    up1.setSql("UPDATE COUNTERS SET VAL = VAL + 1 WHERE NAME = 'first'");
    EXPECT_EQ(up1.execute(), 1);

    FbAttachment other;
    other.open(path, FbFixture::params());
    FbTransaction second(other, kReadCommitted);
    second.begin();
    FbQuery up2(second);
    up2.setSql("UPDATE COUNTERS SET VAL = VAL + 10 WHERE NAME = 'first'");
    try {
        up2.execute();
        FAIL() << "the second update did not conflict";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.statusCode(), 335544336) << e.what(); // isc_deadlock
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos);
        EXPECT_EQ(e.sqlCode(), -913) << e.what();
    }
    // The failed statement leaves its transaction usable.
    EXPECT_TRUE(second.active());
    // second is rolled back before first commits, so neither leaves a pending change.
    second.rollback();
    first.commit();
}

// Both transactions begin before the writer on the other attachment commits row 60. Afterwards the
// concurrency one still counts 3, while the read-committed one counts 4.
TEST_F(FbTransactionTest, ItemsReachTheServer) {
    // A concurrency transaction keeps its snapshot; a read-committed one sees later commits.
    FbTransaction snapshot(att, {FbTpbItem::concurrency, FbTpbItem::nowait});
    snapshot.begin();
    FbTransaction committed(att, kReadCommitted);
    committed.begin();
    EXPECT_EQ(rows(snapshot), 3);

    FbAttachment other;
    other.open(path, FbFixture::params());
    FbTransaction writer(other, {FbTpbItem::write, FbTpbItem::consistency});
    writer.begin();
    insertItem(writer, 60);
    writer.commit();

    EXPECT_EQ(rows(snapshot), 3);
    EXPECT_EQ(rows(committed), 4);
}

TEST_F(FbTransactionTest, ReadOnlyTransactionRefusesWrites) {
    // The read item in place of write makes any insert fail with a server error.
    FbTransaction tr(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::read});
    tr.begin();
    EXPECT_THROW(insertItem(tr, 70), EDatabaseError);
}

TEST(FbTransactionItems, NamesAsConnectionSettingsWriteThem) {
    // Names map in order. The isc_tpb_ prefix, letter case and surrounding spaces are all
    // accepted, and an unknown name such as autocommit throws EUsageError.
    EXPECT_EQ(FbTransaction::itemsFromNames({"read_committed", "rec_version", "nowait"}), kReadCommitted);
    EXPECT_EQ(FbTransaction::itemsFromNames({"isc_tpb_concurrency", " NOWAIT "}),
              (std::vector<FbTpbItem>{FbTpbItem::concurrency, FbTpbItem::nowait}));
    EXPECT_EQ(FbTransaction::itemsFromNames({"write", "consistency"}),
              (std::vector<FbTpbItem>{FbTpbItem::write, FbTpbItem::consistency}));
    EXPECT_THROW(FbTransaction::itemsFromNames({"read_committed", "autocommit"}), EUsageError);
}

// Committing or rolling back before begin, calling begin twice, and beginning on a never-opened
// attachment each throw EUsageError instead of doing nothing.
TEST_F(FbTransactionTest, MisuseIsReportedNotIgnored) {
    FbTransaction tr(att, kReadCommitted);
    EXPECT_THROW(tr.commit(), EUsageError);
    EXPECT_THROW(tr.rollback(), EUsageError);
    tr.begin();
    EXPECT_THROW(tr.begin(), EUsageError);
    tr.commit();

    FbAttachment closed;
    FbTransaction onClosed(closed, kReadCommitted);
    EXPECT_THROW(onClosed.begin(), EUsageError);
}

TEST_F(FbTransactionTest, MovedTransactionKeepsItsWork) {
    FbTransaction tr(att, kReadCommitted);
    tr.begin();
    insertItem(tr, 80);
    // The move carries the active transaction and its pending insert into moved. Its commit makes
    // row 80 visible to another attachment, giving 4 rows.
    FbTransaction moved = std::move(tr);
    EXPECT_TRUE(moved.active());
    moved.commit();
    EXPECT_EQ(committedRows(), 4);
}

} // namespace
} // namespace morvik
