/*
 * Tests IniFile, which reads and rewrites Windows-style settings files stored in CP932 with CRLF
 * line ends. Reading follows the profile functions: names are matched without case and trimmed,
 * the first duplicate key or section wins, and lines before any section are ignored. Writing
 * changes only the affected lines, keeps unreadable bytes and other formatting, leaves no
 * temporary, and rereads the file so another object's changes survive. Batch objects hold writes
 * until commit, and links, FIFOs and folders in a file's place are refused.
 */
#include "platform/IniFile.h"
#include "platform/Text.h"

#include "../support/TempDir.h"
#include "../support/Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <unistd.h>

using namespace platform;
using morvik::test::readBytes;
using morvik::test::TempDir;
using morvik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// The bytes a Windows program writes for a UTF-8 text.
std::string sj(const std::string& utf8) {
    return toCp932(utf8);
}

// A file as Windows programs leave it: CP932, CRLF, mixed-case names, comments, blanks around "=", a key
// before any section, a duplicate key and a duplicate section.
std::string windowsFile() {
    // Every line ends in CRLF; only the AppName line holds non-ASCII text, so only that line goes
    // through sj.
    return "orphan=before any section\r\n"
           "; comment at the top\r\n"
           "[Zaimu]\r\n" +
           sj("AppName = Brevant財務 \r\n") +
           "appname=second\r\nHomeDir=\"Brevant Data\"\r\nQuoted='x'\r\nEmpty=\r\nNoEquals\r\n"
           "; a comment=not a key\r\n"
           "\r\n"
           "[ZAIMU]\r\nExtra=1\r\n"
           "[Application]\r\nOEM=HalvernData\r\n";
}

} // namespace

