// Ini files as other programs and users leave them: the data status files, the local settings,
// AppInfo.ini, the registry store. The input is the file's bytes. Invariants: reading never crashes;
// every key a section lists can be read; writing one new key changes no other value, and the file read
// back gives the same values; the registry store reads the same bytes without a crash.

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile() {
    static const std::string file = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/morvik-fuzz-ini-" + std::to_string(::getpid()) +
               ".ini";
    }();
    return file;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = scratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        platform::IniFile ini(file);
        std::vector<std::pair<std::string, std::string>> values;
        for (const std::string& section : ini.readSections()) {
            if (!ini.sectionExists(section)) std::abort();
            if (upper(section) == "MORVIKFUZZ") continue; // the key written below may be there already
            for (const std::string& key : ini.readSection(section)) {
                if (!ini.valueExists(section, key)) std::abort();
                values.emplace_back(section + "\n" + key, ini.readString(section, key));
                (void)ini.readInteger(section, key, 7);
                (void)ini.readBool(section, key, false);
            }
        }
        ini.writeString("MORVIKFUZZ", "KEY", "value");
        ini.updateFile();
        platform::IniFile back(file);
        if (back.readString("MORVIKFUZZ", "KEY") != "value") std::abort();
        for (const auto& [where, value] : values) {
            const auto nl = where.find('\n');
            if (back.readString(where.substr(0, nl), where.substr(nl + 1)) != value) std::abort();
        }
    } catch (const std::runtime_error&) {
        // An unreadable file is refused with an error, which is fine.
    }
    platform::RegistryStore store(file);
    (void)store.subKeyNames("SOFTWARE");
    (void)store.readString("SOFTWARE\\Tolvan\\TlvZaimu09", "Version");
    return 0;
}
