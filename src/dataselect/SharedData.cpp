// Shared data: a data set kept in a folder on a file server, worked on in a local copy (the row's working
// folder under SysDir). Receiving copies the server copy in and marks it taken out; sending copies the
// working copy back and marks it stored. Consolidated data travels with its member folders. The share status
// in each folder's status file is the only guard between computers.

#include "database/errors/FileGuards.h"
#include "dataselect/DataSentakuInternal.h"
#include "dataselect/MessageForm.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace morvik {

using namespace dsel;

namespace {

// The file server gets a moment to settle a copy before the status files are written again.
constexpr std::chrono::milliseconds CopySettle{300};
// ... and after each member folder removed from it.
constexpr std::chrono::milliseconds DeleteSettle{500};

std::unique_ptr<TDataInfomation> newDataInfo(TConnectMode connectMode) {
    return NewDataInfo(connectMode);
}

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

// Copies the company database's files (not the sub-folders) of `from` into `to`, which is created when
// missing. True when every file was copied.
bool copyDatabaseFiles(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        const std::string name = it->path().filename().string();
        if (isCompanyDbFileName(name)) names.push_back(name);
    }
    if (ec) return false;
    bool ok = true;
    for (const std::string& name : names)
        ok = ShellCopy(platform::joinPath(from, name), platform::joinPath(to, name), ShellOp::Copy) && ok;
    return ok;
}

// The member folders of a data folder: sub-folders that hold the company database.
std::vector<std::string> memberFolders(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : TDataSentakuListCtl::ListSubFolderNames(folder)) {
        const std::string sub = platform::joinPath(folder, name);
        if (holdsCompanyDb(sub)) out.push_back(sub);
    }
    return out;
}

