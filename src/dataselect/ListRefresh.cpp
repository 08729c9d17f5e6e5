// The list refresh of the selection dialog: each catalogue row brought in step with what its data folder
// holds now (the data set's information, its members, or nothing any more).

#include "dataselect/z5DataSentaku.h"

#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "dataselect/MessageForm.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <filesystem>
#include <memory>
#include <string>

namespace morvik {

namespace {

namespace fs = std::filesystem;

bool isEmptyAreaName(const std::string& name) {
    return name.empty() || name == EmptyAreaName || name == NewAreaName;
}

// Whether the folder's company database is there: on the server's disk in client mode, here otherwise.
bool databaseThere(const std::string& folder, TConnectMode connectMode) {
    const std::string file = platform::joinPath(folder, Env().CompanyDbFile);
    if (connectMode == TConnectMode::Client) return DM().FExist(file, 1);
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// Information that describes a data set: read, and neither unreadable (0) nor damaged (10).
bool usable(bool read, const TDataInfomationRec& info) {
    return read && info.Status != 0 && info.Status != 10;
}

// The flag and the description the catalogue was just given also go into the folder's own information
// file, so that both say the same the next time either is read.
void writeBack(TDataInfomation& data, const std::string& folder, const TDataInfomationRec& info) {
    data.WriteIniValue(folder, kSectionDataSts, false, std::to_string(info.UpdateLock), "UPDATE_LOCK");
    data.WriteIniFile(folder, kSectionDataInfo, info);
}

} // namespace

bool TDataSentakuListCtl::RefreshListRow(TDataSentakuRec& row, bool& membersDamaged) {
    membersDamaged = false;
    if (row.DATA_STATUS == 1) return true;
    std::error_code ec;
    // Shared data kept on the server has no working copy: its database is looked for on the server, and its
    // row is written when it is received.
    const bool stored = row.NETDRIVE == 1 && row.KYOYULOCK == 0;
    const std::string folder = stored ? row.PASNAME : LocalDataPath(row);
    const bool exists = databaseThere(folder, ConnectMode);
    if (exists && stored) return true;
    if (stored && ConnectMode != TConnectMode::Client && !fs::is_directory(folder, ec)) {
        // A share that cannot be reached says nothing about the data on it: the row keeps what it knows.
        TMessageBox box;
        box.Caption = MsgStatusCaption;
        box.Lines = {"【共有データパス】", row.PASNAME};
        box.Text = MsgServerUnreachable;
        box.Show();
        return true;
    }

    if (exists) {
        std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
        TDataInfomationRec info;
        TDataInfomation::InitDataInfoRec(info);
        if (!data->ReadIniFile(Env().ServerHost, folder, info)) {
            if (Env().DamagedDataFlag) row.DATA_STATUS = 1;
            return true;
        }
        if (data->UsesInformationFile()) writeBack(*data, folder, info);
        const std::string name = row.ENTTEXT;
        FillFromDataInfo(info, row);
        if (!name.empty()) {
            row.ENTTEXT = name;
            row.DisplayName = name;
        }
        row.GASSAN = info.GassanKbn;
        if (!UpdateDataListRecord(row, 0, true)) return false;
        const int rebuilt = RebuildMembers(row);
        membersDamaged = rebuilt < 0;
        return rebuilt != 0;
    }

    // The database was removed by hand: a status file left behind goes (never the folder), and the row no
    // longer lists data.
    if (ConnectMode != TConnectMode::Client && row.NETDRIVE != 1) {
        const std::string statusFile = TDataInfomation::InformationFilePath(folder);
        if (fs::is_regular_file(statusFile, ec)) fs::remove(statusFile, ec);
    }
    if (isEmptyAreaName(row.ENTTEXT)) return true;
    const TDataSentakuRec before = row;
    InitDataListRec(row, before.PASNAME);
    row.REC = before.REC;
    row.NETDRIVE = before.NETDRIVE;
    if (before.NETDRIVE == 1) {
        row.ENTTEXT = EmptyAreaName;
        row.DisplayName = EmptyAreaName;
        row.KYOYULOCK = 1;
    }
    if (!before.Children.empty() && !DeleteDataListChildRecord(before, true)) return false;
    return UpdateDataListRecord(row, 1, true);
}

int TDataSentakuListCtl::RebuildMembers(TDataSentakuRec& parent) {
    if (parent.ROWNO > 0 || parent.GASSAN == GassanMember) return 1;
    if (parent.NETDRIVE == 1 && parent.KYOYULOCK != 1) return 1;
    // The server's folders cannot be listed from here: in client mode the members stay as they are.
    if (ConnectMode == TConnectMode::Client) return 1;
    for (const TDataListRec& member : parent.Children)
        if (member.DATA_STATUS == 1) return -1;

    if (!parent.Children.empty() && !DeleteDataListChildRecord(parent, true)) return 0;
    parent.Children.clear();
    parent.ChildCount = 0;
    if (parent.GASSAN != GassanConsolidated && parent.GASSAN != GassanBranches) return 1;

    const std::string work = LocalDataPath(parent);
    std::unique_ptr<TDataInfomation> data = NewDataInfo(ConnectMode);
    const std::vector<std::string> names = ListSubFolderNames(work);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string sub = platform::joinPath(work, names[i]);
        if (!databaseThere(sub, ConnectMode)) continue;
        TDataListRec member;
        InitDataListRec(member, platform::joinPath(parent.PASNAME, names[i]));
        member.REC = parent.REC;
        member.ROWNO = static_cast<int>(i) + 1;
        member.NETDRIVE = parent.NETDRIVE;
        member.KYOYULOCK = parent.KYOYULOCK;
        member.GASSAN = GassanMember;

        TDataInfomationRec info;
        TDataInfomation::InitDataInfoRec(info);
        const bool read = data->ReadIniFile(Env().ServerHost, sub, info);
        FillFromDataInfo(info, member);
        member.KYOYULOCK = parent.KYOYULOCK;
        if (usable(read, info)) {
            if (!UpdateDataListRecord(member, 1, true)) return 0;
            writeBack(*data, sub, info);
        } else {
            // A member that cannot be read still shows where it belongs: it takes its parent's facts.
            if (isEmptyAreaName(member.ENTTEXT)) {
                member.ENTTEXT = "破損データ";
                member.SHOUGOU = parent.SHOUGOU;
                member.NENDO = parent.NENDO;
                member.KISHU = parent.KISHU;
                member.KIMATU = parent.KIMATU;
                member.PeriodText = parent.PeriodText;
                member.DATATYPE = parent.DATATYPE;
                member.CODETYPE = parent.CODETYPE;
                member.TANTOU = parent.TANTOU;
                member.VER_MAJOR = parent.VER_MAJOR;
                member.VER_MINOR1 = parent.VER_MINOR1;
                member.VER_MINOR2 = parent.VER_MINOR2;
                member.VER_TEXT = parent.VER_TEXT;
                member.DisplayName = parent.ENTTEXT;
            }
            member.DATA_STATUS = 1;
            if (!UpdateDataListRecord(member, 1, true)) return 0;
        }
        parent.Children.push_back(std::move(member));
    }
    parent.ChildCount = static_cast<int>(parent.Children.size());
    return 1;
}

} // namespace morvik
