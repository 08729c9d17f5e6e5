// Files on the data's computer (local in stand-alone mode, the catalogue's procedures in client mode) and
// the backup and restore of databases through the services and through gbak.

#include "../support/DmSandbox.h"

#include "../support/ScopedEnv.h"
#include "database/module/GbakCommand.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvik {
namespace {

using test::DmSandbox;

// ---- client mode: the server's procedures
// ----------------------------------------------------------------------

// A client installation whose database server is this computer, reached as "127.0.0.1": the catalogue is
// opened by this process's own engine, which runs the file procedures of the server's UDR module. Their data
// root is the folder "server" of the test; it holds DATA/0001/tlvacc.fdb.
struct ClientMode {
    // s is declared before root and conf because both are initialised from s.dbs, and members are
    // built in declaration order.
    DmSandbox s;
    std::string root;
    test::ScopedEnv conf;
    ClientMode()
        : root(s.dbs.file("server")), conf("MORVIK_SERVER_FILES_CONF", s.dbs.file("server-files.conf")) {
        // ConnectMode 1 with the loopback ServerHost makes this process reach the catalogue as a
        // client of its own computer.
        Env().ConnectMode = 1;
        Env().ServerHost = LocalHostAddress;
        // The configuration names the data root; the server procedures accept only paths inside
        // it.
        test::writeBytes(s.dbs.file("server-files.conf"), "# test root\nDataRoot = " + root + "\n");
        // The file's content "database" lets copies and moves be checked by reading the bytes
        // back.
        test::writeBytes(root + "/DATA/0001/tlvacc.fdb", "database");
    }
    TDM& dm() { return s.dm(); }
    std::string at(const std::string& rest) const { return root + rest; }
};

struct RefusedCase {
    // name becomes the test name, mode is the operation word sent to ServerFileOperation, and
    // path1 and path2 are its paths.
    const char* name;
    const char* mode;
    const char* path1;
    const char* path2;
};

class ServerFileOperationRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ServerFileOperationRefused, ReturnsFalseWithoutConnecting) {
    ClientMode c;
    // A connection attempt would fail loudly: the catalogue is not where SysDir points.
    Env().SysDir = c.s.dbs.file("nowhere");
    EXPECT_FALSE(c.dm().ServerFileOperation(GetParam().mode, GetParam().path1, GetParam().path2));
    // The catalogue was never connected, so the refusal came before any connection attempt.
    EXPECT_FALSE(c.dm().IBDatabaseDEF.connected());
    EXPECT_TRUE(c.s.dialogs.messages().empty());
    EXPECT_FALSE(std::filesystem::exists(errorLogFile()));
}

