/*
 * Tests TDataInfomation, which keeps a data set's status and company details in tlvacc.ini beside
 * the company database, in code page 932 with CRLF line ends. Reading uses the file when it
 * exists. With only the database present, it connects through IDataInfoDatabase marking the set in
 * use, then releases it marking it free. Mode 1 reads the catalogue lock and the database and
 * writes no file, while a mode above 2 gives defaults. The fixture points MORVIK_REGISTRY at a
 * temporary file and sets the current operator in Env().
 */
#include "database/records/uAccClasses.h"

#include "../support/TempDir.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morvik;
using morvik::test::readBytes;
using morvik::test::TempDir;
using morvik::test::writeBytes;

namespace {

// Stands in for the database module: records the steps asked of it and, like the real one, writes the
// information file when a connection marks the data set in use or a release marks it free.
class FakeDatabase : public IDataInfoDatabase {
public:
    // When false, every connect fails.
    bool connects = true;
    // When true, ReadCatalogueLock reports the set locked by operator 10003.
    bool catalogueLock = false;
    bool attached = false;
    // Each call appends its name, so tests can check the order of steps.
    std::vector<std::string> calls;
    // Must be set before any marking connect or freeing release, since write reads the record
    // through it.
    TDataInfomation* info = nullptr;

    // Marking in use writes status 2 with the current operator; a plain connect writes nothing.
    bool fnAccDatConnected(const std::string&, const std::string& folder, bool markInUse) override {
        calls.push_back(markInUse ? "connect+mark" : "connect");
        if (!connects) return false;
        if (markInUse) write(folder, 2);
        return true;
    }
    void AccDatRelease(const std::string& folder, bool markFree, bool) override {
        calls.push_back(markFree ? "release+free" : "release");
        if (markFree) write(folder, 1);
    }
    bool CompanyDataInConnection(const std::string&, const std::string&) override {
        calls.push_back("attached?");
        return attached;
    }
    bool FExist(const std::string& path, int) override { return platform::fileExists(path); }
    bool ReadCatalogueLock(const std::string&, TDataInfomationRec& rec) override {
        calls.push_back("lock?");
        if (!catalogueLock) return false;
        rec.OpCode = 10003;
        rec.OpName = "佐藤";
        return true;
    }
    bool GetDataInfoRec(TDataInfomation& owner, TDataInfomationRec& rec) override {
        calls.push_back("read");
        rec.Shougou = "株式会社データベース";
        rec.DataType = 1;
        rec.CodeType = 1;
        rec.VerMajor = 2;
        // The edition label comes from the object under test; one test expects it to read "10版".
        rec.VerText = owner.EditionLabel(2, 0);
        return true;
    }

private:
    // Goes through GetDataInfoRec, so each write also appends "read" to calls.
    void write(const std::string& folder, int status) {
        TDataInfomationRec rec;
        GetDataInfoRec(*info, rec);
        rec.Status = status;
        if (status == 2) {
            rec.OpCode = Env().OperatorCode;
            rec.OpName = Env().OperatorName;
        }
        info->WriteIniFile(folder, "", rec);
    }
};

class DataInfoFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 1 overwrites any earlier value; the registry file need not exist until
        // a test writes it.
        setenv("MORVIK_REGISTRY", dir.file("registry.ini").c_str(), 1);
        Env().OperatorCode = 10007;
        Env().OperatorName = "山田太郎";
        Env().CompanyDbFile = "tlvacc.fdb";
        folder = dir.file("0001");
        std::filesystem::create_directories(folder);
    }
    // Unset so the setting does not carry into later tests.
    void TearDown() override { unsetenv("MORVIK_REGISTRY"); }
    std::string iniPath() const { return folder + "/tlvacc.ini"; }
    std::string fileText() const { return platform::fromCp932(readBytes(iniPath())); }
    // Converts the UTF-8 test text to code page 932 before writing, matching the file's encoding.
    void writeIni(const std::string& utf8) { writeBytes(iniPath(), platform::toCp932(utf8)); }

    TempDir dir;
    std::string folder;
};

TEST_F(DataInfoFile, InformationFileLiesBesideTheCompanyDatabase) {
    EXPECT_EQ(TDataInfomation::InformationFilePath("/data/0001"), "/data/0001/tlvacc.ini");
}

