// The database module's small operations, its transaction discipline, the typed company settings, the
// selected-data record read from a company database, the deferred actions and the schedules' query.

#include "../support/DmSandbox.h"

#include "depreciation/AccQueryFb.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;

// A sandbox with one company data set connected and a few journal lines.
struct OpenCompany {
    DmSandbox s;
    std::string folder;
    OpenCompany() {
        folder = s.dataSet(1);
        // The rows go straight into the company file of data set 1 before the module connects, so
        // every count read through the module below includes them.
        test::runSql(DmSandbox::companyFile(folder),
                     "INSERT INTO SIWAKE (REC, DELFLG, TAISHAKU, SCODE) VALUES (1, 1, 1, '');"
                     "INSERT INTO SIWAKE (REC, DELFLG, TAISHAKU, SCODE) VALUES (2, 2, 1, '01');"
                     "INSERT INTO SIWAKE (REC, DELFLG, TAISHAKU, SCODE) VALUES (3, 2, 2, '01');"
                     "INSERT INTO SIWAKE (REC, DELFLG, TAISHAKU, SCODE) VALUES (4, 0, 1, '01');"
                     "INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('5880', '販売費合計');"
                     "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('000100', '111', '現金');"
                     "INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES ('現金', '000100');");
        // The company data connection is made before the catalogue one; if either fails, each test
        // using this fixture reports it here before its own checks.
        EXPECT_TRUE(dm().fnAccDatConnected({}, folder, false));
        EXPECT_TRUE(dm().fnAccDefConnected({}, true));
    }
    TDM& dm() { return s.dm(); }
};

// The company-wide counts are larger than the four rows inserted by the fixture, so they include
// rows the data set already held. The "01" counts come only from the three inserted rows with that
// branch code.
TEST(TDMOperations, JournalCountsOfOneBranchAndOfAll) {
    OpenCompany c;
    EXPECT_EQ(c.dm().GetYukouSiwakeCount(true), 42);
    EXPECT_EQ(c.dm().GetYukouSiwakeCount(false, "01"), 2);
    EXPECT_EQ(c.dm().GetUpDelSiwakeCount(true), 2);
    EXPECT_EQ(c.dm().GetUpDelSiwakeCount(false, "01"), 1);
    EXPECT_EQ(c.dm().GetSiwakeCount(true), 44);
    EXPECT_EQ(c.dm().GetSiwakeCount(false, "01"), 3);
    // Each count opened and ended its own transaction, so none is left active afterwards.
    EXPECT_FALSE(c.dm().IBTransactionDAT.active());
}

TEST(TDMOperations, NestedOperationsLeaveTheOuterTransactionToItsOwner) {
    OpenCompany c;
    // Inside a transaction the caller started, nothing commits it.
    c.dm().IBTransactionDAT.begin();
    EXPECT_EQ(c.dm().GetSiwakeCount(true), 44);
    EXPECT_TRUE(c.dm().IBTransactionDAT.active());
    // The transaction stayed active through the count above, so its commit is left to the caller
    // that began it.
    c.dm().IBTransactionDAT.commit();

    // A write inside the caller's transaction disappears with the caller's rollback: it was committed once,
    // at the outermost level, or not at all.
    TSysIniRec row;
    // Slot 0 of Reserve is what the catalogue query at the end reads back as column RESERVE1.
    row.Reserve[0] = 7;
    row.SSTR = "NAME=事務所";
    c.dm().IBTransactionDEF.begin();
    ASSERT_TRUE(c.dm().SetSysIni(30, row));
    EXPECT_TRUE(c.dm().IBTransactionDEF.active());
    c.dm().IBTransactionDEF.rollback();
    TSysIniRec read;
    // Nothing survives the rollback, so reading row 30 now reports false.
    EXPECT_FALSE(c.dm().GetSysIni(30, read));

    // Alone, the same write commits.
    ASSERT_TRUE(c.dm().SetSysIni(30, row));
    // SetSysIni started this transaction itself, so it committed and ended it before returning.
    EXPECT_FALSE(c.dm().IBTransactionDEF.active());
    ASSERT_TRUE(c.dm().GetSysIni(30, read));
    EXPECT_EQ(read.Reserve[0], 7);
    EXPECT_EQ(read.SSTR, "NAME=事務所");
    // The catalogue file is queried directly, outside the module, to show the committed value
    // reached the database.
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT RESERVE1 FROM SYSTEMINI WHERE REC = 30"), "7");
}

