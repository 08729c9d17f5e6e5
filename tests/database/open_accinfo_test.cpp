// Opening a data set: the company information record with its optional columns, derived values and
// settings; bad basic settings; the operator's right on the data and the data version.

#include "../support/DmSandbox.h"

#include "database/records/AccInfo.h"
#include "database/records/SysRegSettings.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using platform::encodeDate;
using test::DmSandbox;
using test::FbFixture;
using test::queryText;
using test::runSql;
using test::TestOperatorCode;

// A company database of the current edition: every optional column.
const FbFixture& currentCompanyFixture() {
    // Built once on first use and shared by every test in this file. Each test copies it with
    // freshCopy, so no test changes the shared database. The base company script runs first, then
    // one script for each optional column group.
    static const FbFixture f(
        {FbFixture::sqlScript("company.sql"), FbFixture::sqlScript("company_opt_teiritu.sql"),
         FbFixture::sqlScript("company_opt_kikan.sql"), FbFixture::sqlScript("company_opt_sdai.sql"),
         FbFixture::sqlScript("company_opt_genka.sql"), FbFixture::sqlScript("company_opt_web.sql"),
         FbFixture::sqlScript("company_opt_kurikosi.sql")});
    return f;
}

// The basic settings of a medical corporation with a closing day of 20, departments and accounts.
const char* const kClinicRows =
    "INSERT INTO ACCDEF1 (REC, GROUPID, ENTTEXT, SERIAL, TANTOU, GYOUSHU, DATATYPE, CODETYPE, SCODE1, SKANA, "
    "SHOUGOU, POST, MAIL, zKISHU, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, GENGOU_NAME, OLD_TAX_RATE1, "
    "NEW_TAX_RATE1, NEW_TAX_RATE2, CHG_DAYS1, TAXDEFUH, SDAI_HASUU1, SITEN, BUMON, DATALOCK, FUMEI_KCODE, "
    "GENKA_USE, "
    "GENKA_HWORD1, PASWORD) VALUES (1, 10000, '青葉会データ', 'SN-77', 3, 12, 3, 1, 'M001', 'ｱｵﾊﾞｶｲ', "
    "'医療法人社団　青葉会', '231-0001', 'info@example.jp', DATE '2022-04-21', 8, DATE '2024-04-21', "
    "DATE '2025-04-20', DATE '2024-07-21', 20, 4, '令和', 5.5, 10.5, 8.4999, DATE '2019-10-01', 2, 1, 0, 1, "
    "0, "
    "'999', 1, '製造原価', 'web-pass');"
    "INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, 9, 3, 1);"
    "INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 9, 2, 0);"
    "INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('5880', '当期純利益');"
    "INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('5688', '医業利益');"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('100', '1000', '現金');"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('560', '5600', '給料');"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('999', '9999', '不明');"
    "INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES ('現金', '100');"
    "INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES ('給料', '560');"
    "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '共通');"
    "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', '内科');"
    "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', '外科');"
    "INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'aoba-2', 'second');"
    "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '一括税抜処理', '整数', '1');"
    "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '個別原価使用区分', '整数', '1');"
    "UPDATE ACCDEF1 SET SDAI_HASUU3 = 2, KESSAN_KIKAN = 6, WEB_HOLDER = 'aoba', KURIKOSI1 = 1, KURIKOSI2 = "
    "0, "
    "GENKA_HWORD6 = '六番';";

