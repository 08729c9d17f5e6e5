#pragma once
// Ini files with the semantics of the Windows profile functions: section and key names compare
// case-insensitively (ASCII), every other section, line and comment of the file stays as it was, and the
// file on disk is code page 932 with CRLF line ends. Values cross this interface as UTF-8.
//
// Reading follows GetPrivateProfileString: a line "[name]" starts a section; in a section, a line's text
// before the first "=" is the key and the rest its value, both trimmed of blanks, and a value enclosed in a
// pair of double or single quotes loses them; a line without "=" is a key with an empty value; a line whose
// first non-blank character is ";" is a comment; lines before the first section are ignored; when a section
// or a key occurs twice, the first one wins. LF-only line ends are read as well; lines that are not touched
// keep their bytes and line ends, new lines are written with CRLF.

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    // Loads the file when it exists; a missing file is an empty one. Throws std::runtime_error when the file
    // exists but cannot be read. A symbolic link is never followed and only a regular file is used (a link,
    // a FIFO or a device in the file's place is refused with an error naming it, on reading and on writing):
    // these files sit in folders other users may write to. Bytes that are not code page 932 are kept as they
    // are on write-back and read as U+FFFD in values (never a crash, nothing lost).
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def = {}) const;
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
    // Writes are on disk when they return (each one writes the whole file to a temporary file and renames it
    // over the old one), so there is never anything pending: kept for callers that flush.
    void updateFile();

    // Holds writes back until the batch is committed, so that a caller writing many keys rewrites the file
    // once and another process never sees it half changed. A batch that ends without commit() (an
    // exception, an early return) is discarded: this object is back to its state before the batch and the
    // file is not touched. Batches nest; the outermost commit writes, and a discarded inner batch discards
    // the whole.
    class Batch {
    public:
        explicit Batch(IniFile& ini);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Ends the batch; the outermost one writes the file (raising std::runtime_error when it cannot).
        void commit();

    private:
        IniFile& ini_;
        bool ended_ = false;
    };

    // Creation mode for files this object creates (for example 0600 for a file holding a password). An
    // existing file keeps its own permissions.
    void setCreateMode(std::filesystem::perms perms) {
        createMode_ = perms;
        hasCreateMode_ = true;
    }

private:
    enum class LineKind { Blank, Comment, Section, Key };
    struct Line {
        std::string raw; // the line as read, in CP932 bytes, without line end
        std::string eol; // its line end as read ("\r\n", "\n" or "" for a last line without one)
        LineKind kind = LineKind::Blank;
        std::string name;    // section or key name, trimmed, UTF-8
        std::string value;   // key value, trimmed and unquoted, UTF-8
        std::string rawName; // key name as written (CP932 bytes, trimmed)
    };
    // What identifies the file's state on disk, so that a change by another program is noticed.
    struct Stamp {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Line parseLine(std::string raw, std::string eol);
    static Stamp stampOf(const std::filesystem::path& p);
    // Reads the file again when it changed on disk since the last load or save (the Windows profile functions
    // always see the file as it is now). `strict`: an unreadable file throws instead of keeping the old
    // lines.
    void refresh(bool strict) const;
    void load() const;
    void save() const;
    int findSection(const std::string& section) const; // index of the header line or -1
    int findKey(int sectionLine, const std::string& key) const;
    int sectionEnd(int sectionLine) const; // index after the last line of the section

    std::filesystem::path path_;
    mutable std::vector<Line> lines_;
    mutable Stamp stamp_;
    int batchDepth_ = 0;
    bool dirty_ = false;     // changes held back by a batch
    bool discarded_ = false; // an inner batch was discarded
    std::vector<Line> beforeBatch_;
    Stamp stampBeforeBatch_;
    void changed();
    void beginBatch();
    void endBatch(bool write);
    std::filesystem::perms createMode_{};
    bool hasCreateMode_ = false;
};

} // namespace platform
