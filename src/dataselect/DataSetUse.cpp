/*
 * Decides whether a catalogue row or a data status refuses a data set, and words that refusal.
 * CatalogueRefusal checks the row in a fixed order and returns the first reason that applies.
 * StatusRefusal maps a status number to a reason. DataSetRefusalText turns a reason into the
 * sentence shown to the operator.
 */
#include "dataselect/DataSetUse.h"

#include "dataselect/DataSelect.h"

namespace morvik {
namespace {

// Fills the first "%s" of MsgStatusRefused with the catalogue's wording of `status`.
std::string statusRefused(int status) {
    std::string text = MsgStatusRefused;
    text.replace(text.find("%s"), 2, TDataSentakuListCtl::StatusText(status));
    return text;
}

} // namespace

// Because the order is fixed, a row that is both damaged and locked by another operator reports
// Damaged.
TDataSetRefusal CatalogueRefusal(const TDataListRec& row, const TDataSetUser& user,
                                 const TDataListRec* parent) {
    if (!RowHasData(row)) return TDataSetRefusal::NoData;
    if (row.DATATYPE != 1 && row.DATATYPE != 3) return TDataSetRefusal::Kind;
    if (row.VER_MAJOR != user.SupportedMajorVersion) return TDataSetRefusal::Version;
    if (row.DATA_STATUS == 1) return TDataSetRefusal::Damaged;
    // Shared data is worked on in a received copy only; a member lives in its parent's copy.
    const TDataListRec& holder = parent ? *parent : row;
    if (holder.NETDRIVE == 1 && holder.KYOYULOCK != 1) return TDataSetRefusal::NotReceived;
    // The lock column keeps the operator's number within the group.
    const int groupBase = user.CatalogueGroupId * 10000;
    const int own = groupBase > 0 ? user.OperatorCode % groupBase : user.OperatorCode;
    if (row.DATALOCK != 0 && row.DATALOCK != own) return TDataSetRefusal::Locked;
    return TDataSetRefusal::None;
}

TDataSetRefusal StatusRefusal(int status) {
    switch (status) {
    case 0:
    case 1:
        return TDataSetRefusal::None;
    case 2:
        return TDataSetRefusal::InUse;
    case 3:
        return TDataSetRefusal::Locked;
    case 10:
        return TDataSetRefusal::Damaged;
    default:
        return TDataSetRefusal::Busy;
    }
}

std::string DataSetRefusalText(TDataSetRefusal reason, int status) {
    switch (reason) {
    case TDataSetRefusal::None:
        return {};
    case TDataSetRefusal::NoData:
        return "このフォルダには財務データがありません。";
    case TDataSetRefusal::Kind:
        return "法人・医療法人以外のデータは連動できません。";
    case TDataSetRefusal::Version:
        return "このプログラムで処理できないデータバージョンです。";
    case TDataSetRefusal::NotReceived:
        return MsgStoredOnServer;
    case TDataSetRefusal::Rights:
        return "このデータを扱う権限がありません。";
    case TDataSetRefusal::Damaged:
        // A status below 2 (not given, or free) names the reason's own state instead. For example,
        // Damaged with status 0 reads as state 10.
        return statusRefused(status >= 2 ? status : 10);
    case TDataSetRefusal::Locked:
        return statusRefused(status >= 2 ? status : 3);
    case TDataSetRefusal::InUse:
        return statusRefused(status >= 2 ? status : 2);
    case TDataSetRefusal::Busy:
        return status >= 2 ? statusRefused(status) : "このデータは、他の処理中のため処理が行えません。";
    }
    return {};
}

} // namespace morvik