// Each test gets its own DmSandbox in member s. Every data folder, catalogue and dialog record
// that a test touches lives inside it and starts empty.
class OpenAccInfo : public ::testing::Test {
protected:
    // A data folder below DATA with a company database built by `fixture` and the given rows.
    std::string company(const FbFixture& fixture, const std::string& rows,
                        const std::string& name = "DATA/0009") {
        // The folder must exist before freshCopy writes tlvacc.fdb into it. With the default name,
        // the result is DATA/0009/tlvacc.fdb inside the sandbox.
        const std::string folder = s.dbs.file(name);
        std::filesystem::create_directories(folder);
        fixture.freshCopy(s.dbs, name + "/tlvacc.fdb");
        // An empty rows string leaves the fixture's database unchanged.
        if (!rows.empty()) runSql(DmSandbox::companyFile(folder), rows);
        return folder;
    }
    // Builds the WHERE clause by joining strings, so group and name must not contain a single
    // quote. It reads ATEXT straight from the file, not through the data module, so it shows what
    // was really stored.
    std::string accReg(const std::string& folder, const std::string& group, const std::string& name) {
        return queryText(DmSandbox::companyFile(folder), "SELECT ATEXT FROM ACCREG WHERE AGROUP = '" + group +
                                                             "' AND ACODE = '" + name + "'");
    }

    DmSandbox s;
};

