#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include "platform/Text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Blanks the profile functions trim around names and values (0x1A is the old end-of-file mark). None of
// them can be the second byte of a double-byte character, so trimming CP932 bytes is safe.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are compared in UTF-8, where folding ASCII letters cannot touch the second byte of a double-byte
// character (in CP932 that byte may be an ASCII letter).
bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// Position of the last "]" that is a character of its own, not the second byte of a double-byte character.
std::size_t lastCloseBracket(std::string_view s) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isLeadByte(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == ']') found = i;
    }
    return found;
}

std::string toFile(const std::string& utf8) {
    std::string s = toCp932(utf8, true);
    // A line break inside a value would start a new line of the file; Windows writes it and breaks the file.
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Delphi's ReadInteger: decimal, "0x"/"$" hexadecimal, optional sign; anything else (or overflow) is `def`.
int parseInteger(std::string_view s, int def) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return def;
    long long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return def;
        v = v * base + d;
        if (v > 0xFFFFFFFFLL) return def;
    }
    if (base == 16 && v > INT_MAX) v -= 0x100000000LL; // hexadecimal spells the 32-bit pattern
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return def;
    return static_cast<int>(v);
}

std::string errnoText(const std::string& what, const fs::path& p, int err) {
    return what + " " + p.string() + ": " + std::strerror(err);
}

// readFile's answer for a path that names something other than a regular file.
constexpr int kNotRegularFile = -1;

// Reads a whole file; returns errno (0 on success, ENOENT for a missing file, ELOOP for a symbolic link,
// kNotRegularFile for a device, FIFO, socket or folder). A settings or status file is never read through a
// link (anyone able to write its folder could point it anywhere), and a FIFO in its place never blocks.
int readFile(const fs::path& p, std::string& out) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotRegularFile;
    }
    out.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

} // namespace

IniFile::IniFile(fs::path path) : path_(std::move(path)) {
    load();
}

IniFile::Line IniFile::parseLine(std::string raw, std::string eol) {
    Line line;
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    std::string_view t = trim(line.raw);
    if (t.empty()) {
        line.kind = LineKind::Blank;
    } else if (t.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (std::size_t close;
               t.front() == '[' && (close = lastCloseBracket(t)) != std::string_view::npos) {
        line.kind = LineKind::Section;
        line.name = fromCp932(trim(t.substr(1, close - 1)), true);
    } else {
        // "=" (0x3D) is never the second byte of a double-byte character.
        std::size_t eq = t.find('=');
        std::string_view key = trim(t.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        line.kind = key.empty() ? LineKind::Comment : LineKind::Key; // "=x" names no key: kept like a comment
        line.rawName = std::string(key);
        line.name = fromCp932(key, true);
        line.value = fromCp932(value, true);
    }
    return line;
}

IniFile::Stamp IniFile::stampOf(const fs::path& p) {
    Stamp s;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

void IniFile::load() const {
    Stamp stamp = stampOf(path_);
    std::string bytes;
    int err = readFile(path_, bytes);
    if (err == ENOENT) {
        lines_.clear();
        stamp_ = Stamp{};
        return;
    }
    if (err == kNotRegularFile) throw std::runtime_error("ini file is not a regular file: " + path_.string());
    if (err == ELOOP)
        throw std::runtime_error("ini file is a symbolic link, which is not followed: " + path_.string());
    if (err != 0) throw std::runtime_error(errnoText("cannot read ini file", path_, err));
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back(parseLine(bytes.substr(pos), ""));
            break;
        }
        std::size_t end = nl;
        std::string eol = "\n";
        if (end > pos && bytes[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back(parseLine(bytes.substr(pos, end - pos), std::move(eol)));
        pos = nl + 1;
    }
    lines_ = std::move(lines);
    stamp_ = stamp;
}

void IniFile::refresh(bool strict) const {
    if (dirty_) return; // our own held-back changes win over the file on disk until they are written
    if (stampOf(path_) == stamp_) return;
    try {
        load();
    } catch (const std::runtime_error&) {
        if (strict) throw;
    }
}

void IniFile::save() const {
    std::string content;
    for (const Line& l : lines_)
        content += l.raw + l.eol;
    AtomicFileOptions options;
    options.links = LinkPolicy::Refuse;
    if (hasCreateMode_) options.createMode = static_cast<mode_t>(createMode_);
    // A file we may not write stays as it is, as on Windows (renaming over it would take it from its owner);
    // in a folder we may not create files in, a file we may write is written in place, as Windows does.
    options.refuseReadOnlyFile = true;
    options.inPlaceWhenFolderIsReadOnly = true;
    try {
        writeFileAtomically(path_, content, options);
    } catch (const AtomicFileError& e) {
        if (e.kind() == AtomicFileError::Kind::IsLink)
            throw std::runtime_error("ini file is a symbolic link, which is not followed: " + path_.string());
        if (e.kind() == AtomicFileError::Kind::NotRegular || e.kind() == AtomicFileError::Kind::IsFolder)
            throw std::runtime_error("ini file is not a regular file: " + path_.string());
        throw std::runtime_error(errnoText("cannot write ini file", path_, e.systemError()));
    }
    stamp_ = stampOf(path_);
}

int IniFile::findSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::Section && sameName(lines_[i].name, section))
            return static_cast<int>(i);
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const {
    std::size_t i = static_cast<std::size_t>(sectionLine) + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section)
        ++i;
    return static_cast<int>(i);
}

int IniFile::findKey(int sectionLine, const std::string& key) const {
    if (sectionLine < 0) return -1;
    int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (lines_[i].kind == LineKind::Key && sameName(lines_[i].name, key)) return i;
    return -1;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    refresh(false);
    int k = findKey(findSection(section), key);
    return k < 0 ? def : lines_[k].value;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const {
    refresh(false);
    int k = findKey(findSection(section), key);
    return k < 0 ? def : parseInteger(lines_[k].value, def);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const std::string& section) const {
    refresh(false);
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    refresh(false);
    return findKey(findSection(section), key) >= 0;
}

std::vector<std::string> IniFile::readSection(const std::string& section) const {
    refresh(false);
    std::vector<std::string> keys;
    int s = findSection(section);
    if (s < 0) return keys;
    int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        if (lines_[i].kind != LineKind::Key) continue;
        bool seen = false;
        for (const std::string& k : keys)
            seen = seen || sameName(k, lines_[i].name);
        if (!seen) keys.push_back(lines_[i].name);
    }
    return keys;
}

std::vector<std::string> IniFile::readSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    for (const std::string& key : readSection(section))
        out.push_back(key + "=" + readString(section, key));
    return out;
}

