/*
 * Keeps the record of one accounting data set and the list of product data versions.
 * TSeihinVersionList is built from fixed and generated editions plus installed products found in a
 * registry store, and maps a (major, minor) data version to an edition label. TDataInfomation
 * reads and writes the record in an INI information file beside the company database when Mode
 * allows it. Otherwise it asks IDataInfoDatabase for the catalogue lock, the connection state and
 * the database contents. Run marks are guarded by a lock file: SetWorkingStatus takes the lock and
 * names this process before writing the status, and ClearStaleMark clears a mark only when it can
 * take that lock itself and finds this computer named in it.
 */
#include "database/records/uAccClasses.h"
#include "platform/Text.h"

#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "platform/NetworkDrives.h"
#include "platform/Paths.h"
#include "settings/AppInfo.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace morvik {
namespace {

// Splits at every delimiter and keeps empty pieces, so the result always has at least one element:
// "6.1.0" gives {"6","1","0"}, "6." gives {"6",""} and "" gives {""}.
std::vector<std::string> splitAt(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(delimiter, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

// A decimal integer with surrounding blanks; nothing for any other text.
std::optional<int> decimal(const std::string& text) {
    // Only spaces are trimmed, so a tab or an inner blank fails the digit test below; an empty or
    // all-space text answers nothing.
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string t = text.substr(b, e - b + 1);
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // The bound stops the sum before a long digit run can overflow long long. It is one above
        // INT_MAX so that "-2147483648" still reaches the range check below, which turns
        // "2147483648" away.
        if (v > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    v = negative ? -v : v;
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// Each int prints in at most 11 characters, so two dots and the terminator make at most 36 bytes
// and the 48-byte buffer never truncates; 6, 1, 0 gives "6.1.0".
std::string versionText(int major, int minor1, int minor2) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", major, minor1, minor2);
    return buf;
}

// The status bytes of the file: a value outside a byte counts as garbage and reads as the default.
int readByte(const platform::IniFile& ini, const char* section, const char* key, int def) {
    int v = ini.readInteger(section, key, def);
    // STATUS=300 or STATUS=-1 reads as the default 1, the same as a missing key.
    return (v < 0 || v > 255) ? def : v;
}

bool isSection(const std::string& section, const char* name) {
    // Only the given section is upper-cased, so the match works against uppercase names such as
    // kSectionDataSts; "datasts" matches.
    return asciiUpper(section) == name;
}

// A folder below the mount of a mapped share (its universal name differs from the folder).
bool isOnMappedNetworkDrive(const std::string& folder) {
    return platform::DriveMap().isNetworkPath(folder);
}

} // namespace

// ---- TSeihinVersionList ----------------------------------------------------------------------------------

TSeihinVersionList::TSeihinVersionList() : ProductFilter(AppInfo().ZaimuRegKey) {}

void TSeihinVersionList::add(int major, int minor, const std::string& label) {
    entries_.push_back(TDataVersionRec{major, minor, 0, label});
}

bool TSeihinVersionList::contains(int major, int minor) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const TDataVersionRec& e) { return e.Major == major && e.Minor == minor; });
}

void TSeihinVersionList::Build(bool descending) {
    Build(descending, platform::RegistryStore());
}