// kClinicRows fills in the optional columns and ACCREG rows. This test checks each step of
// fnGetAccInfo against those rows.
TEST_F(OpenAccInfo, ReadsTheBasicSettingsWithOptionalColumnsDerivedValuesAndSettings) {
    const std::string folder = company(currentCompanyFixture(), kClinicRows);
    // fnAccDatConnected must succeed before fnGetAccInfo, which reads the connected data set. Both
    // are ASSERTs, so a failure stops the test before any AccInf field is read.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    ASSERT_TRUE(s.dm().fnGetAccInfo());
    EXPECT_TRUE(s.dialogs.messages().empty());
    // The read runs its own transaction and ends it before returning.
    EXPECT_FALSE(s.dm().IBTransactionDAT.active());
    const TACCINF& a = AccInf();

    EXPECT_EQ(a.GROUPID, 10000);
    EXPECT_EQ(a.ENTTEXT, "青葉会データ");
    EXPECT_EQ(a.SERIAL, "SN-77");
    EXPECT_EQ(a.DATATYPE, 3);
    EXPECT_EQ(a.DATATYPENAME, "医療法人");
    EXPECT_EQ(a.DATAKINDNAME, "");
    EXPECT_TRUE(a.ClinicData);
    EXPECT_TRUE(s.dm().IsClinicData());
    EXPECT_EQ(a.SHOUGOU, "医療法人社団　青葉会");
    EXPECT_EQ(a.SKANA, "ｱｵﾊﾞｶｲ");
    EXPECT_EQ(a.MAIL, "info@example.jp");
    EXPECT_EQ(a.NENDO, 8);
    EXPECT_EQ(a.KISHU, encodeDate(2024, 4, 21));
    EXPECT_EQ(a.KIMATU, encodeDate(2025, 4, 20));
    EXPECT_EQ(a.GENGOU_NAME, "令和");
    // Rates are rounded to whole numbers, halves to the even one.
    EXPECT_EQ(a.OLD_TAX_RATE[0], 6);
    // Worked example: 10.5 rounds to 10 (the even one), 8.4999 rounds to 8, and OLD 5.5 rounds to
    // 6.
    EXPECT_EQ(a.NEW_TAX_RATE[0], 10);
    EXPECT_EQ(a.NEW_TAX_RATE[1], 8);
    EXPECT_EQ(a.CHG_DAYS[0], encodeDate(2019, 10, 1));
    // Only CHG_DAYS1 is set in the rows, so the second change day reads as 0.
    EXPECT_EQ(a.CHG_DAYS[1], 0);
    EXPECT_EQ(a.SDAI_HASUU1, 1);
    EXPECT_EQ(a.SDAI_HASUU3, 2);
    EXPECT_EQ(a.KESSAN_KIKAN, 6);
    EXPECT_EQ(a.GENKA_HWORD[0], "製造原価");
    EXPECT_EQ(a.GENKA_HWORD[5], "六番");
    // Elements 1 and 2 match KURIKOSI1 = 1 and KURIKOSI2 = 0 from the final UPDATE. Element 0 is
    // 2, which no shown row sets.
    EXPECT_EQ(a.KURIKOSI, (std::array<int, 3>{2, 1, 0}));

    // Derived values: SIME 20 makes 21 April the first day of the accounting month May; KAISINO 4.
    EXPECT_EQ(a.Months.StartSlot, 4);
    // From KISHU 2024-04-21 to KIMATU 2025-04-20 the slots run from StartSlot 4 to EndSlot 15,
    // that is 4 + 11.
    EXPECT_EQ(a.Months.MonthsToKimatu, 11);
    EXPECT_EQ(a.Months.EndSlot, 15);
    // KAISI 2024-07-21 is three accounting months after KISHU, so processing starts in the fourth
    // month of the year.
    EXPECT_EQ(a.Months.MonthsToKaisi, 3);
    EXPECT_EQ(a.Periods[1].First, encodeDate(2022, 4, 21)); // zKISHU as stored
    // The previous year ends on the day before KISHU (2024-04-21), whatever zKISHU holds.
    EXPECT_EQ(a.Periods[1].Last, encodeDate(2024, 4, 20));
    // The year before that starts one year before zKISHU: 2022-04-21 becomes 2021-04-21.
    EXPECT_EQ(a.Periods[2].First, encodeDate(2021, 4, 21));
    EXPECT_EQ(a.TotalNames[0], "当期純利益");
    // Index 0 comes from KGROUP '5880' and index 4 from '5688'. An index with no ACCTOTALNAME row
    // reads empty.
    EXPECT_EQ(a.TotalNames[4], "医業利益");
    EXPECT_EQ(a.TotalNames[1], "");
    // 現金 and 給料 come from the ACCDEF2 rows, and their USERCODE and KCODE come from KAMOKUMST.
    const TSystemCode* cash = FindSystemCode(a, "現金");
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->USERCODE, "1000");
    const TSystemCode* salary = FindSystemCode(a, "給料");
    ASSERT_NE(salary, nullptr);
    EXPECT_EQ(salary->KCODE, "560");
    // 前期繰越利益 is found although the rows give no ACCDEF2 entry for it. 繰越利益剰余金 and 受取手形 are not
    // found for this medical corporation, while the default corporate data set has 受取手形.
    EXPECT_NE(FindSystemCode(a, "前期繰越利益"), nullptr);
    EXPECT_EQ(FindSystemCode(a, "繰越利益剰余金"), nullptr);
    EXPECT_EQ(FindSystemCode(a, "受取手形"), nullptr);
    // FUMEI_KCODE '999' is looked up in KAMOKUMST, which gives its USERCODE '9999'.
    EXPECT_EQ(a.FUMEI_USERCODE, "9999");
    // Element 0 comes from ACCDEF1 (WEB_HOLDER, PASWORD) and element 1 from TUSIN_ID row 1.
    EXPECT_EQ(a.WebHolder, (std::array<std::string, 2>{"aoba", "aoba-2"}));
    EXPECT_EQ(a.WebPassword, (std::array<std::string, 2>{"web-pass", "second"}));
    // There are three BUMONMST rows, but the one with an empty BCODE ('共通') is not counted, which
    // leaves 2.
    EXPECT_EQ(a.BumonCount, 2);
    // Only ACCVERSION row REC 1 (9.3.1) is used. The 9.2.0 row with REC 2 is ignored.
    EXPECT_EQ(a.VerMajor * 10000 + a.VerMinor1 * 100 + a.VerMinor2, 90301);

    // Settings: stored ones read, missing ones created with their defaults.
    EXPECT_EQ(a.AccReg.KobetuGenkaKbn, 1);
    // No 個別原価別名 row was inserted, so the default name is used and stored, as the next check shows.
    EXPECT_EQ(a.AccReg.KobetuGenkaName, "個別原価");
    EXPECT_EQ(accReg(folder, "基本設定", "個別原価別名"), "個別原価");
    EXPECT_EQ(accReg(folder, "減価償却設定", "250%定率法で償却する経過措置"), "0");
    EXPECT_EQ(accReg(folder, "通信設定", "クラウド区分"), "0");
    EXPECT_EQ(accReg(folder, "基本設定", "データパスワードV2"), "");
    // The empty default is stored as exactly one row.
    EXPECT_EQ(queryText(DmSandbox::companyFile(folder),
                        "SELECT COUNT(*) FROM ACCREG WHERE ACODE = 'データパスワードV2'"),
              "1");
}