TEST_F(DataInfoFile, GarbageValuesAndMissingKeysReadAsTheDefaults) {
    // Each value here is unusable: STATUS is not a number, OPCODE has trailing letters,
    // SHARE_STATUS is 300, NENDO is a word and GASSANKBN is −1. The expectations below show each
    // reading as its default.
    writeIni("[DATASTS]\r\nSTATUS=abc\r\nOPCODE=12x\r\nOPERATOR=\r\nSHARE_STATUS=300\r\n"
             "[DATAINFO]\r\nSHOUGOU=株式会社モルビク\r\nNENDO=第5期\r\nDATAKBN=2\r\nGASSANKBN=-1\r\n");
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.Siwake = 99; // reading starts from an initialised record
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 1);
    EXPECT_EQ(rec.OpCode, 0);
    EXPECT_EQ(rec.ShareStatus, 1);
    EXPECT_EQ(rec.UpdateLock, 0);
    EXPECT_EQ(rec.Nendo, 0);
    EXPECT_EQ(rec.DataType, 2);
    EXPECT_EQ(rec.GassanKbn, 0);
    EXPECT_EQ(rec.Siwake, 0);
    EXPECT_EQ(rec.Shougou, "株式会社モルビク");
    EXPECT_EQ(rec.DataListName, "株式会社モルビク"); // the company name stands in for an empty list name
    EXPECT_EQ(rec.VerMajor, 0);
    EXPECT_EQ(rec.VerText, "");
}

TEST_F(DataInfoFile, Version1OfOneTwoOrThreeParts) {
    struct Case {
        const char* text;
        int major, minor1, minor2;
    };
    // VERSION1 holds up to three dot-separated numbers. A part that is not a number, or is empty,
    // counts 0; parts after the third are ignored and a trailing blank is tolerated.
    const Case cases[] = {
        {"10.2.3", 10, 2, 3}, {"9.1", 9, 1, 0},     {"9", 9, 0, 0},   {"", 0, 0, 0},       {"a.b.c", 0, 0, 0},
        {"9..3", 9, 0, 3},    {"1.2.3.4", 1, 2, 3}, {"9.x", 9, 0, 0}, {"9.0.0 ", 9, 0, 0},
    };
    // One object reads every case, each into a new record.
    TDataInfomation info;
    for (const Case& c : cases) {
        writeIni(std::string("[DATAINFO]\r\nVERSION1=") + c.text + "\r\n");
        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadIniFile("", folder, rec));
        EXPECT_EQ(rec.VerMajor, c.major) << c.text;
        EXPECT_EQ(rec.VerMinor1, c.minor1) << c.text;
        EXPECT_EQ(rec.VerMinor2, c.minor2) << c.text;
    }
}

// An empty section name writes both sections with their keys in a fixed order. With ShareStatus at
// its default 1, no share operator keys are written. VERSION1 joins the three numbers with dots,
// and the object's Rec becomes the written record.
TEST_F(DataInfoFile, WrittenFileHasTheKeysInOrder) {
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.Status = 2;
    rec.OpCode = 10007;
    rec.OpName = "山田太郎";
    rec.UpdateLock = 1;
    rec.DataListName = "本社";
    rec.Code = "A01";
    rec.DataType = 1;
    rec.CodeType = 1;
    rec.Shougou = "株式会社モルビク";
    rec.Kana = "ﾓﾙﾋﾞｸ";
    rec.Nendo = 12;
    rec.Kishu = "2024/04/01";
    rec.Kimatu = "2025/03/31";
    rec.Tanto = 3;
    rec.Siten = 1;
    rec.SitenCnt = 2;
    rec.Bumon = 1;
    rec.BumonCnt = 4;
    rec.Siwake = 120;
    rec.TotalSiwake = 125;
    rec.VerMajor = 9;
    rec.VerMinor1 = 1;
    rec.VerMinor2 = 2;
    rec.VerText = "17版";
    rec.GassanKbn = 0;
    rec.UseMyNumber = 1;
    info.WriteIniFile(folder, "", rec);
    EXPECT_EQ(
        fileText(),
        "[DATASTS]\r\nSTATUS=2\r\nOPCODE=10007\r\nOPERATOR=山田太郎\r\nSHARE_STATUS=1\r\nUPDATE_LOCK=1\r\n"
        "[DATAINFO]\r\nDATALISTNAME=本社\r\nCODE=A01\r\nDATAKBN=1\r\nCODEKBN=1\r\nSHOUGOU=株式会社モルビク\r\nKANA=ﾓﾙﾋﾞｸ\r\nNENDO=12\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\nTANTO=3\r\nSITEN=1\r\nSITENCNT=2\r\nBUMON=1\r\nBUMONCNT=4\r\nSIWAKE=120\r\nTOTALSIWAKE=125\r\nVERSION1=9.1.2\r\nVERSION2=17版\r\nGASSANKBN=0\r\nUSEMYNUMBER=1\r\n");
    EXPECT_EQ(info.Rec, rec);

    // The file is code page 932 and reads back as the same record.
    EXPECT_NE(readBytes(iniPath()).find(platform::toCp932("株式会社モルビク")), std::string::npos);
    TDataInfomationRec back;
    ASSERT_TRUE(info.ReadIniFile("", folder, back));
    EXPECT_EQ(back, rec);
}

