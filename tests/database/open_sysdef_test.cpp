// The operator's settings read at login and written back: the SYSDEF row, its packed options, the office
// values and the all-data right of SYSTEMINI, the operator's SYSREG settings and the group's data check
// setting; the era list; the removal of the login entry.

#include "../support/DmSandbox.h"

#include "database/records/Gengo.h"
#include "database/records/SysRegSettings.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;
using test::queryText;
using test::runSql;
using test::TestOperatorCode;

// The SYSREG OPCODE that holds the group's data check setting; the operators of the group read it
// from this row and get no row of their own.
constexpr int GroupCode = 100009999;

// Reads the catalogue directly rather than through the module, so a test sees what was actually
// stored.
std::string sysReg(const DmSandbox& s, int opCode, const std::string& name) {
    return queryText(s.catalogue(), "SELECT STEXT FROM SYSREG WHERE OPCODE = " + std::to_string(opCode) +
                                        " AND SCODE = '" + name + "'");
}
// "0" shows a setting was never created, and "1" that it exists once for that operator.
std::string sysRegCount(const DmSandbox& s, int opCode, const std::string& name) {
    return queryText(s.catalogue(), "SELECT COUNT(*) FROM SYSREG WHERE OPCODE = " + std::to_string(opCode) +
                                        " AND SCODE = '" + name + "'");
}
// Passing "COUNT(*)" as the column gives the number of SYSDEF rows of the operator instead of a
// value.
std::string sysDefColumn(const DmSandbox& s, const std::string& column, int opCode = TestOperatorCode) {
    return queryText(s.catalogue(),
                     "SELECT " + column + " FROM SYSDEF WHERE OPCODE = " + std::to_string(opCode));
}

class OpenSysDef : public ::testing::Test {
protected:
    // Every test below needs the catalogue connected, because fnGetSysDef and the registry calls
    // run their statements on this connection.
    void SetUp() override { ASSERT_TRUE(s.dm().fnAccDefConnected({}, true)); }
    DmSandbox s;
};

TEST_F(OpenSysDef, FirstLoginCreatesTheRowWithItsDefaultsAndTheSecondReadsIt) {
    // No row before the first read, so this fnGetSysDef call has to create it.
    ASSERT_EQ(sysDefColumn(s, "COUNT(*)"), "0");
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_EQ(sysDefColumn(s, "COUNT(*)"), "1");
    EXPECT_EQ(sysDefColumn(s, "SankakuPlus"), "1");
    EXPECT_EQ(sysDefColumn(s, "NetColor1"), "14155735");
    EXPECT_EQ(sysDefColumn(s, "NetColor2"), "14155735");
    EXPECT_EQ(sysDefColumn(s, "PLineColor1"), "30976");
    EXPECT_EQ(sysDefColumn(s, "PLineColor2"), "30976");
    // The three columns are joined to check them at once: DICSWITCH 0, DicTekAuto 1, DicTorAuto 1.
    EXPECT_EQ(sysDefColumn(s, "DICSWITCH") + sysDefColumn(s, "DicTekAuto") + sysDefColumn(s, "DicTorAuto"),
              "011");
    // The in-memory copy carries the same defaults that were written to the row.
    EXPECT_EQ(SysDef().Columns.NetColor1, 14155735);
    EXPECT_EQ(SysDef().Columns.DicTorAuto, 1);
    // The operator's settings of the table exist now with their defaults, outside the edition.
    EXPECT_EQ(sysReg(s, TestOperatorCode, "試算表タイトル"), "試　算　表");
    EXPECT_EQ(sysReg(s, TestOperatorCode, "試算表ＢＳ改ページ区"), "1");
    EXPECT_EQ(sysReg(s, TestOperatorCode, "元帳最終行残高出力区"), "0");
    EXPECT_EQ(std::get<std::string>(SysDef().Reg.at("定形A4販売費タイトル")), "販売費・一般管理費");
    EXPECT_TRUE(s.dialogs.messages().empty());

    // What another screen stored is read on the next login: the data folder, the packed options and the
    // gradient colours, which 0 does not leave black.
    runSql(s.catalogue(), "UPDATE SYSDEF SET DataDir = '\\srv\\DATA\\0003', Reserve4 = " +
                              std::to_string(1 | 32 | 64 | 512) +
                              ", Reserve2 = 2, ColHeaderGradColor1 = 0, ColHeaderGradColor2 = 0, FontName = "
                              "'IPAGothic', FontSize = 11, FontStyle = 3 WHERE OPCODE = " +
                              std::to_string(TestOperatorCode) + ";");
    // Resetting SysDef() makes the following checks show values read from the row, not ones left
    // over from the first call.
    SysDef() = TSysDefSettings{};
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_EQ(sysDefColumn(s, "COUNT(*)"), "1");
    // The stored backslashes come back as slashes in the data path.
    EXPECT_EQ(Env().DataPath, "/srv/DATA/0003");
    // Reserve4 was 1|32|64|512 = 609: 32 sets bits 4–5 to ThreeWay 2, and Reserve2 = 2 sets only
    // index 1.
    const TSysDefOptions& o = SysDef().Options;
    EXPECT_TRUE(o.AutoSharedData());
    EXPECT_TRUE(o.EraCalendar());
    EXPECT_TRUE(o.LedgerLastLineBalance());
    EXPECT_EQ(o.ThreeWay, 2);
    EXPECT_FALSE(o.Reserve2[0]);
    EXPECT_TRUE(o.Reserve2[1]);
    // A stored 0 is replaced, by white for the first colour and by 12303291 for the second.
    EXPECT_EQ(SysDef().Columns.ColHeaderGradColor1, 0xFFFFFF);
    EXPECT_EQ(SysDef().Columns.ColHeaderGradColor2, 12303291);
    EXPECT_EQ(SysDef().ListFont.Name, "IPAGothic");
    EXPECT_EQ(SysDef().ListFont.Size, 11);
    // FontStyle 3 sets both Bold and Italic.
    EXPECT_TRUE(SysDef().ListFont.Bold && SysDef().ListFont.Italic);
}