// The stored 一括税抜処理 of 1 has no effect on the flags the module exposes.
TEST_F(OpenAccInfo, BulkTaxExclusionLeavesThePassThroughOperationsReturningTheirArguments) {
    const std::string folder = company(currentCompanyFixture(), kClinicRows);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    ASSERT_TRUE(s.dm().fnGetAccInfo());
    EXPECT_EQ(accReg(folder, "基本設定", "一括税抜処理"), "1");
    // ACCREG holds 1, yet IkkatuZeinuki and its option still read 0.
    EXPECT_EQ(AccInf().AccReg.IkkatuZeinuki, 0);
    EXPECT_EQ(AccInf().AccReg.IkkatuZeinukiOption, 0);
    // Negative and out-of-list values are returned unchanged as well.
    for (int v : {0, 1, 2, -1}) {
        EXPECT_EQ(TDM::PassThroughTaxFlag(v), v);
        EXPECT_EQ(TDM::PassThroughTaxKind(v), v);
    }
    // TAXDEFUH 2 from the rows passes through as 2.
    EXPECT_EQ(TDM::PassThroughTaxKind(AccInf().TAXDEFUH), 2);
}

TEST_F(OpenAccInfo, DataWithoutTheOptionalColumnsReadsTheirDefaults) {
    // dataSet(3) is the plain corporate data set with none of the optional columns.
    const std::string folder = s.dataSet(3);
    runSql(DmSandbox::companyFile(folder), "UPDATE ACCDEF1 SET TAXDEFUH = 1, PASWORD = 'p';");
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    ASSERT_TRUE(s.dm().fnGetAccInfo());
    const TACCINF& a = AccInf();
    EXPECT_EQ(a.SHOUGOU, "株式会社テスト商事");
    EXPECT_EQ(a.DATATYPENAME, "法人");
    EXPECT_EQ(a.SDAI_HASUU3, 0);
    EXPECT_EQ(a.KESSAN_KIKAN, 0);
    EXPECT_EQ(a.WEB_HOLDER, "");
    EXPECT_EQ(a.GENKA_HWORD[5], "");
    // Without the KURIKOSI columns every element reads 1.
    EXPECT_EQ(a.KURIKOSI, (std::array<int, 3>{1, 1, 1}));
    EXPECT_NE(FindSystemCode(a, "受取手形"), nullptr);
    // No department rows means a count of 0.
    EXPECT_EQ(a.BumonCount, 0);
    // The previous years follow the first day when none is stored.
    EXPECT_EQ(a.Periods[1].First, encodeDate(2022, 4, 1));
    EXPECT_EQ(a.Periods[2].First, encodeDate(2021, 4, 1));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST_F(OpenAccInfo, BadBasicSettingsAreReportedWithTheirReason) {
    struct Case {
        const char* name;
        const char* rows;
        const char* detail;
    };
    // Each case checks one rule: a missing row, an unknown DATATYPE, or a CODETYPE that the
    // DATATYPE does not allow. The detail text shows the rejected value.
    const Case cases[] = {
        {"no row", "DELETE FROM ACCDEF1;", "基本設定(ACCDEF1)のレコードが見つかりませんでした。"},
        {"unknown data type", "UPDATE ACCDEF1 SET DATATYPE = 4;",
         "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=4)"},
        {"corporation with a second code type", "UPDATE ACCDEF1 SET CODETYPE = 2;",
         "このプログラムでは、該当のデータタイプを処理することが出来ません。(CodeType=2)"},
        {"individual with an unknown code type", "UPDATE ACCDEF1 SET DATATYPE = 2, CODETYPE = 5;",
         "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=5)"},
        {"medical corporation with an unknown code type", "UPDATE ACCDEF1 SET DATATYPE = 3, CODETYPE = 2;",
         "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=2)"},
    };
    // Each case gets its own data set, numbered from 20, so one case's broken rows never reach the
    // next.
    int rec = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = s.dataSet(rec++);
        runSql(DmSandbox::companyFile(folder), c.rows);
        // Cleared so that the single expected dialog belongs to this case.
        s.dialogs.clear();
        ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
        EXPECT_FALSE(s.dm().fnGetAccInfo());
        ASSERT_EQ(s.dialogs.messages().size(), 1u);
        EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(s.dialogs.messages()[0].text,
                  std::string("基本情報の取得に失敗しました。\r\r\r[詳細情報]\r") + c.detail);
        // Nothing of the data set is taken for the company's information, and the read is over.
        EXPECT_EQ(AccInf().SHOUGOU, "");
        EXPECT_FALSE(s.dm().IBTransactionDAT.active());
        // The data set stays connected until the caller releases it.
        EXPECT_TRUE(s.dm().IBDatabaseDAT.connected());
        // Releasing here lets the next case connect a different folder.
        s.dm().AccDatRelease(folder, false, false);
    }
}

