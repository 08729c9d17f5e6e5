// The season's list of data sets and the outcome of each data set's road.
#include "app/ExportFileNames.h"
#include "app/SeasonRun.h"
#include "dataselect/DataPlaces.h"
#include "dataselect/DataSelect.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"

#include <cstdio>

namespace morvik {

// Lists the season's data sets: each data place's list is run, every row with data and each of its
// member rows becomes an entry, and refused ones are marked Skipped before file names are
// assigned.
bool PlanSeason(TDataSentakuListCtl& ctl, const TDataSetUser& user, const std::string& outDir,
                std::vector<TSeasonEntry>& entries) {
    entries.clear();
    // Any ConnectMode but 1 uses place 0 alone; ConnectMode 1 replaces it with the REC of every
    // loaded place.
    std::vector<int> places = {0};
    if (user.ConnectMode == 1) {
        places.clear();
        for (const TDataPlace& place : LoadDataPlaces())
            places.push_back(place.REC);
        // Place 0 is always offered; an empty list means the places could not be read (shown).
        if (places.empty()) return false;
    }

    std::vector<TExportNameFacts> names;
    ctl.ConnectMode = ConnectModeOf(user.ConnectMode);
    for (const int place : places) {
        ctl.SetDataPlace(place);
        // A list that cannot be run ends the whole plan with false, leaving whatever entries
        // earlier places added.
        if (!ctl.Execute(0, TSortKind::Number, {}, false)) return false;
        char prefix[16] = "";
        // DataPlaceRec 3 gives the prefix "P03-" (the precision pads to two digits); place 0 gives
        // none.
        if (ctl.DataPlaceRec > 0) std::snprintf(prefix, sizeof prefix, "P%.2d-", ctl.DataPlaceRec);
        auto add = [&](const TDataListRec& row, const TDataListRec* parent) {
            if (!RowHasData(row)) return;
            TSeasonEntry e;
            e.Place = ctl.DataPlaceRec;
            e.Rec = row.REC;
            e.RowNo = row.ROWNO;
            e.Code = row.DATACODE;
            // The name falls back to SHOUGOU when ENTTEXT is blank after trimming.
            e.Name = FullTrim(row.ENTTEXT).empty() ? row.SHOUGOU : row.ENTTEXT;
            e.Folder = row.LocalPath;
            // parent is null for a top-level row and the enclosing row for a member, so the
            // refusal check sees which row a member belongs to.
            e.Reason = CatalogueRefusal(row, user, parent);
            if (e.Reason != TDataSetRefusal::None) {
                e.Outcome = TSeasonOutcome::Skipped;
                e.Message = displayText(DataSetRefusalText(e.Reason));
            }
            entries.push_back(std::move(e));
            // names grows in step with entries, so the file name at index i belongs to entries[i].
            names.push_back(ExportNameFactsOf(row, prefix));
        };
        // A row is added before its members, which keeps the members right after it in the list.
        for (const TDataSentakuRec& row : ctl.Rows) {
            add(row, nullptr);
            for (const TDataListRec& member : row.Children)
                add(member, &row);
        }
    }
    // The names are proposed over the list of every place at once, not place by place.
    const std::vector<std::string> files = ProposedExportFileNames(names);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].File = platform::joinPath(outDir, files[i]);
    return true;
}

TSeasonOutcome SeasonOutcomeOf(const TDataSetRoad& road, bool stopped, TDataSetRefusal& reason) {
    // reason is reset first, so the Written and NoAsset outcomes always come back with no refusal.
    reason = TDataSetRefusal::None;
    switch (road.Code) {
    case TResultCode::Created:
        return TSeasonOutcome::Written;
    case TResultCode::Stopped:
        return TSeasonOutcome::NoAsset;
    case TResultCode::Failed:
        break;
    }
    // What only the data set could tell refuses it as the catalogue would have: the operator may not
    // export it, which is no failure of the run.
    if (road.RefusedStatus != 0) reason = StatusRefusal(road.RefusedStatus);
    switch (road.Opened) {
    case TOpenDataResult::NoRight:
        reason = TDataSetRefusal::Rights;
        break;
    case TOpenDataResult::VersionTooOld:
    case TOpenDataResult::VersionUnsupported:
        reason = TDataSetRefusal::Version;
        break;
    case TOpenDataResult::KindUnsupported:
        reason = TDataSetRefusal::Kind;
        break;
    case TOpenDataResult::Opened:
    case TOpenDataResult::InfoUnreadable:
        break;
    }
    // A Failed road opened as VersionTooOld is Skipped for Version whether or not a stop came;
    // with no reason it is Interrupted when stopped and Failed otherwise.
    if (reason != TDataSetRefusal::None) return TSeasonOutcome::Skipped;
    return stopped ? TSeasonOutcome::Interrupted : TSeasonOutcome::Failed;
}

const char* SeasonOutcomeKey(TSeasonOutcome outcome) {
    switch (outcome) {
    case TSeasonOutcome::Written:
        return "written";
    case TSeasonOutcome::NoAsset:
        return "no-asset";
    case TSeasonOutcome::Failed:
        return "failed";
    case TSeasonOutcome::Skipped:
        return "skipped";
    case TSeasonOutcome::Interrupted:
        return "interrupted";
    case TSeasonOutcome::NotRun:
        return "not-run";
    }
    // Reached only by a value outside the enum, such as an integer cast from a worker's message.
    return "failed";
}

const char* DataSetRefusalKey(TDataSetRefusal reason) {
    switch (reason) {
    case TDataSetRefusal::None:
        // An entry with no refusal thus shows an empty reason in the summary.
        return "";
    case TDataSetRefusal::NoData:
        return "no-data";
    case TDataSetRefusal::Kind:
        return "kind";
    case TDataSetRefusal::Version:
        return "version";
    case TDataSetRefusal::Damaged:
        return "damaged";
    case TDataSetRefusal::Locked:
        return "locked";
    case TDataSetRefusal::NotReceived:
        return "not-received";
    case TDataSetRefusal::InUse:
        return "in-use";
    case TDataSetRefusal::Busy:
        return "busy";
    case TDataSetRefusal::Rights:
        return "rights";
    }
    return "";
}

} // namespace morvik
