// Small fixed-asset ledgers exported through the Finish step, over the in-memory query and over a real
// company database: the outcome of each run must be what the user is told and what lands on disk.

#include "ScheduleFixture.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

class LedgerExport : public OverBothLedgers {};
INSTANTIATE_TEST_SUITE_P(Ledgers, LedgerExport, bothLedgers(), LedgerKindNames());

TEST_P(LedgerExport, MarkupCharactersAndHalfWidthKatakanaReachTheFileAsTheImporterReadsThem) {
    komonsaki = "株式会社<A&B>";
    Asset a;
    a.MEISYOU = "A&B<C>\"D'E ｶﾅ";
    exported({a});
    const std::string file = platform::fromCp932(readBytes(out()));
    // Escaped by the writer and once more by the serialiser: the importer's parser returns "&amp;".
    EXPECT_NE(file.find("<KOMONSAKINAME>株式会社&amp;lt;A&amp;amp;B&amp;gt;</KOMONSAKINAME>"),
              std::string::npos);
    EXPECT_NE(file.find("<TEIGAKU_MEISAI_19_0300>A&amp;amp;B&amp;lt;C&amp;gt;&amp;quot;D&amp;apos;E ｶﾅ   "
                        "</TEIGAKU_MEISAI_19_0300>"),
              std::string::npos);
    // Half-width katakana are single bytes of code page 932 in the file.
    EXPECT_NE(readBytes(out()).find("E \xB6\xC5   </TEIGAKU"), std::string::npos);
}

TEST_P(LedgerExport, NoAssetAtAllStopsWithInformationAndNoFile) {
    give({});
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Stopped);
    EXPECT_EQ(r.ResultCode, TResultCode::Stopped);
    EXPECT_FALSE(r.CloseForm);
    EXPECT_FALSE(r.Error);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_EQ(dialogs.messages()[0].text, "対象の減価償却資産が登録されていません。\r\r");
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_TRUE(fs::is_empty(tmp_.file("out")));
    EXPECT_FALSE(transactionLeftActive);
}

// Records when the progress animation stopped and when the dialog closed, counted in messages shown.
class WatchedProgress final : public ProgressDialog {
public:
    explicit WatchedProgress(const RecordingDialogs& d) : d_(d) {}
    void setCaption(const std::string&) override {}
    void setInfoLabel(const std::string&) override {}
    void setAviFile(const std::string&) override {}
    void setCancelBtnShow(bool) override {}
    void show() override {}
    void setAnimeActive(bool active) override {
        if (!active) stoppedAfter = static_cast<int>(d_.messages().size());
    }
    bool cancelled() const override { return false; }
    void close() override { closedAfter = static_cast<int>(d_.messages().size()); }
    int stoppedAfter = -1, closedAfter = -1;

private:
    const RecordingDialogs& d_;
};

TEST_P(LedgerExport, AssetWithoutAcquisitionDateFailsWithThreeMessagesAndKeepsTheOldFile) {
    writeBytes(out(), "previous file");
    Asset dated, undated;
    undated.SYUTODATE = 0;
    undated.MEISYOU = "日付なし";
    give({dated, undated});
    WatchedProgress watched(dialogs);
    progress = &watched;
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Failed);
    EXPECT_EQ(r.ResultCode, TResultCode::Failed);
    EXPECT_TRUE(r.CloseForm);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{"例外エラー\r取得年月が設定されていません。\r\r",
                                        "減価償却資産の取得に失敗しました。\r\r", MsgExportFailed}));
    EXPECT_EQ(dialogs.messages()[1].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.messages()[2].kind, MsgKind::Error);
    // The animation stops before the exporter's error; the dialog closes before the failure box.
    EXPECT_EQ(watched.stoppedAfter, 1);
    EXPECT_EQ(watched.closedAfter, 2);
    EXPECT_EQ(readBytes(out()), "previous file");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
    EXPECT_FALSE(transactionLeftActive);
}