// Whether the member folders of `folder` may be removed before a copy: it must be a data folder (a safe
// folder that is not the other side of the copy, and, for the working side, one that lies below SysDir),
// never a folder that holds the other side or the catalogue.
bool mayClearMembers(const std::string& folder, const std::string& otherSide, bool workingSide) {
    if (!IsSafeFolder(folder)) return false;
    if (isSameOrInside(otherSide, folder) || isSameOrInside(folder, otherSide)) return false;
    const std::string sysDir = Env().SysDir;
    if (!sysDir.empty() && isSameOrInside(sysDir, folder)) return false;
    if (workingSide)
        return !sysDir.empty() && isSameOrInside(folder, sysDir) &&
               normalFolder(folder) != normalFolder(sysDir);
    return true;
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

// The server-copy step from the server: 1 copied and taken out, -1 taken out by another computer (copied all
// the same) or damaged (quiet), 0 failed. Unreachable or damaged server copies raise ESharedDataError unless
// quiet. `info` receives the server's information as read.
int TDataSentakuListCtl::serverCopyFrom(const std::string& server, const std::string& work, int quiet,
                                        TDataInfomationRec& info) {
    if (!IsSafeFolder(work) || sameFolders(server, work) || !platform::forceDirectories(work)) {
        if (quiet == 0) showMessage(MsgKind::Warning, fill(MsgCreateFolderFailed, work), MsgButtons::Yes);
        return 0;
    }
    std::unique_ptr<TDataInfomation> data = newDataInfo(ConnectMode);
    data->ReadIniFile(Env().ServerHost, server, info);
    if (info.Status == 10) {
        if (quiet != 0) return -1;
        throw ESharedDataError(MsgServerDamaged);
    }
    const bool serverExists = platform::directoryExists(server);
    if (info.ShareStatus == 2) {
        if (serverExists) {
            copyDatabaseFiles(server, work);
            return -1;
        }
        if (quiet == 0) throw ESharedDataError(MsgServerUnreachableStop);
        return -1;
    }
    if (!serverExists) {
        if (quiet == 0) throw ESharedDataError(MsgServerUnreachableStop);
        return 0;
    }
    const auto pasting = data->SetWorkingStatus(server, 7);
    const int result = copyDatabaseFiles(server, work) ? 1 : 0;
    std::this_thread::sleep_for(CopySettle);
    data->SetDataStatus(work, 1);
    data->SetDataStatus(server, 1);
    data->SetShareStatus(work, 2);
    TDataInfomationRec now;
    TDataInfomation::ReadInformationFile(server, now);
    if (now.ShareStatus != 2) data->SetShareStatus(server, 2);
    return result;
}

// The server-copy step to the server: 1 copied and stored, 0 failed. A server folder that is gone is
// created again by the copy.
int TDataSentakuListCtl::serverCopyTo(const std::string& server, const std::string& work, int quiet) {
    if (!IsSafeFolder(server) || sameFolders(server, work)) return 0;
    std::unique_ptr<TDataInfomation> data = newDataInfo(ConnectMode);
    TDataInfomationRec now;
    TDataInfomation::ReadInformationFile(server, now);
    if (now.ShareStatus != 1 && platform::directoryExists(server)) data->SetShareStatus(server, 1);
    data->SetShareStatus(work, 1);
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
    const int result = copyDatabaseFiles(work, server) ? 1 : 0;
    data->SetDataStatus(work, 1);
    if (platform::directoryExists(server)) data->SetDataStatus(server, 1);
    return result;
}

int TDataSentakuListCtl::ReceiveSharedData(TDataSentakuRec& row, int quiet) {
    if (row.PASNAME.empty() || row.LocalPath.empty()) return 0;
    const std::string server = normalFolder(row.PASNAME);
    std::unique_ptr<TDataInfomation> data = newDataInfo(ConnectMode);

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
            if (!holdsCompanyDb(sub)) continue;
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
    const int r = serverCopyFrom(server, work, quiet, serverInfo);
    if (r == -1)
        TMessageBox::StatusForm(row.PASNAME, serverInfo.OpCode, serverInfo.OpName,
                                serverInfo.Status == 10 ? MsgServerDamaged : MsgSharedInUse)
            .Show();
    if (r == 0) {
        try {
            data->SetShareStatus(server, 1);
        } catch (const std::exception&) {
            // The server may be gone; the copy has failed either way.
        }
        return 0;
    }

    row.KYOYULOCK = r == 1 ? 1 : 0;
    UpdateDataListRecord(row, 1, true);
    if (row.GASSAN == GassanConsolidated || row.GASSAN == GassanBranches) {
        if (mayClearMembers(work, server, true))
            for (const std::string& old : memberFolders(work))
                ShellDelete(old, ShellOp::Delete, false, true);
        for (TDataListRec& member : row.Children) {
            const std::string memberServer = normalFolder(member.PASNAME);
            std::string memberWork = memberServer;
            if (memberWork.compare(0, server.size(), server) == 0)
                memberWork = work + memberWork.substr(server.size());
            if (holdsCompanyDb(memberServer)) {
                TDataInfomationRec ignored;
                if (serverCopyFrom(memberServer, memberWork, 1, ignored) == 0) break;
            }
            member.KYOYULOCK = row.KYOYULOCK;
            UpdateDataListRecord(member, 1, true);
        }
    }
    return r;
}

int TDataSentakuListCtl::SendSharedData(TDataSentakuRec& row, int quiet) {
    if (row.PASNAME.empty() || row.LocalPath.empty()) return 0;
    const std::string server = normalFolder(row.PASNAME);
    const std::string work = normalFolder(row.LocalPath);
    // Without a working copy there is nothing to send, and the server copy stays as it is.
    if (!platform::directoryExists(work)) return 0;
    if (serverCopyTo(server, work, quiet) == 0) return 0;

    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, 1, true);
    // The server's member folders become exactly the members present in the working folder.
    if (mayClearMembers(server, work, false)) {
        for (const std::string& old : memberFolders(server)) {
            ShellDelete(old, ShellOp::Delete, false, false);
            std::this_thread::sleep_for(DeleteSettle);
        }
    }
    if (row.GASSAN == GassanConsolidated || row.GASSAN == GassanBranches) {
        for (TDataListRec& member : row.Children) {
            const std::string memberWork = normalFolder(member.LocalPath);
            if (!holdsCompanyDb(memberWork)) continue;
            if (serverCopyTo(normalFolder(member.PASNAME), memberWork, 1) < 0) break;
            member.KYOYULOCK = row.KYOYULOCK;
            UpdateDataListRecord(member, 1, true);
        }
    }
    return 1;
}

} // namespace morvik
