#pragma once
// Read-only stand-in for HKEY_LOCAL_MACHINE: an ini-style file whose section names are key paths below
// HKEY_LOCAL_MACHINE (written with "\", compared case-insensitively) and whose keys are value names.
// A key exists when its own section or a section below it exists; sub-keys are listed in file order.

#include <string>
#include <vector>

namespace platform {

class RegistryStore {
public:
    // MORVIK_REGISTRY when set, else "/etc/morvik/registry.ini".
    static std::string defaultPath();
    // A missing or unreadable file is an empty registry (never throws).
    explicit RegistryStore(std::string path = defaultPath());

    bool keyExists(const std::string& key) const;
    // Names of the direct sub-keys of `key`, in file order, each once.
    std::vector<std::string> subKeyNames(const std::string& key) const;
    // The string value; empty when the key or the value does not exist.
    std::string readString(const std::string& key, const std::string& valueName) const;

private:
    std::string path_;
    struct Section {
        std::string name;                                        // key path as written
        std::vector<std::pair<std::string, std::string>> values; // UTF-8
    };
    std::vector<Section> sections_;
};

} // namespace platform