TEST_F(OpenAccInfo, DataRightFollowsTheLicenceTablesUnlessTheOperatorMayOpenEverything) {
    struct Case {
        const char* name;
        int jobLevel;
        int allDataRight;
        std::string rows;
        bool expected;
    };
    // Rows for the test operator use its code. The other rows use a different operator code, to
    // show that another operator's rights do not count.
    const std::string op = std::to_string(TestOperatorCode);
    const std::string branch = "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (" + op + ", '');";
    const std::string licence = "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (" + op + ", '');";
    const std::string other = "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (100000020, '');"
                              "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (100000020, '');";
    // Job level 9 or AllDataRight 1 grants the right with no table rows. Otherwise the operator
    // needs both an OPDEFSISETU row and an OPLICENSE row of its own. AllDataRight 2 with no rows
    // gives no right.
    const std::vector<Case> cases = {
        {"administrator", 9, 0, "", true},
        {"all-data right", 1, 1, "", true},
        {"branch and licence", 1, 0, branch + licence, true},
        {"branch without licence", 1, 0, branch, false},
        {"another operator's right", 1, 0, other, false},
        {"nothing", 1, 2, "", false},
    };
    int rec = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = s.dataSet(rec++);
        if (!c.rows.empty()) runSql(DmSandbox::companyFile(folder), c.rows);
        // Env and SysDef are process-wide, so each case sets both before connecting.
        Env().JobLevel = c.jobLevel;
        SysDef().AllDataRight = c.allDataRight;
        ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
        EXPECT_EQ(s.dm().HasDataRight(), c.expected);
        // HasDataRight ends its read transaction.
        EXPECT_FALSE(s.dm().IBTransactionDAT.active());
        s.dm().AccDatRelease(folder, false, false);
    }
    // SysDef is reset so that AllDataRight does not leak into later tests.
    SysDef() = TSysDefSettings{};
}

TEST_F(OpenAccInfo, DataVersionIsRowOneOrZeroAndEndsAReadInProgress) {
    const std::string folder = s.dataSet(50);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    // The transaction started here shows that fnGetDataBaseVer ends an open read.
    s.dm().IBTransactionDAT.begin();
    EXPECT_EQ(s.dm().fnGetDataBaseVer(), "9.1.3");
    EXPECT_FALSE(s.dm().IBTransactionDAT.active());

    // With no row REC 1 left, the version falls back to "0.0.0".
    runSql(DmSandbox::companyFile(folder), "UPDATE ACCVERSION SET REC = 2;");
    EXPECT_EQ(s.dm().fnGetDataBaseVer(), "0.0.0");
    s.dm().AccDatRelease(folder, false, false);

    // Not connected: reported, and the result stays "0.0.0".
    EXPECT_EQ(s.dm().fnGetDataBaseVer(), "0.0.0");
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind("データベースのバージョンの取得に失敗しました。", 0), 0u);
}

} // namespace
} // namespace morvik
