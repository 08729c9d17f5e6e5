// Commands of the selection dialog that change a data set's state: the lock column of client mode and the
// new-data command.

#include "dataselect/DataSelect.h"

#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "dataselect/MessageForm.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace morvik {

namespace {

namespace fs = std::filesystem;

// The lock number of this operator as the catalogue keeps it: the code without the group's base.
int ownLockNumber() {
    const long long base = static_cast<long long>(Env().CatalogueGroupId) * 10000;
    return static_cast<int>(base > 0 ? Env().OperatorCode % base : Env().OperatorCode);
}

void showOtherOperatorsLock(const std::string& folder, const TDataInfomationRec& info) {
    TMessageBox form = TMessageBox::StatusForm(folder, info.OpCode, info.OpName, MsgLockedByOtherOperator);
    form.Caption = "ロックデータの状態";
    form.Show();
}

// Writes the row's lock; a row without a registered path would write over every such row.
bool writeLock(TDataSentakuListCtl& ctl, const TDataListRec& row) {
    if (TrimWhite(row.PASNAME).empty()) {
        showMessage(MsgKind::Error, MsgBadDataFolderPath, MsgButtons::Ok);
        return false;
    }
    return ctl.UpdateDataListRecord(row, 0, true);
}

} // namespace

TLockOutcome ClickLockColumn(TDataSentakuListCtl& ctl, TDataListRec& row) {
    const std::string folder = TDataSentakuListCtl::LocalDataPath(row);
    TDataSelectChecks checks(ctl.ConnectMode);
    TDataInfomationRec info;
    TDataInfomation::InitDataInfoRec(info);
    const int s = checks.StatusCheck(folder, true, false, &info);
    if (s == 0) return TLockOutcome::Unchanged;
    if (s != 1 && s != 3) {
        ShowStatusRefusal(folder, info);
        return TLockOutcome::Refused;
    }
    // A lock is only ever lifted by its owner; the data's own state decides, not the row as it was loaded
    // (another operator may have locked or unlocked it since).
    const bool lockedByOther = s == 3 && info.OpCode != Env().OperatorCode;
    if (lockedByOther) {
        showOtherOperatorsLock(folder, info);
        return TLockOutcome::Refused;
    }
    const bool unlock = row.DATALOCK != 0 || s == 3;
    TDataListRec changed = row;
    changed.DATALOCK = unlock ? 0 : ownLockNumber();
    if (!writeLock(ctl, changed)) return TLockOutcome::Unchanged;
    auto data = NewDataInfo(ctl.ConnectMode);
    data->SetDataStatus(folder, unlock ? 1 : 3);
    row.DATALOCK = changed.DATALOCK;
    return unlock ? TLockOutcome::Unlocked : TLockOutcome::Locked;
}

int CreateNewData(TDataSentakuListCtl& ctl, TDataSentakuRec& row, const std::string& folder,
                  bool folderCreated, long long windowHandle) {
    auto data = NewDataInfo(ctl.ConnectMode);
    const std::string statusFile = TDataInfomation::InformationFilePath(folder);
    std::error_code ec;
    const bool hadStatusFile = fs::exists(statusFile, ec);
    // Held while the data-creation process runs: a mark that a crash leaves is known as stale afterwards.
    const std::string lockFile = TDataInfomation::LockFilePath(folder);
    const bool hadLockFile = fs::exists(lockFile, ec);
    std::optional<TDataInfomationWorkingMark> creating;
    creating.emplace(data->SetWorkingStatus(folder, StatusNewData));
    const bool lockRow = ctl.ConnectMode == TConnectMode::Client;
    if (lockRow) {
        TDataListRec locked = row;
        locked.DATALOCK = ownLockNumber();
        if (writeLock(ctl, locked)) row.DATALOCK = locked.DATALOCK;
    }

    int result = -1;
    const TProcessLaunchHook& launch = appState().hooks.ProcessLaunch;
    if (launch) {
        const std::string params = "DataPath=" + folder + "\rDataListRec=" + std::to_string(row.REC) +
                                   "\rPHandle=" + std::to_string(windowHandle);
        result = launch(ProcessKihonWiz, 1, params, nullptr);
    }

    if (result == 1) {
        data->SetDataStatus(folder, 1);
        bool membersDamaged = false;
        row.DATALOCK = 0;
        ctl.RefreshListRow(row, membersDamaged);
    } else if (!hadStatusFile) {
        // Nothing was created: the folder goes back to what it was, so the row still offers new data.
        creating.reset();
        if (!hadLockFile) fs::remove(lockFile, ec);
        fs::remove(statusFile, ec);
        if (folderCreated && fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
    } else {
        data->SetDataStatus(folder, 1);
    }
    if (lockRow && row.DATALOCK != 0) {
        TDataListRec unlocked = row;
        unlocked.DATALOCK = 0;
        if (writeLock(ctl, unlocked)) row.DATALOCK = 0;
    }
    return result;
}

int AssignSharedArea(TDataSentakuListCtl& ctl, TDataSentakuRec& row, const std::string& dataFolder,
                     const std::string& dataName) {
    const std::string work = TDataSentakuListCtl::LocalDataPath(row);
    row.NETDRIVE = 1;
    row.PASNAME = dataFolder;
    row.ENTTEXT = dataName;
    row.DisplayName = dataName;
    int result = 0;
    try {
        result = ctl.ReceiveSharedData(row, 0);
    } catch (...) {
        ctl.PrepareSharedRow(work, row);
        throw;
    }
    // A receive that did not happen leaves the area free for whoever takes it next.
    if (result == 0) NewDataInfo(ctl.ConnectMode)->SetShareStatus(dataFolder, 1);
    ctl.PrepareSharedRow(work, row);
    return result;
}

} // namespace morvik