// Outside the edition these settings are neither created in SYSREG nor read into Reg.
TEST_F(OpenSysDef, EditionOnlySettingsAreReadOnlyInTheEdition) {
    const std::string editionOnly[] = {"次項目移動区分",       "科目コード桁数",      "補助コード桁数",
                                       "部門コード桁数",       "仕訳日付フォーカス",  "元帳１行出力区分",
                                       "元帳付箋マーク出力区", "連想辞書抽出条件区分"};
    ASSERT_TRUE(s.dm().fnGetSysDef());
    for (const std::string& name : editionOnly) {
        EXPECT_EQ(sysRegCount(s, TestOperatorCode, name), "0") << name;
        EXPECT_EQ(SysDef().Reg.count(name), 0u) << name;
    }

    // The edition: another operator whose settings partly exist. The row's creation sets the edition's
    // starting values of existing settings; then every setting is read, missing ones created.
    const int editionOperator = 100000020;
    // Another operator with OemKind 1 enters the edition, and the Env colours set here are copied
    // into the new SYSDEF row.
    Env().OperatorCode = editionOperator;
    Env().OemKind = 1;
    Env().ClientColor2 = 0x00F2FFEE;
    Env().TotalColor = 0x00D6FFC8;
    Env().ActiveColor = 0x00008000;
    runSql(s.catalogue(),
           "INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (100000020, '次項目移動区分', "
           "'整数', '7');"
           "INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (100000020, "
           "'消費税コード印刷区分', '整数', '0');");
    SysDef() = TSysDefSettings{};
    ASSERT_TRUE(s.dm().fnGetSysDef());
    for (const std::string& name : editionOnly)
        EXPECT_EQ(sysRegCount(s, editionOperator, name), "1") << name;
    // The existing value 7 was overwritten with the edition's starting value 1 when the SYSDEF row
    // was created.
    EXPECT_EQ(sysReg(s, editionOperator, "次項目移動区分"), "1");
    EXPECT_EQ(sysReg(s, editionOperator, "部門コード桁数"), "1");
    EXPECT_EQ(sysReg(s, editionOperator, "試算表ＢＳ改ページ区"), "0");
    EXPECT_EQ(sysReg(s, editionOperator, "元帳タイトル出力区分"), "1");
    EXPECT_EQ(sysReg(s, editionOperator, "元帳最終行残高出力区"), "1");
    // The edition keeps its own tax code printing setting; outside it the setting is always 1.
    EXPECT_EQ(SysDef().regInteger("消費税コード印刷区分"), 0);
    EXPECT_EQ(sysDefColumn(s, "ClientColor2", editionOperator), std::to_string(0x00F2FFEE));
    EXPECT_EQ(sysDefColumn(s, "TotalColor", editionOperator), std::to_string(0x00D6FFC8));
    EXPECT_EQ(sysDefColumn(s, "ActiveColor", editionOperator), std::to_string(0x00008000));
    // In the edition the dictionary columns start as 2, 2, 0, unlike 0, 1, 1 outside it.
    EXPECT_EQ(sysDefColumn(s, "DICSWITCH", editionOperator) + sysDefColumn(s, "DicTekAuto", editionOperator) +
                  sysDefColumn(s, "DicTorAuto", editionOperator),
              "220");

    // Same operator, so the row already exists; only OemKind changes what is read.
    Env().OemKind = 0;
    SysDef() = TSysDefSettings{};
    ASSERT_TRUE(s.dm().fnGetSysDef());
    // The value 1 exists only in memory, because the stored 0 is left as it was.
    EXPECT_EQ(SysDef().regInteger("消費税コード印刷区分"), 1);
    EXPECT_EQ(sysReg(s, editionOperator, "消費税コード印刷区分"), "0");
}

