// The data integrity check: the setting and the hook, the validation of sound, damaged and missing
// databases, the catalogue numbers of a data folder, and the marking of damaged data.

#include "../support/DmSandbox.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using test::DmSandbox;

// Damage reads pages at this stride, and the truncation test cuts half a page off the file's end.
constexpr std::size_t kPageSize = 8192; // the fixture databases' page size

// Fills the data set's asset table so that it spans many data pages, then overwrites the header of a data
// page in the middle of the file: the full validation reports such damage, while the database still opens.
void damage(const std::string& file) {
    // Three thousand asset rows spread the table over enough data pages to damage one in the
    // middle without touching the rest.
    test::runSql(file,
                 "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 3000) DO BEGIN "
                 "INSERT INTO KS_SISAN (REC, KANRI, MEISYOU) VALUES (:I, 'K' || :I, '資産' || :I); "
                 "I = I + 1; END END^\nSET TERM ; ^\n");
    std::string bytes = test::readBytes(file);
    std::vector<std::size_t> dataPages;
    // Page 0 is skipped, and the loop stops before a trailing partial page, so every page read
    // lies wholly inside bytes.
    for (std::size_t p = 1; (p + 1) * kPageSize <= bytes.size(); ++p) {
        const unsigned char* page = reinterpret_cast<const unsigned char*>(bytes.data()) + p * kPageSize;
        // The relation number is a 16-bit little-endian value at bytes 20 and 21 of the page.
        const unsigned relation = page[20] | (page[21] << 8);
        if (page[0] == 5 && relation >= 128) dataPages.push_back(p);
    }
    // At least ten pages are required, so the chosen page lies well inside the table.
    ASSERT_GE(dataPages.size(), 10u);
    // Thirty-two bytes from offset 16 of the middle data page become 0xFF; for example, with 20
    // data pages the one at index 10 is hit.
    bytes.replace(dataPages[dataPages.size() / 2] * kPageSize + 16, 32, std::string(32, '\xFF'));
    test::writeBytes(file, bytes);
}

TEST(RunDataCheck, AsksTheHookOnlyWhenTheSettingOrForceSaysSo) {
    DmSandbox s;
    std::vector<std::string> calls;
    bool answer = false;
    // The arguments are host, path, force and quiet; without a hook the check returns 1, meaning
    // sound.
    EXPECT_EQ(s.dm().RunDataCheck("h", "/d", true, false), 1); // no hook: sound
    appState().dataCheck.hook = [&](const std::string& host, const std::string& path, bool quiet) {
        calls.push_back(host + "|" + path + "|" + (quiet ? "quiet" : "loud"));
        return answer;
    };
    appState().dataCheck.setting = 0;
    // Setting 0 without force skips the hook and still returns 1.
    EXPECT_EQ(s.dm().RunDataCheck("h", "/d", false, true), 1);
    EXPECT_TRUE(calls.empty());
    // Force overrides setting 0; the hook answers false, so the result is 0, meaning damaged.
    EXPECT_EQ(s.dm().RunDataCheck("h", "/d", true, true), 0);
    appState().dataCheck.setting = 1;
    answer = true;
    // Setting 1 runs the hook without force, and quiet false reaches it as loud.
    EXPECT_EQ(s.dm().RunDataCheck("h", "/d", false, false), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"h|/d|quiet", "h|/d|loud"}));
}

TEST(ValidateFDB, SoundDatabaseIsValidAndStaysConnected) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    EXPECT_TRUE(s.dm().ValidateFDB(TProtocol::Local, {}, DmSandbox::companyFile(folder)));
    // The module's own connection was closed for the validation and is open again.
    EXPECT_TRUE(s.dm().IBDatabaseDAT.connected());
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(ValidateFDB, DamagedDatabaseIsNotValid) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    damage(DmSandbox::companyFile(folder));
    // Damage found by the full validation gives false but shows no message.
    EXPECT_FALSE(s.dm().ValidateFDB(TProtocol::Local, {}, DmSandbox::companyFile(folder)));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(ValidateFDB, MissingFileCountsAsValidAndLeavesTheCompanyDisconnected) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, false));
    // A path that does not exist counts as valid, yet the company connection closed for the
    // validation is not reopened.
    EXPECT_TRUE(s.dm().ValidateFDB(TProtocol::Local, {}, s.dbs.file("DATA/0099/tlvacc.fdb")));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
}

