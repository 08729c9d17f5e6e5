#pragma once
// A season's exports in one run: every data set of the catalogue that the operator may export, each to a
// file of its own in one folder, by a small pool of worker processes.
//
// The operator logs in once, in the coordinating process, which keeps the login for the whole run (the
// catalogue's login procedure lets an operator hold one login at a time). The workers are forked before
// this process touches the database client, so none of them inherits a connection or the engine's
// threads, and they are reachable only from here: a worker takes the login's values from its parent over
// a private socket and never asks for, or holds, the password. Each worker connects the catalogue once,
// reads the operator's settings and then runs the road of one data set after another, the road a single
// batch run takes (ExportDataSet): the data set marked in use while the worker holds it and free
// afterwards, the file written whole or not at all.
//
// A stop request (SIGINT, SIGTERM, SIGHUP to the coordinator) stops handing out data sets and asks each
// worker to stop; a worker abandons its export between two rows, releases the data set and ends. The
// data sets not begun are reported as not run; the login entry goes when the coordinator ends.

#include "app/ExportRun.h"
#include "dataselect/DataSetUse.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvik {

class TDataSentakuListCtl;

// How one data set of the season ended.
enum class TSeasonOutcome {
    Written,     // the file was written
    NoAsset,     // the data set holds no depreciable asset: nothing to export, no file
    Failed,      // the export failed; the message says why
    Skipped,     // the operator may not export it (the reason says why)
    Interrupted, // a stop request ended its export; no file
    NotRun,      // a stop request, or the loss of every worker, came before it was begun
};

// One data set of the season.
struct TSeasonEntry {
    int Place = 0; // the data place (client mode), 0 for the standard place
    int Rec = 0;   // the catalogue number (the parent's for a member)
    int RowNo = 0; // the member number; 0 for a parent row
    std::string Code;
    std::string Name;
    std::string Folder; // the folder the data set is opened in
    std::string File;   // the file proposed for it, a full path in the output folder
    TSeasonOutcome Outcome = TSeasonOutcome::NotRun;
    TDataSetRefusal Reason = TDataSetRefusal::None; // why it was skipped
    std::string Message;                            // what the run said, lines joined by "\n"
    double Seconds = 0;                             // the time its road took
};

struct TSeasonProgress {
    int Done = 0;                     // data sets of the run that have ended
    int Total = 0;                    // data sets to run (the skipped ones are not counted)
    std::vector<std::string> Running; // names of the data sets being exported now
    double Elapsed = 0;
    double Remaining = -1; // estimated seconds still to go; -1 before anything ended
};

struct TSeasonOptions {
    std::string ExePath;      // the program; AppInfo.ini is read from its folder
    std::string OutDir;       // the folder that receives the files; made when missing
    std::string OperatorCode; // the operator code as typed at a login
    // Reads the operator's password, once, after the workers are forked (so that none of them ever holds
    // it) and just before the login; nullopt when it cannot be read (the reader said why).
    std::function<std::optional<std::string>()> ReadPassword;
    int ConnectKind = -1;   // as TBatchExportOptions::ConnectKind
    std::string ServerHost; // as TBatchExportOptions::ServerHost
    int Jobs = 0;           // worker processes; 0: one per processor
    // Called when a data set begins or ends and a few times a second between, in the coordinator.
    std::function<void(const TSeasonProgress&)> OnProgress;
};

struct TSeasonSummary {
    std::string OutDir;
    int Jobs = 0;
    double Seconds = 0;
    bool Interrupted = false;
    // Failed when the run could not begin (its messages were shown), or when any data set failed, was
    // interrupted or was not run; Created otherwise (written, no asset or skipped).
    TResultCode Code = TResultCode::Failed;
    std::vector<TSeasonEntry> Entries;
};

// The most worker processes a run starts.
inline constexpr int MaxSeasonJobs = 64;

// The whole run. Messages that stop it before the first data set go through the dialog seam; what each
// data set's road says is kept in its entry. Must be called before this process uses the database client
// (the workers are forked first); otherwise the run fails with a message.
TSeasonSummary RunSeasonExport(const TSeasonOptions& options);

// The season's list: every data set of the catalogue (parents in catalogue order, each followed by its
// members; in client mode the data places the operator can choose, in their order) with its folder, its
// file in `outDir` (named for every data set of the list together, so a name does not depend on which of
// the others may be exported) and, for one the operator may not export, Skipped with the catalogue's
// reason. `user` says who asks. False when the catalogue could not be read (shown).
bool PlanSeason(TDataSentakuListCtl& ctl, const TDataSetUser& user, const std::string& outDir,
                std::vector<TSeasonEntry>& entries);

// The outcome of a data set's road: `stopped` when a stop request was noticed during it. A refusal of the
// road (status, right, version, kind) is Skipped with its reason in `reason`.
TSeasonOutcome SeasonOutcomeOf(const TDataSetRoad& road, bool stopped, TDataSetRefusal& reason);

// Stable names of outcomes and reasons, as scripts read them ("written", "no-asset", ...; "kind",
// "in-use", ...; "" for TDataSetRefusal::None).
const char* SeasonOutcomeKey(TSeasonOutcome outcome);
const char* DataSetRefusalKey(TDataSetRefusal reason);

// The summary as one JSON object: out_dir, jobs, seconds, interrupted, exit_status, counts per outcome and
// data_sets (per data set: folder, code, name, file (null unless written), outcome, reason, message,
// seconds).
std::string SeasonSummaryJson(const TSeasonSummary& summary);

// The progress line, at most `columns` terminal columns wide (a wide character takes two): data sets
// done of all, the names being exported, the time elapsed and the time left.
std::string SeasonProgressLine(const TSeasonProgress& progress, int columns);

} // namespace morvik
