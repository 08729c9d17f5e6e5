// The selected-data record on real databases (the status file of a stand-alone data set, a catalogue lock
// by a deleted operator, the data list name), typed settings of both tables, remembered screen values and
// the queries handed to other units.

#include "../support/DmSandbox.h"

#include "database/module/GamenKeyValue.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;
using test::queryText;
using test::runSql;
using test::TestOperatorCode;

TEST(OpenDataInfo, StandAloneFolderWithoutStatusFileGetsOneWithStatusFree) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    const std::string iniFile = folder + "/tlvacc.ini";
    ASSERT_FALSE(std::filesystem::exists(iniFile));
    std::unique_ptr<TDataInfomation> info = s.dm().NewDataInfomation();
    TDataInfomationRec rec;
    ASSERT_TRUE(info->ReadIniFile({}, folder, rec));
    ASSERT_TRUE(std::filesystem::exists(iniFile));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPCODE"), "<none>");
    EXPECT_EQ(rec.Status, 1);
    EXPECT_EQ(rec.Shougou, "株式会社テスト商事");
    EXPECT_EQ(rec.DataListName, "株式会社テスト商事");
    // The company database is opened only for the read and closed again.
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());

    // A folder with neither file is not a data set.
    const std::string empty = s.dbs.file("DATA/0077");
    std::filesystem::create_directories(empty);
    // A folder without a database gets no ini file, fails quietly and shows no dialog.
    EXPECT_FALSE(info->ReadIniFile({}, empty, rec));
    EXPECT_FALSE(std::filesystem::exists(empty + "/tlvacc.ini"));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(OpenDataInfo, CatalogueLockByADeletedOperatorStillLocks) {
    DmSandbox s;
    const std::string folder = s.dataSet(2);
    // ConnectMode 1 with a local server host makes ReadIniFile take the lock from the catalogue's
    // DATALIST row instead of the ini file.
    Env().ConnectMode = 1;
    Env().ServerHost = LocalHostAddress;
    struct Case {
        int dataLock;
        int opCode;
        const char* opName;
    };
    // The first DATALOCK value matches no stored operator, so OpName stays empty. The second names
    // the test operator. Both give Status 3 and a false result.
    const Case cases[] = {{55, 100000000, ""}, {10, TestOperatorCode, test::TestOperatorName}};
    for (const Case& c : cases) {
        runSql(s.catalogue(), "UPDATE DATALIST SET GROUPID = 10000, DATALOCK = " +
                                  std::to_string(c.dataLock) + ", ENTTEXT = 'ロック中' WHERE REC = 2;");
        std::unique_ptr<TDataInfomation> info = s.dm().NewDataInfomation();
        TDataInfomationRec rec;
        EXPECT_FALSE(info->ReadIniFile(LocalHostAddress, folder, rec)) << c.dataLock;
        EXPECT_EQ(rec.Status, 3);
        EXPECT_EQ(rec.OpCode, c.opCode);
        EXPECT_EQ(rec.OpName, c.opName);
        EXPECT_EQ(rec.DataListName, "ロック中");
    }
    EXPECT_TRUE(s.dialogs.messages().empty());
}

// The same text is written to both tables. ACCREG reads any casing of "true" as true, while SYSREG
// accepts only "TRUE". "yes" is false in both.
TEST(OpenDataInfo, BooleanSettingsReadTrueByEachTablesRule) {
    DmSandbox s;
    const std::string folder = s.dataSet(3);
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    struct Case {
        const char* text;
        bool accReg;
        bool sysReg;
    };
    const Case cases[] = {
        {"true", true, false}, {"TRUE", true, true}, {"True", true, false}, {"yes", false, false}};
    for (const Case& c : cases) {
        // UPDATE OR INSERT with MATCHING keeps one row per key, so each case replaces the previous
        // text.
        runSql(DmSandbox::companyFile(folder),
               std::string("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('基本設定', '論理設定', '論理', '") +
                   c.text + "') MATCHING (AGROUP, ACODE);");
        runSql(s.catalogue(), "UPDATE OR INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (" +
                                  std::to_string(TestOperatorCode) + ", '論理設定', '論理', '" + c.text +
                                  "') MATCHING (OPCODE, SCODE);");
        EXPECT_EQ(s.dm().GetAccReg("基本設定", "論理設定", kRegTypeBool, "FALSE"), TRegValue(c.accReg))
            << c.text;
        TRegValue v;
        ASSERT_TRUE(s.dm().GetSysRegOwn("論理設定", kRegTypeBool, v, "FALSE"));
        EXPECT_EQ(v, TRegValue(c.sysReg)) << c.text;
    }
}

TEST(OpenDataInfo, ReadingAMissingCompanySettingStoresItsDefault) {
    DmSandbox s;
    const std::string folder = s.dataSet(4);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    const std::string count =
        "SELECT COUNT(*) FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = '印刷用期間（期首）'";
    ASSERT_EQ(queryText(DmSandbox::companyFile(folder), count), "0");
    // The text default "2024/04/01" is parsed into a date and also inserted, which the count then
    // shows.
    EXPECT_EQ(s.dm().GetAccReg("基本設定", "印刷用期間（期首）", kRegTypeDate, "2024/04/01"),
              TRegValue(TRegDate{platform::encodeDate(2024, 4, 1)}));
    EXPECT_EQ(queryText(DmSandbox::companyFile(folder), count), "1");
    // A second reading finds the stored default, whatever default it brings.
    EXPECT_EQ(s.dm().GetAccReg("基本設定", "印刷用期間（期首）", kRegTypeDate, "2030/01/01"),
              TRegValue(TRegDate{platform::encodeDate(2024, 4, 1)}));
    EXPECT_EQ(queryText(DmSandbox::companyFile(folder), count), "1");
}