std::vector<std::string> IniFile::readSections() const {
    refresh(false);
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        if (l.kind != LineKind::Section || trim(l.name).empty()) continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || sameName(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    refresh(true);
    bool existed = stamp_.exists;
    std::string fileValue = toFile(value);
    int s = findSection(section);
    if (s < 0) {
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = "\r\n";
        lines_.push_back(parseLine("[" + toFile(std::string(trim(section))) + "]", "\r\n"));
        lines_.push_back(parseLine(toFile(std::string(trim(key))) + "=" + fileValue, "\r\n"));
    } else if (int k = findKey(s, key); k >= 0) {
        std::string raw = lines_[k].rawName + "=" + fileValue;
        if (raw == lines_[k].raw && existed) return; // nothing changes
        lines_[k] = parseLine(std::move(raw), lines_[k].eol);
    } else {
        // After the section's last line that is not blank, so that blank lines stay before the next section.
        int at = s;
        for (int i = s + 1, end = sectionEnd(s); i < end; ++i)
            if (lines_[i].kind != LineKind::Blank) at = i;
        std::string eol = "\r\n";
        if (lines_[at].eol.empty()) lines_[at].eol = "\r\n";
        lines_.insert(lines_.begin() + at + 1,
                      parseLine(toFile(std::string(trim(key))) + "=" + fileValue, eol));
    }
    changed();
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(const std::string& section) {
    refresh(true);
    int s = findSection(section);
    if (s < 0) return;
    lines_.erase(lines_.begin() + s, lines_.begin() + sectionEnd(s));
    changed();
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    refresh(true);
    int k = findKey(findSection(section), key);
    if (k < 0) return;
    lines_.erase(lines_.begin() + k);
    changed();
}

void IniFile::changed() {
    if (batchDepth_ > 0) {
        dirty_ = true;
        return;
    }
    save();
}

void IniFile::beginBatch() {
    if (batchDepth_++ == 0) {
        refresh(false);
        beforeBatch_ = lines_;
        stampBeforeBatch_ = stamp_;
        discarded_ = false;
    }
}

void IniFile::endBatch(bool write) {
    if (batchDepth_ == 0) return;
    if (!write) discarded_ = true;
    if (--batchDepth_ > 0) return;
    const bool keep = !discarded_ && dirty_;
    if (!keep && dirty_) {
        lines_ = std::move(beforeBatch_);
        stamp_ = stampBeforeBatch_;
    }
    beforeBatch_.clear();
    dirty_ = false;
    discarded_ = false;
    if (keep) save();
}

IniFile::Batch::Batch(IniFile& ini) : ini_(ini) {
    ini_.beginBatch();
}

IniFile::Batch::~Batch() {
    if (!ended_) ini_.endBatch(false);
}

void IniFile::Batch::commit() {
    if (ended_) return;
    ended_ = true;
    ini_.endBatch(true);
}

void IniFile::updateFile() {
    if (dirty_) {
        dirty_ = false;
        save();
        return;
    }
    refresh(false);
}

} // namespace platform
