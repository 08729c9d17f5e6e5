// Shared data: a data set kept in a folder on a file server, worked on in a local copy (the row's working
// folder under SysDir). Receiving copies the server copy in and marks it taken out; sending copies the
// working copy back and marks it stored. Consolidated data travels with its member folders. The share status
// in each folder's status file is the only guard between computers.
//
// A company's books must survive every transfer: the new copy (the folder with its members) is built
// beside the old one from checked file copies and swapped in at one moment; the source is only read. The
// marks change after the swap, and a journal beside the working folder lets the next start roll a killed
// transfer back (before the swap) or complete it (after).

#include "database/errors/FileGuards.h"
#include "dataselect/DataSentakuInternal.h"
#include "dataselect/MessageForm.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include "platform/CheckedCopy.h"
#include "platform/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvik {

using namespace dsel;

namespace {

bool holdsCompanyDb(const std::string& folder) {
    return platform::fileExists(platform::joinPath(folder, Env().CompanyDbFile));
}

// Whether a file name is one of the company database's files: its base name with any extension (the
// Windows pattern "tlvacc.*", which also matches the bare base name), ignoring case.
bool isCompanyDbFileName(const std::string& name) {
    std::string base = Env().CompanyDbFile;
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    const std::string upper = asciiUpper(name), upperBase = asciiUpper(base);
    if (upper == upperBase) return true;
    return upper.size() > upperBase.size() && upper.compare(0, upperBase.size(), upperBase) == 0 &&
           upper[upperBase.size()] == '.';
}

// The company database's files (not the sub-folders) of a folder, by name.
std::vector<std::string> databaseFileNames(const std::string& folder) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        const std::string name = it->path().filename().string();
        if (isCompanyDbFileName(name)) names.push_back(name);
    }
    if (ec)
        throw platform::CopyError(platform::CopyError::Kind::SourceMissing, folder, ec.value(),
                                  "cannot list " + folder + ": " + ec.message());
    return names;
}

// Copies the company database's files of `from` into the existing folder `to`, each one checked (the
// database itself also against its header).
void copyDatabaseFiles(const std::string& from, const std::string& to) {
    const std::vector<std::string> names = databaseFileNames(from);
    if (names.empty())
        throw platform::CopyError(platform::CopyError::Kind::SourceMissing, from, 0, "no data in " + from);
    for (const std::string& name : names) {
        platform::CheckedCopyOptions o;
        o.database = asciiUpper(name) == asciiUpper(Env().CompanyDbFile);
        platform::copyFileChecked(platform::joinPath(from, name), platform::joinPath(to, name), o);
    }
}

// The member folders of a data folder by name: sub-folders that hold the company database.
std::vector<std::string> memberNames(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : TDataSentakuListCtl::ListSubFolderNames(folder))
        if (!platform::isTransferTemporaryName(name) && holdsCompanyDb(platform::joinPath(folder, name)))
            out.push_back(name);
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The entries of an old data folder that its replacement keeps: everything but the company database's
// files and the member folders, which the transfer brings anew.
void keepOtherEntries(const std::string& old, const std::string& staging) {
    std::error_code ec;
    if (!fs::is_directory(old, ec)) return;
    const std::vector<std::string> members = memberNames(old);
    for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e2;
        const bool file = it->is_regular_file(e2) && !it->is_symlink(e2);
        if ((file && isCompanyDbFileName(name)) || contains(members, name)) continue;
        platform::linkTree(it->path().string(), platform::joinPath(staging, name));
    }
}

bool sameFolders(const std::string& a, const std::string& b) {
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

std::string fill(const char* pattern, const std::string& value) {
    std::string s(pattern);
    const std::size_t p = s.find("%s");
    if (p != std::string::npos) s.replace(p, 2, value);
    return s;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : "/") + n;
    return out;
}

std::vector<std::string> splitNames(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t p = text.find('/', from);
        const std::string part = text.substr(from, p == std::string::npos ? std::string::npos : p - from);
        if (!part.empty()) out.push_back(part);
        if (p == std::string::npos) break;
        from = p + 1;
    }
    return out;
}

