// Receiving shared data from the file server into the working folder and sending it back: the status files
// on both sides, the copied files, the member folders of consolidated data, the catalogue's KYOYULOCK, and
// what is shown when the server copy is unreachable, damaged or taken out by another computer.

#include "DselSandbox.h"

#include "dataselect/MessageForm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Catalogue row `rec` registered on a server folder.
void registerShared(DselSandbox& s, int rec, const std::string& serverFolder, const std::string& name) {
    // Sets NETDRIVE to 1, which PrepareSharedRow reports back as row.NETDRIVE, together with the
    // name and the server folder that the row is registered on.
    s.exec("UPDATE DATALIST SET NETDRIVE=1, ENTTEXT='" + name + "', PASNAME='" + serverFolder +
           "' WHERE REC=" + std::to_string(rec));
}

// Returns the catalogue value as text, so the tests compare it with "0" or "1".
std::string kyoyuLock(DselSandbox& s, int rec) {
    return s.value("SELECT KYOYULOCK FROM DATALIST WHERE REC=" + std::to_string(rec));
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void. A failed lookup is recorded and the row is still returned for the later checks.
TDataSentakuRec prepared(DselSandbox& s, TDataSentakuListCtl& c, int rec) {
    TDataSentakuRec row;
    EXPECT_EQ(c.PrepareSharedRow(s.work(rec), row), 1);
    return row;
}

// PrepareSharedRow returns 1 and fills the row from the catalogue. For a folder that is no working
// folder it returns 0 and clears the row it was given.
TEST(SharedData, PrepareSharedRowFindsTheRowOfAWorkingFolder) {
    DselSandbox s;
    s.precreateRows(6);
    registerShared(s, 6, s.server() + "/sv0001", "共有");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row;
    ASSERT_EQ(c.PrepareSharedRow(s.work(6), row), 1);
    EXPECT_EQ(row.REC, 6);
    EXPECT_EQ(row.PASNAME, s.server() + "/sv0001");
    EXPECT_EQ(row.LocalPath, s.work(6));
    EXPECT_EQ(row.NETDRIVE, 1);
    EXPECT_EQ(c.PrepareSharedRow("/not/a/data/folder", row), 0);
    EXPECT_EQ(row.REC, 0);
    EXPECT_TRUE(row.PASNAME.empty());
}

// Receives in visible mode (0), checks both sides' status files and the catalogue, then sends the
// changed database back and checks the marks again.
TEST(SharedData, ReceiveThenSendMovesTheDataAndItsShareStatus) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    // Registered under the empty-area name. The receive replaces ENTTEXT with the server copy's
    // name, as the catalogue check below shows.
    registerShared(s, 6, server, EmptyAreaName);
    s.dataFolder(server, DselSandbox::info("ひかり運輸", "有限会社ひかり運輸"), "server database");
    // Files outside the data set: the receive copies neither of them, and the send leaves the
    // server's memo where it was.
    writeBytes(fs::path(server) / "notes" / "memo.txt", "not part of the data");
    writeBytes(fs::path(server) / "other.fdb", "another program's file");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 6);

    ASSERT_EQ(c.ReceiveSharedData(row, 0), 1);
    const std::string work = s.work(6);
    EXPECT_EQ(DselSandbox::dbTag(work), "server database");
    EXPECT_FALSE(fs::exists(work + "/notes"));
    EXPECT_FALSE(fs::exists(work + "/other.fdb"));
    // After a receive, SHARE_STATUS reads "2" on both sides. The working side keeps this
    // operator's code and the server side keeps the operator's name.
    EXPECT_EQ(DselSandbox::status(work, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(work, "SHARE_STATUS"), "2");
    EXPECT_EQ(DselSandbox::status(work, "SHARE_OPCODE"), std::to_string(TestOperatorCode));
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "OPCODE"), "<none>");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "2");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_OPERATOR"), TestOperatorName);
    // The receive updates the passed row in place as well as the catalogue.
    EXPECT_EQ(row.KYOYULOCK, 1);
    EXPECT_EQ(
        s.rows("SELECT KYOYULOCK, ENTTEXT, SHOUGOU, NENDO, VER_TEXT FROM DATALIST WHERE REC=6"),
        (std::vector<std::vector<std::string>>{{"1", "ひかり運輸", "有限会社ひかり運輸", "21", "11版"}}));
    EXPECT_TRUE(s.dialogs.notices().empty());

    // The wizard now sees a received shared data set.
    std::string registered;
    int lock = 0, net = 0;
    // Maps the working folder back to its registered server folder and reports the lock and
    // network flags from the catalogue.
    ASSERT_TRUE(c.ConvLocalPathToSharePath(work, registered, lock, net));
    EXPECT_EQ(registered, server);
    EXPECT_EQ(lock, 1);
    EXPECT_EQ(net, 1);

    DselSandbox::writeDb(work, "worked on");
    ASSERT_EQ(c.SendSharedData(row, 0), 1);
    EXPECT_EQ(DselSandbox::dbTag(server), "worked on");
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    // After the send, SHARE_STATUS reads "1" on both sides and the server no longer names an
    // operator who took the data out.
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_OPCODE"), "<none>");
    EXPECT_EQ(DselSandbox::status(work, "SHARE_STATUS"), "1");
    EXPECT_EQ(kyoyuLock(s, 6), "0");
    EXPECT_TRUE(fs::exists(server + "/notes/memo.txt"));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