TEST(FindDataListRec, StandAloneReadsTheNumbersFromTheFolder) {
    DmSandbox s;
    int rec = -1, rowNo = -1;
    // In stand-alone mode the numbers come from the path: the number after the DATA folder, in any
    // case, is rec, and a further numeric folder is the row, so 0123/02 gives 123 and 2.
    s.dm().FindDataListRec("/srv/Tolvan/DATA/0123/02", rec, rowNo);
    EXPECT_EQ(rec, 123);
    EXPECT_EQ(rowNo, 2);
    s.dm().FindDataListRec("/srv/Tolvan/data/7", rec, rowNo);
    EXPECT_EQ(rec, 7);
    EXPECT_EQ(rowNo, 0);
    // A non-numeric folder gives rec 0.
    s.dm().FindDataListRec("/srv/Tolvan/DATA/abc", rec, rowNo);
    EXPECT_EQ(rec, 0);
    // A blank path gives 0 for both numbers.
    s.dm().FindDataListRec(" ", rec, rowNo);
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(rowNo, 0);
}

TEST(FindDataListRec, ClientModeLooksTheFolderUpInTheCatalogue) {
    DmSandbox s;
    const std::string folder = s.dataSet(17);
    Env().ConnectMode = 1;
    Env().ServerHost = LocalHostAddress;
    int rec = -1, rowNo = -1;
    // Without a connected catalogue there is nothing to find.
    s.dm().FindDataListRec(folder, rec, rowNo);
    EXPECT_EQ(rec, 0);
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    // With the catalogue connected, the folder is looked up there, and the lookup leaves no
    // transaction active.
    s.dm().FindDataListRec(folder, rec, rowNo);
    EXPECT_EQ(rec, 17);
    EXPECT_EQ(rowNo, 0);
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
    // A folder without a catalogue row gives 0.
    s.dm().FindDataListRec(s.dbs.file("DATA/0018"), rec, rowNo);
    EXPECT_EQ(rec, 0);
}

TEST(DefaultDataCheck, SoundDataClearsTheFlag) {
    DmSandbox s;
    const std::string folder = s.dataSet(2);
    Env().DamagedDataFlag = true;
    // The third argument is quiet; sound data clears DamagedDataFlag and writes no status file.
    EXPECT_TRUE(DefaultDataCheck({}, folder, false));
    EXPECT_FALSE(Env().DamagedDataFlag);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.ini"));
}

struct DamagedCase {
    const char* name;
    int rowNo;
    bool quiet;
    const char* host;
};

class DamagedDataCheck : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDataCheck, MarksTheCatalogueRowAndTheStatusFile) {
    DmSandbox s;
    const DamagedCase& c = GetParam();
    // A row number above 0 builds a member folder of merged data; 0 builds a top-level one.
    const std::string folder = s.dataSet(5, c.rowNo);
    damage(DmSandbox::companyFile(folder));
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    // With DefaultDataCheck installed as the hook, RunDataCheck performs the real check.
    appState().dataCheck.hook = DefaultDataCheck;