void TSeihinVersionList::Build(bool descending, const platform::RegistryStore& registry) {
    entries_.clear();
    if (!FirstLabel.empty()) add(0, 0, FirstLabel);
    if (Env().OemKind == 0) {
        add(1, 0, "09版");
        add(2, 0, "10版");
        add(3, 0, "11版");
    }
    // With GenerationCount 5 this adds (4, 0) "12版" and (5, 0) "13版"; with 3 or less it adds
    // nothing.
    for (int n = 4; n <= GenerationCount; ++n) {
        char label[32];
        std::snprintf(label, sizeof label, "%d版", n + 8);
        add(n, 0, label);
    }

    const std::string& root = AppInfo().RegKey;
    if (!root.empty() && registry.keyExists(root)) {
        const std::string filter = asciiUpper(ProductFilter);
        for (const std::string& name : registry.subKeyNames(root)) {
            // Both sides are upper-cased before the search. An empty filter is found in every
            // name, so then every sub-key is examined.
            if (asciiUpper(name).find(filter) == std::string::npos) continue;
            const std::string key = root + "\\" + name;
            std::vector<std::string> parts = splitAt(registry.readString(key, "Version"), '.');
            // Only a three-part Version such as "6.1.20" qualifies; the third number is never
            // parsed, and the entry's Third stays 0.
            if (parts.size() != 3) continue;
            // A version whose numbers are not numbers names no data version; it is left out.
            std::optional<int> major = decimal(parts[0]), minor = decimal(parts[1]);
            if (!major || !minor) continue;
            // A version already present, fixed or from an earlier sub-key, keeps its first label,
            // so there is never a second entry for the same (major, minor).
            if (!contains(*major, *minor)) add(*major, *minor, registry.readString(key, "Type"));
        }
    }
    // labels_ must mirror entries_ after each rebuild; Sort refreshes it itself, so only the
    // unsorted path calls rebuildLabels directly.
    if (descending)
        Sort(true);
    else
        rebuildLabels();
}

void TSeihinVersionList::Sort(bool descending) {
    auto first = entries_.begin();
    // The FirstLabel entry (0, 0) is kept out of the sort, so a descending order cannot move it
    // below the others.
    if (!FirstLabel.empty() && first != entries_.end()) ++first;
    std::stable_sort(first, entries_.end(), [descending](const TDataVersionRec& a, const TDataVersionRec& b) {
        if (a.Major != b.Major) return descending ? a.Major > b.Major : a.Major < b.Major;
        return descending ? a.Minor > b.Minor : a.Minor < b.Minor;
    });
    rebuildLabels();
}

void TSeihinVersionList::rebuildLabels() {
    labels_.clear();
    for (const TDataVersionRec& e : entries_)
        labels_.push_back(e.Label);
}

std::string TSeihinVersionList::VersionKey(int index) const {
    if (index < 0 || index >= Count()) return {};
    const TDataVersionRec& e = entries_[static_cast<std::size_t>(index)];
    // The (0, 0) entry has no key, so EditionLabel never finds a "0.0" match.
    if (e.Major == 0 && e.Minor == 0) return {};
    return std::to_string(e.Major) + "." + std::to_string(e.Minor);
}

std::string TSeihinVersionList::Label(int index) const {
    if (index < 0 || index >= Count()) return {};
    return entries_[static_cast<std::size_t>(index)].Label;
}

int TSeihinVersionList::IndexOfLabel(const std::string& label) const {
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].Label == label) return i;
    return -1;
}

std::string TSeihinVersionList::EditionLabel(int major, int minor) const {
    // A major of 0 with a positive minor is always this label, whatever the list holds. (0, 0)
    // falls through and, since no entry is keyed "0.0", comes back as "0.0".
    if (major == 0 && minor > 0) return "評価版";
    const std::string key = std::to_string(major) + "." + std::to_string(minor);
    for (int i = 0; i < Count(); ++i)
        if (VersionKey(i) == key) return Label(i);
    return key;
}

// ---- TDataInfomation
// ---------------------------------------------------------------------------------------

TDataInfomation::TDataInfomation(IDataInfoDatabase* database) : database_(database) {
    versions_.Build(false);
    InitDataInfoRec(Rec);
}

std::string TDataInfomation::InformationFilePath(const std::string& folder) {
    return platform::joinPath(folder, platform::changeFileExt(Env().CompanyDbFile, ".ini"));
}

std::string TDataInfomation::LockFilePath(const std::string& folder) {
    return platform::joinPath(folder, platform::changeFileExt(Env().CompanyDbFile, ".lck"));
}

std::string TDataInfomation::LockOwnerText() {
    // For PC name PC1 and process 4242 the owner text is "host=PC1\npid=4242\n".
    return "host=" + Env().PcName + "\npid=" + std::to_string(::getpid()) + "\n";
}

