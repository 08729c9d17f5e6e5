/*
 * Checks ReadAppInfo and AppInfoValueProblem against settings files that AppSandbox places in a
 * scratch install. ReadAppInfo is tested on a full file read into TAppInfoRec, on a missing file
 * (0), on a missing or empty OEM (-1, with the record reset to its defaults), on an unreadable
 * file (-10), on the default list count and on the database credentials. AppInfoValueProblem is
 * given hand-filled records. It must return an empty text for plain file names, or else the
 * section, key and value of the offending name.
 */
#include "../support/AppSandbox.h"
#include "settings/AppInfo.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace morvik;
using morvik::test::AppSandbox;

TEST(ReadAppInfo, ReadsTheRecordAndReportsOne) {
    AppSandbox box;
    box.writeAppInfo();
    TAppInfoRec rec;
    // ASSERT rather than EXPECT, so the field checks below never run on a record that a failed
    // read left unfilled; 1 is the success result.
    ASSERT_EQ(ReadAppInfo(box.exePath(), rec), 1);
    EXPECT_EQ(rec.OEM, "Tolvan");
    EXPECT_EQ(rec.RegKey, "SOFTWARE\\Tolvan");
    EXPECT_EQ(rec.AppTitle, "Brevant財務");
    EXPECT_EQ(rec.HomeDir, "TolvanZaimu");
    EXPECT_EQ(rec.DataInitFile, "acc%d.gbk");
    EXPECT_EQ(rec.DataListCnt, 80);
    EXPECT_EQ(rec.EChoboDataDir, "echobo");
}

TEST(ReadAppInfo, MissingFileGivesZero) {
    AppSandbox box;
    TAppInfoRec rec;
    EXPECT_EQ(ReadAppInfo(box.exePath(), rec), 0);
}

TEST(ReadAppInfo, MissingOrEmptyOemGivesMinusOne) {
    for (const char* content : {"[Application]\nOEM=\n[Zaimu]\nHomeDir=X\n", "[Zaimu]\nHomeDir=X\n"}) {
        AppSandbox box;
        box.writeAppInfo(content);
        TAppInfoRec rec;
        // A stale value set before the call shows that the record is reset to defaults when the
        // OEM is absent, not merely left as it was.
        rec.HomeDir = "left over";
        EXPECT_EQ(ReadAppInfo(box.exePath(), rec), -1) << content;
        EXPECT_EQ(rec.HomeDir, "") << "the record holds the built-in defaults";
    }
}

TEST(ReadAppInfo, UnreadableFileGivesMinusTenWithoutThrowing) {
    AppSandbox box;
    // A regular file whose reading fails even for the superuser: the process's memory file at offset 0.
    std::filesystem::create_symlink("/proc/self/mem", box.dir("install/bin/AppInfo.ini"));
    TAppInfoRec rec;
    // -10 marks a file that exists but cannot be read, kept apart from 0 for a missing one; the
    // plain EXPECT also shows that the call returns instead of throwing.
    EXPECT_EQ(ReadAppInfo(box.exePath(), rec), -10);
}

TEST(ReadAppInfo, MissingDataListCntIsOneHundredTwenty) {
    AppSandbox box;
    box.writeAppInfo("[Application]\nOEM=Tolvan\n[Zaimu]\nHomeDir=X\n");
    TAppInfoRec rec;
    // 7 is a marker: reading 120 afterwards proves the default was applied, not that the old
    // record value survived.
    rec.DataListCnt = 7;
    ASSERT_EQ(ReadAppInfo(box.exePath(), rec), 1);
    EXPECT_EQ(rec.DataListCnt, 120);
}

TEST(ReadAppInfo, DatabaseCredentialsAreSettingsWithTheProductDefaults) {
    AppSandbox box;
    box.writeAppInfo();
    TAppInfoRec rec;
    ASSERT_EQ(ReadAppInfo(box.exePath(), rec), 1);
    EXPECT_EQ(rec.DbUser, "TOLVAN");
    EXPECT_EQ(rec.DbPassword, "qopzel");

    // The same record is reused, so the overriding credentials must come from this second read of
    // the extended file.
    box.writeAppInfo(AppSandbox::defaultAppInfo() + "[Database]\nUser=OTHER\nPassword=secret\n");
    ASSERT_EQ(ReadAppInfo(box.exePath(), rec), 1);
    EXPECT_EQ(rec.DbUser, "OTHER");
    EXPECT_EQ(rec.DbPassword, "secret");
}

namespace morvik {
namespace {

TEST(AppInfoValueProblem, DatabaseFileNamesMustBePlainNames) {
    struct Case {
        const char* dataFile;
        const char* dataDefFile;
        const char* problem;
    } cases[] = {
        {"tlvacc.fdb", "tlvaccdef.fdb", ""},
        {"tlvacc.:db", "tlvaccdef.fdb", "[Zaimu] DataFile=tlvacc.:db"},
        {"../tlvacc.fdb", "tlvaccdef.fdb", "[Zaimu] DataFile=../tlvacc.fdb"},
        {"", "tlvaccdef.fdb", "[Zaimu] DataFile="},
        {"tlvacc.fdb", "db\\tlvaccdef.fdb", "[Zaimu] DataDefFile=db\\tlvaccdef.fdb"},
    };
    for (const Case& c : cases) {
        TAppInfoRec rec;
        rec.AppName = "tlvzaimu";
        rec.HomeDir = "TolvanZaimu";
        rec.DataFile = c.dataFile;
        rec.DataDefFile = c.dataDefFile;
        // The failure message names both inputs, since each case varies one of the two file names.
        EXPECT_EQ(AppInfoValueProblem(rec), c.problem) << c.dataFile << " " << c.dataDefFile;
    }
}

} // namespace
} // namespace morvik
