// The Debian package as apt would install it: built from this build folder by cpack (the CTest fixture
// build_package), then read with dpkg-deb. Its files must be the installed program and nothing of the
// build (tests, libraries, scratch files), the shell's links must reach the programs, and its Depends must
// name what the programs load: the Firebird client and embedded engine, the Qt 6 libraries, the fonts.

#include "settings/AppInfo.h"

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Output of a shell command; the test fails when the command fails.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << command;
    return out;
}

fs::path packageFile() {
    const char* dir = std::getenv("MORVIK_TEST_PACKAGE_DIR");
    if (!dir) return {};
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".deb" && e.path().filename().string().rfind("morvik_", 0) == 0)
            return e.path();
    return {};
}

struct Entry {
    std::string mode;   // as tar prints it: "-rwxr-xr-x", "lrwxrwxrwx", "drwxr-xr-x"
    std::string target; // a link's target
};

// The package's file list: path (without the leading ".") -> mode and link target.
std::map<std::string, Entry> fileList(const fs::path& deb) {
    std::map<std::string, Entry> files;
    std::istringstream in(run("dpkg-deb -c " + quoted(deb.string())));
    std::string line;
    // drwxr-xr-x root/root         0 2026-12-13 21:00 ./opt/morvik/bin/
    const std::regex row(R"(^(\S+)\s+\S+\s+\d+\s+\S+\s+\S+\s+\.(/\S*?)/?(?: -> (\S+))?$)");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row)) files[m[2].str()] = Entry{m[1].str(), m[3].str()};
    return files;
}

std::string field(const fs::path& deb, const std::string& name) {
    std::string v = run("dpkg-deb -f " + quoted(deb.string()) + " " + name);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

// The names of a Depends field, without versions and alternatives split out.
std::vector<std::string> packageNames(const std::string& depends) {
    std::vector<std::string> names;
    const std::regex name(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
    for (std::sregex_iterator it(depends.begin(), depends.end(), name), end; it != end; ++it)
        names.push_back((*it)[1].str());
    return names;
}

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        deb_ = packageFile();
        ASSERT_FALSE(deb_.empty())
            << "no morvik_*.deb in MORVIK_TEST_PACKAGE_DIR (the build_package fixture)";
    }
    fs::path deb_;
};