bool TDataInfomation::LockOwnerIsThisComputer(const std::string& owner) {
    const std::string head = "host=" + Env().PcName + "\n";
    // The compared prefix ends with the newline, so "host=PC1\n" does not match an owner written
    // by PC10. An empty PcName never matches, and neither does an owner text that was emptied.
    return !Env().PcName.empty() && owner.compare(0, head.size(), head) == 0;
}

std::string TDataInfomation::StaleMarkClearedText(const std::string& folder,
                                                  const TDataInfomationRec& onFile) {
    // Statuses 7 and 9 get their own wording and every other status gets the in-use wording; the
    // lines are joined with carriage returns.
    const char* state = onFile.Status == 7 ? "貼り付け中" : onFile.Status == 9 ? "新規作成中" : "使用中";
    return std::string("前回異常終了した処理の") + state + "の状態を解除しました。\r【データフォルダ】" +
           folder + "\r【オペレータ名】" + onFile.OpName + "\r";
}

TDataInfomationWorkingMark TDataInfomation::SetWorkingStatus(const std::string& folder, int status) {
    std::optional<platform::FileLock> lock;
    // The lock is taken only in stand-alone mode and only for an existing folder. It is taken
    // before the status is written, so while the process runs its mark always has a live holder.
    if (UsesInformationFile() && !folder.empty() && platform::directoryExists(folder)) {
        lock = platform::FileLock::tryAcquire(LockFilePath(folder));
        if (lock) lock->setOwner(LockOwnerText());
    }
    // The status is written whether or not the lock was obtained; without it the returned mark
    // holds nothing and held() is false.
    SetDataStatus(folder, status);
    return lock ? TDataInfomationWorkingMark(std::move(*lock)) : TDataInfomationWorkingMark();
}

bool TDataInfomation::ClearStaleMark(const std::string& folder) {
    if (!UsesInformationFile() || folder.empty()) return false;
    // The first read, made without the lock, returns early, before any lock attempt, when the file
    // holds no run mark.
    if (!platform::fileExists(InformationFilePath(folder))) return false;
    TDataInfomationRec onFile;
    ReadInformationFile(folder, onFile);
    if (!IsRunMark(onFile.Status)) return false;
    // Cleared only while holding the lock, so that a process marking the data set at this moment is never
    // undone.
    std::string previous;
    std::optional<platform::FileLock> lock = platform::FileLock::tryAcquire(LockFilePath(folder), &previous);
    // A live holder keeps the lock, so the attempt fails and its mark stays. A holder that ended
    // normally left an empty owner, which fails the computer test. Only a mark whose holder
    // vanished on this computer goes on.
    if (!lock || !LockOwnerIsThisComputer(previous)) return false;
    // Read again under the lock, because the file may have been rewritten between the first read
    // and the acquisition.
    ReadInformationFile(folder, onFile);
    if (!IsRunMark(onFile.Status)) return false;
    showMessage(MsgKind::Warning, StaleMarkClearedText(folder, onFile), MsgButtons::Ok);
    // Only DATASTS is rewritten, so DATAINFO and the share fields keep their values. WriteIniFile
    // also makes the object's Rec a copy of this freed record.
    TDataInfomationRec freed = onFile;
    freed.Status = 1;
    freed.OpCode = 0;
    freed.OpName.clear();
    WriteIniFile(folder, kSectionDataSts, freed);
    // The owner is emptied before returning, so a later call finds no name of this computer in the
    // lock file.
    lock->setOwner({});
    return true;
}