// The server folder does not exist. Two rows are registered on it to show that an empty area and a
// named data set fail in different ways.
TEST(SharedData, AnUnreadableServerFolderStopsAllButAnEmptyArea) {
    DselSandbox s;
    s.precreateRows(7);
    const std::string gone = s.server() + "/vanished";
    registerShared(s, 6, gone, EmptyAreaName);
    registerShared(s, 7, gone, "共有データ");
    TDataSentakuListCtl c = controller();

    // An empty area goes on to the copy, which finds no server folder.
    TDataSentakuRec area = prepared(s, c, 6);
    try {
        // In visible mode the empty area raises ESharedDataError instead of showing a notice form.
        c.ReceiveSharedData(area, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const ESharedDataError& e) {
        EXPECT_STREQ(e.what(), MsgServerUnreachableStop);
    }
    // Taken afresh from the catalogue, so the quiet call starts from the same row as the first
    // call.
    area = prepared(s, c, 6);
    // In quiet mode (1) the same failure returns 0 and raises nothing, and the catalogue keeps the
    // empty-area name and lock 0.
    EXPECT_EQ(c.ReceiveSharedData(area, 1), 0);
    EXPECT_EQ(s.rows("SELECT ENTTEXT, KYOYULOCK FROM DATALIST WHERE REC=6"),
              (std::vector<std::vector<std::string>>{{EmptyAreaName, "0"}}));
    EXPECT_TRUE(s.dialogs.notices().empty());

    TDataSentakuRec named = prepared(s, c, 7);
    // A named data set reports the unreachable folder in a notice form with the path and a red
    // message line. Nothing is raised.
    EXPECT_EQ(c.ReceiveSharedData(named, 0), 0);
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    const TMessage2InfoRec& form = s.dialogs.notices()[0];
    EXPECT_EQ(form.title, "選択データの状態");
    EXPECT_EQ(form.lines[0].text, "【共有データパス】");
    EXPECT_EQ(form.lines[1].text, gone);
    EXPECT_EQ(form.lines[2].text, MsgServerUnreachable);
    EXPECT_EQ(form.lines[2].colour, ColourRed);
    EXPECT_EQ(c.ReceiveSharedData(named, 1), 0);
    // The quiet call still returns 0 but adds no second form.
    EXPECT_EQ(s.dialogs.notices().size(), 1u); // quiet: nothing shown
    // Neither the working folder nor the server folder is created by the failed receives.
    EXPECT_FALSE(fs::exists(s.work(7)));
    EXPECT_FALSE(fs::exists(gone));
}

// The server status is written with Status 10 and another operator. Both modes return -1 and show
// the same form.
TEST(SharedData, ADamagedServerCopyIsRefusedEvenQuietly) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    registerShared(s, 6, server, "共有");
    TDataInfomationRec damaged = DselSandbox::info("共有", "共有商事");
    damaged.Status = 10;
    damaged.OpCode = OtherOperatorCode;
    damaged.OpName = "山田";
    s.dataFolder(server, damaged);
    TDataSentakuListCtl c = controller();
    for (int quiet : {0, 1}) {
        // Cleared on each pass so that each mode's single notice is counted on its own.
        s.dialogs.clear();
        TDataSentakuRec row = prepared(s, c, 6);
        EXPECT_EQ(c.ReceiveSharedData(row, quiet), -1) << quiet;
        ASSERT_EQ(s.dialogs.notices().size(), 1u) << quiet;
        const TMessage2InfoRec& form = s.dialogs.notices()[0];
        EXPECT_EQ(form.lines[0].text, "【データフォルダ】");
        // The values in the form are indented by a full-width space.
        EXPECT_EQ(form.lines[1].text, "　" + server);
        EXPECT_EQ(form.lines[4].text, "　22");
        EXPECT_EQ(form.lines[7].text, "　山田");
        EXPECT_EQ(form.lines[8].text, MsgServerDamaged);
        // A refused receive leaves no lock, copies no database and leaves the server's
        // SHARE_STATUS at "1".
        EXPECT_EQ(kyoyuLock(s, 6), "0");
        EXPECT_FALSE(fs::exists(s.work(6) + "/tlvacc.fdb"));
        EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    }
}