// ---- the transfer journal
//
// A transfer writes its journal beside the working folder before it changes anything: the kind, both data
// folders, the members it carries and the folder it builds the new tree in, with that folder's inode. The
// new tree is swapped in at one moment; whether that moment has passed is read from the target's inode.
// Before it, the transfer is rolled back (the new tree removed, the server's copy mark cleared); after it,
// completed (the marks and the catalogue set, the old tree removed). The journal goes last.

constexpr const char* JournalSection = "TRANSFER";

std::string journalPathOf(const std::string& work) {
    const fs::path w(work);
    return (w.parent_path() / ("." + w.filename().string() + ".transfer")).string();
}

struct TTransferJournal {
    std::string Path;
    std::string Kind; // "RECEIVE" or "SEND"
    int Rec = 0;
    std::string Server, Work, Staging;
    std::vector<std::string> Members;
    unsigned long long Inode = 0;

    std::string target() const { return Kind == "SEND" ? Server : Work; }

    void write() const {
        platform::IniFile ini(Path);
        platform::IniFile::Batch batch(ini);
        ini.eraseSection(JournalSection);
        ini.writeString(JournalSection, "KIND", Kind);
        ini.writeInteger(JournalSection, "REC", Rec);
        ini.writeString(JournalSection, "SERVER", Server);
        ini.writeString(JournalSection, "WORK", Work);
        ini.writeString(JournalSection, "STAGING", Staging);
        ini.writeString(JournalSection, "MEMBERS", joinNames(Members));
        ini.writeString(JournalSection, "INODE", std::to_string(Inode));
        ini.writeInteger(JournalSection, "PID", static_cast<int>(::getpid()));
        batch.commit();
    }
    static bool read(const std::string& path, TTransferJournal& j) {
        platform::IniFile ini(path);
        j.Path = path;
        j.Kind = ini.readString(JournalSection, "KIND", "");
        j.Rec = ini.readInteger(JournalSection, "REC", 0);
        j.Server = ini.readString(JournalSection, "SERVER", "");
        j.Work = ini.readString(JournalSection, "WORK", "");
        j.Staging = ini.readString(JournalSection, "STAGING", "");
        j.Members = splitNames(ini.readString(JournalSection, "MEMBERS", ""));
        j.Inode = std::strtoull(ini.readString(JournalSection, "INODE", "0").c_str(), nullptr, 10);
        return (j.Kind == "RECEIVE" || j.Kind == "SEND") && !j.Server.empty() && !j.Work.empty();
    }
    // Whether the new tree is in the target's place.
    bool swapped() const {
        struct stat st {};
        return Inode != 0 && ::stat(target().c_str(), &st) == 0 && st.st_ino == Inode;
    }
    void remove() const {
        std::error_code ec;
        fs::remove(Path, ec);
        platform::syncFolder(fs::path(Path).parent_path().string());
    }
};

// Sets one kind of mark on a data folder and its members.
void markTree(TDataInfomation& data, const std::string& folder, const std::vector<std::string>& members,
              int status, int shareStatus) {
    for (std::size_t i = 0; i <= members.size(); ++i) {
        const std::string f = i == 0 ? folder : platform::joinPath(folder, members[i - 1]);
        if (status > 0) data.SetDataStatus(f, status);
        if (shareStatus > 0) data.SetShareStatus(f, shareStatus);
    }
}

// The server's copy mark (status 7) set back to free, where it is still there.
void clearCopyMark(TDataInfomation& data, const std::string& server) {
    try {
        TDataInfomationRec now;
        TDataInfomation::ReadInformationFile(server, now);
        if (platform::directoryExists(server) && now.Status == 7) data.SetDataStatus(server, 1);
    } catch (const std::exception&) {
        // The server may be gone; its mark goes with it.
    }
}