void TDataInfomation::ReadInformationFile(const std::string& folder, TDataInfomationRec& rec) {
    // The record is initialised first, so each missing key reads as the struct default and the
    // early return leaves a complete default record.
    InitDataInfoRec(rec);
    std::optional<platform::IniFile> file;
    try {
        file.emplace(InformationFilePath(folder));
    } catch (const std::exception&) {
        return; // an unreadable file reads like a missing one: the defaults
    }
    const platform::IniFile& ini = *file;
    const char* sts = kSectionDataSts;
    const char* inf = kSectionDataInfo;

    rec.Status = readByte(ini, sts, "STATUS", 1);
    rec.OpCode = ini.readInteger(sts, "OPCODE", 0);
    rec.OpName = ini.readString(sts, "OPERATOR");
    rec.ShareStatus = readByte(ini, sts, "SHARE_STATUS", 1);
    rec.ShareOpCode = ini.readInteger(sts, "SHARE_OPCODE", 0);
    rec.ShareOpName = ini.readString(sts, "SHARE_OPERATOR");
    rec.UpdateLock = ini.readInteger(sts, "UPDATE_LOCK", 0);

    rec.DataListName = ini.readString(inf, "DATALISTNAME");
    rec.Code = ini.readString(inf, "CODE");
    rec.DataType = ini.readInteger(inf, "DATAKBN", 0);
    rec.CodeType = ini.readInteger(inf, "CODEKBN", 0);
    rec.Shougou = ini.readString(inf, "SHOUGOU");
    rec.Kana = ini.readString(inf, "KANA");
    rec.Nendo = ini.readInteger(inf, "NENDO", 0);
    rec.Kishu = ini.readString(inf, "KISHU");
    rec.Kimatu = ini.readString(inf, "KIMATU");
    rec.Tanto = ini.readInteger(inf, "TANTO", 0);
    rec.Siten = ini.readInteger(inf, "SITEN", 0);
    rec.SitenCnt = ini.readInteger(inf, "SITENCNT", 0);
    rec.Bumon = ini.readInteger(inf, "BUMON", 0);
    rec.BumonCnt = ini.readInteger(inf, "BUMONCNT", 0);
    rec.Siwake = ini.readInteger(inf, "SIWAKE", 0);
    rec.TotalSiwake = ini.readInteger(inf, "TOTALSIWAKE", 0);
    const std::string version = ini.readString(inf, "VERSION1");
    if (!version.empty()) {
        // Up to three numbers; missing parts, and parts that are not numbers, count 0.
        std::vector<std::string> parts = splitAt(version, '.');
        parts.resize(3);
        rec.VerMajor = decimal(parts[0]).value_or(0);
        rec.VerMinor1 = decimal(parts[1]).value_or(0);
        rec.VerMinor2 = decimal(parts[2]).value_or(0);
    }
    rec.VerText = ini.readString(inf, "VERSION2");
    rec.GassanKbn = readByte(ini, inf, "GASSANKBN", 0);
    rec.UseMyNumber = ini.readInteger(inf, "USEMYNUMBER", 0);

    // This runs after all the reads, so an empty DATALISTNAME shows the SHOUGOU value.
    if (rec.DataListName.empty()) rec.DataListName = rec.Shougou;
}

bool TDataInfomation::ReadIniFile(const std::string& host, const std::string& folder,
                                  TDataInfomationRec& rec) {
    InitDataInfoRec(rec);
    // Both early exits answer true with the untouched default record, Status 1; a Mode above 2
    // reads nothing here.
    if (folder.empty()) return true;
    if (Mode > 2) return true;

    if (Mode == 1 || Mode == 2) {
        // A lock row of the catalogue means another computer holds the data set.
        if (database_ && database_->ReadCatalogueLock(folder, rec)) {
            // The lock row has already filled rec; only the status is forced to 3 and the answer
            // is false.
            rec.Status = 3;
            return false;
        }
        // Found before connecting: 2 when the server reports the database attached by anyone, else
        // 1.
        const int seen = (database_ && database_->CompanyDataInConnection(host, folder)) ? 2 : 1;
        rec.Status = seen;
        if (database_ && database_->fnAccDatConnected(host, folder, false)) {
            // GetDataInfoRec reinitialises rec, which resets Status to 1 and loses the value found
            // above.
            GetDataInfoRec(rec);
            // The record is refilled from the database, which knows nothing of its users: a data set that
            // another client has open stays shown in use.
            rec.Status = seen;
            // Released without marking free, since the connection above did not mark the data set
            // in use.
            database_->AccDatRelease(folder, false, false);
            return true;
        }
        // Status 0 marks the data set as not connectable; the rest of rec stays at its defaults
        // and the answer is still true.
        rec.Status = 0;
        return true;
    }

    const std::string dbFile = platform::joinPath(folder, Env().CompanyDbFile);
    const bool dbExists = platform::fileExists(dbFile);
    const bool iniExists = platform::fileExists(InformationFilePath(folder));
    // With neither the company database nor the information file in the folder the data set is not
    // found, and rec keeps its defaults.
    if (!dbExists && !iniExists) return false;
    // On a mapped network drive no file is created, so a missing information file there reads as
    // defaults, Status 1.
    if (dbExists && !iniExists && !isOnMappedNetworkDrive(folder)) {
        // Connecting marked in use writes a first information file; releasing marked free rewrites it free.
        if (!database_ || !database_->fnAccDatConnected(host, folder, true)) {
            rec.Status = 0;
            return true;
        }
        // Released with markFree, so the file just written as in use says free before it is read
        // below.
        database_->AccDatRelease(folder, true, false);
    }
    ReadInformationFile(folder, rec);
    return true;
}