// The server copy is marked taken out (SHARE_STATUS 2) by another operator. Even in quiet mode the
// receive returns -1 with a notice.
TEST(SharedData, DataTakenOutElsewhereIsCopiedButNotReceived) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    registerShared(s, 6, server, "共有");
    TDataInfomationRec taken = DselSandbox::info("共有", "共有商事");
    taken.ShareStatus = 2;
    taken.ShareOpCode = OtherOperatorCode;
    taken.ShareOpName = "山田";
    s.dataFolder(server, taken, "their copy");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 6);
    EXPECT_EQ(c.ReceiveSharedData(row, 1), -1);
    // The copy still reaches the working folder, but no lock is set in the catalogue or in the
    // row.
    EXPECT_EQ(DselSandbox::dbTag(s.work(6)), "their copy");
    EXPECT_EQ(kyoyuLock(s, 6), "0");
    EXPECT_EQ(row.KYOYULOCK, 0);
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[8].text, MsgSharedInUse);
    // The other computer keeps it.
    EXPECT_EQ(DselSandbox::status(server, "SHARE_OPCODE"), std::to_string(OtherOperatorCode));
}

// The third info argument marks the parent as consolidated; the catalogue's GASSAN reads "1"
// below. Subfolders A and B hold data, X is empty and OLD exists only on this computer.
TEST(SharedData, ConsolidatedDataIsReceivedWithTheServersMembers) {
    DselSandbox s;
    s.precreateRows(5);
    const std::string server = s.server() + "/sv0002";
    registerShared(s, 5, server, "合算");
    s.dataFolder(server, DselSandbox::info("合算", "さくら食品", 1), "parent");
    s.dataFolder(server + "/A", DselSandbox::info("分散A", "A店"), "member A");
    s.dataFolder(server + "/B", DselSandbox::info("分散B", "B店"), "member B");
    fs::create_directories(server + "/X"); // no data: not a member
    s.dataFolder(s.work(5) + "/OLD", DselSandbox::info("古い", "旧"), "stale member");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 5);

    ASSERT_EQ(c.ReceiveSharedData(row, 0), 1);
    EXPECT_EQ(DselSandbox::dbTag(s.work(5)), "parent");
    EXPECT_EQ(DselSandbox::dbTag(s.work(5) + "/A"), "member A");
    EXPECT_EQ(DselSandbox::dbTag(s.work(5) + "/B"), "member B");
    // After the receive the working members are exactly the server's members: the stale OLD is
    // removed and the empty X is not copied.
    EXPECT_FALSE(fs::exists(s.work(5) + "/OLD"));
    EXPECT_FALSE(fs::exists(s.work(5) + "/X"));
    EXPECT_EQ(DselSandbox::status(server + "/A", "SHARE_STATUS"), "2");
    // Each member gets a CHILD_DATALIST row, numbered by ROWNO in folder order A, B, with its
    // server path and lock 1.
    EXPECT_EQ(s.rows("SELECT ROWNO, ENTTEXT, PASNAME, KYOYULOCK, GASSAN FROM CHILD_DATALIST ORDER BY ROWNO"),
              (std::vector<std::vector<std::string>>{{"1", "分散A", server + "/A", "1", "10"},
                                                     {"2", "分散B", server + "/B", "1", "10"}}));
    EXPECT_EQ(s.value("SELECT GASSAN FROM DATALIST WHERE REC=5"), "1");
    ASSERT_EQ(row.ChildCount, 2);
    // Children is zero-based, so index 1 is member B.
    EXPECT_EQ(row.Children[1].LocalPath, s.work(5) + "/B");
}