TEST_P(LedgerExport, TargetThatCannotBeWrittenFailsAndLeavesNothing) {
    give({Asset{}});
    const std::string readOnly = tmp_.file("readonly");
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into any folder; the read-only case only says something for other users.
    const bool readOnlyHolds = ::access(readOnly.c_str(), W_OK) != 0;
    fs::create_directories(tmp_.file("out/taken.xml"));
    writeBytes(tmp_.file("out/plain"), "a file");
    struct Case {
        const char* name;
        std::string target;
        bool applies;
    } cases[] = {
        {"missing folder", tmp_.file("missing/out.xml"), true},
        {"folder is a file", tmp_.file("out/plain/out.xml"), true},
        {"a folder of that name", tmp_.file("out/taken.xml"), true},
        {"read-only folder", readOnly + "/out.xml", readOnlyHolds},
    };
    for (const Case& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        dialogs.clear();
        const TFinishResult r = finish(c.target);
        EXPECT_EQ(r.Outcome, TExportOutcome::Failed);
        EXPECT_EQ(r.ResultCode, TResultCode::Failed);
        ASSERT_TRUE(r.Error);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportFailed});
        EXPECT_THROW(std::rethrow_exception(r.Error), EXmlSaveError);
        EXPECT_FALSE(fs::is_regular_file(c.target));
    }
    EXPECT_TRUE(fs::is_empty(readOnly));
    EXPECT_TRUE(fs::is_directory(tmp_.file("out/taken.xml")));
    EXPECT_EQ(readBytes(tmp_.file("out/plain")), "a file");
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_P(LedgerExport, FailedSaveKeepsTheExistingFile) {
    // A company name without a Shift_JIS form cannot be saved; the previous file must stay whole.
    give({Asset{}});
    writeBytes(out(), "previous file");
    for (const char* name : {"株式会社\xF0\x9F\x98\x80", "Café ｶﾌｪ"}) {
        SCOPED_TRACE(name);
        dialogs.clear();
        komonsaki = name;
        const TFinishResult r = finish(out());
        EXPECT_EQ(r.Outcome, TExportOutcome::Failed);
        ASSERT_TRUE(r.Error);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportFailed});
        EXPECT_EQ(readBytes(out()), "previous file");
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
    }

    komonsaki = "株式会社テスト";
    dialogs.clear();
    const ParsedData data = exported({});
    EXPECT_EQ(data.tableNames(), std::vector<std::string>{"HJK160119"});
}

// A ledger whose first schedule alone fills the file's first megabytes: those reach the temporary file while
// the later schedules are still read.
std::vector<Asset> manyStraightLineThenOneOfEachMethod() {
    std::vector<Asset> assets(2500);
    for (int method : {2, 6, 3, 5, 4}) {
        Asset a;
        a.GSHOUHOU = method;
        a.SYUTODATE = D(2023, 6, 1);
        assets.push_back(a);
    }
    return assets;
}

TEST_P(LedgerExport, FailureInTheFourthScheduleLeavesNoFileAndNoTemporaryFile) {
    give(manyStraightLineThenOneOfEachMethod());
    // The fourth schedule of the file, equal instalments, reads GSHOUHOU 3.
    q.failOn("GSHOUHOU=3", std::make_exception_ptr(EDatabaseError("I/O error during read", 335544344, -902)));
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "file replaced" : "new file");
        dialogs.clear();
        if (previous) writeBytes(out(), "previous file");
        const TFinishResult r = finish(out());
        EXPECT_EQ(r.Outcome, TExportOutcome::Failed);
        EXPECT_FALSE(r.Error);
        EXPECT_EQ(dialogs.texts(),
                  (std::vector<std::string>{"ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\rI/O error during read\r\r",
                                            "減価償却資産の取得に失敗しました。\r\r", MsgExportFailed}));
        const std::vector<std::string> left = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(tmp_.file("out")))
                names.push_back(e.path().filename().string());
            return names;
        }();
        EXPECT_EQ(left, previous ? std::vector<std::string>{"out.xml"} : std::vector<std::string>{});
        if (previous) {
            EXPECT_EQ(readBytes(out()), "previous file");
        }
        EXPECT_FALSE(transactionLeftActive);
    }
}

TEST_P(LedgerExport, NoAssetLeavesNothingAndKeepsTheOldFile) {
    Asset outside; // small-amount assets count only when acquired in the year
    outside.GSHOUHOU = 5;
    outside.SYUTODATE = kimatu + 1;
    give({outside});
    writeBytes(out(), "previous file");
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Stopped);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"対象の減価償却資産が登録されていません。\r\r"});
    EXPECT_EQ(readBytes(out()), "previous file");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
}

TEST_P(LedgerExport, WriteFailureWhileReadingIsTheWritersOwnAndKeepsTheOldFile) {
    // The company name has no Shift_JIS form; it is converted with the first megabyte, which the writer
    // hands to the file while the schedules are still read.
    komonsaki = "株式会社\xF0\x9F\x98\x80";
    give(manyStraightLineThenOneOfEachMethod());
    writeBytes(out(), "previous file");
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Failed);
    ASSERT_TRUE(r.Error);
    EXPECT_THROW(std::rethrow_exception(r.Error), EXmlSaveError);
    // Not the builder's reading failure: only the run's own failure message.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportFailed});
    EXPECT_EQ(readBytes(out()), "previous file");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.file("out")), fs::directory_iterator()), 1);
    EXPECT_FALSE(transactionLeftActive);
}

} // namespace
} // namespace morvik::test