    EXPECT_EQ(s.dm().RunDataCheck(c.host, folder, true, c.quiet), 0);
    EXPECT_TRUE(Env().DamagedDataFlag);
    if (c.quiet) {
        EXPECT_TRUE(s.dialogs.messages().empty());
    } else {
        ASSERT_EQ(s.dialogs.messages().size(), 1u);
        EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(s.dialogs.messages()[0].text, "データ検証の結果、このデータは破損している恐れがあります。\r"
                                                "データのバックアップを行っている場合は、"
                                                "適正な方法で破損前の状態へ戻して下さい。\rご不明な点がござい"
                                                "ましたら、お問い合わせ先をご確認の上ご"
                                                "連絡下さい。");
    }
    // Damage in a member is marked on its CHILD_DATALIST row and leaves the parent row at 0; a
    // top-level folder sets its DATALIST row to 1.
    const std::string parentStatus =
        test::queryText(s.catalogue(), "SELECT DATA_STATUS FROM DATALIST WHERE REC = 5");
    if (c.rowNo > 0) {
        EXPECT_EQ(parentStatus, "0");
        EXPECT_EQ(test::queryText(s.catalogue(),
                                  "SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC = 5 AND ROWNO = " +
                                      std::to_string(c.rowNo)),
                  "1");
    } else {
        EXPECT_EQ(parentStatus, "1");
    }
    // Damage sets STATUS 10 together with the operator code in the status file.
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "10");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "OPCODE"), std::to_string(test::TestOperatorCode));
    // No catalogue transaction is left open.
    EXPECT_FALSE(s.dm().IBTransactionDEF.active());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDataCheck,
                         ::testing::Values(DamagedCase{"topLevel", 0, false, ""},
                                           DamagedCase{"topLevelQuiet", 0, true, ""},
                                           DamagedCase{"memberOfMergedData", 3, true, ""},
                                           DamagedCase{"loopbackIsValidatedLocally", 0, true, "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultDataCheck, DamageIsStillReportedWhenTheCatalogueCannotBeMarked) {
    DmSandbox s;
    const std::string folder = s.dataSet(6);
    damage(DmSandbox::companyFile(folder));
    // The catalogue is not connected: marking it fails quietly, the status file is still written.
    EXPECT_FALSE(DefaultDataCheck({}, folder, true));
    EXPECT_TRUE(Env().DamagedDataFlag);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT DATA_STATUS FROM DATALIST WHERE REC = 6"), "0");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "10");
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(DefaultDataCheck, FailedConnectionToADamagedDatabaseRunsTheCheck) {
    DmSandbox s;
    const std::string folder = s.dataSet(8);
    // Damage the header page: the database can no longer be opened.
    std::string bytes = test::readBytes(DmSandbox::companyFile(folder));
    bytes.replace(0, 64, std::string(64, '\x00'));
    test::writeBytes(DmSandbox::companyFile(folder), bytes);
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    appState().dataCheck.hook = DefaultDataCheck;

    // Marking in use runs the check after the failed open; its finding sets catalogue row 8 to 1
    // and the status file to STATUS 10.
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    // The connection failure is shown; the check itself is quiet.
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(MsgAccDatConnect, 0), 0u);
    EXPECT_TRUE(Env().DamagedDataFlag);
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT DATA_STATUS FROM DATALIST WHERE REC = 8"), "1");
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "10");
}

} // namespace
} // namespace morvik

namespace morvik {
namespace {

// A copy cut short inside its last page (a send onto a full disk leaves such a file).
TEST(DefaultDataCheck, APartialCopyIsNeverAttachedAndIsDamaged) {
    DmSandbox s;
    const std::string folder = s.dataSet(7);
    const std::string file = DmSandbox::companyFile(folder);
    std::string bytes = test::readBytes(file);
    // Half a page is cut off, so the file no longer ends on a page boundary.
    bytes.resize(bytes.size() - kPageSize / 2);
    test::writeBytes(file, bytes);
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    appState().dataCheck.hook = DefaultDataCheck;

    EXPECT_FALSE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    // The file keeps its cut length, both after the failed connection and after the validation.
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size()) << "the engine wrote into the partial file";
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    // The message is MsgDatabaseIncomplete followed by the file path.
    EXPECT_EQ(s.dialogs.messages()[0].text.rfind(std::string(MsgDatabaseIncomplete) + file, 0), 0u)
        << s.dialogs.messages()[0].text;
    EXPECT_TRUE(Env().DamagedDataFlag);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "10");
    EXPECT_FALSE(s.dm().ValidateFDB(TProtocol::Local, {}, file));
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size());
}

// A database file name the settings got wrong leads the connection to a server that does not exist: the
// data itself was never looked at and stays as it was.
TEST(DefaultDataCheck, ASettingsOrPathErrorIsNoDamage) {
    DmSandbox s;
    const std::string folder = s.dataSet(4);
    // Connecting and releasing with marking leaves a status file at STATUS 1 to compare against.
    ASSERT_TRUE(s.dm().fnAccDatConnected({}, folder, true));
    s.dm().AccDatRelease(folder, true, false);
    ASSERT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    appState().dataCheck.hook = DefaultDataCheck;
    // Only the configured file name changes; the data set itself is untouched.
    Env().CompanyDbFile = "tlvacc.:db";

    // The failed connection leads to no damage marking: the flag stays false, STATUS stays 1 and
    // the catalogue row stays 0.
    EXPECT_FALSE(s.dm().fnAccDatConnected({}, folder, true));
    EXPECT_FALSE(Env().DamagedDataFlag);
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(test::queryText(s.catalogue(), "SELECT DATA_STATUS FROM DATALIST WHERE REC = 4"), "0");
}

} // namespace
} // namespace morvik