// Receives three members, deletes C from the working folder, and checks that the send leaves only
// A and B on the server.
TEST(SharedData, SendingConsolidatedDataLeavesExactlyTheWorkingMembersOnTheServer) {
    DselSandbox s;
    s.precreateRows(5);
    const std::string server = s.server() + "/sv0002";
    registerShared(s, 5, server, "合算");
    s.dataFolder(server, DselSandbox::info("合算", "さくら食品", 1));
    for (const char* m : {"A", "B", "C"})
        s.dataFolder(server + "/" + m, DselSandbox::info(std::string("分散") + m, m));
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 5);
    ASSERT_EQ(c.ReceiveSharedData(row, 1), 1);

    // Member C is given up on this computer.
    fs::remove_all(s.work(5) + "/C");
    TDataSentakuRec again = prepared(s, c, 5);
    // Still 3, because the members come from CHILD_DATALIST and not from the working folders.
    ASSERT_EQ(again.ChildCount, 3);
    DselSandbox::writeDb(s.work(5) + "/A", "A worked on");
    ASSERT_EQ(c.SendSharedData(again, 0), 1);
    EXPECT_EQ(TDataSentakuListCtl::ListSubFolderNames(server), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(DselSandbox::dbTag(server + "/A"), "A worked on");
    EXPECT_EQ(DselSandbox::status(server + "/B", "SHARE_STATUS"), "1");
    // Only the members that were sent are unlocked; C's row, the third by ROWNO, stays at lock 1.
    EXPECT_EQ(s.column("SELECT KYOYULOCK FROM CHILD_DATALIST ORDER BY ROWNO"),
              (std::vector<std::string>{"0", "0", "1"})); // C was not sent
    EXPECT_EQ(kyoyuLock(s, 5), "0");
}

// Sends after the server folder has been deleted, once in visible mode and once in quiet mode.
TEST(SharedData, SendingRecreatesAServerFolderThatWasDeleted) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    registerShared(s, 6, server, "共有");
    s.dataFolder(server, DselSandbox::info("共有", "共有商事"), "server database");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 6);
    ASSERT_EQ(c.ReceiveSharedData(row, 1), 1);

    fs::remove_all(server);
    ASSERT_EQ(c.SendSharedData(row, 0), 1);
    // In visible mode the recreated folder is reported in exactly one message. In quiet mode
    // nothing is shown.
    EXPECT_EQ(s.dialogs.texts(), (std::vector<std::string>{MsgServerAreaRecreated}));
    // The server gets the working copy, which still holds what was received because it was not
    // rewritten before the send.
    EXPECT_EQ(DselSandbox::dbTag(server), "server database");
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    EXPECT_EQ(kyoyuLock(s, 6), "0");

    fs::remove_all(server);
    s.dialogs.clear();
    ASSERT_EQ(c.SendSharedData(row, 1), 1);
    EXPECT_TRUE(s.dialogs.messages().empty());
    EXPECT_TRUE(fs::exists(server + "/tlvacc.fdb"));
}

// A plain file is placed at the working folder's path, so the folder cannot be created there.
TEST(SharedData, AWorkingFolderThatCannotBeCreatedFailsTheReceive) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    registerShared(s, 6, server, "共有");
    s.dataFolder(server, DselSandbox::info("共有", "共有商事"));
    writeBytes(s.work(6), "a file where the working folder belongs");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 6);
    // The receive returns 0 and shows one Warning with a Yes button that names the path. The
    // server's SHARE_STATUS and the catalogue lock are left as they were.
    EXPECT_EQ(c.ReceiveSharedData(row, 0), 0);
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    EXPECT_EQ(s.dialogs.messages()[0].kind, MsgKind::Warning);
    EXPECT_EQ(s.dialogs.messages()[0].buttons, MsgButtons::Yes);
    EXPECT_EQ(s.dialogs.lastText(), "\"" + s.work(6) + "\"の作成に失敗しました。");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    EXPECT_EQ(kyoyuLock(s, 6), "0");
}

