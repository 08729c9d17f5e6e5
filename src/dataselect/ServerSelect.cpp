#include "dataselect/ServerSelect.h"

#include "dataselect/DataSentakuInternal.h"
#include "platform/Paths.h"
#include "settings/Environment.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvik {

using namespace dsel;

namespace {

// The highest area number a folder name "sv%.4d" can carry.
constexpr int LastAreaNumber = 9999;

std::string areaName(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "sv%.4d", number);
    return buf;
}

} // namespace

std::string FormatServerText(const char* pattern, const std::string& first, const std::string& second) {
    std::string out = pattern;
    std::size_t from = 0;
    for (const std::string* value : {&first, &second}) {
        const std::size_t at = out.find("%s", from);
        if (at == std::string::npos) break;
        out.replace(at, 2, *value);
        from = at + value->size();
    }
    return out;
}

TServerSelect::TServerSelect() {
    // The server selection is offered in stand-alone mode only, where shared data lives on a file server.
    ctl_.ConnectMode = TConnectMode::StandAlone;
    ctl_.ServerListMode = true;
}

std::string TServerSelect::NormalShare(const std::string& folder) {
    const std::string trimmed = TrimWhite(folder);
    if (trimmed.empty()) return {};
    const std::string normal = normalFolder(trimmed);
    return normal.empty() ? std::string("/") : normal;
}

std::string TServerSelect::ShareProblem(const std::string& folder) {
    const std::string share = NormalShare(folder);
    if (share.empty()) return MsgServerFolderBlank;
    // A relative folder would depend on where the program was started from.
    if (fs::path(share).is_relative() || !platform::directoryExists(share))
        return FormatServerText(MsgServerFolderMissing, share);
    // The list and the operator's settings keep paths in Shift_JIS, in columns of fixed width.
    try {
        if (platform::toCp932(share).size() > MaxShareBytes)
            return FormatServerText(MsgServerFolderTooLong, share);
    } catch (const platform::EncodingError&) {
        return FormatServerText(MsgServerFolderBadName, share);
    }
    std::error_code ec;
    fs::directory_iterator it(share, ec);
    if (ec) return FormatServerText(MsgServerFolderUnreadable, share);
    return {};
}

bool TServerSelect::readAreaInfo(const std::string& folder, TDataInfomationRec& info) {
    TDataInfomation::InitDataInfoRec(info);
    if (!platform::fileExists(platform::joinPath(folder, Env().CompanyDbFile))) return false;
    std::unique_ptr<TDataInfomation> data = DM().NewDataInfomation();
    data->Mode = ModeValue(ctl_.ConnectMode);
    return data->ReadIniFile(Env().ServerHost, folder, info);
}

void TServerSelect::fillArea(TDataListRec& row, const TDataInfomationRec& info) {
    TDataListRec filled = row;
    ctl_.FillFromDataInfo(info, filled);
    // Data whose information names nothing (its database could not be read) stays an empty area: a row
    // without a name and without a period would leave the list altogether.
    if (!filled.ENTTEXT.empty()) {
        if (filled.ROWNO == 0) filled.GASSAN = info.GassanKbn;
        filled.UPDATE_LOCK = info.UpdateLock;
        filled.DisplayName = filled.ENTTEXT;
        row = filled;
    }
    row.DATA_STATUS = info.Status == 10 ? 1 : 0;
}

bool TServerSelect::Rebuild(const std::string& share) {
    const std::string s = NormalShare(share);
    if (!ctl_.ServerExecute(1, s, false, TSortKind::Number)) return false;
    const TDataSentakuRecArray built = ctl_.Rows;
    bool ok = true;
    for (TDataSentakuRec area : built) {
        TDataInfomationRec info;
        if (readAreaInfo(area.PASNAME, info)) fillArea(area, info);
        ok = ctl_.UpdateServerDataListRecord(area, 1, true) && ok;
        for (TDataListRec member : area.Children) {
            if (readAreaInfo(member.PASNAME, info)) fillArea(member, info);
            ok = ctl_.UpdateServerDataListChildRecord(member, 1, true) && ok;
        }
    }
    return ok;
}

bool TServerSelect::Load(const std::string& share, bool rebuild, TSortKind sortKind, bool descending) {
    const std::string s = NormalShare(share);
    rows_.clear();
    auto load = [&] {
        if (!ctl_.ServerExecute(0, s, descending, sortKind)) return false;
        // The drive's list may hold the areas of other shares on the same drive.
        for (const TDataSentakuRec& row : ctl_.Rows)
            if (parentFolder(normalFolder(row.PASNAME)) == s) rows_.push_back(row);
        return true;
    };
    if (rebuild && !Rebuild(s)) return false;
    if (!load()) return false;
    if (rows_.empty() && !rebuild) {
        // Nothing listed for this share yet: its folders are read once.
        if (!Rebuild(s)) return false;
        rows_.clear();
        return load();
    }
    return true;
}

std::string TServerSelect::NextAreaPath(const std::string& share) {
    const std::string s = NormalShare(share);
    const std::string first = ctl_.NextServerFolderName(s, 1);
    int number = numberOf(first.size() > 2 ? first.substr(2) : std::string());
    if (number <= 0) number = 1;
    // A folder of that name made without the list (by hand, or by another computer since the list was
    // read) is never taken over: the next free number is used.
    while (number <= LastAreaNumber && fs::exists(platform::joinPath(s, areaName(number))))
        ++number;
    if (number > LastAreaNumber) return {};
    return platform::joinPath(s, areaName(number));
}

bool TServerSelect::CreateArea(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    if (path.empty() || !fs::create_directory(path, ec) || ec) {
        error = FormatServerText(MsgCreateFolderFailed, path);
        return false;
    }
    TDataListRec row;
    TDataSentakuListCtl::InitDataListRec(row, path);
    row.NETDRIVE = 1;
    row.ENTTEXT = NewAreaName;
    row.DisplayName = row.ENTTEXT;
    row.PeriodText = "～";
    ctl_.UpdateServerDataListRecord(row, 1, true);
    return true;
}

std::string TServerSelect::ChoiceProblem(const TDataListRec& row) {
    if (row.ROWNO > 0 || row.GASSAN == GassanMember) return MsgServerMemberChosen;
    const std::string folder = normalFolder(row.PASNAME);
    if (!platform::directoryExists(folder)) return FormatServerText(MsgServerAreaMissing, folder);
    TDataInfomationRec info;
    if (row.DATA_STATUS == 1 || (readAreaInfo(folder, info) && info.Status == 10))
        return FormatServerText(MsgServerAreaDamaged, folder);
    // Two catalogue rows on one server copy would each send their own working copy over the other's.
    TDataSentakuListCtl catalogue;
    catalogue.ConnectMode = TConnectMode::StandAlone;
    catalogue.SetDataPlace(0);
    if (catalogue.IsDataPathToroku(folder)) return FormatServerText(MsgServerAreaRegistered, folder);
    return {};
}

} // namespace morvik