// Four cases: an unknown operation word, an empty word, a path of spaces, and a copy target of a
// single space. Each is refused before the server is asked.
INSTANTIATE_TEST_SUITE_P(Cases, ServerFileOperationRefused,
                         ::testing::Values(RefusedCase{"unknownWord", "Rename", "D:\\a", "D:\\b"},
                                           RefusedCase{"emptyWord", "", "D:\\a", ""},
                                           RefusedCase{"blankPath", "FEXIST", "  ", ""},
                                           RefusedCase{"blankCopyTarget", "fcopy", "D:\\a", " "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerFiles, ClientModeAsksTheServerAndDisconnectsAgain) {
    ClientMode c;
    // Mode 1 sends the question to the server procedures; the catalogue is connected only for the
    // call and closed again.
    EXPECT_TRUE(c.dm().FExist(c.at("/DATA/0001/tlvacc.fdb"), 1));
    EXPECT_FALSE(c.dm().IBDatabaseDEF.connected());
    EXPECT_FALSE(c.dm().FExist(c.at("/DATA/0001"), 1)); // a folder is not a file
    EXPECT_TRUE(c.dm().DExist(c.at("/DATA/0001"), 1));

    ASSERT_TRUE(c.dm().MkDir(c.at("/DATA/0002"), 1));
    EXPECT_TRUE(c.dm().DExist(c.at("/DATA/0002"), 1));
    // The target is a folder, so the copy keeps the file name tlvacc.fdb inside it, and the source
    // stays.
    ASSERT_TRUE(c.dm().FCopy(c.at("/DATA/0001/tlvacc.fdb"), c.at("/DATA/0002"), 1));
    EXPECT_TRUE(c.dm().FExist(c.at("/DATA/0002/tlvacc.fdb"), 1));
    EXPECT_TRUE(c.dm().FExist(c.at("/DATA/0001/tlvacc.fdb"), 1));

    // The move renames within the folder; the bytes read back unchanged under the new name.
    ASSERT_TRUE(c.dm().FMove(c.at("/DATA/0002/tlvacc.fdb"), c.at("/DATA/0002/tlvacc.old"), 1));
    EXPECT_FALSE(c.dm().FExist(c.at("/DATA/0002/tlvacc.fdb"), 1));
    EXPECT_EQ(test::readBytes(c.at("/DATA/0002/tlvacc.old")), "database");

    ASSERT_TRUE(c.dm().FDel(c.at("/DATA/0002/tlvacc.old"), 1, false));
    // The folder is empty by now, after its only file was deleted.
    ASSERT_TRUE(c.dm().RmDir(c.at("/DATA/0002"), 1, false));
    EXPECT_FALSE(c.dm().DExist(c.at("/DATA/0002"), 1));
    // The removal is also confirmed on disk, not only through the server.
    EXPECT_FALSE(std::filesystem::exists(c.at("/DATA/0002")));
    // Linux has no short names: the short form is the plain path.
    EXPECT_EQ(c.dm().ServerShortName(c.at("\\DATA\\0001\\tlvacc.fdb"), 1), c.at("/DATA/0001/tlvacc.fdb"));
    // A blank name returns an empty string without asking the server.
    EXPECT_EQ(c.dm().ServerLongToShortFileName(" "), "");
    EXPECT_FALSE(c.dm().IBDatabaseDEF.connected());
    EXPECT_TRUE(c.s.dialogs.messages().empty());
}

TEST(ServerFiles, ServerMoveKeepsTheSourceWhenTheCopyFails) {
    ClientMode c;
    // A file stands where the target's folder would have to be: the copy fails.
    EXPECT_FALSE(c.dm().FMove(c.at("/DATA/0001"), c.at("/DATA/0001/tlvacc.fdb/x"), 1));
    // The source folder and its file are both still there after the failed copy.
    EXPECT_TRUE(c.dm().FExist(c.at("/DATA/0001/tlvacc.fdb"), 1));
    EXPECT_TRUE(c.dm().DExist(c.at("/DATA/0001"), 1));
}

TEST(ServerFiles, ServerRefusesPathsOutsideItsDataRoot) {
    ClientMode c;
    const std::string outside = c.s.dbs.file("outside.dat");
    test::writeBytes(outside, "x");
    EXPECT_FALSE(c.dm().FExist(outside, 1));
    EXPECT_FALSE(c.dm().FDel(outside, 1, false));
    // The ".." steps lead outside the data root, so this path is refused like the plain outside
    // one.
    EXPECT_FALSE(c.dm().FDel(c.at("/DATA/../../outside.dat"), 1, false));
    EXPECT_FALSE(c.dm().FCopy(outside, c.at("/DATA"), 1));
    // The data root itself may not be removed.
    EXPECT_FALSE(c.dm().RmDir(c.root, 1, false));
    EXPECT_TRUE(std::filesystem::exists(outside));
    // The refused copy created nothing under DATA.
    EXPECT_FALSE(std::filesystem::exists(c.at("/DATA/outside.dat")));
    EXPECT_TRUE(std::filesystem::exists(c.at("/DATA/0001/tlvacc.fdb")));
    // These refusals are silent: no dialog is shown.
    EXPECT_TRUE(c.s.dialogs.messages().empty());
}

TEST(ServerFiles, ClientModeKeepsAConnectedCatalogueConnected) {
    ClientMode c;
    // The catalogue was connected before the call, so the file question leaves it connected but
    // with no transaction active.
    ASSERT_TRUE(c.dm().fnAccDefConnected({}, true));
    EXPECT_TRUE(c.dm().FExist(c.at("/DATA/0001/tlvacc.fdb"), 1));
    EXPECT_TRUE(c.dm().IBDatabaseDEF.connected());
    EXPECT_FALSE(c.dm().IBTransactionDEF.active());
}

TEST(ServerFiles, ServerFailureIsReportedWithTheModeWord) {
    ClientMode c;
    // Dropping DIRECTORYTEST makes the directory check fail on the server side.
    test::runSql(c.s.catalogue(), "DROP PROCEDURE DIRECTORYTEST;");
    EXPECT_FALSE(c.dm().DExist(c.root, 1));
    ASSERT_EQ(c.s.dialogs.messages().size(), 1u);
    // rfind with position 0 tests a prefix. The operation word appears in upper case, DEXIST,
    // though the call was DExist.
    EXPECT_EQ(c.s.dialogs.messages()[0].text.rfind(
                  "サーバーへのファイル操作(DEXIST)に失敗しました。\r\r[詳細情報]", 0),
              0u);
    EXPECT_NE(platform::fromCp932(test::readBytes(errorLogFile())).find("Error=TDM.ServerFileOperation"),
              std::string::npos);
}

TEST(ServerFiles, OtherModesDoNothing) {
    DmSandbox s;
    const std::string file = s.dbs.file("a.txt");
    test::writeBytes(file, "a");
    // Modes other than 0 and 1 return false and touch nothing on disk.
    EXPECT_FALSE(s.dm().FExist(file, 2));
    EXPECT_FALSE(s.dm().FDel(file, 2, false));
    EXPECT_FALSE(s.dm().MkDir(s.dbs.file("x"), 3));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(s.dbs.file("x")));
}

// ---- stand-alone mode: the local file system
// --------------------------------------------------------------------

TEST(ServerFiles, StandAloneWorksOnLocalFiles) {
    DmSandbox s;
    const std::string folder = s.dbs.file("work/a/b");
    // One MkDir creates the nested folders work, a and b.
    EXPECT_TRUE(s.dm().MkDir(folder, 0));
    EXPECT_TRUE(s.dm().DExist(folder, 0));
    EXPECT_FALSE(s.dm().FExist(folder, 0));
    test::writeBytes(folder + "/x.dat", "data");
    EXPECT_TRUE(s.dm().FExist(folder + "/x.dat", 0));
    // In stand-alone mode the copy target here is a full file path rather than a folder.
    EXPECT_TRUE(s.dm().FCopy(folder + "/x.dat", folder + "/y.dat", 0));
    EXPECT_TRUE(s.dm().FMove(folder + "/y.dat", folder + "/z.dat", 0));
    EXPECT_FALSE(s.dm().FExist(folder + "/y.dat", 0));
    EXPECT_EQ(test::readBytes(folder + "/z.dat"), "data");
    EXPECT_TRUE(s.dm().FDel(folder + "/z.dat", 0, false));
    EXPECT_FALSE(s.dm().FExist(folder + "/z.dat", 0));
    // The short name of a local path is the path itself.
    EXPECT_EQ(s.dm().ServerShortName(folder, 0), folder);
    // work still holds a/b/x.dat, so RmDir removes a folder that still has contents.
    EXPECT_TRUE(s.dm().RmDir(s.dbs.file("work"), 0, false));
    EXPECT_FALSE(s.dm().DExist(s.dbs.file("work"), 0));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

struct GuardCase {
    const char* name;
    // run makes the guarded call and receives the scratch file path.
    std::function<bool(TDM&, const std::string& scratch)> run;
    const char* message; // "%s" is the scratch file
};

class StandAloneGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StandAloneGuards, RefuseTheRootAndTheSystemFolder) {
    DmSandbox s;
    const std::string scratch = s.dbs.file("scratch.dat");
    test::writeBytes(scratch, "x");
    // Each guarded call returns false.
    EXPECT_FALSE(GetParam().run(s.dm(), scratch));
    std::string expected = GetParam().message;
    const std::size_t p = expected.find("%s");
    // Only the first "%s" is replaced; each expected message has at most one.
    if (p != std::string::npos) expected.replace(p, 2, scratch);
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    // Each refusal shows exactly one error dialog.
    EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Error);
    EXPECT_EQ(s.dialogs.messages()[0].text, expected);
    // Neither the system folder nor the scratch file was removed or moved.
    EXPECT_TRUE(std::filesystem::exists("/usr/bin"));
    EXPECT_TRUE(std::filesystem::exists(scratch));
}

