#include "platform/RegistryStore.h"

#include "platform/IniFile.h"

#include <cstdlib>

namespace platform {
namespace {

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The key path's parts: "\" separates them; blanks around a part and empty parts (a leading, trailing or
// doubled "\") do not count.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    // A part of only blanks and tabs yields nothing, just like an empty one.
    auto flush = [&] {
        std::size_t b = cur.find_first_not_of(" \t");
        std::size_t e = cur.find_last_not_of(" \t");
        if (b != std::string::npos) parts.push_back(cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : key) {
        if (c == '\\')
            flush();
        else
            cur += c;
    }
    flush();
    return parts;
}

// Only ASCII letters fold; other bytes must match exactly.
bool samePart(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// True when `prefix` is the beginning of `parts` (part by part, ignoring ASCII case).
bool startsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
    if (prefix.size() > parts.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!samePart(parts[i], prefix[i])) return false;
    return true;
}

} // namespace

std::string RegistryStore::defaultPath() {
    const char* env = std::getenv("MORVIK_REGISTRY");
    // An empty variable falls back to the fixed path as well.
    if (env && *env) return env;
    return "/etc/morvik/registry.ini";
}

RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {
    try {
        // IniFile throws when the file exists but cannot be read; a missing file simply gives no
        // sections.
        IniFile ini(path_);
        for (const std::string& name : ini.readSections()) {
            Section s;
            s.name = name;
            for (const std::string& value : ini.readSection(name))
                s.values.emplace_back(value, ini.readString(name, value));
            sections_.push_back(std::move(s));
        }
    } catch (...) {
        sections_.clear(); // an unreadable store is an empty registry
    }
}

bool RegistryStore::keyExists(const std::string& key) const {
    std::vector<std::string> want = splitKey(key);
    if (want.empty()) return true; // HKEY_LOCAL_MACHINE itself
    for (const Section& s : sections_)
        if (startsWith(splitKey(s.name), want)) return true;
    return false;
}

std::vector<std::string> RegistryStore::subKeyNames(const std::string& key) const {
    std::vector<std::string> want = splitKey(key);
    std::vector<std::string> names;
    for (const Section& s : sections_) {
        std::vector<std::string> parts = splitKey(s.name);
        // Only deeper sections count, and the part right after the key is the child: "Network\Z"
        // and "Network\Z\Sub" both give "Z", listed once in the spelling met first.
        if (parts.size() <= want.size() || !startsWith(parts, want)) continue;
        const std::string& child = parts[want.size()];
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || samePart(n, child);
        if (!seen) names.push_back(child);
    }
    return names;
}

std::string RegistryStore::readString(const std::string& key, const std::string& valueName) const {
    std::vector<std::string> want = splitKey(key);
    // The default value of a key has an empty name; the .reg form "@" is accepted for it.
    std::string name = valueName.empty() ? "@" : valueName;
    // Sections whose names split to the same parts are searched in file order, and a section
    // lacking the value lets the search go on to later ones.
    for (const Section& s : sections_) {
        std::vector<std::string> parts = splitKey(s.name);
        // The section must be exactly the key, not a deeper one below it.
        if (parts.size() != want.size() || !startsWith(parts, want)) continue;
        for (const auto& [n, v] : s.values)
            if (samePart(n, name)) return v;
    }
    return {};
}

} // namespace platform