TEST_F(Package, HoldsTheProgramsTheirSettingsAndTheDesktopFiles) {
    const auto files = fileList(deb_);
    struct Expected {
        const char* path;
        char kind; // '-' file, 'x' executable, 'l' link
        const char* target;
    };
    const Expected expected[] = {
        {"/opt/morvik/bin/morvik-rendo", 'x', ""},
        {"/opt/morvik/bin/morvik-export", 'x', ""},
        {"/opt/morvik/bin/morvik-demo", 'x', ""},
        {"/opt/morvik/bin/AppInfo.ini", '-', ""},
        {"/opt/morvik/bin/progress.gif", '-', ""},
        {"/opt/morvik/share/morvik/sql/catalogue.sql", '-', ""},
        {"/opt/morvik/share/morvik/sql/catalogue_seed.sql", '-', ""},
        {"/opt/morvik/share/morvik/sql/company.sql", '-', ""},
        {"/usr/bin/morvik-rendo", 'l', "/opt/morvik/bin/morvik-rendo"},
        {"/usr/bin/morvik-export", 'l', "/opt/morvik/bin/morvik-export"},
        {"/usr/bin/morvik-demo", 'l', "/opt/morvik/bin/morvik-demo"},
        {"/usr/share/applications/morvik-rendo.desktop", '-', ""},
        {"/usr/share/icons/hicolor/scalable/apps/morvik-rendo.svg", '-', ""},
        {"/usr/share/man/man1/morvik-export.1.gz", '-', ""},
        {"/usr/share/man/man1/morvik-rendo.1.gz", '-', ""},
        {"/usr/share/man/man1/morvik-demo.1.gz", '-', ""},
        {"/usr/share/doc/morvik/copyright", '-', ""},
        {"/usr/share/doc/morvik/changelog.gz", '-', ""},
        {"/usr/share/metainfo/example.tolvan.morvik_rendo.metainfo.xml", '-', ""},
        {"/usr/share/lintian/overrides/morvik", '-', ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        const auto it = files.find(e.path);
        ASSERT_NE(it, files.end());
        const std::string& mode = it->second.mode;
        switch (e.kind) {
        case 'x':
            EXPECT_EQ(mode, "-rwxr-xr-x");
            break;
        case '-':
            EXPECT_EQ(mode, "-rw-r--r--");
            break;
        case 'l':
            EXPECT_EQ(mode[0], 'l');
            EXPECT_EQ(it->second.target, e.target);
            break;
        }
    }
    // The server file procedures, in the installed Firebird's UDR folder.
    bool udr = false;
    for (const auto& [path, entry] : files)
        if (path.find("/firebird/3.0/plugins/udr/libmorvik_server_files.so") != std::string::npos) udr = true;
    EXPECT_TRUE(udr);
}

TEST_F(Package, HoldsNothingOfTheBuildAndNothingOutsideItsFolders) {
    const std::regex allowed(
        R"(^/(opt(/morvik(/.*)?)?|usr(/bin(/morvik-[a-z]+)?|/share(/applications(/morvik-rendo\.desktop)?|/icons(/hicolor(/scalable(/apps(/morvik-rendo\.svg)?)?)?)?|/man(/man1(/morvik-(export|rendo|demo)\.1\.gz)?)?|/doc(/morvik(/(copyright|changelog\.gz))?)?|/metainfo(/example\.tolvan\.morvik_rendo\.metainfo\.xml)?|/lintian(/overrides(/morvik)?)?)?|/lib(/[a-z0-9_-]+(/firebird(/3\.0(/plugins(/udr(/libmorvik_server_files\.so)?)?)?)?)?)?)?)$)");
    const std::regex build(R"((^|/)(test_[^/]*|[^/]*\.(a|o|cmake|log)|CMakeFiles|_CPack_Packages)(/|$))");
    const auto files = fileList(deb_);
    ASSERT_FALSE(files.empty());
    for (const auto& [path, entry] : files) {
        if (path == "/") continue;
        EXPECT_TRUE(std::regex_match(path, allowed)) << path;
        EXPECT_FALSE(std::regex_search(path, build)) << path;
    }
    // Executables: the three programs, and only they.
    std::vector<std::string> executables;
    for (const auto& [path, entry] : files)
        if (entry.mode[0] == '-' && entry.mode.find('x') != std::string::npos &&
            path.rfind("/opt/morvik/bin/", 0) == 0)
            executables.push_back(path);
    EXPECT_EQ(executables,
              (std::vector<std::string>{"/opt/morvik/bin/morvik-demo", "/opt/morvik/bin/morvik-export",
                                        "/opt/morvik/bin/morvik-rendo"}));
}

TEST_F(Package, DependsOnWhatTheProgramsLoad) {
    EXPECT_EQ(field(deb_, "Package"), "morvik");
    EXPECT_EQ(field(deb_, "Architecture") + "\n", run("dpkg --print-architecture"));
    const std::string depends = field(deb_, "Depends");
    const std::vector<std::string> names = packageNames(depends);
    for (const char* needed : {
             "libfbclient2",            // the client library the programs link
             "firebird3.0-server-core", // the embedded engine (stand-alone data)
             "firebird3.0-common",      // the engine's messages and character sets
             "libqt6core6", "libqt6gui6", "libqt6widgets6",
             "qt6-qpa-plugins",      // the wizard's window needs a platform plug-in
             "fonts-ipafont-gothic", // the wizard's Japanese texts
             "libxml2",              // the intermediate file's writer
         }) {
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end())
            << needed << " missing in " << depends;
    }
    // Nothing only the build or the tests need.
    for (const char* notNeeded :
         {"qt6-base-dev", "firebird-dev", "libgtest-dev", "firebird3.0-server", "xvfb"})
        EXPECT_EQ(std::find(names.begin(), names.end(), notNeeded), names.end()) << notNeeded;
}