bool TDataInfomation::ReadIniFileOf(const std::string& folder, TDataInfomationRec& rec) {
    return ReadIniFile(Env().ServerHost, folder, rec);
}

bool TDataInfomation::GetDataInfoRec(TDataInfomationRec& rec) {
    InitDataInfoRec(rec);
    return database_ && database_->GetDataInfoRec(*this, rec);
}

bool TDataInfomation::GetDataInfoRecOf(const std::string& folder, TDataInfomationRec& rec) {
    if (!database_ || !database_->FExist(platform::joinPath(folder, Env().CompanyDbFile), Mode)) return false;
    bool result = false;
    if (database_->fnAccDatConnected(Env().ServerHost, folder, false)) result = GetDataInfoRec(rec);
    database_->AccDatRelease(folder, false, false);
    return result;
}

void TDataInfomation::WriteIniFile(const std::string& folder, const std::string& section,
                                   const TDataInfomationRec& rec) {
    if (!UsesInformationFile() || folder.empty()) return;
    // Rec is replaced before the file is opened, so it changes even when the section matches
    // neither name or the write throws.
    Rec = rec;
    platform::IniFile ini(InformationFilePath(folder));
    // One rewrite of the file, so another process never sees a section erased and not yet written again.
    platform::IniFile::Batch batch(ini);
    if (section.empty() || isSection(section, kSectionDataSts)) {
        const char* s = kSectionDataSts;
        ini.eraseSection(s);
        ini.writeInteger(s, "STATUS", rec.Status);
        // Operator keys are written only for a nonzero code; when they are left out, reading back
        // gives 0 and an empty name.
        if (rec.OpCode != 0) {
            ini.writeInteger(s, "OPCODE", rec.OpCode);
            ini.writeString(s, "OPERATOR", rec.OpName);
        }
        ini.writeInteger(s, "SHARE_STATUS", rec.ShareStatus);
        if (rec.ShareOpCode != 0) {
            ini.writeInteger(s, "SHARE_OPCODE", rec.ShareOpCode);
            ini.writeString(s, "SHARE_OPERATOR", rec.ShareOpName);
        }
        ini.writeInteger(s, "UPDATE_LOCK", rec.UpdateLock);
    }
    if (section.empty() || isSection(section, kSectionDataInfo)) {
        const char* s = kSectionDataInfo;
        ini.eraseSection(s);
        ini.writeString(s, "DATALISTNAME", rec.DataListName);
        ini.writeString(s, "CODE", rec.Code);
        ini.writeInteger(s, "DATAKBN", rec.DataType);
        ini.writeInteger(s, "CODEKBN", rec.CodeType);
        ini.writeString(s, "SHOUGOU", rec.Shougou);
        ini.writeString(s, "KANA", rec.Kana);
        ini.writeInteger(s, "NENDO", rec.Nendo);
        ini.writeString(s, "KISHU", rec.Kishu);
        ini.writeString(s, "KIMATU", rec.Kimatu);
        ini.writeInteger(s, "TANTO", rec.Tanto);
        ini.writeInteger(s, "SITEN", rec.Siten);
        ini.writeInteger(s, "SITENCNT", rec.SitenCnt);
        ini.writeInteger(s, "BUMON", rec.Bumon);
        ini.writeInteger(s, "BUMONCNT", rec.BumonCnt);
        ini.writeInteger(s, "SIWAKE", rec.Siwake);
        ini.writeInteger(s, "TOTALSIWAKE", rec.TotalSiwake);
        // VERSION1 is always written as three numbers, so ReadInformationFile gets back the same
        // three values.
        ini.writeString(s, "VERSION1", versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2));
        ini.writeString(s, "VERSION2", rec.VerText);
        ini.writeInteger(s, "GASSANKBN", rec.GassanKbn);
        ini.writeInteger(s, "USEMYNUMBER", rec.UseMyNumber);
    }
    // Nothing reaches the file before commit; a section name that matches neither branch still
    // commits, with nothing written.
    batch.commit();
}