// Writing only DATASTS replaces that whole section: the old operator and the unknown EXTRA key go,
// and the other sections stay as they were.
TEST_F(DataInfoFile, RewritingASectionReplacesItAndKeepsTheRest) {
    writeIni("[DATASTS]\r\nSTATUS=2\r\nOPCODE=10001\r\nOPERATOR=前の人\r\nEXTRA=1\r\n"
             "[DATAINFO]\r\nSHOUGOU=旧商号\r\n[OTHER]\r\nKEEP=yes\r\n");
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.ShareStatus = 2;
    rec.ShareOpCode = 10002;
    rec.ShareOpName = "鈴木";
    info.WriteIniFile(folder, "DATASTS", rec);
    const std::string text = fileText();
    // With Status 1 no OPCODE or OPERATOR follow, while ShareStatus 2 brings its operator keys.
    EXPECT_NE(
        text.find(
            "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=2\r\nSHARE_OPCODE=10002\r\nSHARE_OPERATOR=鈴木\r\nUPDATE_LOCK=0\r\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("OPCODE=10001"), std::string::npos);
    EXPECT_EQ(text.find("EXTRA"), std::string::npos);
    EXPECT_NE(text.find("[DATAINFO]\r\nSHOUGOU=旧商号\r\n"), std::string::npos);
    EXPECT_NE(text.find("[OTHER]\r\nKEEP=yes"), std::string::npos);
}

TEST_F(DataInfoFile, DataStatusOneRemovesTheLockOperator) {
    TDataInfomation info;
    // A status other than 1 stamps the current operator from Env().
    info.SetDataStatus(folder, 3);
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 3);
    EXPECT_EQ(rec.OpCode, 10007);
    EXPECT_EQ(rec.OpName, "山田太郎");

    // Status 1 drops the operator keys, and these calls create no DATAINFO section.
    info.SetDataStatus(folder, 1);
    EXPECT_EQ(fileText(), "[DATASTS]\r\nSTATUS=1\r\n");

    // SetShareStatus works the same way on the SHARE_ keys, which sit after STATUS.
    info.SetShareStatus(folder, 2);
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.ShareStatus, 2);
    EXPECT_EQ(rec.ShareOpCode, 10007);
    EXPECT_EQ(rec.ShareOpName, "山田太郎");
    info.SetShareStatus(folder, 1);
    EXPECT_EQ(fileText(), "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=1\r\n");

    // With false the value is set, appended after the existing keys; with true the key is removed.
    info.WriteIniValue(folder, "DATASTS", false, "1", "UPDATE_LOCK");
    info.WriteIniValue(folder, "DATASTS", true, "", "STATUS");
    EXPECT_EQ(fileText(), "[DATASTS]\r\nSHARE_STATUS=1\r\nUPDATE_LOCK=1\r\n");
}

TEST_F(DataInfoFile, ClientModeWritesNoInformationFile) {
    TDataInfomation info;
    info.Mode = 1;
    TDataInfomationRec rec;
    rec.Shougou = "会社";
    info.WriteIniFile(folder, "", rec);
    info.SetDataStatus(folder, 2);
    info.SetShareStatus(folder, 2);
    info.WriteIniValue(folder, "DATASTS", false, "5", "STATUS");
    info.RefreshIniFile(folder, "DATAINFO");
    EXPECT_FALSE(platform::fileExists(iniPath()));
    EXPECT_EQ(info.Rec.Shougou, ""); // not even the object's record is replaced
}

TEST_F(DataInfoFile, StandAloneReadingWithoutFilesOrOutsideItsModes) {
    TDataInfomation info;
    TDataInfomationRec rec;
    EXPECT_FALSE(info.ReadIniFile("", folder, rec)); // neither database nor information file
    EXPECT_TRUE(info.ReadIniFile("", "", rec));      // no folder: nothing to read

    writeIni("[DATASTS]\r\nSTATUS=4\r\n");
    // The file's STATUS=4 is ignored and the record keeps its default status 1.
    info.Mode = 3; // a mode above 2 reads nothing
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 1);
}