// What a failed copy is told as.
std::string copyFailureText(const platform::CopyError& e) {
    switch (e.kind()) {
    case platform::CopyError::Kind::NoSpace:
        return std::string(MsgCopyNoSpace) + "\r" + e.path();
    case platform::CopyError::Kind::FolderMissing:
    case platform::CopyError::Kind::SourceMissing:
        return std::string(MsgCopyFolderGone) + "\r" + e.path();
    case platform::CopyError::Kind::BadSource:
    case platform::CopyError::Kind::Mismatch:
        return std::string(MsgCopyIncomplete) + "\r" + e.path();
    case platform::CopyError::Kind::Io:
        break;
    }
    return std::string(MsgCopyFailed) + "\r" + e.what();
}

} // namespace

int TDataSentakuListCtl::PrepareSharedRow(const std::string& workingFolder, TDataSentakuRec& row) {
    InitDataListRec(row, {});
    row.LocalPath = workingFolder;
    ConvLocalPathToSharePath(workingFolder, row.PASNAME, row.KYOYULOCK, row.NETDRIVE);
    int rec = 0;
    if (ConnectMode != TConnectMode::Client) {
        std::string recText, rowText;
        SplitDataPath(workingFolder, recText, rowText);
        rec = numberOf(recText);
    } else {
        rec = FindRecByPath(workingFolder);
    }
    if (rec == 0) rec = FindRecByPath(workingFolder);
    if (rec <= 0) {
        InitDataListRec(row, {});
        return 0;
    }
    row.REC = rec;
    GetDataListRecord(0, row, false);
    GetDataListChildRecord(row, false);
    return 1;
}