// The guards cover deleting "/", removing /usr, copying out of /usr, copying onto "/" and moving
// /usr. Each has its own message ending in " \r".
INSTANTIATE_TEST_SUITE_P(
    Cases, StandAloneGuards,
    ::testing::Values(
        GuardCase{"deleteRoot", [](TDM& dm, const std::string&) { return dm.FDel("/", 0, false); },
                  "ルート・システムディレクトリは、削除できません。</> \r"},
        GuardCase{"removeSystemFolder", [](TDM& dm, const std::string&) { return dm.RmDir("/usr", 0, true); },
                  "ルート・システムディレクトリは、削除できません。</usr> \r"},
        GuardCase{"copySystemFolder",
                  [](TDM& dm, const std::string& scratch) { return dm.FCopy("/usr", scratch + ".copy", 0); },
                  "指定ディレクトリ[/usr->%s.copy]の複写・移動はできません。 \r"},
        GuardCase{"copyOntoTheRoot",
                  [](TDM& dm, const std::string& scratch) { return dm.FCopy(scratch, "/", 0); },
                  "指定ディレクトリ[%s->/]の複写・移動はできません。 \r"},
        GuardCase{"moveSystemFolder",
                  [](TDM& dm, const std::string& scratch) { return dm.FMove("/usr", scratch + ".moved", 0); },
                  "ルート・システムディレクトリは、変更できません。</usr> \r"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- backup and restore
// ------------------------------------------------------------------------------------------

// A data set with a row in OPINF (an operator working in it) and one asset.
std::string busyDataSet(DmSandbox& s, int rec) {
    // The OPINF row marks an operator as working in this data set; expectRestored checks that the
    // restored copy has no such row.
    const std::string folder = s.dataSet(rec);
    test::runSql(DmSandbox::companyFile(folder),
                 "INSERT INTO OPINF (OPCODE, PCNAME) VALUES (100000010, 'PC1');"
                 "INSERT INTO KS_SISAN (REC, KANRI, MEISYOU) VALUES (1, 'A-1', '営業車');");
    return folder;
}

void expectRestored(const std::string& file) {
    EXPECT_EQ(test::queryText(file, "SELECT MEISYOU FROM KS_SISAN WHERE REC = 1"), "営業車");
    EXPECT_EQ(test::queryText(file, "SELECT SHOUGOU FROM ACCDEF1"), "株式会社テスト商事");
    // The restored database has no rows in OPINF, while the source keeps its one.
    EXPECT_EQ(test::queryText(file, "SELECT COUNT(*) FROM OPINF"), "0");
}

TEST(BackupAndRestore, ServicesBackUpThroughAScratchFileAndRestoreAReadableDatabase) {
    DmSandbox s;
    const std::string folder = busyDataSet(s, 1);
    const std::string backup = s.dbs.file("backup/tlvacc.fbk");
    std::filesystem::create_directories(s.dbs.file("backup"));
    // A 15-byte file already stands at the backup path and must be replaced.
    test::writeBytes(backup, "an older backup");
    int lines = 0;
    // ProcessMessages is counted while the service backup runs; a count above zero shows it was
    // called.
    s.dm().ProcessMessages = [&] { ++lines; };

    ASSERT_TRUE(s.dm().BackupFDB(TProtocol::Local, {}, false, backup, DmSandbox::companyFile(folder)));
    EXPECT_GT(lines, 0);
    // A size above 1000 bytes shows the earlier 15-byte file was overwritten.
    EXPECT_GT(std::filesystem::file_size(backup), 1000u);
    // No tlvacc.fb_ file is left in the data folder after the backup.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tlvacc.fb_"));

    const std::string target = s.dbs.file("restored/tlvacc.fdb");
    std::filesystem::create_directories(s.dbs.file("restored"));
    // The true argument lets the restore replace an existing database at the target.
    ASSERT_TRUE(s.dm().RestoreFDB(TProtocol::Local, {}, true, backup, target));
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    expectRestored(target);
    // The restored database has a page size of 16384.
    EXPECT_EQ(test::queryText(target, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
    // The source keeps its working operators.
    EXPECT_EQ(test::queryText(DmSandbox::companyFile(folder), "SELECT COUNT(*) FROM OPINF"), "1");
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(BackupAndRestore, ServiceFailuresAreReported) {
    DmSandbox s;
    const std::string folder = s.dataSet(1);
    // The source database's folder does not exist, so the service backup fails.
    EXPECT_FALSE(
        s.dm().BackupFDB(TProtocol::Local, {}, true, s.dbs.file("b.fbk"), s.dbs.file("none/tlvacc.fdb")));
    // The backup file is missing, so the restore fails.
    EXPECT_FALSE(s.dm().RestoreFDB(TProtocol::Local, {}, true, s.dbs.file("missing.fbk"), folder + "/x.fdb"));
    // Each failure shows one dialog, in call order, and writes its own entry to the error log.
    ASSERT_EQ(s.dialogs.messages().size(), 2u);
    EXPECT_EQ(
        s.dialogs.messages()[0].text.rfind("データベースのバックアップに失敗しました。\r\r[詳細情報]", 0),
        0u);
    EXPECT_EQ(s.dialogs.messages()[1].text.rfind("データベースのリストアに失敗しました。\r\r[詳細情報]", 0),
              0u);
    const std::string log = platform::fromCp932(test::readBytes(errorLogFile()));
    EXPECT_NE(log.find("Error=TDM.BackupFDB"), std::string::npos);
    EXPECT_NE(log.find("Error=TDM.RestoreFDB"), std::string::npos);
}

TEST(BackupAndRestore, GbakBacksUpAndRestoresAReadableDatabase) {
    DmSandbox s;
    // gbak is looked up from ExeDir; without it the test stops here.
    ASSERT_FALSE(findGbak(Env().ExeDir).empty()) << "gbak is not installed";
    const std::string folder = busyDataSet(s, 1);
    const std::string backup = s.dbs.file("tlvacc.fbk");
    ASSERT_TRUE(s.dm().BackupFDBTool({}, false, backup, DmSandbox::companyFile(folder)));
    EXPECT_TRUE(std::filesystem::exists(backup));

    // The restore replaces an existing database.
    const std::string target = s.dataSet(2) + "/tlvacc.fdb";
    // The target is data set 2's existing database, and the true argument lets the restore replace
    // it.
    ASSERT_TRUE(s.dm().RestoreFDBTool({}, true, backup, target));
    expectRestored(target);
    EXPECT_FALSE(s.dm().IBDatabaseDAT.connected());
    EXPECT_TRUE(s.dialogs.messages().empty());

    // Without a backup file nothing runs.
    EXPECT_FALSE(s.dm().RestoreFDBTool({}, true, s.dbs.file("missing.fbk"), target));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(BackupAndRestore, GbakCommandsKeepThePasswordOffTheArguments) {
    // The password goes into the child's environment as ISC_PASSWORD, never into the argument
    // list.
    const TGbakCommand b = gbakBackupCommand("/opt/gbak", "TOLVAN", "qopzel", "/tmp/gbak.log",
                                             "srv:/d/tlvacc.fdb", "/b/tlvacc.fbk");
    EXPECT_EQ(b.args, (std::vector<std::string>{"-b", "-g", "-user", "TOLVAN", "-y", "/tmp/gbak.log",
                                                "srv:/d/tlvacc.fdb", "/b/tlvacc.fbk"}));
    const TGbakCommand r = gbakRestoreCommand("/opt/gbak", "TOLVAN", "qopzel", "/tmp/gbak.log",
                                              "/b/tlvacc.fbk", "srv:/d/tlvacc.fdb");
    // The restore replaces the target (-rep) with buffers of 4096 and a page size of 16384.
    EXPECT_EQ(r.args, (std::vector<std::string>{"-rep", "-bu", "4096", "-p", "16384", "-user", "TOLVAN", "-y",
                                                "/tmp/gbak.log", "/b/tlvacc.fbk", "srv:/d/tlvacc.fdb"}));
    for (const TGbakCommand* c : {&b, &r}) {
        EXPECT_EQ(c->program, "/opt/gbak");
        // The argument list never contains the password.
        EXPECT_EQ(std::count(c->args.begin(), c->args.end(), "qopzel"), 0);
        EXPECT_EQ(c->env, (std::vector<std::pair<std::string, std::string>>{{"ISC_PASSWORD", "qopzel"}}));
    }
}

// A stand-in for gbak beside the executable: records its arguments and the password it received, writes
// `logText` to the log file named after "-y" (none when empty), and ends with `exitCode`.
void installFakeGbak(const std::string& exeDir, const std::string& logText, int exitCode) {
    std::filesystem::create_directories(exeDir);
    const std::string script = exeDir + "/gbak";
    std::ofstream out(script);
    // The script writes each argument on its own line to args.txt and ISC_PASSWORD to
    // password.txt, then takes the value after -y as the log path.
    out << "#!/bin/sh\ndir=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$dir/args.txt\"\nprintf '%s' \"$ISC_PASSWORD\" > \"$dir/password.txt\"\nlog=''\nwhile [ $# -gt 0 ]; do if [ \"$1\" = '-y' ]; then log=\"$2\"; fi; shift; done\n";
    // logText is placed in single quotes so it is written literally; when it is empty, no log is
    // written.
    if (!logText.empty()) out << "printf '%s' '" << logText << "' > \"$log\"\n";
    out << "exit " << exitCode << "\n";
    out.close();
    ::chmod(script.c_str(), 0700);
}

struct ToolLogCase {
    const char* name;
    const char* logText;
    int exitCode;
    // ok is the result both BackupFDBTool and RestoreFDBTool are expected to return for this case.
    bool ok;
};

class GbakLog : public ::testing::TestWithParam<ToolLogCase> {};

TEST_P(GbakLog, AnErrorInTheLogFailsTheOperation) {
    DmSandbox s;
    const ToolLogCase& c = GetParam();
    // The script is placed in ExeDir, where the module looks for gbak.
    installFakeGbak(Env().ExeDir, c.logText, c.exitCode);
    // A stale log containing ERROR is left in place. The noLogAtAll case still succeeds, so this
    // earlier log is not what decides the result.
    test::writeBytes(Env().WinTempDir + "/gbak.log", "left over from an earlier run: ERROR");
    const std::string backup = s.dbs.file("x.fbk");

    // The host "dbserver" is joined to the database path as "dbserver:/srv/...". The argument
    // order matches gbakBackupCommand.
    EXPECT_EQ(s.dm().BackupFDBTool("dbserver", false, backup, "/srv/DATA/0001/tlvacc.fdb"), c.ok);
    EXPECT_EQ(test::readBytes(Env().ExeDir + "/args.txt"),
              "-b\n-g\n-user\nTOLVAN\n-y\n" + Env().WinTempDir +
                  "/gbak.log\ndbserver:/srv/DATA/0001/tlvacc.fdb\n" + backup + "\n");
    // The script received the password through ISC_PASSWORD.
    EXPECT_EQ(test::readBytes(Env().ExeDir + "/password.txt"), "qopzel");
    if (c.ok) {
        EXPECT_TRUE(s.dialogs.messages().empty());
    } else {
        ASSERT_EQ(s.dialogs.messages().size(), 1u);
        // The dialog is a fixed line followed by the log text verbatim.
        EXPECT_EQ(s.dialogs.messages()[0].text,
                  std::string("バックアップ中にエラーが発生しました。\r") + c.logText);
    }

    s.dialogs.clear();
    // A backup file must exist, or RestoreFDBTool would return before running the tool.
    test::writeBytes(backup, "backup");
    EXPECT_EQ(s.dm().RestoreFDBTool("dbserver", true, backup, "/srv/DATA/0001/other.fdb"), c.ok);
    if (!c.ok) {
        ASSERT_EQ(s.dialogs.messages().size(), 1u);
        EXPECT_EQ(s.dialogs.messages()[0].text,
                  std::string("レストア中にエラーが発生しました。\r") + c.logText);
    }
}

// An ERROR in the log fails the operation even when gbak exits 0, and the form with no spaces
// around the colons counts too. A clean log or no log at all succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbakLog,
    ::testing::Values(ToolLogCase{"errorWithNormalExit", "gbak: ERROR: cannot open\n", 0, false},
                      ToolLogCase{"errorWithFailedExit", "gbak:ERROR:I/O error\n", 1, false},
                      ToolLogCase{"cleanLog", "gbak: closing file, committing\n", 0, true},
                      ToolLogCase{"noLogAtAll", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupAndRestore, MissingToolIsReported) {
    DmSandbox s;
    // PATH points at an empty folder, so gbak cannot be found there.
    s.box.set("PATH", s.dbs.file("empty-path"));
    EXPECT_FALSE(s.dm().BackupFDBTool({}, false, s.dbs.file("x.fbk"), s.dbs.file("x.fdb")));
    test::writeBytes(s.dbs.file("x.fbk"), "backup");
    EXPECT_FALSE(s.dm().RestoreFDBTool({}, false, s.dbs.file("x.fbk"), s.dbs.file("x.fdb")));
    // Each failed launch shows one dialog, in call order.
    EXPECT_EQ(
        s.dialogs.texts(),
        (std::vector<std::string>{"バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。",
                                  "レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"}));
}

TEST(BackupAndRestore, LoopbackHostUsesTheServicesInsteadOfTheTool) {
    DmSandbox s;
    // This script would fail and leave args.txt if it ran.
    installFakeGbak(Env().ExeDir, "gbak: ERROR: must not run\n", 1);
    const std::string folder = busyDataSet(s, 1);
    const std::string backup = s.dbs.file("loop.fbk");
    // With the loopback host, the tool calls use the services. No args.txt exists afterwards, so
    // gbak never ran.
    ASSERT_TRUE(s.dm().BackupFDBTool(LocalHostAddress, true, backup, DmSandbox::companyFile(folder)));
    const std::string target = s.dbs.file("restored/tlvacc.fdb");
    std::filesystem::create_directories(s.dbs.file("restored"));
    ASSERT_TRUE(s.dm().RestoreFDBTool(LocalHostAddress, true, backup, target));
    expectRestored(target);
    EXPECT_FALSE(std::filesystem::exists(Env().ExeDir + "/args.txt"));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

} // namespace
} // namespace morvik