void TDataInfomation::WriteIniValue(const std::string& folder, const std::string& section, bool erase,
                                    const std::string& value, const std::string& key) {
    // An empty folder would name a file in the root folder.
    if (!UsesInformationFile() || folder.empty()) return;
    // Each write replaces the file on disk before it returns, so a reader in another process sees the change
    // at once and no settling wait is needed.
    platform::IniFile ini(InformationFilePath(folder));
    if (erase)
        ini.deleteKey(section, key);
    else
        ini.writeString(section, key, value);
    ini.updateFile();
}

void TDataInfomation::SetDataStatus(const std::string& folder, int status) {
    writeStatusWithOperator(folder, "STATUS", "OPCODE", "OPERATOR", status);
}

void TDataInfomation::SetShareStatus(const std::string& folder, int shareStatus) {
    writeStatusWithOperator(folder, "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", shareStatus);
}

void TDataInfomation::writeStatusWithOperator(const std::string& folder, const char* statusKey,
                                              const char* opCodeKey, const char* opNameKey, int status) {
    if (!UsesInformationFile() || folder.empty()) return;
    platform::IniFile ini(InformationFilePath(folder));
    platform::IniFile::Batch batch(ini);
    // The status is written as text and read back through readByte, so a status outside 0 to 255
    // reads as the default 1.
    ini.writeString(kSectionDataSts, statusKey, std::to_string(status));
    // Status 1 (free / normal) names nobody; any other status names the operator who set it.
    if (status == 1) {
        ini.deleteKey(kSectionDataSts, opCodeKey);
        ini.deleteKey(kSectionDataSts, opNameKey);
    } else {
        // SetDataStatus(folder, 2) writes STATUS=2 with the current operator's code and name; a
        // later SetDataStatus(folder, 1) deletes both keys.
        ini.writeString(kSectionDataSts, opCodeKey, std::to_string(Env().OperatorCode));
        ini.writeString(kSectionDataSts, opNameKey, Env().OperatorName);
    }
    batch.commit();
}

void TDataInfomation::RefreshIniFile(const std::string& folder, const std::string& section) {
    if (!UsesInformationFile() || folder.empty()) return;
    if (!section.empty()) {
        // Rec is cleared first, so a DATASTS refresh writes the defaults: STATUS 1, SHARE_STATUS
        // 1, UPDATE_LOCK 0 and no operator keys.
        InitDataInfoRec(Rec);
        if (isSection(section, kSectionDataInfo)) {
            // The section is rebuilt only from a database that could be read; otherwise the file keeps what
            // it says rather than being blanked.
            TDataInfomationRec fresh;
            bool read = false;
            if (database_ && database_->fnAccDatConnected(Env().ServerHost, folder, false)) {
                read = GetDataInfoRec(fresh);
                database_->AccDatRelease(folder, false, false);
            }
            // On failure Rec stays initialised and the file is not touched.
            if (!read) return;
            Rec = fresh;
        }
        WriteIniFile(folder, section, Rec);
        return;
    }
    // The whole-file refresh depends on the connect-in-use and release-free pair to rewrite the
    // file; it is skipped on a mapped network drive or without a database.
    if (isOnMappedNetworkDrive(folder) || !database_) return;
    if (database_->fnAccDatConnected(Env().ServerHost, folder, true))
        database_->AccDatRelease(folder, true, false);
}

} // namespace morvik
