#pragma once
// The selected-data record: what the program knows about one data set (lock status and summary), kept in
// the data set's information file "tlvacc.ini" beside the company database in stand-alone mode and read
// from the catalogue and the database in client mode; and the product version list that names the
// edition a data version belongs to.
//
// Everything here that needs a database goes through IDataInfoDatabase, which the database module
// implements; the information-file rules themselves need none.

#include "platform/FileLock.h"
#include "platform/RegistryStore.h"

#include <optional>
#include <string>
#include <vector>

namespace morvik {

// One data version of the accounting product and the edition label it is shown with.
struct TDataVersionRec {
    int Major = 0;
    int Minor = 0;
    int Third = 0; // always 0
    std::string Label;
};

class TSeihinVersionList {
public:
    // The product name filter is AppInfo.ini [Zaimu] "RegKey" at construction.
    TSeihinVersionList();

    std::string ProductFilter; // sub-keys whose name contains it (ignoring case) are the product's versions
    std::string FirstLabel;    // optional first entry (0, 0) with this label; empty in this program
    int GenerationCount = 0;   // product generations; above 3 adds (n, 0) "%d版" with n + 8 for n = 4 to it

    // Rebuilds the entries: the first label, the three fixed entries (when OemKind is 0), the generated
    // entries, then the installed products found below AppInfo.ini [Application] "RegKey" in `registry`.
    void Build(bool descending, const platform::RegistryStore& registry);
    // The same over the registry store of this installation.
    void Build(bool descending);
    // By (major, minor); the optional first entry stays first. Entries that compare equal keep their order.
    void Sort(bool descending);

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<TDataVersionRec>& Entries() const { return entries_; }
    // "%d.%d" of entry `index`; empty outside 0 to Count() - 1 or when both numbers are 0.
    std::string VersionKey(int index) const;
    // The label of entry `index`; empty outside 0 to Count() - 1.
    std::string Label(int index) const;
    // First entry with this label, or -1.
    int IndexOfLabel(const std::string& label) const;
    // All labels, in entry order.
    const std::vector<std::string>& Labels() const { return labels_; }

    // The edition name of a data version: "評価版" for major 0 with a minor above 0; otherwise the label of
    // the first entry whose VersionKey is "%d.%d" of the two, else that key itself.
    std::string EditionLabel(int major, int minor) const;

private:
    void add(int major, int minor, const std::string& label);
    bool contains(int major, int minor) const;
    void rebuildLabels();

    std::vector<TDataVersionRec> entries_;
    std::vector<std::string> labels_;
};

// The selected-data record. Texts are UTF-8; in the information file they are code page 932.
struct TDataInfomationRec {
    int Status = 1;           // STATUS: 0 not connectable, 1 free, 2 in use, 3 locked, 4-9 busy, 10 damaged
    int OpCode = 0;           // OPCODE: operator holding the data
    std::string OpName;       // OPERATOR
    int ShareStatus = 1;      // SHARE_STATUS: 1 normal, 2 taken out to the shared server
    int ShareOpCode = 0;      // SHARE_OPCODE
    std::string ShareOpName;  // SHARE_OPERATOR
    int UpdateLock = 0;       // UPDATE_LOCK: the company's own data lock flag
    std::string DataListName; // DATALISTNAME
    std::string Code;         // CODE
    int DataType = 0;         // DATAKBN: 1 corporation, 2 individual, 3 medical corporation
    int CodeType = 0;         // CODEKBN
    std::string Shougou;      // SHOUGOU: company name
    std::string Kana;         // KANA
    int Nendo = 0;            // NENDO: fiscal-year number
    std::string Kishu;        // KISHU: first day, "yyyy/mm/dd"
    std::string Kimatu;       // KIMATU: last day, "yyyy/mm/dd"
    int Tanto = 0;            // TANTO: person in charge
    int Siten = 0;            // SITEN: branches used when above 0
    int SitenCnt = 0;         // SITENCNT
    int Bumon = 0;            // BUMON: departments used when above 0
    int BumonCnt = 0;         // BUMONCNT
    int Siwake = 0;           // SIWAKE: valid journal entries
    int TotalSiwake = 0;      // TOTALSIWAKE: all journal entries
    int VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0; // VERSION1 "%d.%d.%d"
    std::string VerText;                            // VERSION2: edition name of that version
    int GassanKbn = 0;                              // GASSANKBN: consolidation kind, 0 ordinary data
    int UseMyNumber = 0;                            // USEMYNUMBER