TEST(TDMOperations, SystemIniRowIsUpdatedInPlace) {
    OpenCompany c;
    TSysIniRec row;
    row.Reserve[4] = 5;
    row.SSTR = "NAME=本店\r\nTEL=03-0000-0000";
    ASSERT_TRUE(c.dm().SetSysIni(20, row)); // the seed row exists already
    TSysIniRec read;
    ASSERT_TRUE(c.dm().GetSysIni(20, read));
    // The unset slot reads 0 and the count below is 1, so the seed row was rewritten rather than
    // joined by a second row.
    EXPECT_EQ(read.Reserve[0], 0);
    EXPECT_EQ(read.Reserve[4], 5);
    // SSTR holds CR LF separated KEY=VALUE lines, and ValueOfKey picks one value out of them.
    EXPECT_EQ(TDM::ValueOfKey(read.SSTR, "TEL"), "03-0000-0000");
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT COUNT(*) FROM SYSTEMINI WHERE REC = 20"), "1");
}

TEST(TDMOperations, ExistenceOfTablesAndFields) {
    OpenCompany c;
    EXPECT_TRUE(c.dm().fnExistence_Table("KS_SISAN"));
    EXPECT_FALSE(c.dm().fnExistence_Table("NO_SUCH_TABLE"));
    // Field existence is checked per table: SDAI_HASUU1 is found in ACCDEF1 but SDAI_HASUU3 is
    // not.
    EXPECT_TRUE(c.dm().fnExistence_Field("ACCDEF1", "SDAI_HASUU1"));
    EXPECT_FALSE(c.dm().fnExistence_Field("ACCDEF1", "SDAI_HASUU3"));
}

TEST(TDMOperations, TotalNameTakesOnlyAPlainColumnName) {
    OpenCompany c;
    EXPECT_EQ(c.dm().fnGetAccTotalName("PLUSNAME", "5880"), "販売費合計");
    // A group with no row yields an empty string rather than an error or a dialog.
    EXPECT_EQ(c.dm().fnGetAccTotalName("PLUSNAME", "9999"), "");
    // A name that would change the statement is refused before any SQL runs; the failure is only logged.
    EXPECT_EQ(c.dm().fnGetAccTotalName("PLUSNAME FROM ACCTOTALNAME UNION SELECT PASWORD", "5880"), "");
    EXPECT_TRUE(c.s.dialogs.messages().empty());
    // The error log is CP932 encoded, so it is converted before the search.
    EXPECT_NE(platform::fromCp932(test::readBytes(errorLogFile())).find("Error=TDM.fnGetAccTotalName [0]"),
              std::string::npos);
    EXPECT_FALSE(c.dm().IBTransactionDAT.active());
}

TEST(TDMOperations, SystemCodeOfAFixedAccount) {
    OpenCompany c;
    // Only the account name is filled in. SetSystemCode finds code 000100 for that name through
    // ACCDEF2, then user code 111 for that code through KAMOKUMST, both rows inserted by the
    // fixture.
    TSystemCode code{"現金", {}, {}};
    ASSERT_TRUE(c.dm().SetSystemCode(code));
    EXPECT_EQ(code.KCODE, "000100");
    EXPECT_EQ(code.USERCODE, "111");
}

