// What a season's run reports: the outcome of each data set's road, the summary object scripts read and the
// progress line of a terminal.
#include "app/SeasonRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace morvik;

TEST(SeasonOutcomeOf, ARefusalOfTheDataSetIsASkipNotAFailure) {
    struct Case {
        const char* what;
        TDataSetRoad road;
        bool stopped;
        TSeasonOutcome outcome;
        TDataSetRefusal reason;
    };
    // Sets only the three fields that decide the outcome in these cases.
    auto road = [](TResultCode code, int status, TOpenDataResult opened) {
        TDataSetRoad r;
        r.Code = code;
        r.RefusedStatus = status;
        r.Opened = opened;
        return r;
    };
    // Created means written, even after a stop, and Stopped means no depreciable asset. A Failed
    // road is a skip when RefusedStatus is 2, 4 or 10, or when the open was refused for rights,
    // version or kind. Otherwise it is a failure, or an interruption when a stop came.
    const Case cases[] = {
        {"written", road(TResultCode::Created, 0, TOpenDataResult::Opened), false, TSeasonOutcome::Written,
         TDataSetRefusal::None},
        {"no depreciable asset", road(TResultCode::Stopped, 0, TOpenDataResult::Opened), false,
         TSeasonOutcome::NoAsset, TDataSetRefusal::None},
        {"in use on another computer", road(TResultCode::Failed, 2, TOpenDataResult::InfoUnreadable), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::InUse},
        {"being backed up", road(TResultCode::Failed, 4, TOpenDataResult::InfoUnreadable), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::Busy},
        {"damaged by its status file", road(TResultCode::Failed, 10, TOpenDataResult::InfoUnreadable), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::Damaged},
        {"no right", road(TResultCode::Failed, 0, TOpenDataResult::NoRight), false, TSeasonOutcome::Skipped,
         TDataSetRefusal::Rights},
        {"too old", road(TResultCode::Failed, 0, TOpenDataResult::VersionTooOld), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::Version},
        {"too new", road(TResultCode::Failed, 0, TOpenDataResult::VersionUnsupported), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::Version},
        {"an individual's data", road(TResultCode::Failed, 0, TOpenDataResult::KindUnsupported), false,
         TSeasonOutcome::Skipped, TDataSetRefusal::Kind},
        {"unreadable", road(TResultCode::Failed, 0, TOpenDataResult::InfoUnreadable), false,
         TSeasonOutcome::Failed, TDataSetRefusal::None},
        {"failed while writing", road(TResultCode::Failed, 0, TOpenDataResult::Opened), false,
         TSeasonOutcome::Failed, TDataSetRefusal::None},
        {"stopped while writing", road(TResultCode::Failed, 0, TOpenDataResult::Opened), true,
         TSeasonOutcome::Interrupted, TDataSetRefusal::None},
        {"written although a stop came", road(TResultCode::Created, 0, TOpenDataResult::Opened), true,
         TSeasonOutcome::Written, TDataSetRefusal::None},
    };
    for (const Case& c : cases) {
        // Starts as Busy, so every case that expects None proves the call writes the reason back.
        TDataSetRefusal reason = TDataSetRefusal::Busy;
        EXPECT_EQ(SeasonOutcomeOf(c.road, c.stopped, reason), c.outcome) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

TEST(SeasonSummaryJson, GivesEveryDataSetWithItsOutcomeAndTheCounts) {
    TSeasonSummary s;
    s.OutDir = "/srv/season";
    s.Jobs = 2;
    // Rounded to three decimals in the JSON: 12.34567 comes out as 12.346.
    s.Seconds = 12.34567;
    // A Failed code gives exit_status 2 in the summary.
    s.Code = TResultCode::Failed;
    TSeasonEntry written;
    written.Folder = "/data/0001";
    written.Code = "1001";
    written.Name = "みなと精機 第32期";
    written.File = "/srv/season/1001_みなと精機_第32期_20260331.xml";
    written.Outcome = TSeasonOutcome::Written;
    written.Seconds = 0.5;
    TSeasonEntry skipped = written;
    skipped.Folder = "/data/0002";
    skipped.File = "/srv/season/2001.xml";
    skipped.Outcome = TSeasonOutcome::Skipped;
    skipped.Reason = TDataSetRefusal::Rights;
    skipped.Message = "このデータを扱う権限がありません。";
    TSeasonEntry failed = written;
    failed.Folder = "/data/0003";
    failed.Outcome = TSeasonOutcome::Failed;
    // Holds a newline and an invalid 0xFF byte to test how the message is escaped.
    failed.Message = std::string("line 1\nbroken \xff byte");
    s.Entries = {written, skipped, failed};

    // Parsing the text back checks that it is valid JSON in the first place.
    const nlohmann::json j = nlohmann::json::parse(SeasonSummaryJson(s));
    EXPECT_EQ(j["out_dir"], "/srv/season");
    EXPECT_EQ(j["jobs"], 2);
    EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), 12.346);
    EXPECT_EQ(j["interrupted"], false);
    EXPECT_EQ(j["exit_status"], 2);
    // Every outcome appears under its own hyphenated key, zero counts included.
    EXPECT_EQ(j["counts"], nlohmann::json::parse(R"({"written": 1, "no-asset": 0, "failed": 1, "skipped": 1,
                                                      "interrupted": 0, "not-run": 0})"));
    ASSERT_EQ(j["data_sets"].size(), 3u);
    const nlohmann::json& first = j["data_sets"][0];
    EXPECT_EQ(first["folder"], "/data/0001");
    EXPECT_EQ(first["file"], written.File);
    EXPECT_EQ(first["outcome"], "written");
    EXPECT_EQ(first["reason"], "");
    EXPECT_EQ(first["name"], "みなと精機 第32期");
    EXPECT_DOUBLE_EQ(first["seconds"].get<double>(), 0.5);
    // A file is named only where one was written.
    EXPECT_TRUE(j["data_sets"][1]["file"].is_null());
    EXPECT_EQ(j["data_sets"][1]["reason"], "rights");
    EXPECT_EQ(j["data_sets"][1]["message"], skipped.Message);
    // A byte that is not UTF-8 does not cost the summary.
    EXPECT_EQ(j["data_sets"][2]["message"], "line 1\nbroken \xEF\xBF\xBD byte");
}

