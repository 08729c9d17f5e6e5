/*
 * Turns the server-settings entries into environment values and back. DataPlaceItems builds the
 * fixed list of places, DataPlaceOf maps a stored SysDir back to one of its items, and SysDirOf
 * joins a place with the data folder. StoreServerSettings checks the entries, sets the case of
 * each value and writes the settings file. KnownHostNames reads a hosts-format file for the
 * computer picker.
 */
#include "login/ServerSettings.h"

#include "platform/Paths.h"
#include "settings/Dialogs.h"
#include "settings/LocalIni.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace morvik {

namespace {

// True for an empty string or one made only of spaces and control bytes (<= 0x20). The unsigned
// cast makes the bytes of multibyte UTF-8 text (>= 0x80) count as not blank.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Exactly two characters, an ASCII letter then a colon: "d:" and "Z:" pass, while "1:" and "d:/"
// fail.
bool isDrive(const std::string& place) {
    return place.size() == 2 && place[1] == ':' &&
           ((place[0] >= 'A' && place[0] <= 'Z') || (place[0] >= 'a' && place[0] <= 'z'));
}

} // namespace

const std::vector<std::string>& DataPlaceItems() {
    // Built once, on the first call, as a function-local static: 25 items, "/" followed by the 24
    // drives "C:" to "Z:".
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v{RootDataPlace};
        for (char c = 'C'; c <= 'Z'; ++c)
            v.push_back(std::string(1, c) + ":");
        return v;
    }();
    return items;
}

std::string DataPlaceOf(const std::string& sysDir) {
    // substr gives the whole string when it is shorter than two characters, so "" and "d" fail
    // isDrive. "/tolvan/data" gives "/t", which also fails, so the result is "/".
    const std::string drive = sysDir.substr(0, 2);
    return isDrive(drive) ? asciiUpper(drive) : std::string(RootDataPlace);
}

std::string ServerDataFolder(const std::string& serverDir) {
    return platform::fromStoredPath(serverDir);
}

std::string SysDirOf(const std::string& place, const std::string& dataFolder) {
    // The whole joined path is lower-cased: "D:" + "/Data" gives "d:/data". The "/" item returns
    // the folder with its case kept.
    if (isDrive(place)) return asciiLower(place + dataFolder);
    return dataFolder;
}

bool StoreServerSettings(const TServerSettingsInput& input, TEnvironment& env) {
    // ConnectMode 0 (stand-alone) needs no computer name, so only client mode checks it.
    if (env.ConnectMode != 0 && blank(input.HostName)) {
        showMessage(MsgKind::Error, MsgNoComputerName, MsgButtons::Yes);
        return false;
    }
    if (blank(input.UserName)) {
        showMessage(MsgKind::Error, MsgNoDbUser, MsgButtons::Yes);
        return false;
    }
    if (blank(input.Password)) {
        showMessage(MsgKind::Error, MsgNoDbPassword, MsgButtons::Yes);
        return false;
    }
    // Every check above returns before any assignment, so a rejected entry leaves env untouched.
    env.ServerHost = env.ConnectMode == 0 ? std::string() : asciiLower(input.HostName);
    env.SysDir = SysDirOf(input.Place, input.DataFolder);
    env.DbUser = asciiUpper(input.UserName);
    env.DbPassword = asciiLower(input.Password);
    env.GoGlobal = false;
    WriteLocalIni(false, env);
    return true;
}

std::vector<std::string> KnownHostNames(const std::string& hostsFile, const std::string& lastServer) {
    std::vector<std::string> names;
    // Skips empty names and repeats; a repeated name keeps the place where it first appeared.
    auto add = [&names](const std::string& n) {
        if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    add(lastServer);
    // A missing file gives a stream that fails on the first getline, so only lastServer is
    // returned.
    std::ifstream in(hostsFile);
    std::string line;
    while (std::getline(in, line)) {
        // Drops everything from '#' onwards. A whole-line comment becomes empty, and the address
        // read below then fails.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string address, name;
        if (!(fields >> address)) continue;
        while (fields >> name)
            if (name.rfind("ip6-", 0) != 0) add(name);
    }
    return names;
}

} // namespace morvik