// The cases run in order on the same data set, and the third one depends on the name stored by the
// second.
TEST(OpenDataInfo, DataListNameIsFittedTrimmedAndStoredWithTheUpdateLock) {
    DmSandbox s;
    const std::string folder = s.dataSet(5);
    const std::string file = DmSandbox::companyFile(folder);
    struct Case {
        std::string name;
        int lock;
        std::string stored;
    };
    // The first case trims full-width and ASCII spaces at both ends. In the second, "a" (1 byte)
    // plus 19 kanji (38 bytes) makes 39 bytes; a twentieth kanji would reach 41, so the name is
    // cut there.
    const std::vector<Case> cases = {
        {"　 みなと精機 第32期　", 1, "みなと精機 第32期"},
        // Forty bytes at most; a double-byte character is never cut in half.
        {"a" + std::string("漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字"), 0,
         "a漢字漢字漢字漢字漢字漢字漢字漢字漢字漢"},
        // A blank name keeps the stored one.
        {"　", 0, "a漢字漢字漢字漢字漢字漢字漢字漢字漢字漢"},
    };
    for (const Case& c : cases) {
        TDataInfomationRec rec;
        rec.DataListName = c.name;
        rec.UpdateLock = c.lock;
        s.dm().UpdateDataInfomation({}, folder, rec);
        // UpdateDataInfomation writes the fitted name back into rec and into ACCDEF1.ENTTEXT, and
        // UpdateLock into DATALOCK.
        EXPECT_EQ(queryText(file, "SELECT ENTTEXT FROM ACCDEF1"), c.stored);
        EXPECT_EQ(queryText(file, "SELECT DATALOCK FROM ACCDEF1"), std::to_string(c.lock));
        EXPECT_EQ(rec.DataListName, c.stored);
        EXPECT_LE(platform::cp932Width(rec.DataListName), 40u);
        // Each update opens the company database only for its own write.
        EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    }
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(OpenDataInfo, ScreenValuesAreRememberedPerOperatorAndKey) {
    DmSandbox s;
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    TGamenKeyValue values;
    // The operator code is taken from Env when the object is constructed.
    EXPECT_EQ(values.OperatorCode, TestOperatorCode);
    EXPECT_EQ(values.LoadValue("LastFile"), "");
    // The value is trimmed of full-width and ASCII spaces before it is stored.
    values.SaveValue("LastFile", "　 /home/kaikei/出力.xml ");
    EXPECT_EQ(values.StyleName, "020-LASTFILE");
    EXPECT_EQ(values.LoadValue("LastFile"), "/home/kaikei/出力.xml");
    values.SaveValue("LastFile", "/tmp/b.xml");
    // The key is case-insensitive: it is stored upper-cased in StyleName, so "lastfile" finds the
    // value saved as "LastFile".
    EXPECT_EQ(values.LoadValue("lastfile"), "/tmp/b.xml");
    // Saving twice kept one STYLECOLOR row. The colour columns it fills hold -1.
    EXPECT_EQ(queryText(s.catalogue(),
                        "SELECT COUNT(*) || ':' || MIN(LINECOLOR1) || ':' || MAX(NETCOLOR2) FROM "
                        "STYLECOLOR WHERE STYLENAME = '020-LASTFILE'"),
              "1:-1:-1");
    // A long value keeps its first 1024 bytes, whole characters only.
    std::string longText = "a";
    for (int i = 0; i < 600; ++i)
        longText += "値";
    values.SaveValue("Long", longText);
    const std::string stored = values.LoadValue("Long");
    // "a" plus 600 two-byte characters makes 1201 bytes. Whole characters up to 1024 bytes give 1
    // + 511 × 2 = 1023, because a 512th character would need 1025.
    EXPECT_EQ(platform::cp932Width(stored), 1023u);
    // Another operator sees nothing of it; operator 0 reads nothing at all.
    Env().OperatorCode = 100000020;
    EXPECT_EQ(TGamenKeyValue().LoadValue("LastFile"), "");
    values.OperatorCode = 0;
    EXPECT_EQ(values.LoadValue("LastFile"), "");
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(OpenDataInfo, NewQueriesRunOnTheTargetDatabase) {
    DmSandbox s;
    const std::string folder = s.dataSet(6);
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));

    // "ACCDEF" queries run on the catalogue. The caller starts and commits IBTransactionDEF around
    // them.
    std::unique_ptr<FbQuery> def = s.dm().NewAccQuery("ACCDEF", false);
    ASSERT_NE(def, nullptr);
    s.dm().IBTransactionDEF.begin();
    def->setSql("SELECT OPNAME FROM OPERATOR WHERE OPCODE = 10");
    def->open();
    ASSERT_TRUE(def->next());
    EXPECT_EQ(def->asText(0), test::TestOperatorName);
    def->close();
    s.dm().IBTransactionDEF.commit();

    for (bool snapshot : {false, true}) {
        // With snapshot set, the statement uses IBTransactionDATSS; otherwise it uses
        // IBTransactionDAT. The caller begins and commits whichever one applies.
        std::unique_ptr<FbQuery> q = s.dm().NewAccStatement("ACCDAT", snapshot);
        ASSERT_NE(q, nullptr);
        FbTransaction& t = snapshot ? s.dm().IBTransactionDATSS : s.dm().IBTransactionDAT;
        t.begin();
        q->setSql("SELECT SHOUGOU FROM ACCDEF1");
        q->open();
        ASSERT_TRUE(q->next());
        EXPECT_EQ(q->asText(0), "株式会社テスト商事");
        q->close();
        t.commit();
    }
}

} // namespace
} // namespace morvik
