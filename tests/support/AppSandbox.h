#pragma once
// A complete, private installation for one test: install folder with the executable's path, common
// application data, Documents, runtime, registry and TEMP all inside a temporary folder, chosen through
// the environment overrides, restored afterwards. The application state itself is fresh for every test
// (the test runner makes it).

#include "ScopedEnv.h"
#include "TempDir.h"
#include "database/errors/ErrorLog.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvik::test {

class AppSandbox {
public:
    AppSandbox() {
        namespace fs = std::filesystem;
        fs::create_directories(dir("install/bin"));
        fs::create_directories(dir("tmp"));
        fs::create_directories(dir("run"));
        set("MORVIK_COMMON_APPDATA", dir("common"));
        set("MORVIK_DOCUMENTS", dir("docs"));
        set("MORVIK_RUNTIME_DIR", dir("run"));
        set("MORVIK_REGISTRY", dir("registry.ini"));
        set("TEMP", dir("tmp"));
        set("TMPDIR", dir("tmp"));
        set("XDG_DATA_HOME", dir("xdg"));
        set("MORVIK_COMPUTERNAME", "TESTPC");
        set("MORVIK_USERNAME", "tester");
    }
    ~AppSandbox() = default;
    AppSandbox(const AppSandbox&) = delete;
    AppSandbox& operator=(const AppSandbox&) = delete;

    // A path inside the sandbox.
    std::string dir(const std::string& rel) const { return temp_.file(rel); }
    std::string exePath() const { return dir("install/bin/morvik-rendo"); }

    // Sets (or with nullopt unsets) an environment variable until the sandbox ends.
    void set(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }

    // Writes a file the way the Windows programs write it: code page 932, CRLF line ends.
    void writeWindowsText(const std::string& path, const std::string& utf8Lines) const {
        std::string crlf;
        for (char c : utf8Lines) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        writeBytes(path, platform::toCp932(crlf));
    }

    // An AppInfo.ini beside the executable: a usable one by default.
    void writeAppInfo(const std::string& content = defaultAppInfo()) const {
        writeWindowsText(dir("install/bin/AppInfo.ini"), content);
    }
    static std::string defaultAppInfo() {
        return "[Application]\nOEM=Tolvan\nRegKey=SOFTWARE\\Tolvan\n"
               "[Zaimu]\nAppName=tlvzaimu\nAppTitle=Brevant財務\nHomeDir=TolvanZaimu\nServerDir="
               "\\tolvanzaimu\\data\nDataDefFile=tlvaccdef.fdb\nDataFile=tlvacc.fdb\nDataInitFile=acc%d.gbk\nDataListCnt=80\n"
               "[EChobo]\nDataDir=echobo\n";
    }

    // ReadAppInfo + applyAppInfo + BuildEnvironment, as the start-up does them.
    void build() const {
        ReadAppInfo(exePath(), AppInfo());
        applyAppInfo(AppInfo());
        BuildEnvironment(exePath());
    }

    std::string dataDir() const { return dir("common/TolvanZaimu"); }
    std::string localIni() const { return dir("common/TolvanZaimu/tlvzaimu.ini"); }

private:
    TempDir temp_;
    ScopedEnv env_;
};

} // namespace morvik::test