TEST(SeasonProgressLine, FitsTheTerminalCountingWideCharactersTwice) {
    TSeasonProgress p;
    p.Done = 12;
    p.Total = 200;
    p.Elapsed = 42;
    // The data sets still running, listed after the bar and separated by commas.
    p.Running = {"1001 みなと精機", "C0002 顧問先2"};
    // With Remaining unset, the time left shows as --:--.
    EXPECT_EQ(SeasonProgressLine(p, 200),
              "[12/200] 0:42 elapsed, --:-- left | 1001 みなと精機, C0002 顧問先2");
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, printed as 1:02:05, while Elapsed 42 prints
    // as 0:42.
    p.Remaining = 3725;
    EXPECT_EQ(SeasonProgressLine(p, 200),
              "[12/200] 0:42 elapsed, 1:02:05 left | 1001 みなと精機, C0002 顧問先2");
    // The head and " | 1001 " take 43 columns; 50 leave room for two wide characters and the mark of the cut.
    const std::string cut = SeasonProgressLine(p, 50);
    // 43 columns of head, plus two wide characters at 2 columns each, plus three dots gives
    // exactly 50.
    EXPECT_EQ(cut, "[12/200] 0:42 elapsed, 1:02:05 left | 1001 みな...");
    p.Running.clear();
    // With nothing running, the separator and the list are dropped.
    EXPECT_EQ(SeasonProgressLine(p, 200), "[12/200] 0:42 elapsed, 1:02:05 left");
}