// Both calls return 0, and the data that a copy onto or from the working folder would overwrite is
// still there afterwards.
TEST(SharedData, TheServerFolderIsNeverTreatedAsTheWorkingFolder) {
    DselSandbox s;
    s.precreateRows(5);
    const std::string server = s.server() + "/sv0002";
    registerShared(s, 5, server, "合算");
    s.dataFolder(server, DselSandbox::info("合算", "さくら食品", 1));
    s.dataFolder(server + "/A", DselSandbox::info("分散A", "A"));
    s.dataFolder(s.work(5), DselSandbox::info("合算", "さくら食品", 1));
    TDataSentakuListCtl c = controller();

    // A local row registered on the server folder: its working folder is the server copy itself.
    TDataSentakuRec row = prepared(s, c, 5);
    // The row is switched to local, with its working folder pointing at the server copy itself.
    row.NETDRIVE = 0;
    row.LocalPath = server;
    EXPECT_EQ(c.ReceiveSharedData(row, 1), 0);
    EXPECT_EQ(c.SendSharedData(row, 1), 0);
    EXPECT_TRUE(fs::exists(server + "/A/tlvacc.fdb"));

    // A shared row registered on the folder that holds every working folder and the catalogue.
    s.exec("UPDATE DATALIST SET PASNAME='" + s.sysDir() + "' WHERE REC=5");
    row = prepared(s, c, 5);
    EXPECT_EQ(c.ReceiveSharedData(row, 1), 0);
    EXPECT_EQ(c.SendSharedData(row, 1), 0);
    EXPECT_TRUE(fs::exists(s.catalogue()));
    EXPECT_TRUE(fs::exists(s.work(5) + "/tlvacc.fdb"));
}

// Names in a folder that a transfer leaves only while it runs.
std::vector<std::string> leftovers(const std::string& folder) {
    // Collects names containing ".~" or ending in ".transfer", such as the staging folder and
    // journal names used in the last test.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // std::string::ends_with needs C++20.
        if (n.find(".~") != std::string::npos || n.ends_with(".transfer")) out.push_back(n);
    }
    return out;
}

// A shared data set received here and worked on: the row, the server copy "server database" taken out.
TDataSentakuRec receivedAndWorkedOn(DselSandbox& s, TDataSentakuListCtl& c, const std::string& server) {
    // Receives quietly, then overwrites the working database so that it differs from the server's
    // "server database".
    registerShared(s, 6, server, "共有");
    s.dataFolder(server, DselSandbox::info("共有", "共有商事"), "server database");
    TDataSentakuRec row = prepared(s, c, 6);
    EXPECT_EQ(c.ReceiveSharedData(row, 1), 1);
    DselSandbox::writeDb(s.work(6), "worked on");
    // Taken again from the catalogue, so the row carries the lock set by the receive.
    return prepared(s, c, 6);
}

TEST(SharedData, ASendThatCannotCompleteKeepsTheServerCopyAndTheMarksOfWorkTakenOut) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = receivedAndWorkedOn(s, c, server);
    // The working database cut short (as a copy onto a full disk leaves it): never sent.
    writeBytes(fs::path(s.work(6)) / "tlvacc.fdb", fakeDatabase("worked on", 2, 4096, 1000));
    s.dialogs.clear();
    // The send returns 0 and the server keeps its own database with both share marks at "2" and
    // the lock at "1". No staging or journal names are left on either side.
    EXPECT_EQ(c.SendSharedData(row, 1), 0);
    EXPECT_EQ(DselSandbox::dbTag(server), "server database");
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "2");
    EXPECT_EQ(DselSandbox::status(s.work(6), "SHARE_STATUS"), "2");
    EXPECT_EQ(kyoyuLock(s, 6), "1");
    EXPECT_TRUE(leftovers(s.server()).empty());
    EXPECT_TRUE(leftovers(s.sysDir()).empty());
    ASSERT_EQ(s.dialogs.messages().size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // MsgCopyIncomplete.
    EXPECT_EQ(s.dialogs.lastText().rfind(MsgCopyIncomplete, 0), 0u) << s.dialogs.lastText();
}