TEST_F(Package, InstalledSettingsAreReadByTheProgramsAndTheMenuEntryStartsTheWizard) {
    morvik::test::TempDir dir;
    run("dpkg-deb -x " + quoted(deb_.string()) + " " + quoted(dir.str()));
    const fs::path bin = dir.path() / "opt/morvik/bin";

    morvik::TAppInfoRec rec;
    ASSERT_EQ(morvik::ReadAppInfo((bin / "morvik-export").string(), rec), 1);
    EXPECT_EQ(morvik::AppInfoValueProblem(rec), "");
    EXPECT_EQ(rec.AppName, "tlvzaimu");
    EXPECT_EQ(rec.HomeDir, "TolvanZaimu");
    // Written the way the accounting product writes its files: CRLF line ends.
    const std::string raw = morvik::test::readBytes(bin / "AppInfo.ini");
    EXPECT_NE(raw.find("[Zaimu]\r\n"), std::string::npos);

    const std::string desktop =
        morvik::test::readBytes(dir.path() / "usr/share/applications/morvik-rendo.desktop");
    EXPECT_NE(desktop.find("\nExec=/opt/morvik/bin/morvik-rendo\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nIcon=morvik-rendo\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nName=連動ﾃﾞｰﾀの作成\n"), std::string::npos);

    // The manual page names every option the program accepts and its exit statuses.
    const std::string man =
        run("gzip -dc " + quoted((dir.path() / "usr/share/man/man1/morvik-export.1.gz").string()));
    for (const char* option : {"data", "out", "operator", "password\\-file", "password\\-stdin", "server",
                               "stand\\-alone", "help", "all", "out\\-dir", "jobs", "json"})
        EXPECT_NE(man.find(std::string("\\-\\-") + option), std::string::npos) << option;
    EXPECT_NE(man.find(".SH EXIT STATUS"), std::string::npos);
    // The engine's lock folder decides whether two programs may share the data: the page names it.
    EXPECT_NE(man.find(".B FIREBIRD_LOCK"), std::string::npos);
    for (const char* page : {"morvik-rendo", "morvik-demo"}) {
        const std::string other =
            run("gzip -dc " +
                quoted((dir.path() / "usr/share/man/man1" / (std::string(page) + ".1.gz")).string()));
        EXPECT_NE(other.find(".SH NAME\n" + std::string(page)), std::string::npos) << page;
    }
}

// Asked on a terminal, the wizard answers there: no display is needed and no message box opens.
TEST_F(Package, TheWizardAnswersHelpAndVersionOnTheTerminal) {
    morvik::test::TempDir dir;
    run("dpkg-deb -x " + quoted(deb_.string()) + " " + quoted(dir.str()));
    const std::string rendo = quoted((dir.path() / "opt/morvik/bin/morvik-rendo").string());
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string help = run(noDisplay + rendo + " --help");
    EXPECT_EQ(help.rfind("usage: morvik-rendo", 0), 0u) << help;
    EXPECT_NE(help.find("exit status"), std::string::npos);
    EXPECT_EQ(run(noDisplay + rendo + " --version"), "morvik-rendo " + field(deb_, "Version") + "\n");
}

// The package follows its ecosystem's conventions: lintian finds no error and no warning (the program
// folder below /opt is overridden with its reason, see the packaging README).
TEST_F(Package, LintianFindsNothingToFix) {
    if (std::system("command -v lintian >/dev/null 2>&1") != 0) GTEST_SKIP() << "lintian is not installed";
    const std::string out = run("lintian --allow-root " + quoted(deb_.string()) + " 2>&1; true");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
}

} // namespace