// Only the database file exists; FExist checks existence alone, so its content does not matter.
TEST_F(DataInfoFile, DatabaseWithoutInformationFileGetsOneMarkedFree) {
    FakeDatabase db;
    TDataInfomation info(&db);
    db.info = &info;
    writeBytes(folder + "/tlvacc.fdb", "db");
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    // The connect writes the file marked in use and the release rewrites it as free, each write
    // adding its own "read". The record then holds the database's values with no operator.
    EXPECT_EQ(db.calls, (std::vector<std::string>{"connect+mark", "read", "release+free", "read"}));
    EXPECT_EQ(rec.Status, 1);
    EXPECT_EQ(rec.OpCode, 0);
    EXPECT_EQ(rec.Shougou, "株式会社データベース");
    EXPECT_EQ(rec.DataListName, "株式会社データベース");
    EXPECT_EQ(rec.VerText, "10版");

    // With the file in place it is simply read.
    db.calls.clear();
    // The file left by the first read is now found, so the database is not touched.
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_TRUE(db.calls.empty());
}

TEST_F(DataInfoFile, DatabaseOnAMappedNetworkDriveIsReadWithoutWritingAnInformationFile) {
    // The folder lies below the mount of a share mapped as drive Z: looking at it connects nothing and
    // writes nothing there; the record reads as the defaults, free.
    writeBytes(dir.file("registry.ini"),
               "[Network\\Z]\r\nMountPath=" + dir.file("") + "\r\nRemotePath=//fileserver/kyoyu\r\n");
    FakeDatabase db;
    TDataInfomation info(&db);
    db.info = &info;
    writeBytes(folder + "/tlvacc.fdb", "db");
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_TRUE(db.calls.empty());
    EXPECT_EQ(rec.Status, 1);
    EXPECT_FALSE(platform::fileExists(iniPath()));
    // Refreshing there also does nothing.
    info.RefreshIniFile(folder, "");
    EXPECT_TRUE(db.calls.empty());
    EXPECT_FALSE(platform::fileExists(iniPath()));
}

TEST_F(DataInfoFile, DatabaseThatCannotBeConnectedReadsAsStatusZero) {
    FakeDatabase db;
    db.connects = false;
    TDataInfomation info(&db);
    db.info = &info;
    writeBytes(folder + "/tlvacc.fdb", "db");
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    // Status 0 means the database could not be reached, and no file is written.
    EXPECT_EQ(rec.Status, 0);
    EXPECT_FALSE(platform::fileExists(iniPath()));

    // Without a database module nothing can be connected either.
    TDataInfomation alone;
    ASSERT_TRUE(alone.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 0);
}

TEST_F(DataInfoFile, ClientModeReadsTheCatalogueAndTheDatabase) {
    FakeDatabase db;
    TDataInfomation info(&db);
    db.info = &info;
    info.Mode = 1;
    TDataInfomationRec rec;

    db.catalogueLock = true;
    // A lock in the catalogue makes the read fail and reports status 3 with the locking operator.
    EXPECT_FALSE(info.ReadIniFile("srv", "/data/0001", rec));
    EXPECT_EQ(rec.Status, 3);
    EXPECT_EQ(rec.OpName, "佐藤");

    db.catalogueLock = false;
    db.attached = true;
    db.calls.clear();
    ASSERT_TRUE(info.ReadIniFile("srv", "/data/0001", rec));
    // Without a lock the client asks whether the data is attached, connects without marking,
    // reads, and releases without freeing.
    EXPECT_EQ(db.calls, (std::vector<std::string>{"lock?", "attached?", "connect", "read", "release"}));
    EXPECT_EQ(rec.Status, 2); // another client has it open: still shown in use after the refill
    EXPECT_EQ(rec.Shougou, "株式会社データベース");

    db.attached = false;
    ASSERT_TRUE(info.ReadIniFile("srv", "/data/0001", rec));
    // Data not attached by another client reads as free.
    EXPECT_EQ(rec.Status, 1);

    db.connects = false;
    ASSERT_TRUE(info.ReadIniFile("srv", "/data/0001", rec));
    // A failed connect reads as 0, as in stand-alone mode.
    EXPECT_EQ(rec.Status, 0);
}

TEST_F(DataInfoFile, RefreshingTheInformationSectionKeepsItWhenTheDatabaseCannotBeRead) {
    FakeDatabase db;
    TDataInfomation info(&db);
    db.info = &info;
    writeIni("[DATASTS]\r\nSTATUS=2\r\n[DATAINFO]\r\nSHOUGOU=旧商号\r\n");

    db.connects = false;
    // With the database unreachable, the old DATAINFO section is kept.
    info.RefreshIniFile(folder, "DATAINFO");
    EXPECT_NE(fileText().find("SHOUGOU=旧商号"), std::string::npos);

    db.connects = true;
    info.RefreshIniFile(folder, "DATAINFO");
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 2); // the status section is left alone
    EXPECT_EQ(rec.Shougou, "株式会社データベース");

    // An empty section name refreshes the whole file, and the status then reads as 1, free.
    info.RefreshIniFile(folder, "");
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, 1);
}

} // namespace