TEST(SharedData, APartialServerCopyNeverReplacesTheWorkingCopy) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = receivedAndWorkedOn(s, c, server);
    // This send must succeed first, so the server copy is back to SHARE_STATUS 1 before it is cut
    // short.
    ASSERT_EQ(c.SendSharedData(row, 1), 1);
    // The server copy is then cut short by someone else's failed copy.
    writeBytes(fs::path(server) / "tlvacc.fdb", fakeDatabase("partial", 3, 4096, 4000));
    row = prepared(s, c, 6);
    s.dialogs.clear();
    // The receive returns 0 and keeps "worked on" in the working folder. The lock stays at 0
    // because nothing was received.
    EXPECT_EQ(c.ReceiveSharedData(row, 1), 0);
    EXPECT_EQ(DselSandbox::dbTag(s.work(6)), "worked on");
    EXPECT_EQ(kyoyuLock(s, 6), "0");
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    EXPECT_TRUE(leftovers(s.sysDir()).empty());
    EXPECT_EQ(s.dialogs.lastText().rfind(MsgCopyIncomplete, 0), 0u) << s.dialogs.lastText();
}

TEST(SharedData, AReceiveOverThisComputersUnsentWorkRefusesAndChangesNothing) {
    DselSandbox s;
    s.precreateRows(6);
    const std::string server = s.server() + "/sv0001";
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = receivedAndWorkedOn(s, c, server);
    s.dialogs.clear();
    // The same operator's data is still taken out (lock 1, SHARE_STATUS 2 on both sides), so a
    // second receive returns -1. It shows the in-use notice and changes nothing.
    EXPECT_EQ(c.ReceiveSharedData(row, 1), -1);
    EXPECT_EQ(DselSandbox::dbTag(s.work(6)), "worked on");
    EXPECT_EQ(kyoyuLock(s, 6), "1");
    EXPECT_EQ(DselSandbox::status(s.work(6), "SHARE_STATUS"), "2");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "2");
    ASSERT_EQ(s.dialogs.notices().size(), 1u);
    EXPECT_EQ(s.dialogs.notices()[0].lines[8].text, MsgSharedInUse);
}

TEST(SharedData, AConsolidatedReceiveThatFailsKeepsTheWorkingMembers) {
    DselSandbox s;
    s.precreateRows(5);
    const std::string server = s.server() + "/sv0002";
    registerShared(s, 5, server, "合算");
    s.dataFolder(server, DselSandbox::info("合算", "さくら食品", 1), "parent");
    s.dataFolder(server + "/A", DselSandbox::info("分散A", "A店"), "member A");
    s.dataFolder(server + "/B", DselSandbox::info("分散B", "B店"), "member B");
    // Member B on the server is replaced by a cut-short database, so the copy of the consolidated
    // data fails partway through.
    writeBytes(fs::path(server) / "B" / "tlvacc.fdb", fakeDatabase("member B", 2, 4096, 10));
    // The working folder already holds an older parent, an older A and a member the server lacks.
    // All three must survive the failure.
    s.dataFolder(s.work(5), DselSandbox::info("合算", "さくら食品", 1), "old parent");
    s.dataFolder(s.work(5) + "/A", DselSandbox::info("分散A", "A店"), "old A");
    s.dataFolder(s.work(5) + "/OLD", DselSandbox::info("古い", "旧"), "old member");
    TDataSentakuListCtl c = controller();
    TDataSentakuRec row = prepared(s, c, 5);
    // The receive returns 0, the working tree is unchanged and the server copy is left with both
    // statuses at "1". No leftover names remain.
    EXPECT_EQ(c.ReceiveSharedData(row, 1), 0);
    EXPECT_EQ(DselSandbox::dbTag(s.work(5)), "old parent");
    EXPECT_EQ(DselSandbox::dbTag(s.work(5) + "/A"), "old A");
    EXPECT_EQ(DselSandbox::dbTag(s.work(5) + "/OLD"), "old member");
    EXPECT_EQ(DselSandbox::dbTag(server + "/A"), "member A");
    EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1");
    EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
    EXPECT_TRUE(leftovers(s.sysDir()).empty());
    EXPECT_TRUE(leftovers(s.server()).empty());
}