TEST(IniFile, ReadsValuesTheWayTheProfileFunctionsDo) {
    TempDir dir;
    writeBytes(dir.file("AppInfo.ini"), windowsFile());
    IniFile ini(dir.file("AppInfo.ini"));

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Each case reads with "<def>" as the default, so a "<def>" result shows the key was not found
    // at all, while an empty result shows it was found with no value.
    const Case cases[] = {
        {"Zaimu", "AppName", "Brevant財務"}, // blanks around "=" and at the end trimmed
        {"ZAIMU", "appname", "Brevant財務"}, // names ignore case; the first of two keys wins
        {" zaimu ", " APPNAME ", "Brevant財務"},
        {"Zaimu", "HomeDir", "Brevant Data"}, // enclosing quotes dropped
        {"Zaimu", "Quoted", "x"},
        {"Zaimu", "Empty", ""},
        {"Zaimu", "NoEquals", ""},
        {"Zaimu", "Extra", "<def>"}, // in the second [ZAIMU]: the first section wins
        {"Zaimu", "; a comment", "<def>"},
        {"", "orphan", "<def>"}, // keys before any section are not read
        {"application", "oem", "HalvernData"},
        {"Missing", "OEM", "<def>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;

    EXPECT_TRUE(ini.valueExists("zaimu", "NOEQUALS"));
    // Extra lives only in the second [ZAIMU], which reads never consult, so it does not exist as
    // far as reads go.
    EXPECT_FALSE(ini.valueExists("zaimu", "Extra"));
    EXPECT_TRUE(ini.sectionExists("APPLICATION"));
    EXPECT_FALSE(ini.sectionExists("Company"));
    // Keys come in file order from the first section only, and the later duplicate appname is not
    // listed again.
    EXPECT_EQ(ini.readSection("zaimu"),
              (std::vector<std::string>{"AppName", "HomeDir", "Quoted", "Empty", "NoEquals"}));
    EXPECT_EQ(ini.readSectionValues("Zaimu"),
              (std::vector<std::string>{"AppName=Brevant財務", "HomeDir=Brevant Data", "Quoted=x",
                                        "Empty=", "NoEquals="}));
    // Each section name appears once, spelled as at its first occurrence; the orphan key before
    // any section adds no unnamed section.
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Zaimu", "Application"}));
}

TEST(IniFile, ReadsIntegersAndBooleansLikeDelphi) {
    TempDir dir;
    struct Case {
        const char* text;
        int expected;
    };
    // 0xFFFFFFFF wraps to -1 as a 32-bit value, while 99999999999 is out of range and, like text,
    // trailing letters or an empty value, gives the default 42.
    const Case cases[] = {{"12", 12},         {" -7 ", -7}, {"+5", 5}, {"0x1F", 31}, {"$10", 16},
                          {"0xFFFFFFFF", -1}, {"abc", 42},  {"", 42},  {"12a", 42},  {"99999999999", 42}};
    std::string file = "[N]\r\n";
    // Key k<i> holds the text of case i, so each case and its key stay matched by index.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        file += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
    writeBytes(dir.file("n.ini"), file);
    IniFile ini(dir.file("n.ini"));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.readInteger("N", "k" + std::to_string(i), 42), cases[i].expected) << cases[i].text;
    EXPECT_EQ(ini.readInteger("N", "missing", 120), 120);
    // k0 holds 12, a nonzero number, so it reads true; k6 holds abc and falls back to the default
    // false.
    EXPECT_TRUE(ini.readBool("N", "k0"));
    EXPECT_FALSE(ini.readBool("N", "k6", false));
    EXPECT_TRUE(ini.readBool("N", "missing", true));
}

TEST(IniFile, DoubleByteNamesAreMatchedWholeCharacters) {
    TempDir dir;
    // "‐" ends in the byte "]"; "ア" and "ヂ" differ only in the ASCII case of their second byte.
    writeBytes(dir.file("j.ini"), sj("[連動‐設定]\r\nア=1\r\nソ=2\r\n"));
    IniFile ini(dir.file("j.ini"));
    // The section name comes back whole, so the "]" byte inside its last double-byte character did
    // not end the header.
    EXPECT_EQ(ini.readSections(), std::vector<std::string>{"連動‐設定"});
    EXPECT_EQ(ini.readString("連動‐設定", "ア"), "1");
    // ヂ is not found, so case folding is not applied to the second byte of a double-byte
    // character.
    EXPECT_EQ(ini.readString("連動‐設定", "ヂ", "none"), "none");
    EXPECT_EQ(ini.readString("連動‐設定", "ソ"), "2");
}

TEST(IniFile, WriteChangesOnlyItsLineAndKeepsEverythingElse) {
    TempDir dir;
    const std::string before = "; written by the accounting product\r\n"
                               "[Unknown]\r\nx = 1 ; not a comment\n" // an LF-only line stays LF-only
                               "\r\n"
                               "[RENKETUNOUZEI_G]\r\n"
                               "  Data =  old  \r\n"
                               "; keep me\r\n"
                               "\r\n"
                               "[Other]\r\ny=2\r\n";
    writeBytes(dir.file("Morvik.ini"), before);
    IniFile ini(dir.file("Morvik.ini"));

    // Section and key are found without regard to case; the line keeps the file's spelling Data,
    // loses its surrounding blanks and gets the value in CP932.
    ini.writeString("renketunouzei_g", "DATA", "新しい値");         // existing key: keeps its spelling
    // The new key goes after "; keep me", the section's last non-blank line, ahead of the blank
    // line that separates sections.
    ini.writeString("RENKETUNOUZEI_G", "EXPORTFILE", "/tmp/a.xml"); // new key: after the section's last line
    ini.writeInteger("New", "Count", 3);                            // new section: at the end

    // Everything outside the changed section matches byte for byte, including the LF-only line and
    // the " ; not a comment" text on it.
    const std::string after = "; written by the accounting product\r\n"
                              "[Unknown]\r\nx = 1 ; not a comment\n"
                              "\r\n"
                              "[RENKETUNOUZEI_G]\r\nData=" +
                              sj("新しい値") +
                              "\r\n"
                              "; keep me\r\nEXPORTFILE=/tmp/a.xml\r\n"
                              "\r\n"
                              "[Other]\r\ny=2\r\n"
                              "[New]\r\nCount=3\r\n";
    EXPECT_EQ(readBytes(dir.file("Morvik.ini")), after);
    // A fresh object reads the CP932 value back as UTF-8.
    EXPECT_EQ(IniFile(dir.file("Morvik.ini")).readString("RENKETUNOUZEI_G", "DATA"), "新しい値");
}

TEST(IniFile, EraseSectionAndDeleteKeyRemoveOnlyTheirLines) {
    TempDir dir;
    writeBytes(dir.file("s.ini"),
               "[LOCAL]\r\nHOSTNAME=pc1\r\nUSER=tolvan\r\n\r\n[SERVER]\r\n; c\r\nA=1\r\n[Tail]\r\nB=2");
    IniFile ini(dir.file("s.ini"));
    // Absent keys and sections are passed over without error; the erased section's header, comment
    // and key go, but the blank line before it belongs to LOCAL and stays.
    ini.deleteKey("local", "user");
    ini.deleteKey("local", "absent");
    ini.eraseSection("server");
    ini.eraseSection("absent");
    EXPECT_EQ(readBytes(dir.file("s.ini")), "[LOCAL]\r\nHOSTNAME=pc1\r\n\r\n[Tail]\r\nB=2");
    ini.writeString("Tail", "C", "3"); // a last line without a line end gets one
    EXPECT_EQ(readBytes(dir.file("s.ini")), "[LOCAL]\r\nHOSTNAME=pc1\r\n\r\n[Tail]\r\nB=2\r\nC=3\r\n");
    EXPECT_FALSE(ini.sectionExists("SERVER"));
}

TEST(IniFile, BytesThatAreNotCp932AreKeptOnWriteBack) {
    TempDir dir;
    const std::string before = "[A]\r\nbad=\x81\x20x\r\nkeep=1\r\n[B]\r\nraw=\xFF\xFE\xA0\r\n";
    writeBytes(dir.file("b.ini"), before);
    IniFile ini(dir.file("b.ini"));
    EXPECT_EQ(ini.readString("A", "bad"), "\xEF\xBF\xBD x"); // U+FFFD for the broken character
    // Rewriting another key must write the undecodable lines back with their original bytes, not
    // their decoded form.
    ini.writeString("A", "keep", "2");
    EXPECT_EQ(readBytes(dir.file("b.ini")), "[A]\r\nbad=\x81\x20x\r\nkeep=2\r\n[B]\r\nraw=\xFF\xFE\xA0\r\n");
}

TEST(IniFile, MissingFileIsEmptyAndIsCreatedByTheFirstWrite) {
    TempDir dir;
    IniFile ini(dir.file("new.ini"));
    // Reading a missing file gives the defaults and creates nothing; the first write makes the
    // file with CRLF lines and true stored as 1.
    EXPECT_EQ(ini.readString("S", "K", "def"), "def");
    EXPECT_TRUE(ini.readSections().empty());
    EXPECT_FALSE(fs::exists(dir.file("new.ini")));
    ini.writeBool("S", "K", true);
    EXPECT_EQ(readBytes(dir.file("new.ini")), "[S]\r\nK=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              1); // no temp file left
}

TEST(IniFile, CreateModeAppliesToNewFilesAndExistingFilesKeepTheirPermissions) {
    TempDir dir;
    IniFile secret(dir.file("secret.ini"));
    secret.setCreateMode(fs::perms::owner_read | fs::perms::owner_write);
    secret.writeString("LOCAL", "PASSWORD", "qopzel");
    // Masking with perms::all drops the set-id and sticky bits, so only the 0600 mode is compared.
    EXPECT_EQ(fs::status(dir.file("secret.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    writeBytes(dir.file("shared.ini"), "[S]\r\nK=1\r\n");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir.file("shared.ini"), mode);
    IniFile shared(dir.file("shared.ini"));
    shared.setCreateMode(fs::perms::owner_read | fs::perms::owner_write);
    shared.writeString("S", "K", "2");
    // The existing file keeps 0640 even though the create mode is 0600, because that mode applies
    // only when the file is made.
    EXPECT_EQ(fs::status(dir.file("shared.ini")).permissions() & fs::perms::all, mode);
}

TEST(IniFile, SeesWhatAnotherWriterChangedAndAddsToIt) {
    TempDir dir;
    IniFile a(dir.file("tlvacc.ini"));
    IniFile b(dir.file("tlvacc.ini"));
    a.writeString("DATA", "STATUS", "2");
    // b sees a's write without being reopened, so its reads pick up changes made to the file.
    EXPECT_EQ(b.readString("DATA", "STATUS"), "2");
    b.writeString("DATA", "PCNAME", "PC1"); // b must not write back a stale copy without STATUS
    EXPECT_EQ(a.readString("DATA", "STATUS"), "2");
    EXPECT_EQ(a.readString("DATA", "PCNAME"), "PC1");
    // After both writes the file must hold both keys, in the order they were added.
    a.updateFile();
    EXPECT_EQ(readBytes(dir.file("tlvacc.ini")), "[DATA]\r\nSTATUS=2\r\nPCNAME=PC1\r\n");
}

TEST(IniFile, ReadsLfOnlyFilesAndRefusesAFileThatCannotBeRead) {
    TempDir dir;
    writeBytes(dir.file("lf.ini"), "[LOCAL]\nUSER=tolvan\nGROUP=yes\n");
    EXPECT_EQ(IniFile(dir.file("lf.ini")).readSectionValues("LOCAL"),
              (std::vector<std::string>{"USER=tolvan", "GROUP=yes"}));
    fs::create_directory(dir.file("folder.ini"));
    // A folder named like the file makes the constructor throw instead of reading it as an empty
    // file.
    EXPECT_THROW(IniFile{dir.file("folder.ini")}, std::runtime_error);
}

TEST(IniFile, ReadOnlyFileIsNotReplaced) {
    TempDir dir;
    writeBytes(dir.file("ro.ini"), "[S]\r\nK=1\r\n");
    // The folder lets anyone create files, so only the file's own permission can stop the write.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.file("ro.ini"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // runUnprivileged returns the lambda's result: 1 when writeString threw runtime_error, 0 when
    // it wrote.
    const int raised = morvik::test::runUnprivileged([&] {
        try {
            IniFile ini(dir.file("ro.ini"));
            ini.writeString("S", "K", "2");
        } catch (const std::runtime_error&) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(raised, 1);
    // The file must keep its old bytes, so no replacement took its place.
    EXPECT_EQ(readBytes(dir.file("ro.ini")), "[S]\r\nK=1\r\n");
}

TEST(IniFile, BatchWritesOnceAtItsEndAndNotAtAllWhenInterrupted) {
    TempDir dir;
    const std::string path = dir.file("status.ini");
    writeBytes(path, "[DATASTS]\r\nSTATUS=1\r\n");
    {
        IniFile ini(path);
        IniFile::Batch batch(ini);
        ini.eraseSection("DATASTS");
        ini.writeString("DATASTS", "STATUS", "2");
        // Another reader still sees the old, whole section while the batch runs.
        EXPECT_EQ(readBytes(path), "[DATASTS]\r\nSTATUS=1\r\n");
        // The object's own reads see the batched change before commit writes it.
        EXPECT_EQ(ini.readString("DATASTS", "STATUS"), "2");
        batch.commit();
    }
    // commit saved the erase and the new value in one write.
    EXPECT_EQ(readBytes(path), "[DATASTS]\r\nSTATUS=2\r\n");

    try {
        IniFile ini(path);
        IniFile::Batch batch(ini);
        ini.eraseSection("DATASTS");
        // Leaving the scope by exception destroys the batch without commit, so the erase is never
        // written.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readBytes(path), "[DATASTS]\r\nSTATUS=2\r\n");
}

TEST(IniFile, ADiscardedBatchLeavesNothingForTheNextWriteToSave) {
    TempDir dir;
    const std::string path = dir.file("status.ini");
    writeBytes(path, "[DATASTS]\r\nSTATUS=1\r\n");
    IniFile ini(path);
    {
        IniFile::Batch batch(ini);
        ini.writeString("DATASTS", "STATUS", "9");
        ini.writeString("DATASTS", "OPCODE", "77");
        {
            IniFile::Batch inner(ini);
            ini.writeString("DATASTS", "SHARE_STATUS", "2");
            // The inner commit only hands its change to the outer batch; it does not write the
            // file.
            inner.commit();
        }
        // No commit: the batch ends discarded.
    }
    // Discarding also drops the pending changes from memory, so STATUS reads 1 again and the next
    // write saves only CODE.
    EXPECT_EQ(ini.readString("DATASTS", "STATUS"), "1");
    ini.writeString("DATAINFO", "CODE", "C001");
    EXPECT_EQ(readBytes(path), "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nCODE=C001\r\n");
}

// Settings and status files lie in folders other users may write to: a link in a file's place must not make
// this program read or rewrite the file it names, and a FIFO must not hang it.
TEST(IniFile, LinksFifosAndFoldersInTheFilesPlaceAreRefusedPromptly) {
    TempDir dir;
    const std::string victim = dir.file("victim.conf");
    writeBytes(victim, "[keep]\r\nvalue=1\r\n");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* error;
    };
    // Links must fail with "symbolic link" whether or not they point anywhere, and the FIFO and
    // folder must fail with "not a regular file".
    const Case cases[] = {
        {"link to a file", [&](const std::string& p) { fs::create_symlink(victim, p); }, "symbolic link"},
        {"link to nothing", [&](const std::string& p) { fs::create_symlink(dir.file("none"), p); },
         "symbolic link"},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // n grows with each case so every path is new; the later path uses the already increased
        // n.
        const std::string path = dir.file("status" + std::to_string(n++) + ".ini");
        c.make(path);
        // The reading runs aside: a reader that blocks on the FIFO is freed by opening its other end.
        auto reading = std::async(std::launch::async, [&] {
            try {
                IniFile ini(path);
                return std::string("read");
            } catch (const std::runtime_error& e) {
                return std::string(e.what());
            }
        });
        // If the read is still blocked after ten seconds, opening the FIFO for writing without
        // blocking releases it, so get does not wait forever.
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "reading blocked";
        }
        const std::string read = reading.get();
        EXPECT_NE(read.find(c.error), std::string::npos) << read;
        // The error must also name the path it refers to.
        EXPECT_NE(read.find(path), std::string::npos) << read;

        // Writing through an object made before the link appeared is refused the same way.
        const std::string later = dir.file("later" + std::to_string(n) + ".ini");
        // The object is made while nothing is at the path, then the obstacle appears, so the
        // refusal must happen at write time.
        IniFile ini(later);
        c.make(later);
        try {
            ini.writeString("DATASTS", "STATUS", "2");
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(readBytes(victim), "[keep]\r\nvalue=1\r\n");
        // symlink_status looks at the entry itself, so a write that had put a regular file in the
        // obstacle's place would show up here.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(later)));
    }
}