namespace {

platform::CopyError folderError(const std::string& folder, int err) {
    const auto kind = err == ENOSPC || err == EDQUOT    ? platform::CopyError::Kind::NoSpace
                      : err == ENOENT || err == ENOTDIR ? platform::CopyError::Kind::FolderMissing
                                                        : platform::CopyError::Kind::Io;
    return platform::CopyError(kind, folder, err, "cannot create the folder " + folder);
}

// Builds the new tree of the journal's target from `source` (the company database's files of the folder
// and of the members named), keeps the old target's other entries, sets the marks of the new tree (free;
// the share status given) and swaps it in. The journal is on disk before anything is made. On failure
// whatever was made is removed with the journal, and the CopyError raised; the target is as it was.
void buildAndSwap(TTransferJournal& j, const std::string& source, TDataInfomation& data, int shareStatus) {
    const std::string target = j.target();
    j.Staging = platform::stagingFolderFor(target);
    j.Inode = 0;
    j.write();
    try {
        if (::mkdir(j.Staging.c_str(), 0777) != 0) throw folderError(j.Staging, errno);
        struct stat st {};
        if (::stat(j.Staging.c_str(), &st) != 0) throw folderError(j.Staging, errno);
        j.Inode = st.st_ino;
        j.write();
        copyDatabaseFiles(source, j.Staging);
        for (const std::string& m : j.Members) {
            const std::string into = platform::joinPath(j.Staging, m);
            if (::mkdir(into.c_str(), 0777) != 0) throw folderError(into, errno);
            copyDatabaseFiles(platform::joinPath(source, m), into);
        }
        keepOtherEntries(target, j.Staging);
        markTree(data, j.Staging, j.Members, 1, shareStatus);
        platform::syncTree(j.Staging);
        platform::swapFolderIn(j.Staging, target);
    } catch (...) {
        if (!j.swapped()) {
            platform::removeTree(j.Staging);
            j.remove();
        }
        throw;
    }
}

bool processAlive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

void TDataSentakuListCtl::completeTransfer(const std::string& journalPath, TDataSentakuRec* row) {
    TTransferJournal j;
    if (!TTransferJournal::read(journalPath, j)) return;
    std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
    if (j.Kind == "RECEIVE") {
        try {
            markTree(*data, j.Server, j.Members, 1, 2);
        } catch (const std::exception&) {
            // A server that went away after the swap keeps its marks; the working copy is complete.
        }
    } else if (j.Kind == "SEND") {
        markTree(*data, j.Work, j.Members, 1, 1);
    }
    if (j.Kind != "COPY") {
        TDataSentakuRec stored;
        if (!row && PrepareSharedRow(j.Work, stored) == 1) row = &stored;
        if (row) {
            const int lock = j.Kind == "RECEIVE" ? 1 : 0;
            row->KYOYULOCK = lock;
            UpdateDataListRecord(*row, 1, true);
            for (TDataListRec& member : row->Children) {
                if (!contains(j.Members, lastFolderName(member.PASNAME))) continue;
                member.KYOYULOCK = lock;
                UpdateDataListRecord(member, 1, true);
            }
        }
    }
    platform::removeTree(j.Staging);
    j.remove();
}

int TDataSentakuListCtl::RecoverSharedTransfers(int quiet) {
    if (ConnectMode == TConnectMode::Client || Env().SysDir.empty()) return 0;
    std::vector<std::string> journals;
    std::error_code ec;
    for (fs::directory_iterator it(Env().SysDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 10 && name[0] == '.' && name.ends_with(".transfer")) journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    int recovered = 0;
    for (const std::string& path : journals) {
        TTransferJournal j;
        platform::IniFile ini(path);
        // A transfer still running in another process of this computer is its own business.
        const int pid = ini.readInteger(JournalSection, "PID", 0);
        if (pid == static_cast<int>(::getpid()) || processAlive(pid)) continue;
        if (!TTransferJournal::read(path, j)) {
            j.remove();
            continue;
        }
        const bool forward = j.swapped();
        if (forward) {
            completeTransfer(path, nullptr);
        } else {
            if (!j.Staging.empty() && normalFolder(j.Staging) != normalFolder(j.target()))
                platform::removeTree(j.Staging);
            std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
            if (j.Kind != "COPY") clearCopyMark(*data, j.Server);
            j.remove();
        }
        ++recovered;
        if (quiet == 0 && j.Kind != "COPY") {
            const char* text = j.Kind == "RECEIVE" ? (forward ? MsgReceiveCompleted : MsgReceiveRolledBack)
                                                   : (forward ? MsgSendCompleted : MsgSendRolledBack);
            showMessage(MsgKind::Information,
                        std::string(text) + "\r【データフォルダ】\r" + j.Work + "\r【共有データパス】\r" +
                            j.Server,
                        MsgButtons::Ok);
        }
    }
    return recovered;
}

// The working folder holds this computer's own copy taken out and not yet sent back.
bool TDataSentakuListCtl::holdsUnsentCopy(const TDataSentakuRec& row, const std::string& work) const {
    if (!holdsCompanyDb(work)) return false;
    if (row.KYOYULOCK == 1) return true;
    TDataInfomationRec mine;
    TDataInfomation::ReadInformationFile(work, mine);
    return mine.ShareStatus == 2 && mine.ShareOpCode == Env().OperatorCode;
}

// The server-copy step from the server: 1 copied and taken out, -1 taken out by another computer (copied all
// the same, unless this computer's own unsent copy is in the working folder) or damaged (quiet), 0 failed.
// Unreachable or damaged server copies raise ESharedDataError unless quiet. `info` receives the server's
// information as read; `journal` the transfer to complete once the catalogue is written.
int TDataSentakuListCtl::receiveTree(const std::string& server, const std::string& work, int quiet,
                                     bool ownUnsent, TDataInfomationRec& info, std::string& journal) {
    if (!IsSafeFolder(work) || sameFolders(server, work) || !platform::forceDirectories(work)) {
        if (quiet == 0) showMessage(MsgKind::Warning, fill(MsgCreateFolderFailed, work), MsgButtons::Yes);
        return 0;
    }
    std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
    data->ReadIniFile(Env().ServerHost, server, info);
    if (info.Status == 10) {
        if (quiet != 0) return -1;
        throw ESharedDataError(MsgServerDamaged);
    }
    const bool serverExists = platform::directoryExists(server);
    TTransferJournal j;
    j.Path = journalPathOf(work);
    j.Server = server;
    j.Work = work;
    j.Members = memberNames(server);
    if (info.ShareStatus == 2) {
        if (!serverExists) {
            if (quiet == 0) throw ESharedDataError(MsgServerUnreachableStop);
            return -1;
        }
        // Work taken out here and not sent back is never replaced by the server's older copy.
        if (ownUnsent) return -1;
        j.Kind = "COPY";
        try {
            buildAndSwap(j, server, *data, 0);
            completeTransfer(j.Path, nullptr);
        } catch (const platform::CopyError&) {
            // The copy of data in use elsewhere is a courtesy; the working folder stays as it was.
        }
        return -1;
    }
    if (!serverExists) {
        if (quiet == 0) throw ESharedDataError(MsgServerUnreachableStop);
        return 0;
    }
    j.Kind = "RECEIVE";
    j.write();
    const auto pasting = data->SetWorkingStatus(server, 7);
    try {
        buildAndSwap(j, server, *data, 2);
    } catch (const platform::CopyError& e) {
        clearCopyMark(*data, server);
        showMessage(MsgKind::Error, copyFailureText(e), MsgButtons::Ok);
        return 0;
    }
    markTree(*data, server, j.Members, 1, 2);
    journal = j.Path;
    return 1;
}

// The server-copy step to the server: 1 copied and stored, 0 failed (the server copy as it was). A server
// folder that is gone is made again by the copy. `journal` receives the transfer to complete.
int TDataSentakuListCtl::sendTree(const TDataSentakuRec& row, const std::string& server,
                                  const std::string& work, int quiet, std::string& journal) {
    if (!IsSafeFolder(server) || sameFolders(server, work)) return 0;
    std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
    TTransferJournal j;
    j.Kind = "SEND";
    j.Path = journalPathOf(work);
    j.Server = server;
    j.Work = work;
    if (row.GASSAN == GassanConsolidated || row.GASSAN == GassanBranches)
        for (const TDataListRec& member : row.Children)
            if (holdsCompanyDb(platform::joinPath(work, lastFolderName(member.PASNAME))))
                j.Members.push_back(lastFolderName(member.PASNAME));
    j.write();
    bool marked = platform::directoryExists(server);
    std::optional<TDataInfomationWorkingMark> pasting;
    if (marked) {
        try {
            pasting.emplace(data->SetWorkingStatus(server, 7));
        } catch (const std::exception&) {
            marked = false;
        }
    }
    if (!marked && quiet == 0) showMessage(MsgKind::Information, MsgServerAreaRecreated, MsgButtons::Ok);
    try {
        buildAndSwap(j, work, *data, 1);
    } catch (const platform::CopyError& e) {
        clearCopyMark(*data, server);
        showMessage(MsgKind::Error, copyFailureText(e), MsgButtons::Ok);
        return 0;
    }
    journal = j.Path;
    return 1;
}

int TDataSentakuListCtl::ReceiveSharedData(TDataSentakuRec& row, int quiet) {
    if (row.PASNAME.empty() || row.LocalPath.empty()) return 0;
    RecoverSharedTransfers(quiet);
    const std::string server = normalFolder(row.PASNAME);
    std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);

    TDataInfomationRec info;
    bool readable = data->ReadIniFile(Env().ServerHost, server, info);
    if (!readable && (row.ENTTEXT == EmptyAreaName || row.ENTTEXT == NewAreaName)) readable = true;
    if (!readable) {
        if (quiet == 0) {
            TMessageBox box;
            box.Caption = MsgStatusCaption;
            box.Lines = {"【共有データパス】", row.PASNAME};
            box.Text = MsgServerUnreachable;
            box.Show();
        }
        return 0;
    }

    // This computer's own work not yet sent back, and the server says the data is taken out: nothing of the
    // row or the working copy may change.
    const bool ownUnsent = holdsUnsentCopy(row, normalFolder(row.LocalPath));
    if (ownUnsent && info.ShareStatus == 2 && info.Status != 10) {
        TMessageBox::StatusForm(row.PASNAME, info.ShareOpCode, info.ShareOpName, MsgSharedInUse).Show();
        return -1;
    }

    bool damaged = info.Status == 10;
    TDataInfomationRec damagedInfo = info;
    const std::string name = !info.DataListName.empty() ? info.DataListName
                             : !row.ENTTEXT.empty()     ? row.ENTTEXT
                                                        : std::string(EmptyAreaName);
    row.ENTTEXT = name;
    row.DisplayName = name;
    row.UPDATE_LOCK = info.UpdateLock;
    row.GASSAN = info.GassanKbn;
    FillFromDataInfo(info, row);
    // A shared row whose server folder holds no data keeps the empty-area name rather than becoming an
    // unnamed (local-looking) row.
    if (row.ENTTEXT.empty()) {
        row.ENTTEXT = name;
        row.DisplayName = name;
    }
    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, 1, true);
    DeleteDataListChildRecord(row, true);