// A transfer killed before or after its new copy was swapped in, as its journal and folders show it.
TEST(SharedData, AKilledTransferIsRolledBackOrCompletedAtTheNextOne) {
    // Runs twice: the first pass has the new tree still in staging, the second has it already
    // renamed into the working folder.
    for (bool swapped : {false, true}) {
        DselSandbox s;
        s.precreateRows(6);
        const std::string server = s.server() + "/sv0001";
        registerShared(s, 6, server, "共有");
        s.dataFolder(server, DselSandbox::info("共有", "共有商事"), "server database");
        TDataInfomationRec copying = DselSandbox::info("共有", "共有商事");
        // Writes the server status as the killed receive left it: Status 7, under this operator.
        copying.Status = 7;
        copying.OpCode = TestOperatorCode;
        copying.OpName = TestOperatorName;
        TDataInfomation().WriteIniFile(server, "", copying);
        // The new working copy built by the killed receive, marked taken out.
        const std::string staging = s.sysDir() + "/.0006.~999999.0.new";
        TDataInfomationRec taken = DselSandbox::info("共有", "共有商事");
        taken.ShareStatus = 2;
        taken.ShareOpCode = TestOperatorCode;
        taken.ShareOpName = TestOperatorName;
        s.dataFolder(staging, taken, "server database");
        std::string newTree = staging;
        if (swapped) {
            // Simulates the swap: the staged tree becomes the working folder, and the staging name
            // is reused for the old working tree holding "old work".
            fs::rename(staging, s.work(6));
            s.dataFolder(staging, DselSandbox::info("共有", "共有商事"), "old work");
            newTree = s.work(6);
        }
        // The journal is an INI text with CRLF line ends. It records the kind, the row, the three
        // folders, no members, and the inode of the tree that should now be the new copy.
        std::string journal = "[TRANSFER]\r\nKIND=RECEIVE\r\nREC=6\r\nSERVER=" + server + "\r\nWORK=" + s.work(6) +
                              "\r\nSTAGING=" + staging + "\r\nMEMBERS=\r\nINODE=" +
                              std::to_string(fs::status(newTree).type() == fs::file_type::directory
                                                 ? [&] {
                                                       // Zero-initialised before stat fills st_ino for the
                                                       // tree named in the journal.
                                                       struct stat st {};
                                                       ::stat(newTree.c_str(), &st);
                                                       return st.st_ino;
                                                   }()
                                                 : 0) +
                              "\r\nPID=999999\r\n";
        // The journal's name, ".0006.transfer", is one of the leftover patterns, so the recovery
        // must remove it.
        writeBytes(s.sysDir() + "/.0006.transfer", journal);

        TDataSentakuListCtl c = controller();
        // Returns 1 for the one journal it finds. In both cases one message is shown, the server
        // status goes back to "1" and its database is untouched.
        EXPECT_EQ(c.RecoverSharedTransfers(0), 1) << swapped;
        EXPECT_TRUE(leftovers(s.sysDir()).empty()) << swapped;
        EXPECT_EQ(DselSandbox::status(server, "STATUS"), "1") << swapped;
        EXPECT_EQ(DselSandbox::dbTag(server), "server database") << swapped;
        ASSERT_EQ(s.dialogs.messages().size(), 1u) << swapped;
        // Swapped: the receive is completed, with the share marks and lock of a taken-out copy.
        // Unswapped: it is rolled back, with no working database and no marks.
        if (swapped) {
            EXPECT_EQ(DselSandbox::dbTag(s.work(6)), "server database");
            EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "2");
            EXPECT_EQ(DselSandbox::status(s.work(6), "SHARE_STATUS"), "2");
            EXPECT_EQ(kyoyuLock(s, 6), "1");
            EXPECT_EQ(s.dialogs.lastText().rfind(MsgReceiveCompleted, 0), 0u);
        } else {
            EXPECT_FALSE(fs::exists(s.work(6) + "/tlvacc.fdb"));
            EXPECT_EQ(DselSandbox::status(server, "SHARE_STATUS"), "1");
            EXPECT_EQ(kyoyuLock(s, 6), "0");
            EXPECT_EQ(s.dialogs.lastText().rfind(MsgReceiveRolledBack, 0), 0u);
        }
        // The journal is gone after the first recovery, so a second call has nothing to do and
        // returns 0.
        EXPECT_EQ(c.RecoverSharedTransfers(0), 0) << swapped;
    }
}

} // namespace
} // namespace morvik::test