TEST_F(OpenSysDef, DataCheckSettingIsSharedByTheGroup) {
    // A value of 7 set beforehand shows that the read replaces it rather than keeping it.
    appState().dataCheck.setting = 7;
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_EQ(appState().dataCheck.setting, 1);
    EXPECT_EQ(sysReg(s, GroupCode, "データ破損チェック区"), "1");
    EXPECT_EQ(sysRegCount(s, TestOperatorCode, "データ破損チェック区"), "0");

    // Switched off for the group: every operator of the group reads it so.
    runSql(s.catalogue(),
           "UPDATE SYSREG SET STEXT = '0' WHERE OPCODE = 100009999 AND SCODE = 'データ破損チェック区';");
    // A different operator of the same group gets the group's 0 without a row being created under
    // their own code.
    Env().OperatorCode = 100000030;
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_EQ(appState().dataCheck.setting, 0);
    EXPECT_EQ(sysRegCount(s, 100000030, "データ破損チェック区"), "0");
}

TEST_F(OpenSysDef, OfficeValuesAndAllDataRightComeFromSystemIni) {
    Env().JobLevel = 1;
    ASSERT_TRUE(s.dm().fnGetSysDef());
    // With no REC 10 row and REC 20's RESERVE1 unset, there is no office name and no all-data
    // right.
    EXPECT_EQ(SysDef().AllDataRight, 0);
    EXPECT_FALSE(s.dm().HasAllDataRight());
    EXPECT_EQ(SysDef().OfficeName, "");

    // REC 10's SSTR holds NAME=, JYUSHO= and TEL= lines separated by CR LF, and its RESERVE1–3
    // become OfficeReserve; RESERVE1 = 1 on REC 20 gives the all-data right.
    runSql(s.catalogue(),
           "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE3, SSTR) VALUES (10, 4, 5, 6, "
           "'NAME=みなと会計事務所' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'JYUSHO=横浜市中区' || "
           "ASCII_CHAR(13) || ASCII_CHAR(10) || 'TEL=045-000-1234');"
           "UPDATE SYSTEMINI SET RESERVE1 = 1 WHERE REC = 20;");
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_EQ(SysDef().OfficeName, "みなと会計事務所");
    EXPECT_EQ(SysDef().OfficeAddress, "横浜市中区");
    EXPECT_EQ(SysDef().OfficeTel, "045-000-1234");
    EXPECT_EQ(SysDef().OfficeReserve, (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(SysDef().AllDataRight, 1);
    EXPECT_TRUE(s.dm().HasAllDataRight());
}

TEST_F(OpenSysDef, UnreadableSettingsEndWithTheLoginMessage) {
    runSql(s.catalogue(), "DROP TABLE SYSDEF;");
    // Reconnecting makes the module run its statements on a catalogue without the table.
    s.dm().IBDatabaseDEF.closeQuietly();
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    EXPECT_FALSE(s.dm().fnGetSysDef());
    ASSERT_FALSE(s.dialogs.messages().empty());
    // rfind(text, 0) == 0 checks that the message starts with this text.
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(
                  "システム情報の取得に失敗しました。\rアプリケーションを終了します。", 0),
              0u);
    // The failed read leaves no transaction open.
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
}

TEST_F(OpenSysDef, WritingBackStoresTheRowTheOptionsAndTheOperatorsSettings) {
    ASSERT_TRUE(s.dm().fnGetSysDef());
    // Bit 12 is outside the decoded options, and the write-back below must keep it.
    runSql(s.catalogue(), "UPDATE SYSDEF SET Reserve4 = " + std::to_string(1 << 12) +
                              " WHERE OPCODE = " + std::to_string(TestOperatorCode) + ";");
    ASSERT_TRUE(s.dm().fnGetSysDef());
    TSysDefSettings& sd = SysDef();
    sd.Options.Reserve4[9] = true;
    sd.Options.ThreeWay = 1;
    sd.Options.Reserve2[0] = true;
    sd.Columns.ZenkaiDrive = "/srv/share";
    sd.Columns.PreviewZOOM = 75;
    sd.Reg["試算表タイトル"] = std::string("残高試算表");
    sd.Reg[SysRegServerDataPlace] = 3;
    sd.Reg[SysRegDataCheck] = 0;
    // fnPutSysDef stores the given folder as DataDir unchanged.
    ASSERT_TRUE(s.dm().fnPutSysDef("/data/DATA/0002"));
    EXPECT_EQ(sysDefColumn(s, "DataDir"), "/data/DATA/0002");
    // 4096 is kept, Reserve4[9] gives 512, and ThreeWay 1 gives 16, so the stored value is 4624.
    EXPECT_EQ(sysDefColumn(s, "Reserve4"), std::to_string((1 << 12) | 512 | 16));
    EXPECT_EQ(sysDefColumn(s, "Reserve2"), "1");
    EXPECT_EQ(sysDefColumn(s, "ZenkaiDrive"), "/srv/share");
    EXPECT_EQ(sysDefColumn(s, "PreviewZOOM"), "75");
    EXPECT_EQ(sysReg(s, TestOperatorCode, "試算表タイトル"), "残高試算表");
    EXPECT_EQ(sysReg(s, TestOperatorCode, SysRegServerDataPlace), "3");
    // The group's data check setting is never written by an operator.
    EXPECT_EQ(sysReg(s, GroupCode, SysRegDataCheck), "1");
    EXPECT_TRUE(s.dialogs.messages().empty());

    // A fresh read shows that the written options and the operator's setting persist.
    SysDef() = TSysDefSettings{};
    ASSERT_TRUE(s.dm().fnGetSysDef());
    EXPECT_TRUE(SysDef().Options.EraCalendar());
    EXPECT_EQ(SysDef().Options.ThreeWay, 1);
    EXPECT_EQ(SysDef().ServerDataPlace(), 3);
}

TEST(SysDefOptions, BitsFourAndFiveAreOneThreeWayOption) {
    struct Case {
        int reserve4;
        int threeWay;
        int packed;
    };
    // 48 sets both bits and decodes as 1, which re-encodes as 16; bits outside 4–5, such as 1|512,
    // pass through unchanged.
    const Case cases[] = {{0, 0, 0}, {16, 1, 16}, {32, 2, 32}, {48, 1, 16}, {1 | 512, 0, 1 | 512}};
    for (const Case& c : cases) {
        const TSysDefOptions o = DecodeSysDefOptions(0, c.reserve4);
        EXPECT_EQ(o.ThreeWay, c.threeWay) << c.reserve4;
        // Both outputs start at zero, so r4 holds only what the encoder writes.
        int r2 = 0, r4 = 0;
        EncodeSysDefOptions(o, r2, r4);
        EXPECT_EQ(r4, c.packed) << c.reserve4;
    }
}

TEST_F(OpenSysDef, SystemRegistryReadsCreateAndWritesOnlyUpdate) {
    TRegValue v = 0;
    // The first read creates the setting with the default "5"; the second read ignores its default
    // "9".
    ASSERT_TRUE(s.dm().GetSysRegOwn("テスト設定", kRegTypeInteger, v, "5"));
    EXPECT_EQ(v, TRegValue(5));
    EXPECT_EQ(sysReg(s, TestOperatorCode, "テスト設定"), "5");
    ASSERT_TRUE(s.dm().GetSysRegOwn("テスト設定", kRegTypeInteger, v, "9"));
    EXPECT_EQ(v, TRegValue(5));
    EXPECT_TRUE(s.dm().PutSysRegOwn("テスト設定", kRegTypeInteger, 8));
    EXPECT_EQ(sysReg(s, TestOperatorCode, "テスト設定"), "8");
    // Writing a setting that does not exist reports success but creates no row.
    EXPECT_TRUE(s.dm().PutSysRegOwn("無い設定", kRegTypeInteger, 8));
    EXPECT_EQ(sysRegCount(s, TestOperatorCode, "無い設定"), "0");
}

TEST_F(OpenSysDef, SystemRegistryBooleanIsTrueOnlyForUpperCaseTrue) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"TRUE", true}, {"true", false}, {"True", false}, {"FALSE", false}, {"", false}};
    for (const Case& c : cases) {
        // UPDATE OR INSERT ... MATCHING keeps a single row whose text changes with each case.
        runSql(s.catalogue(), "UPDATE OR INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (" +
                                  std::to_string(TestOperatorCode) + ", '論理設定', '論理', '" + c.text +
                                  "') MATCHING (OPCODE, SCODE);");
        // Starting from a string shows that the read replaces the value with a bool.
        TRegValue v = std::string("unset");
        ASSERT_TRUE(s.dm().GetSysRegOwn("論理設定", kRegTypeBool, v, "FALSE"));
        EXPECT_EQ(v, TRegValue(c.expected)) << c.text;
    }
}