    if (!damaged && (row.GASSAN == GassanConsolidated || row.GASSAN == GassanBranches)) {
        // The members as the server holds them now; they are also the ones copied below.
        TDataListArray members;
        const std::vector<std::string> subs = ListSubFolderNames(server);
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const std::string sub = platform::joinPath(server, subs[i]);
            if (platform::isTransferTemporaryName(subs[i]) || !holdsCompanyDb(sub)) continue;
            TDataInfomationRec memberInfo;
            data->ReadIniFile(Env().ServerHost, sub, memberInfo);
            TDataListRec member;
            InitDataListRec(member, sub);
            member.REC = row.REC;
            member.ROWNO = static_cast<int>(i) + 1;
            member.NETDRIVE = row.NETDRIVE;
            member.UPDATE_LOCK = row.UPDATE_LOCK;
            member.GASSAN = GassanMember;
            FillFromDataInfo(memberInfo, member);
            member.KYOYULOCK = 0;
            UpdateDataListRecord(member, 1, true);
            if (memberInfo.Status == 10 && !damaged) {
                damaged = true;
                damagedInfo = memberInfo;
            }
            members.push_back(std::move(member));
        }
        row.Children = std::move(members);
        row.ChildCount = static_cast<int>(row.Children.size());
    }

    if (damaged) {
        TMessageBox::StatusForm(row.PASNAME, damagedInfo.OpCode, damagedInfo.OpName, MsgServerDamaged).Show();
        return -1;
    }

    // The working folder as the row names it now that its information is filled in.
    const std::string work = normalFolder(row.LocalPath);
    TDataInfomationRec serverInfo;
    std::string journal;
    const int r = receiveTree(server, work, quiet, ownUnsent, serverInfo, journal);
    if (r == -1)
        TMessageBox::StatusForm(row.PASNAME, serverInfo.OpCode, serverInfo.OpName,
                                serverInfo.Status == 10 ? MsgServerDamaged : MsgSharedInUse)
            .Show();
    if (r == 0) {
        try {
            // Stored again, unless this computer still holds the data taken out.
            if (!ownUnsent) data->SetShareStatus(server, 1);
        } catch (const std::exception&) {
            // The server may be gone; the copy has failed either way.
        }
        return 0;
    }
    if (r == 1) {
        // The members are the server's, all copied with the parent.
        completeTransfer(journal, &row);
    } else {
        row.KYOYULOCK = 0;
        UpdateDataListRecord(row, 1, true);
    }
    return r;
}

int TDataSentakuListCtl::SendSharedData(TDataSentakuRec& row, int quiet) {
    if (row.PASNAME.empty() || row.LocalPath.empty()) return 0;
    RecoverSharedTransfers(quiet);
    const std::string server = normalFolder(row.PASNAME);
    const std::string work = normalFolder(row.LocalPath);
    // Without a working copy there is nothing to send, and the server copy stays as it is.
    if (!platform::directoryExists(work) || !holdsCompanyDb(work)) return 0;
    std::string journal;
    if (sendTree(row, server, work, quiet, journal) == 0) return 0;
    // The server's member folders are now exactly the members present in the working folder.
    completeTransfer(journal, &row);
    return 1;
}

} // namespace morvik