    bool operator==(const TDataInfomationRec&) const = default;
};

// The hold of a working status set by TDataInfomation::SetWorkingStatus: the data set's lock, naming this
// process, until the hold goes. A hold that ends normally names nobody any more; a crash leaves the name
// and a free lock, which is how the mark is known as stale.
class TDataInfomationWorkingMark {
public:
    TDataInfomationWorkingMark() = default;
    explicit TDataInfomationWorkingMark(platform::FileLock lock) : lock_(std::move(lock)) {}
    TDataInfomationWorkingMark(TDataInfomationWorkingMark&& other) noexcept : lock_(std::move(other.lock_)) {
        other.lock_.reset();
    }
    TDataInfomationWorkingMark& operator=(TDataInfomationWorkingMark&&) = delete;
    TDataInfomationWorkingMark(const TDataInfomationWorkingMark&) = delete;
    TDataInfomationWorkingMark& operator=(const TDataInfomationWorkingMark&) = delete;
    ~TDataInfomationWorkingMark() {
        try {
            if (lock_) lock_->setOwner({});
        } catch (...) {
        }
    }
    bool held() const { return lock_.has_value(); }

private:
    std::optional<platform::FileLock> lock_;
};

class TDataInfomation;

// The database steps of the selected-data record, implemented by the database module. Each reports its own
// failures the way the database module does and answers false / "not found" then.
class IDataInfoDatabase {
public:
    virtual ~IDataInfoDatabase() = default;
    // Connects the company database of `folder`; with `markInUse` it records the data set as in use (in
    // stand-alone mode by writing the information file).
    virtual bool fnAccDatConnected(const std::string& host, const std::string& folder, bool markInUse) = 0;
    // Releases the company database; with `markFree` it records the data set as free.
    virtual void AccDatRelease(const std::string& folder, bool markFree, bool refreshCatalogue) = 0;
    // Whether the server reports the company database of `folder` attached by anyone.
    virtual bool CompanyDataInConnection(const std::string& host, const std::string& folder) = 0;
    // Whether the file exists, on the data's computer in client mode.
    virtual bool FExist(const std::string& path, int mode) = 0;
    // Client mode: looks the folder up in the catalogue; when a lock row exists it fills `rec` from it with
    // status 3 and answers true. A failed lookup is reported and answers false.
    virtual bool ReadCatalogueLock(const std::string& folder, TDataInfomationRec& rec) = 0;
    // Fills the initialised `rec` from the open (or connectable) company database; `info` gives the mode
    // and the version labels.
    virtual bool GetDataInfoRec(TDataInfomation& info, TDataInfomationRec& rec) = 0;
};

inline constexpr const char* kSectionDataSts = "DATASTS";
inline constexpr const char* kSectionDataInfo = "DATAINFO";

class TDataInfomation {
public:
    // Mode 0, the version list built unsorted, the record initialised. `database` (not owned) serves the
    // steps that need the database; without one they count as "could not connect".
    explicit TDataInfomation(IDataInfoDatabase* database = nullptr);

    void SetDatabase(IDataInfoDatabase* database) { database_ = database; }

    // The connection mode to use; callers set ConnectMode after creating the object. The information file is
    // used only when it is 0 or above 2 (stand-alone).
    int Mode = 0;
    TDataInfomationRec Rec;

    TSeihinVersionList& VersionList() { return versions_; }
    const TSeihinVersionList& VersionList() const { return versions_; }
    std::string EditionLabel(int major, int minor) const { return versions_.EditionLabel(major, minor); }

