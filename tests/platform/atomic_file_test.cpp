/*
 * Exercises writeFileAtomically, which replaces a file's content through a temporary so that
 * readers see either the old bytes or the new ones. Each test builds its files in a fresh TempDir
 * and then inspects the folder: entries counts what is left, so a stray temporary shows up, and
 * endedPid supplies a process id whose writer is gone. The tests cover both temporary forms chosen
 * by AtomicFileOptions::unnamedTemporary, a writer callback that throws, removal of stale
 * temporaries, symbolic links under both LinkPolicy values, and targets that are not regular
 * files.
 */
#include "../support/TempDir.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using morvik::test::readBytes;
using morvik::test::TempDir;
using morvik::test::writeBytes;
using platform::AtomicFileError;
using platform::AtomicFileOptions;
using platform::LinkPolicy;
using platform::writeFileAtomically;

namespace {

// Counts every entry, hidden ones included, so a leftover dot-named temporary raises the count
// above one.
int entries(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

// A process id that belonged to a process that has ended.
pid_t endedPid() {
    // The child exits at once and waitpid reaps it, so the returned id no longer names a running
    // child of this process.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Runs once per temporary form; mode 0640 is set before the write and must carry over to the
// replacement, and a folder holding only out.xml shows no temporary survived.
TEST(AtomicFile, ReplacesTheContentKeepsTheModeAndLeavesNothingElseInEitherTemporaryForm) {
    for (bool unnamed : {true, false}) {
        TempDir dir;
        const std::string file = dir.file("out.xml");
        writeBytes(file, "old");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        AtomicFileOptions o;
        o.unnamedTemporary = unnamed;
        writeFileAtomically(file, "new content", o);
        EXPECT_EQ(readBytes(file), "new content");
        EXPECT_EQ(fs::status(file).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(entries(dir.path()), 1) << "unnamed=" << unnamed;
    }
}

// The writer callback gets the temporary's descriptor, writes part of the content, then throws;
// the exception must pass out unchanged while out.xml keeps its old bytes and nothing else is
// left.
TEST(AtomicFile, AFailingWriterKeepsTheOldFileAndLeavesNoTemporary) {
    for (bool unnamed : {true, false}) {
        TempDir dir;
        const std::string file = dir.file("out.xml");
        writeBytes(file, "old");
        AtomicFileOptions o;
        o.unnamedTemporary = unnamed;
        EXPECT_THROW(writeFileAtomically(
                         file,
                         [](int fd) {
                             platform::writeAllBytes(fd, "half");
                             throw std::runtime_error("stopped");
                         },
                         o),
                     std::runtime_error);
        EXPECT_EQ(readBytes(file), "old");
        EXPECT_EQ(entries(dir.path()), 1);
    }
}

// stale carries an ended pid and must be removed; live carries this process's pid and must stay;
// other, which is not shaped like out.xml's temporaries, must stay too.
TEST(AtomicFile, TemporariesOfEndedProcessesAreRemovedAtTheNextWriteAndOthersStay) {
    TempDir dir;
    const std::string stale = dir.file(".out.xml.~" + std::to_string(endedPid()) + ".3.tmp");
    const std::string live = dir.file(".out.xml.~" + std::to_string(::getpid()) + ".999.tmp");
    const std::string other = dir.file(".notes.~12.x.tmp");
    writeBytes(stale, "left by a killed save");
    writeBytes(live, "being written");
    writeBytes(other, "someone else's");
    AtomicFileOptions o;
    o.unnamedTemporary = false;
    writeFileAtomically(dir.file("out.xml"), "new", o);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

TEST(AtomicFile, ALinkIsFollowedToItsFileOrRefused) {
    TempDir dir;
    fs::create_directories(dir.path() / "real");
    writeBytes(dir.path() / "real" / "target.xml", "old");
    // The link target is relative, so it resolves against the link's own folder to
    // real/target.xml.
    fs::create_symlink("real/target.xml", dir.path() / "link.xml");

    // With default options the write follows the link: the link stays a link, and the file it
    // names gets the content.
    writeFileAtomically(dir.file("link.xml"), "through the link");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.xml"));
    EXPECT_EQ(readBytes(dir.path() / "real" / "target.xml"), "through the link");

    // Under LinkPolicy::Refuse the same path must raise IsLink and leave the earlier content in
    // place.
    AtomicFileOptions refuse;
    refuse.links = LinkPolicy::Refuse;
    try {
        writeFileAtomically(dir.file("link.xml"), "refused", refuse);
        ADD_FAILURE() << "the link was written through";
    } catch (const AtomicFileError& e) {
        EXPECT_EQ(e.kind(), AtomicFileError::Kind::IsLink);
    }
    EXPECT_EQ(readBytes(dir.path() / "real" / "target.xml"), "through the link");
}

// Each target kind must raise its listed AtomicFileError::Kind; afterwards /dev/null and the FIFO
// are checked to still be what they were, not regular files put in their place.
TEST(AtomicFile, DevicesFifosSocketsAndFoldersAreNeverReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir.file("sock");
    // sun_path needs room for a terminating zero; addr is zero-initialized, so copying fewer bytes
    // than its size leaves one.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    sock.copy(addr.sun_path, sock.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directories(dir.path() / "folder");
    struct Case {
        std::string path;
        AtomicFileError::Kind kind;
    };
    const Case cases[] = {
        {dir.file("fifo"), AtomicFileError::Kind::NotRegular},
        {sock, AtomicFileError::Kind::NotRegular},
        {"/dev/null", AtomicFileError::Kind::NotRegular},
        {dir.file("folder"), AtomicFileError::Kind::IsFolder},
        {dir.file("missing/out.xml"), AtomicFileError::Kind::MissingFolder},
    };
    for (const Case& c : cases) {
        try {
            writeFileAtomically(c.path, "x");
            ADD_FAILURE() << c.path << " was replaced";
        } catch (const AtomicFileError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.path;
        }
    }
    ::close(s);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The comma operator runs lstat first and then yields st.st_mode, so the check sees the FIFO
    // entry itself.
    EXPECT_TRUE(S_ISFIFO((::lstat(dir.file("fifo").c_str(), &st), st.st_mode)));
}

} // namespace