TEST(TDMOperations, StyleValuesAreWrittenWithDefaultColours) {
    OpenCompany c;
    EXPECT_EQ(c.dm().GetStyleValue(test::TestOperatorCode, "020-KEY"), "");
    ASSERT_TRUE(c.dm().PutStyleValue(test::TestOperatorCode, "020-KEY", "前回の値"));
    // The second Put overwrites the value the first one stored under the same operator and key.
    ASSERT_TRUE(c.dm().PutStyleValue(test::TestOperatorCode, "020-KEY", "今回の値"));
    EXPECT_EQ(c.dm().GetStyleValue(test::TestOperatorCode, "020-KEY"), "今回の値");
    // Three colour columns are checked as one sum, -3. The count of 1 below shows the second Put
    // updated the row the first one created.
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT LINECOLOR1 + LINECOLOR5 + NETCOLOR2 FROM STYLECOLOR"),
              "-3");
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT COUNT(*) FROM STYLECOLOR"), "1");
}

TEST(TDMOperations, ValueOfKeyReadsKeyValueLines) {
    // A value is everything after the first '=', so JYUSHO keeps its second '='. A key with
    // nothing after '=' reads the same as a missing key or an empty text.
    const std::string lines = "NAME=山田会計事務所\r\nJYUSHO=東京都=千代田区\r\nTEL=";
    EXPECT_EQ(TDM::ValueOfKey(lines, "NAME"), "山田会計事務所");
    EXPECT_EQ(TDM::ValueOfKey(lines, "JYUSHO"), "東京都=千代田区");
    EXPECT_EQ(TDM::ValueOfKey(lines, "TEL"), "");
    EXPECT_EQ(TDM::ValueOfKey(lines, "FAX"), "");
    EXPECT_EQ(TDM::ValueOfKey("", "NAME"), "");
}

TEST(TDMOperations, EventsAreRecordedThroughTheCatalogueProcedure) {
    OpenCompany c;
    ASSERT_TRUE(c.dm().PutEvent(12, test::TestOperatorCode, "連動データ作成"));
    // The log row joins event number, operator code and text; 100000010 is the operator code
    // passed in.
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT EVENTNO || ':' || OPCODE || ':' || TXT FROM EVENTLOG"),
              "12:100000010:連動データ作成");
}

TEST(TDMOperations, AWriteWhoseCommitFailsIsReportedAndLeavesNothing) {
    OpenCompany c;
    // The catalogue refuses to commit a transaction that recorded this event, as a check at commit would.
    c.dm().IBDatabaseDEF.closeQuietly();
    test::runSql(c.s.catalogue(), "CREATE EXCEPTION E_REFUSED 'refused at commit';"
                                  "SET TERM ^;"
                                  "CREATE TRIGGER REFUSE_AT_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                                  "IF (EXISTS(SELECT 1 FROM EVENTLOG WHERE TXT = 'refused')) THEN "
                                  "EXCEPTION E_REFUSED; END^"
                                  "SET TERM ;^");
    ASSERT_TRUE(c.dm().fnAccDefConnected({}, true));
    // The commit-time trigger raises E_REFUSED, so PutEvent returns false, logs the error and
    // leaves no transaction active.
    EXPECT_FALSE(c.dm().PutEvent(12, test::TestOperatorCode, "refused"));
    EXPECT_FALSE(c.dm().IBTransactionDEF.active());
    EXPECT_NE(platform::fromCp932(test::readBytes(errorLogFile())).find("Error=TDM.PutEvent"),
              std::string::npos);
    EXPECT_TRUE(c.dm().PutEvent(13, test::TestOperatorCode, "accepted"));
    // LIST yields only "accepted", so the refused row was not kept and the following write was
    // unaffected.
    EXPECT_EQ(test::queryText(c.s.catalogue(), "SELECT LIST(TXT) FROM EVENTLOG"), "accepted");
}

TEST(TDMOperations, ASettingsReadWhoseTransactionCannotStartIsReportedNotRaised) {
    OpenCompany c;
    // With the catalogue closed, GetSysIni cannot start its transaction.
    c.dm().IBDatabaseDEF.closeQuietly();
    TSysIniRec read;
    read.SSTR = "left over";
    bool ok = true;
    EXPECT_NO_THROW(ok = c.dm().GetSysIni(20, read));
    EXPECT_FALSE(ok);
    // The output record is cleared even on failure, so stale content from the caller does not
    // survive.
    EXPECT_EQ(read.SSTR, "");
    // Not a database failure: shown, not written to the error log as one.
    ASSERT_EQ(c.s.dialogs.messages().size(), 1u);
    EXPECT_NE(c.s.dialogs.messages()[0].text.find("not connected"), std::string::npos);
    // No error log file exists at all, so this failure was only shown, never logged.
    EXPECT_FALSE(std::filesystem::exists(errorLogFile()));
}

