/*
 * Keeps, in one ini section, a numbered list of data-set folders (DATAi), the export file of each
 * (FILEi), their count (COUNT) and the folder last written (LASTDATA). Every read opens the ini
 * file afresh, so it sees what the last Remember stored. ProposedExportFile combines those lookups
 * with the remembered EXPORTFILE to choose a path. ExportFileCompany and ReplaceExportFileQuestion
 * serve the replace question by reading a file's header and building the message.
 */
#include "app/ExportFileMemory.h"

#include "app/ExportFileNames.h"
#include "export/ComDataExp.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <fstream>
#include <iterator>

namespace morvik {

namespace {

constexpr const char* LastDataKey = "LASTDATA";
constexpr const char* CountKey = "COUNT";

// Entries are numbered from 1 up to COUNT, and DATAi and FILEi share the same i.
std::string dataKey(int i) {
    return "DATA" + std::to_string(i);
}
std::string fileKey(int i) {
    return "FILE" + std::to_string(i);
}

// The one form of a folder the entries are compared in: "/" delimiters, no trailing one.
std::string folderKey(const std::string& folder) {
    return platform::excludeTrailingDelimiter(platform::fromStoredPath(folder));
}

// Works in a single pass and output is not scanned again, so "&amp;lt;" becomes "&lt;", not "<".
// An '&' that starts no known entity is copied unchanged.
std::string unescapeXml(const std::string& s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&') {
            for (const auto& [entity, text] : entities) {
                const std::string e(entity);
                if (s.compare(i, e.size(), e) == 0) {
                    out += text;
                    i += e.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i++];
    }
    return out;
}

} // namespace

TExportFileMemory::TExportFileMemory(std::string linkSettingsFile) : file_(std::move(linkSettingsFile)) {}

std::string TExportFileMemory::LastDataSet() const {
    return platform::IniFile(file_).readString(ExportFilesSection, LastDataKey, "");
}

// Scans DATA1..DATAcount and normalizes both sides, so an entry stored in another form of the same
// folder still matches. 0 means no entry was found.
int TExportFileMemory::indexOf(const std::string& folder) const {
    platform::IniFile ini(file_);
    const int count = ini.readInteger(ExportFilesSection, CountKey, 0);
    const std::string key = folderKey(folder);
    for (int i = 1; i <= count; ++i)
        if (folderKey(ini.readString(ExportFilesSection, dataKey(i), "")) == key) return i;
    return 0;
}

std::string TExportFileMemory::FileOf(const std::string& folder) const {
    const int i = indexOf(folder);
    return i > 0 ? platform::IniFile(file_).readString(ExportFilesSection, fileKey(i), "") : std::string();
}

void TExportFileMemory::Remember(const std::string& folder, const std::string& file) {
    // Empty arguments and paths the settings' code page cannot hold are dropped without a word.
    if (folder.empty() || file.empty()) return;
    if (!CanRememberExportFile(folder) || !CanRememberExportFile(file)) return;
    platform::forceDirectories(platform::extractFileDir(file_));
    // indexOf reads the file through its own IniFile before `ini` below is opened.
    int i = indexOf(folder);
    platform::IniFile ini(file_);
    if (i == 0) {
        // A new folder takes the next number: with COUNT 3 it becomes DATA4/FILE4 and COUNT 4, and
        // with no COUNT it starts at 1.
        i = ini.readInteger(ExportFilesSection, CountKey, 0) + 1;
        ini.writeInteger(ExportFilesSection, CountKey, i);
        ini.writeString(ExportFilesSection, dataKey(i), folderKey(folder));
    }
    // For a folder already listed, only its file is replaced and its number stays.
    ini.writeString(ExportFilesSection, fileKey(i), file);
    ini.writeString(ExportFilesSection, LastDataKey, folderKey(folder));
    ini.updateFile();
}

std::string ProposedExportFile(const TExportFileMemory& memory, const std::string& folder,
                               const TExportNameFacts& facts, const std::string& company,
                               const std::string& rememberedFile, const std::string& rememberedCompany,
                               const std::string& documentsDir) {
    if (std::string own = memory.FileOf(folder); !own.empty()) return own;
    if (!rememberedFile.empty()) {
        const std::string last = memory.LastDataSet();
        // When LASTDATA was never written, only an equal, non-empty company name counts as the
        // same data set.
        const bool sameDataSet = last.empty() ? !company.empty() && company == rememberedCompany
                                              : folderKey(last) == folderKey(folder);
        if (sameDataSet) return rememberedFile;
    }
    // A remembered file with no folder part falls back to `documentsDir`.
    const std::string dir = rememberedFile.empty() ? documentsDir : platform::extractFileDir(rememberedFile);
    return platform::joinPath(dir.empty() ? documentsDir : dir, ProposedExportFileName(facts));
}

std::string ExportFileCompany(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // The header comes first; the figures that follow need not be read.
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A shorter file leaves `head` with just the bytes actually read.
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::string open = "<KOMONSAKINAME>", close = "</KOMONSAKINAME>";
    const auto from = head.find(open);
    if (from == std::string::npos) return {};
    const auto to = head.find(close, from + open.size());
    if (to == std::string::npos) return {};
    // The bytes are converted from code page 932 first and the entities unescaped after that.
    return unescapeXml(platform::fromCp932(head.substr(from + open.size(), to - from - open.size()), true));
}

std::string ReplaceExportFileQuestion(const std::string& path, const std::string& company) {
    // Without a company name, the question says the name could not be read instead of quoting it.
    const std::string holds =
        company.empty() ? "会社名が読み取れないファイルです。" : "「" + company + "」の中間ファイルです。";
    // "\r" separates the lines of the message.
    return "指定された中間ファイルは既に存在します。\r" + path + "\r" + holds +
           "\r置き換えてもよろしいですか？";
}

} // namespace morvik