TEST_F(OpenSysDef, SystemRegistryFailureIsReportedAndLeavesTheValue) {
    // With the connection closed, both calls fail, each shows one message in call order, and v
    // keeps 42.
    s.dm().IBDatabaseDEF.closeQuietly();
    TRegValue v = 42;
    EXPECT_FALSE(s.dm().GetSysRegOwn("テスト設定", kRegTypeInteger, v, "5"));
    EXPECT_EQ(v, TRegValue(42));
    EXPECT_FALSE(s.dm().PutSysRegOwn("テスト設定", kRegTypeInteger, 1));
    ASSERT_EQ(s.dialogs.messages().size(), 2u);
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind("システム共通変数の取得に失敗しました。", 0), 0u);
    EXPECT_EQ(s.dialogs.messages()[1].text.rfind("システム共通変数の保存に失敗しました。", 0), 0u);
}

TEST_F(OpenSysDef, EraListComesFromTheCatalogueOrTheBuiltInList) {
    runSql(s.catalogue(), "UPDATE GENGO SET GSIGN = 'Ｒ' WHERE GNAME = '令和';");
    // The catalogue's row supplies the changed sign; the list keeps the built-in length, newest
    // era first and 明治 fifth.
    s.dm().LoadEraList();
    ASSERT_EQ(EraList().size(), BuiltInEraList().size());
    EXPECT_EQ(EraList()[0].Name, "令和");
    EXPECT_EQ(EraList()[0].Sign, "Ｒ");
    EXPECT_EQ(EraList()[0].StartDate, platform::encodeDate(2019, 5, 1));
    EXPECT_EQ(EraList()[4].Name, "明治");

    runSql(s.catalogue(), "DELETE FROM GENGO;");
    // An empty table falls back to the built-in list, whose sign is the ASCII "R".
    s.dm().LoadEraList();
    EXPECT_EQ(EraList()[0].Sign, "R");
    EXPECT_EQ(EraList().size(), BuiltInEraList().size());

    // A catalogue without the table (the module's statements on it go with its connection first).
    s.dm().IBDatabaseDEF.closeQuietly();
    runSql(s.catalogue(), "DROP TABLE GENGO;");
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    // One entry that neither source contains, so the next assertion shows the load replaced it.
    SetEraList({{"試験", "Z", 1, 1900}});
    s.dm().LoadEraList();
    EXPECT_EQ(EraList()[0].Sign, "R");
    EXPECT_TRUE(s.dialogs.messages().empty());
    // The missing table gives neither a message nor a transaction left open.
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
}

TEST_F(OpenSysDef, DeleteLogonInfoRemovesOnlyThisOperatorsEntry) {
    runSql(s.catalogue(), "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME) VALUES (" +
                              std::to_string(TestOperatorCode) +
                              ", 'TESTPC');"
                              "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME) VALUES (100000020, 'OTHERPC');");
    s.dm().DeleteLogonInfo();
    // LIST(OPCODE) leaves only the other operator's row, so only the test operator's entry was
    // removed.
    EXPECT_EQ(queryText(s.catalogue(), "SELECT LIST(OPCODE) FROM LOGONUSERLIST"), "100000020");
    EXPECT_TRUE(s.dialogs.messages().empty());

    s.dm().IBDatabaseDEF.closeQuietly();
    // With the connection closed, the delete shows exactly one message.
    s.dm().DeleteLogonInfo();
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind("ログイン情報の削除に失敗しました。", 0), 0u);
}

} // namespace
} // namespace morvik
