#pragma once
// Ini files with the semantics of the Windows profile functions: section and key names compare
// case-insensitively (ASCII), every other section, line and comment of the file stays as it was, and the
// file on disk is code page 932 with CRLF line ends. Values cross this interface as UTF-8.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    // Loads the file when it exists; a missing file is an empty one. Throws std::runtime_error when the file
    // exists but cannot be read. Bytes that are not code page 932 are kept as they are on write-back and
    // read as U+FFFD in values (never a crash, nothing lost).
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    // Decimal integer (also "0x" hex as Windows' ReadInteger does); `def` when missing or not a number.
    int readInteger(const std::string& section, const std::string& key, int def = 0) const;
    bool readBool(const std::string& section, const std::string& key, bool def = false) const;
    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    // Key names of a section, in file order.
    std::vector<std::string> readSection(const std::string& section) const;
    // The section's lines as "key=value" (comments and blank lines left out), in file order.
    std::vector<std::string> readSectionValues(const std::string& section) const;
    std::vector<std::string> readSections() const;

    // Writes change the file on disk at once, like the Windows profile functions (created when missing).
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);
    // Writes pending changes; with immediate writes this re-saves the file (kept for callers that flush).
    void updateFile();

    // Creation mode for files this object creates (for example 0600 for a file holding a password).
    void setCreateMode(std::filesystem::perms perms) { createMode_ = perms; hasCreateMode_ = true; }

private:
    struct Line {
        std::string raw;     // the line as read, in CP932 bytes, without line end
    };
    void load();
    void save() const;
    int findSection(const std::string& section) const;     // index of the header line or -1
    int findKey(int sectionLine, const std::string& key) const;
    int sectionEnd(int sectionLine) const;                  // index after the last line of the section

    std::filesystem::path path_;
    std::vector<Line> lines_;
    std::filesystem::perms createMode_{};
    bool hasCreateMode_ = false;
};

} // namespace platform