    static void InitDataInfoRec(TDataInfomationRec& rec) { rec = TDataInfomationRec{}; }
    bool UsesInformationFile() const { return Mode != 1 && Mode != 2; }
    // The folder joined with CompanyDbFile, its extension changed to ".ini".
    static std::string InformationFilePath(const std::string& folder);

    // The lock file beside the information file ("tlvacc.lck"): the process that marks the data set in use
    // holds its lock for as long as the mark is its own, and names this computer and itself in it.
    static std::string LockFilePath(const std::string& folder);
    // The owner text of a lock taken by this process.
    static std::string LockOwnerText();
    // Whether an owner text found in a lock file names this computer.
    static bool LockOwnerIsThisComputer(const std::string& owner);
    // Stand-alone: when the information file holds a mark of a run (2 in use, 7 pasting a copy, 9 creating
    // new data) but the mark was made on this computer by a process that holds its lock no longer (it ended
    // without setting the data free), the mark is reported and cleared (status 1, the rest of the file
    // kept). True when a mark was cleared. Marks of other computers, and marks without a lock file, are
    // never cleared here.
    bool ClearStaleMark(const std::string& folder);
    // Whether a status is the mark of a run that a crash can leave behind.
    static bool IsRunMark(int status) { return status == 2 || status == 7 || status == 9; }
    // Sets a working status (7, 9) of this process: the data set's lock is taken for it, naming this
    // process, and held by the returned lock until the caller has set the status back, so that a mark a
    // crash leaves is known as stale afterwards. Without the lock (held elsewhere, a file system without
    // locks) the status is still written, as before, and nothing is returned.
    TDataInfomationWorkingMark SetWorkingStatus(const std::string& folder, int status);
    // The text shown for a mark that was cleared that way.
    static std::string StaleMarkClearedText(const std::string& folder, const TDataInfomationRec& onFile);

    // Reads both sections of the folder's information file into `rec` with the reading defaults (a missing
    // or unreadable file gives the defaults); an empty data list name becomes the company name.
    static void ReadInformationFile(const std::string& folder, TDataInfomationRec& rec);

    // The record of a data set: the information file in stand-alone mode (recreated from the database when
    // only the database exists), the catalogue and the database in client mode. False when the data set is
    // not found, or is locked in the catalogue.
    bool ReadIniFile(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    // ReadIniFile with ServerHost.
    bool ReadIniFileOf(const std::string& folder, TDataInfomationRec& rec);
    // Fills `rec` (initialised first) from the company database.
    bool GetDataInfoRec(TDataInfomationRec& rec);
    // Connects the folder's company database (when its file exists), GetDataInfoRec, releases it.
    bool GetDataInfoRecOf(const std::string& folder, TDataInfomationRec& rec);

    // Stores `rec` in the information file (section empty = both), each section erased and rewritten. The
    // object's record becomes a copy of `rec`. Stand-alone only; an empty folder does nothing. Throws
    // std::runtime_error when the file cannot be written.
    void WriteIniFile(const std::string& folder, const std::string& section, const TDataInfomationRec& rec);
    // Writes (or with `erase` deletes) one key. Stand-alone only; an empty folder does nothing.
    void WriteIniValue(const std::string& folder, const std::string& section, bool erase,
                       const std::string& value, const std::string& key);
    // STATUS; 1 deletes OPCODE and OPERATOR, any other status writes OperatorCode and OperatorName.
    void SetDataStatus(const std::string& folder, int status);
    // SHARE_STATUS with SHARE_OPCODE and SHARE_OPERATOR in the same way.
    void SetShareStatus(const std::string& folder, int shareStatus);
    // Rebuilds the information file from the database: one section, or (empty) the whole file through a
    // connection marked in use and a release marked free. Stand-alone only.
    void RefreshIniFile(const std::string& folder, const std::string& section);

private:
    void writeStatusWithOperator(const std::string& folder, const char* statusKey, const char* opCodeKey,
                                 const char* opNameKey, int status);

    IDataInfoDatabase* database_;
    TSeihinVersionList versions_;
};

} // namespace morvik