TEST(TDMOperations, CompanySettingIsCreatedWithItsDefaultWhenRead) {
    OpenCompany c;
    // The first read finds no row, stores the default "6" and returns it as integer 6. The second
    // read returns the stored 4 and ignores the default.
    EXPECT_EQ(c.dm().GetAccReg("基本設定", "科目コード桁数", kRegTypeInteger, "6"), TRegValue(6));
    c.dm().PutAccReg("基本設定", "科目コード桁数", kRegTypeInteger, TRegValue(4));
    EXPECT_EQ(c.dm().GetAccReg("基本設定", "科目コード桁数", kRegTypeInteger, "6"), TRegValue(4));
    c.dm().DeleteAccReg("基本設定", "科目コード桁数");
    // ACCREG ends empty, so the deleted setting was its only row.
    EXPECT_EQ(test::queryText(DmSandbox::companyFile(c.folder), "SELECT COUNT(*) FROM ACCREG"), "0");
    EXPECT_FALSE(c.dm().IBTransactionDAT.active());
}

TEST(TDMOperations, SelectedDataRecordIsReadFromTheCompanyDatabase) {
    OpenCompany c;
    // The company connection is released first, so the information object opens the file itself;
    // the last line shows it is closed again afterwards.
    c.dm().AccDatRelease(c.folder, false, false);
    test::runSql(DmSandbox::companyFile(c.folder), "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                                   "('基本設定', '合算データ区分', '整数', '2');");
    std::unique_ptr<TDataInfomation> info = c.dm().NewDataInfomation();
    TDataInfomationRec rec;
    ASSERT_TRUE(info->GetDataInfoRecOf(c.folder, rec));
    EXPECT_EQ(rec.Status, 1);
    EXPECT_EQ(rec.Shougou, "株式会社テスト商事");
    EXPECT_EQ(rec.Kana, "ﾃｽﾄｼｮｳｼﾞ");
    EXPECT_EQ(rec.Code, "C001");
    EXPECT_EQ(rec.Nendo, 12);
    EXPECT_EQ(rec.Kishu, "2023/04/01");
    EXPECT_EQ(rec.Kimatu, "2024/03/31");
    EXPECT_EQ(rec.Tanto, 5);
    EXPECT_EQ(rec.SitenCnt, 1);
    EXPECT_EQ(rec.BumonCnt, 0);
    // These match the fixture's counts: 42 valid journal lines and 44 in all.
    EXPECT_EQ(rec.Siwake, 42);
    EXPECT_EQ(rec.TotalSiwake, 44);
    EXPECT_EQ(rec.VerMajor, 9);
    EXPECT_EQ(rec.VerMinor2, 3);
    EXPECT_EQ(rec.VerText, "9.1");
    // The value 2 comes from the ACCREG row inserted just above.
    EXPECT_EQ(rec.GassanKbn, 2);
    EXPECT_EQ(rec.UseMyNumber, 0);
    // Reading created the setting it did not find.
    EXPECT_EQ(
        test::queryText(DmSandbox::companyFile(c.folder), "SELECT ATEXT FROM ACCREG WHERE ACODE = '＃USE'"),
        "0");
    EXPECT_FALSE(c.dm().IBDatabaseDAT.connected());
}

TEST(TDMDeferredActions, FormCloseAndProcessStartRunOnceWhenFired) {
    DmSandbox s;
    TDM& dm = s.dm();
    std::vector<std::intptr_t> closed;
    std::vector<std::string> launched;
    // Both callbacks record their arguments instead of closing a window or starting a process.
    dm.PostCloseMessage = [&](std::intptr_t w) { closed.push_back(w); };
    dm.LaunchProcess = [&](const std::string& name, int mode, const std::string& params) {
        launched.push_back(name + "/" + std::to_string(mode) + "/" + params);
        return 1;
    };
    EXPECT_EQ(dm.TimerFormClose.Interval, 100);
    // The timer is not armed yet, so firing does nothing and returns false.
    EXPECT_FALSE(dm.TimerFormClose.fire());

    dm.armFormClose(4711);
    // Armed with window 4711, one fire posts the close, disables the timer and resets Tag to 0. A
    // second fire does nothing, so the close is posted once.
    EXPECT_TRUE(dm.TimerFormClose.fire());
    EXPECT_FALSE(dm.TimerFormClose.Enabled);
    EXPECT_EQ(dm.TimerFormClose.Tag, 0);
    EXPECT_FALSE(dm.TimerFormClose.fire());
    EXPECT_EQ(closed, std::vector<std::intptr_t>{4711});

    // The launch receives name, mode and parameters as stored. After it runs, the stored name and
    // parameters are emptied, so the second fire finds nothing to do.
    dm.armSyoriKidou("SzDataSenkaku", 1, "SyoriKbn=3");
    EXPECT_TRUE(dm.TimerSyoriKidou.fire());
    EXPECT_FALSE(dm.TimerSyoriKidou.fire());
    EXPECT_EQ(launched, std::vector<std::string>{"SzDataSenkaku/1/SyoriKbn=3"});
    EXPECT_TRUE(dm.SyoriKidouName.empty());
    EXPECT_TRUE(dm.SyoriKidouParams.empty());
}

TEST(AccQueryFb, StandsOnTheFirstRowAndReadsByIndex) {
    OpenCompany c;
    test::runSql(DmSandbox::companyFile(c.folder),
                 "INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN) VALUES "
                 "(1, 'A-1', '000100', '営業車', 1, DATE '2020-04-01', 1234567.8912);"
                 "INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN) VALUES "
                 "(2, 'A-2', '000100', '複合機', 2, DATE '2021-10-01', 500000);");
    AccQueryFb q(c.dm());
    // The query has no transaction until startTransaction is called.
    EXPECT_FALSE(q.transactionActive());
    q.startTransaction();
    // The SQL is given as a list of lines, with :FROMDATE as a named parameter set below.
    q.setSql({"SELECT REC, MEISYOU, SYUTODATE, SYUTOKIN FROM KS_SISAN", "WHERE SYUTODATE >= :FROMDATE",
              "ORDER BY REC"});
    q.setDateParam("FROMDATE", platform::encodeDate(2020, 1, 1));
    q.open();
    ASSERT_TRUE(q.isOpen());
    ASSERT_FALSE(q.eof());
    // fieldIndex ignores case, since lowercase "meisyou" is found; an unknown name yields -1.
    const int name = q.fieldIndex("meisyou"), cost = q.fieldIndex("SYUTOKIN");
    EXPECT_EQ(q.fieldIndex("NOSUCH"), -1);
    std::vector<std::string> names;
    std::vector<Currency> costs;
    // After open the query already stands on the first row, so the loop reads before calling next.
    for (; !q.eof(); q.next()) {
        names.push_back(q.asText(name));
        costs.push_back(q.asCurrency(cost));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"営業車", "複合機"}));
    // Currency is scaled by 10,000: 1234567.8912 becomes 12345678912 and 500000 becomes
    // 5000000000.
    EXPECT_EQ(costs, (std::vector<Currency>{12345678912, 5000000000}));
    q.close();

    // Reopened with a 2030 lower bound, the query matches no row and is at eof at once.
    q.setDateParam("FROMDATE", platform::encodeDate(2030, 1, 1));
    q.open();
    EXPECT_TRUE(q.eof());
    q.close();
    // Closing the query keeps its transaction. The commit ends it, and that transaction is the
    // module's IBTransactionDAT.
    EXPECT_TRUE(q.transactionActive());
    q.commit();
    EXPECT_FALSE(c.dm().IBTransactionDAT.active());
}

} // namespace
} // namespace morvik
