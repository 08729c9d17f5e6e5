/*
 * Runs a data-selection dialog's logic. It parses "name=value" parameter lines, loads and stores
 * each operator's search conditions in KENSAKUJYOKEN, filters catalogue rows into a flat grid of
 * parents each followed by its members, checks a data folder's status, and builds the answer lines
 * handed back. TDataSelection holds the shared state: Open merges stored and caller conditions,
 * then calls Reload, which takes rows from ctl_ and rebuilds display_. Every grid accessor maps a
 * grid row through display_ into rows_. Select or CreateNewData fills choice_, the shared-data
 * actions work on the grid row's parent, and StoreOnClose keeps only the sort and data place
 * before writing the system definitions.
 */
#include "dataselect/DataSelect.h"

#include "database/fb/FbQuery.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "dataselect/MessageForm.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <cstdio>
#include <filesystem>

namespace morvik {

namespace {

// Accepts only text that trims to a whole integer. "12 " trims to "12" and parses, while "12a"
// stops after 2 of its 3 characters and fails. The invalid-argument and out-of-range exceptions of
// stol become false, and out is written only on success.
bool parseInt(const std::string& text, int& out) {
    const std::string t = TrimWhite(text);
    if (t.empty()) return false;
    try {
        std::size_t used = 0;
        const long v = std::stol(t, &used);
        if (used != t.size()) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces only the first "%s". A pattern without one is returned unchanged, and a "%s" inside
// value is not expanded again because the search is done once, before the replacement.
std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

} // namespace

// Missing or unparsable settings keep the defaults of TDataSentakuParams. Only SyoriType can
// throw.
TDataSentakuParams ParseDataSentakuParams(const std::vector<std::string>& lines) {
    TDataSentakuParams p;
    // The first line whose text before its first '=' equals name exactly, in length and case,
    // wins. Later duplicates are ignored, and a line without '=' never matches.
    auto value = [&lines](const std::string& name, std::string& out) {
        for (const std::string& line : lines) {
            const auto eq = line.find('=');
            if (eq != std::string::npos && line.compare(0, eq, name) == 0) {
                out = line.substr(eq + 1);
                return true;
            }
        }
        return false;
    };
    std::string v;
    if (value("SyoriType", v)) {
        int type = 0;
        if (parseInt(v, type)) {
            // A numeric SyoriType outside 0..5 throws instead of being clamped. A non-numeric one
            // is ignored and leaves the default.
            if (type < 0 || type > 5) throw EDataSentakuParam(MsgSyoriTypeRange);
            p.SyoriType = type;
        }
    }
    // parseInt writes FormStyle only on success, so bad text leaves the default in place.
    if (value("FormStyle", v)) parseInt(v, p.FormStyle);
    // The mere presence of JyokenSet, even with an empty value, turns the caller's conditions on.
    // DataType, CodeType and DataVerMajor are read only in that case.
    if (value("JyokenSet", v)) {
        p.JyokenSet = true;
        p.Conditions.JYOKENUSE = 1;
        // A DataType or CodeType that is present but unparsable is reset to 0. For CODETYPE, 0
        // means no code filter in RowListed, which filters only on values above 0.
        if (value("DataType", v) && !parseInt(v, p.Conditions.DATATYPE)) p.Conditions.DATATYPE = 0;
        if (value("CodeType", v) && !parseInt(v, p.Conditions.CODETYPE)) p.Conditions.CODETYPE = 0;
        if (value("DataVerMajor", v)) {
            // The version is trimmed because RowListed compares it as text with the decimal major
            // version. Giving a version always clears SEIHINNAME.
            p.Conditions.DATAVER = TrimWhite(v);
            p.Conditions.SEIHINNAME.clear();
        }
    }
    return p;
}

bool LoadKensakuJyoken(int opCode, int listType, TDataKensakuRec& rec) {
    // rec is reset and then keyed, so when no row exists or the read fails the caller still gets a
    // default record carrying OPCODE and LISTTYPE. The result is true only if the operation
    // succeeded and a row was found.
    rec = TDataKensakuRec{};
    rec.OPCODE = opCode;
    rec.LISTTYPE = listType;
    bool found = false;
    TDM& dm = DM();
    const bool ok = RunModuleOp(
        dm.IBTransactionDEF, TOpKind::Read, "TDataListKensakuBox.LoadJyoken",
        "検索条件の読込に失敗しました。", TOpFailure::Report, [&] {
            FbQuery q(dm.IBTransactionDEF);
            q.setSql("SELECT JYOKENUSE, DATATYPE, CODETYPE, DATACODE, DATANAME, TANTO, DATAVER, SEIHINNAME, "
                     "VERHIKAKU, SORTCOL, SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE = :OPCODE AND LISTTYPE = "
                     ":LISTTYPE");
            q.setInteger("OPCODE", opCode);
            q.setInteger("LISTTYPE", listType);
            q.open();
            if (q.next()) {
                found = true;
                rec.JYOKENUSE = q.asInteger(0);
                rec.DATATYPE = q.asInteger(1);
                rec.CODETYPE = q.asInteger(2);
                rec.DATACODE = q.asText(3);
                rec.DATANAME = q.asText(4);
                rec.TANTO = q.asInteger(5);
                rec.DATAVER = q.asText(6);
                rec.SEIHINNAME = q.asText(7);
                rec.VERHIKAKU = q.asInteger(8);
                // A NULL sort column becomes -1, the lowest value Open keeps when it clamps to
                // -1..6.
                rec.SORTCOL = q.isNull(9) ? -1 : q.asInteger(9);
                rec.SORTTYPE = q.asInteger(10);
            }
            q.close();
        });
    return ok && found;
}

bool StoreKensakuJyoken(const TDataKensakuRec& rec) {
    TDM& dm = DM();
    // UPDATE OR INSERT ... MATCHING (OPCODE, LISTTYPE) keeps one row per operator and list type:
    // an existing row is replaced, otherwise one is inserted. Failures are reported by
    // RunModuleOp, and its result is returned.
    return RunModuleOp(dm.IBTransactionDEF, TOpKind::Write, "TDataListKensakuBox.SaveJyoken",
                       "検索条件の保存に失敗しました。", TOpFailure::Report, [&] {
                           FbQuery q(dm.IBTransactionDEF);
                           q.setSql(
                               "UPDATE OR INSERT INTO KENSAKUJYOKEN (OPCODE, LISTTYPE, JYOKENUSE, DATATYPE, "
                               "CODETYPE, DATACODE, DATANAME, TANTO, DATAVER, SEIHINNAME, VERHIKAKU, "
                               "SORTCOL, SORTTYPE) VALUES (:OPCODE, :LISTTYPE, :JYOKENUSE, :DATATYPE, "
                               ":CODETYPE, :DATACODE, :DATANAME, :TANTO, :DATAVER, :SEIHINNAME, "
                               ":VERHIKAKU, :SORTCOL, :SORTTYPE) MATCHING (OPCODE, LISTTYPE)");
                           q.setInteger("OPCODE", rec.OPCODE);
                           q.setInteger("LISTTYPE", rec.LISTTYPE);
                           q.setInteger("JYOKENUSE", rec.JYOKENUSE);
                           q.setInteger("DATATYPE", rec.DATATYPE);
                           q.setInteger("CODETYPE", rec.CODETYPE);
                           q.setText("DATACODE", rec.DATACODE);
                           q.setText("DATANAME", rec.DATANAME);
                           q.setInteger("TANTO", rec.TANTO);
                           q.setText("DATAVER", rec.DATAVER);
                           q.setText("SEIHINNAME", rec.SEIHINNAME);
                           q.setInteger("VERHIKAKU", rec.VERHIKAKU);
                           q.setInteger("SORTCOL", rec.SORTCOL);
                           q.setInteger("SORTTYPE", rec.SORTTYPE);
                           q.execute();
                           q.close();
                       });
}

// Keeps the record's keys and sort settings and resets every filter value, JYOKENUSE included, to
// the defaults of TDataKensakuRec.
void ClearConditionValues(TDataKensakuRec& rec) {
    TDataKensakuRec empty;
    empty.OPCODE = rec.OPCODE;
    empty.LISTTYPE = rec.LISTTYPE;
    empty.SORTCOL = rec.SORTCOL;
    empty.SORTTYPE = rec.SORTTYPE;
    rec = empty;
}

bool RowListed(const TDataListRec& row, const TDataKensakuRec& c) {
    // When conditions are not in use, every row is listed. Otherwise each condition that is set
    // must hold.
    if (c.JYOKENUSE != 1) return true;
    // DataTypeCompanyKinds accepts rows of data type 1 or 3 together. Any other positive filter
    // needs an exact match.
    if (c.DATATYPE == DataTypeCompanyKinds) {
        if (row.DATATYPE != 1 && row.DATATYPE != 3) return false;
    } else if (c.DATATYPE > 0 && row.DATATYPE != c.DATATYPE) {
        return false;
    }
    if (c.CODETYPE > 0 && row.CODETYPE != c.CODETYPE) return false;
    // The code filter is a prefix match that ignores ASCII case, so "ab" matches "AB12". A row
    // code shorter than the filter is taken whole by substr.
    if (!c.DATACODE.empty() &&
        !equalsIgnoringAsciiCase(row.DATACODE.substr(0, c.DATACODE.size()), c.DATACODE))
        return false;
    // The name filter is a case-sensitive substring search in either DisplayName or SHOUGOU.
    if (!c.DATANAME.empty() && row.DisplayName.find(c.DATANAME) == std::string::npos &&
        row.SHOUGOU.find(c.DATANAME) == std::string::npos)
        return false;
    if (c.TANTO > 0 && row.TANTOU != c.TANTO) return false;
    // Compared as text: "9" matches VER_MAJOR 9, but "09" does not.
    if (!c.DATAVER.empty() && c.DATAVER != std::to_string(row.VER_MAJOR)) return false;
    return true;
}

// Flattens rows into grid order: a listed parent becomes {i, -1} and is followed by each of its
// members {i, m}. Members are not filtered on their own. For rows [A with 2 members, B filtered
// out, C] the result is {0,-1}, {0,0}, {0,1}, {2,-1}. The indexes point into rows, so display rows
// must be rebuilt whenever rows change.
std::vector<TDisplayRow> BuildDisplayRows(const TDataSentakuRecArray& rows,
                                          const TDataKensakuRec& conditions) {
    std::vector<TDisplayRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!RowListed(rows[i], conditions)) continue;
        out.push_back({static_cast<int>(i), -1});
        for (std::size_t m = 0; m < rows[i].Children.size(); ++m)
            out.push_back({static_cast<int>(i), static_cast<int>(m)});
    }
    return out;
}

std::string PathWithTilde(const std::string& pasname, const std::string& dataDir) {
    // An empty dataDir, or a path shorter than it, returns the path unchanged.
    if (dataDir.empty() || pasname.size() < dataDir.size()) return pasname;
    if (!equalsIgnoringAsciiCase(pasname.substr(0, dataDir.size()), dataDir)) return pasname;
    // The leading dataDir, matched ignoring ASCII case, becomes "~". With dataDir "C:\Data",
    // "c:\data\X" becomes "~\X".
    return "~" + pasname.substr(dataDir.size());
}

bool RowHasData(const TDataListRec& row) {
    // A row holds data only when ENTTEXT is set and is neither of the placeholder names
    // EmptyAreaName and NewAreaName.
    return !row.ENTTEXT.empty() && row.ENTTEXT != EmptyAreaName && row.ENTTEXT != NewAreaName;
}

// Returns -1 for an empty list, empty text or no match.
int FindByCodePrefix(const std::vector<std::string>& codes, int focused, const std::string& text) {
    const int n = static_cast<int>(codes.size());
    if (n == 0 || text.empty()) return -1;
    // An out-of-range focus counts as the last row, so the search then starts at row 0.
    if (focused < 0 || focused >= n) focused = n - 1;
    // The search is cyclic and starts after the focused row, so typing the same prefix again moves
    // to the next match. With n = 4 and focused = 2, rows 3, 0, 1 and 2 are tried, and the focused
    // row itself is tried last.
    for (int k = 1; k <= n; ++k) {
        const int i = (focused + k) % n;
        const std::string& code = codes[static_cast<std::size_t>(i)];
        if (code.size() >= text.size() && equalsIgnoringAsciiCase(code.substr(0, text.size()), text))
            return i;
    }
    return -1;
}

// Digits and upper-case letters pass through unchanged. Each other range is shifted by a fixed
// offset, so key 100 gives '4'. A result of 0 means the key gives no search character.
char IncrementalSearchChar(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return static_cast<char>(key);
    if (key >= 96 && key <= 105) return static_cast<char>('0' + key - 96); // numeric pad digits
    if (key >= 106 && key <= 111) return static_cast<char>(42 + key - 106);
    if (key == 186 || key == 187) return static_cast<char>(58 + key - 186);
    if (key >= 188 && key <= 191) return static_cast<char>(44 + key - 188);
    if (key >= 192 && key <= 224) return static_cast<char>(64 + key - 192);
    if (key == 225 || key == 226) return static_cast<char>(91 + key - 225);
    return 0;
}

// ------------------------------------------------------------------------------------------------ checks

bool TDataSelectChecks::databaseExists(const std::string& folder) const {
    // A client asks DM().FExist. The other modes test the local file system, where an error code
    // yields false instead of throwing.
    const std::string file = platform::joinPath(folder, Env().CompanyDbFile);
    if (mode_ == TConnectMode::Client) return DM().FExist(file, 1);
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

int TDataSelectChecks::StatusCheck(const std::string& folder, bool reportMissing, bool reportStatus,
                                   TDataInfomationRec* read) {
    // When the database is missing and reportMissing is false, 1 is returned with no message;
    // PathCheck relies on this to reach its NoData case. When reportMissing is true, a warning is
    // shown and 0 is returned.
    if (!databaseExists(folder)) {
        if (!reportMissing) return 1;
        showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
        return 0;
    }
    auto info = NewDataInfo(mode_);
    TDataInfomationRec rec;
    TDataInfomation::InitDataInfoRec(rec);
    info->ReadIniFile(Env().ServerHost, folder, rec);
    // A mark that a run of this computer left when it ended abnormally is cleared (and said so) before the
    // data set is judged by it.
    if (reportStatus && mode_ == TConnectMode::StandAlone && TDataInfomation::IsRunMark(rec.Status) &&
        info->ClearStaleMark(folder))
        info->ReadIniFile(Env().ServerHost, folder, rec);
    // read receives the record after any re-read, so it matches the status returned.
    if (read) *read = rec;
    const int s = rec.Status;
    // Statuses 0 and 10 are returned silently, and so is every status when reportStatus is false.
    if (s == 0 || s == 10 || !reportStatus) return s;
    // Status 1 is always accepted, and status 2 is accepted silently only for a client. Any other
    // status is shown as a refusal, but it is still returned so the caller decides.
    if (s == 1 || (mode_ == TConnectMode::Client && s == 2)) return s;
    ShowStatusRefusal(folder, rec);
    return s;
}

// The status text fills the "%s" of the refusal message. Status 2 adds a hint after a "\r" line
// break, and the form also shows the operator code and name read from the data.
void ShowStatusRefusal(const std::string& folder, const TDataInfomationRec& info) {
    std::string text = formatted(MsgStatusRefused, TDataSentakuListCtl::StatusText(info.Status));
    if (info.Status == 2) text += std::string("\r") + MsgStatusInUseHint;
    TMessageBox::StatusForm(folder, info.OpCode, info.OpName, text).Show();
}

TPathCheck TDataSelectChecks::PathCheck(const std::string& folderIn) {
    const std::string folder = FullTrim(folderIn);
    // A blank folder is refused as Blank without any message.
    if (folder.empty()) return TPathCheck::Blank;
    // A data check run while the status was read (the database did not answer) has told whether the data is
    // damaged.
    auto refusal = [] { return Env().DamagedDataFlag ? TPathCheck::Damaged : TPathCheck::Refused; };
    switch (mode_) {
    case TConnectMode::StandAlone: {
        // A folder without a database is not refused here: the selection offers to create new data in it.
        if (StatusCheck(folder, false, true) != 1) return refusal();
        return databaseExists(folder) ? TPathCheck::DataPresent : TPathCheck::NoData;
    }
    case TConnectMode::Client: {
        // A missing database gives 0 and is refused after StatusCheck's warning. Statuses 1 and 2
        // go on.
        const int c = StatusCheck(folder, true, true);
        if (c != 1 && c != 2) return refusal();
        if (databaseExists(folder)) return TPathCheck::DataPresent;
        // The database is tested again. If it is missing now, the same warning is shown and the
        // path is refused.
        showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
        return TPathCheck::Refused;
    }
    default:
        break;
    }
    // A connect mode other than stand-alone or client shows a product-mismatch error and is
    // refused.
    showMessage(MsgKind::Error, MsgProductMismatch, MsgButtons::Yes);
    return TPathCheck::Refused;
}

// ------------------------------------------------------------------------------------------------ answer

std::vector<std::string> DataSentakuAnswerLines(const TDataSentakuChoice& choice) {
    // The path lines are always written, even when they contain line breaks. Only the four name
    // lines can be left out.
    std::vector<std::string> lines{"DataPath=" + choice.Path, "DataRegPath=" + choice.RegPath};
    // Line breaks would end a line early: a name is passed on one line or not at all.
    auto oneLine = [&lines](const char* key, const std::string& value) {
        if (value.find_first_of("\r\n") == std::string::npos) lines.push_back(key + value);
    };
    oneLine("DataCode=", choice.Code);
    oneLine("DataName=", choice.Name);
    oneLine("ParentCode=", choice.ParentCode);
    oneLine("ParentName=", choice.ParentName);
    return lines;
}

// Each line is split at its first '=', so a value may itself contain '='. Unknown names and lines
// without '=' are skipped, and a later duplicate overwrites an earlier one.
TDataSentakuChoice ParseDataSentakuAnswer(const std::vector<std::string>& lines) {
    TDataSentakuChoice choice;
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        if (name == "DataPath")
            choice.Path = line.substr(eq + 1);
        else if (name == "DataRegPath")
            choice.RegPath = line.substr(eq + 1);
        else if (name == "DataCode")
            choice.Code = line.substr(eq + 1);
        else if (name == "DataName")
            choice.Name = line.substr(eq + 1);
        else if (name == "ParentCode")
            choice.ParentCode = line.substr(eq + 1);
        else if (name == "ParentName")
            choice.ParentName = line.substr(eq + 1);
    }
    return choice;
}

// ------------------------------------------------------------------------------------ the dialog's logic

namespace {

std::string listNameOf(const TDataListRec& row) {
    // Falls back to SHOUGOU when the row has no list name.
    return row.ENTTEXT.empty() ? row.SHOUGOU : row.ENTTEXT;
}

TDataSentakuChoice choiceOf(const std::string& folder, const std::string& regPath, const TDataListRec& row,
                            const TDataListRec* parent) {
    // The parent fields stay empty unless a parent is given, which Select does only for member
    // rows.
    TDataSentakuChoice c{folder, regPath, row.DATACODE, listNameOf(row), {}, {}};
    if (parent) {
        c.ParentCode = parent->DATACODE;
        c.ParentName = listNameOf(*parent);
    }
    return c;
}

} // namespace

namespace {

const char* const MsgListNotResponding = "データリストが応答状態ではないので処理は行えません。";
const char* const MsgAlreadyRegistered = "選択したフォルダには既にデータが登録されています。\r";
const char* const RefreshLabel = "TDataSentakuBox.DataListRefresh";
const char* const MsgRefreshFailed = "データリストの更新に失敗しました。";
// The major data version of this program: older data needs its database updated before it is worked on.
constexpr int ProgramDataVersionMajor = 9;

// Strips trailing '/' and '\' but keeps at least one character: "C:\Data\\" becomes "C:\Data", and
// "/" stays "/".
std::string withoutTrailingDelimiter(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

// The connect mode is fixed at construction from the environment, and ctl_ is given the same mode.
TDataSelection::TDataSelection(AppState& state) : state_(state), mode_(ConnectModeOf(state.env.ConnectMode)) {
    ctl_.ConnectMode = mode_;
}

void TDataSelection::Open(const TDataSentakuParams& params) {
    const TEnvironment& env = state_.env;
    TDataKensakuRec stored;
    // The result is ignored: when no row is stored, the reset record from LoadKensakuJyoken is
    // used.
    LoadKensakuJyoken(env.OperatorCode, 0, stored);
    conditions_ = stored;
    if (conditions_.JYOKENUSE != 1) ClearConditionValues(conditions_);
    // Caller conditions replace the stored filters but keep the operator's stored sort. They are
    // keyed to this operator and to list type 0, the key StoreOnClose saves under.
    if (params.JyokenSet) {
        const int sortCol = conditions_.SORTCOL, sortType = conditions_.SORTTYPE;
        conditions_ = params.Conditions;
        conditions_.OPCODE = env.OperatorCode;
        conditions_.LISTTYPE = 0;
        conditions_.SORTCOL = sortCol;
        conditions_.SORTTYPE = sortType;
    }
    // Clamped to -1..6, the range SortBy accepts plus the -1 that a NULL column loads as.
    sortCol_ = std::clamp(conditions_.SORTCOL, -1, 6);
    descending_ = conditions_.SORTTYPE != 0;
    if (mode_ == TConnectMode::Client) {
        // placeChosen_ is set by loadPlaces, so a second Open keeps the place chosen before
        // instead of the server default.
        if (!placeChosen_) dataPlace_ = state_.sysDef.ServerDataPlace();
        loadPlaces();
    } else {
        dataPlace_ = 0;
    }
    ctl_.SetDataPlace(dataPlace_);
    Reload();
    // Recorded after the list loads. ExamineOpeningData, RememberServerFolder and StoreOnClose use
    // it later.
    openingPath_ = env.DataPath;
}

void TDataSelection::Reload() {
    ctl_.ConnectMode = mode_;
    // The list is fetched in the current sort order, and the grid is rebuilt from it with the
    // current conditions.
    ctl_.Execute(0, SortKindOfColumn(sortCol_), {}, descending_);
    rows_ = ctl_.Rows;
    display_ = BuildDisplayRows(rows_, conditions_);
    // display_ holds only indexes, so numbering the member names after the grid is built does not
    // change its rows.
    for (TDataSentakuRec& parent : rows_)
        TDataSentakuListCtl::NumberChildNames(parent);
}

void TDataSelection::SortBy(int column) {
    // Columns outside 0..6 are ignored, and no reload happens.
    if (column < 0 || column > 6) return;
    ToggleSort(column, sortCol_, descending_);
    Reload();
}

void TDataSelection::loadPlaces() {
    places_ = LoadDataPlaces();
    // Keeps the current place only when the freshly loaded list still holds a place with that REC.
    const bool offered = std::any_of(places_.begin(), places_.end(),
                                     [this](const TDataPlace& place) { return place.REC == dataPlace_; });
    // A place that is no longer offered falls back to the standard place.
    if (!offered) dataPlace_ = 0;
    placeChosen_ = true;
}

// Only a client has places. True is returned, and the list reloaded, only when reloading the
// places moved dataPlace_.
bool TDataSelection::RefreshPlaces() {
    if (mode_ != TConnectMode::Client) return false;
    const int before = dataPlace_;
    loadPlaces();
    if (dataPlace_ == before) return false;
    ctl_.SetDataPlace(dataPlace_);
    Reload();
    return true;
}

void TDataSelection::ChoosePlace(int place) {
    // Outside client mode the call is ignored. The given place is used without checking it against
    // places_.
    if (mode_ != TConnectMode::Client) return;
    dataPlace_ = place;
    ctl_.SetDataPlace(dataPlace_);
    Reload();
}

bool TDataSelection::CheckResponding() const {
    if (responding_) return true;
    // When the list is not responding, a notice is shown and false is returned so the caller
    // stops.
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(2);
    rec.lines[0].text = MsgListNotResponding;
    dialogs().notice(rec);
    return false;
}

// ---- grid rows

const TDataListRec* TDataSelection::Record(int gridRow) const {
    // A grid row maps through display_ to its parent: Member -1 means the parent itself, otherwise
    // that member. Out-of-range rows give nullptr.
    if (gridRow < 0 || gridRow >= RowCount()) return nullptr;
    const TDisplayRow& d = display_[static_cast<std::size_t>(gridRow)];
    const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
    if (d.Member < 0) return &parent;
    return &parent.Children[static_cast<std::size_t>(d.Member)];
}

const TDataSentakuRec* TDataSelection::Parent(int gridRow) const {
    if (gridRow < 0 || gridRow >= RowCount()) return nullptr;
    return &rows_[static_cast<std::size_t>(display_[static_cast<std::size_t>(gridRow)].Parent)];
}

TDataListRec* TDataSelection::recordAt(int gridRow) {
    // The const_cast is sound here because this overload runs only on a non-const TDataSelection,
    // which owns rows_.
    return const_cast<TDataListRec*>(Record(gridRow));
}

TDataSentakuRec* TDataSelection::parentAt(int gridRow) {
    return const_cast<TDataSentakuRec*>(Parent(gridRow));
}

bool TDataSelection::IsMember(int gridRow) const {
    return gridRow >= 0 && gridRow < RowCount() && display_[static_cast<std::size_t>(gridRow)].Member >= 0;
}

std::string TDataSelection::RowFolder(int gridRow) const {
    const TDataListRec* rec = Record(gridRow);
    // An empty path is returned when there is no row at that index.
    return rec ? TDataSentakuListCtl::LocalDataPath(*rec) : std::string();
}

TSelectionGridRow TDataSelection::GridRow(int gridRow) const {
    TSelectionGridRow r;
    const TDataListRec* found = Record(gridRow);
    if (!found) return r;
    const TDataListRec& rec = *found;
    const TDisplayRow& d = display_[static_cast<std::size_t>(gridRow)];
    const TDataSentakuRec& parent = rows_[static_cast<std::size_t>(d.Parent)];
    const bool member = d.Member >= 0;
    // Members travel with their parent: they show the parent's shared state.
    const bool shared = parent.NETDRIVE == 1;
    const int kyoyuLock = parent.KYOYULOCK;
    auto& c = r.Cells;
    // Member rows leave the REC column blank, so only parent rows show their number.
    c[0] = member ? std::string() : std::to_string(rec.REC);
    c[1] = rec.DATACODE;
    c[2] = rec.DisplayName;
    if (RowHasData(rec)) {
        c[3] = std::to_string(rec.NENDO) + " 期";
        c[4] = rec.PeriodText;
    } else {
        c[4] = "～";
    }
    c[5] = PathWithTilde(rec.PASNAME, state_.env.DataDir);
    c[6] = rec.VER_TEXT;
    c[9] = std::to_string(rec.DATALOCK);
    // Column 10 is "1" only for shared data whose parent holds the lock.
    c[10] = shared && kyoyuLock != 0 ? "1" : "0";
    // Column 11 stays empty when all three version parts are 0, which also skips the update check
    // below.
    if (rec.VER_MAJOR != 0 || rec.VER_MINOR1 != 0 || rec.VER_MINOR2 != 0)
        c[11] = std::to_string(rec.VER_MAJOR) + "." + std::to_string(rec.VER_MINOR1) + "." +
                std::to_string(rec.VER_MINOR2);
    c[12] = std::to_string(rec.UPDATE_LOCK);
    c[13] = std::to_string(rec.GASSAN);
    // Columns 14 and 15 carry the parent index and member index. A parent and its first member
    // both show 0 in column 15, and only display_ tells them apart.
    c[14] = std::to_string(d.Parent);
    c[15] = std::to_string(member ? d.Member : 0);
    c[16] = std::to_string(rec.DATA_STATUS);
    r.Locked = rec.DATALOCK != 0;
    r.Stored = shared && kyoyuLock == 0;
    // A parent is also shown damaged when the last RefreshList found one of its members damaged.
    r.Damaged = rec.DATA_STATUS == 1 || (!member && redParents_.count(rec.REC) > 0);
    // The update check: data older than the program needs its database updated; when the row forbids that
    // update it cannot be worked on and is shown grey.
    if (!c[11].empty() && rec.UPDATE_LOCK == 1) {
        // VER_MAJOR 8 gives "1" and a grey row, while 9 gives "0". This overwrites the UPDATE_LOCK
        // value put in column 12 above.
        const bool needsUpdate = rec.VER_MAJOR < ProgramDataVersionMajor;
        c[12] = needsUpdate ? "1" : "0";
        r.UpdateGrey = needsUpdate;
    }
    return r;
}

std::vector<TSelectionGridRow> TDataSelection::GridRows() const {
    std::vector<TSelectionGridRow> rows;
    rows.reserve(display_.size());
    for (int i = 0; i < RowCount(); ++i)
        rows.push_back(GridRow(i));
    return rows;
}

int TDataSelection::RowOfFolder(const std::string& folder) const {
    if (folder.empty()) return -1;
    for (int i = 0; i < RowCount(); ++i)
        if (equalsIgnoringAsciiCase(RowFolder(i), folder)) return i;
    return -1;
}

std::string TDataSelection::GridHint(int gridRow) const {
    std::string text = "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。";
    const TDataListRec* rec = Record(gridRow);
    // The fixed selection hint is extended by one sentence that depends on the row and the connect
    // mode.
    if (!rec) {
        text += "ﾃﾞｰﾀﾘｽﾄに選択できる行がありません。";
    } else if (!RowHasData(*rec)) {
        text += "空白行を選択すると新規にﾃﾞｰﾀを作成できます。";
        if (mode_ == TConnectMode::StandAlone) text += "［共有取得］で共有ﾃﾞｰﾀを割り当てることもできます。";
    } else if (mode_ == TConnectMode::Client) {
        text += "［鍵］欄をｸﾘｯｸするとﾃﾞｰﾀのﾛｯｸと解除ができます。";
    } else if (rec->NETDRIVE == 1) {
        text += "［共有］欄にｱｲｺﾝが付いた行は共有ｻｰﾊﾞｰに保管されています。";
    }
    return text;
}

bool TDataSelection::AutoShared() const {
    return state_.sysDef.Options.AutoSharedData();
}

void TDataSelection::SetAutoShared(bool on) {
    state_.sysDef.Options.Reserve4[0] = on;
}

TSelectionKeys TDataSelection::Keys(int gridRow) const {
    TSelectionKeys keys;
    const TDataSentakuRec* parent = Parent(gridRow);
    const TDataListRec* rec = Record(gridRow);
    const bool autoOn = AutoShared();
    // Selecting needs a responding list, an existing row and no damage mark. A non-null rec means
    // the row is in range, so parent is valid below.
    keys.Select = responding_ && rec != nullptr && rec->DATA_STATUS == 0;
    // Shared data kept on the server is chosen only when the wizard may receive it by itself.
    if (keys.Select && mode_ == TConnectMode::StandAlone && parent->NETDRIVE == 1 && parent->KYOYULOCK == 0 &&
        !autoOn)
        keys.Select = false;
    // Shared-data buttons exist only in stand-alone mode with automatic sharing off.
    if (mode_ != TConnectMode::StandAlone || autoOn) return keys;
    keys.SharedButtons = true;
    if (!parent) return keys;
    // Receive is offered for a local parent without data, to assign an area, and for shared data
    // currently stored on the server. Send is offered for shared data that holds the lock.
    if (parent->NETDRIVE != 1) {
        keys.Receive = !RowHasData(*parent);
    } else if (RowHasData(*parent)) {
        keys.Receive = parent->KYOYULOCK == 0;
        keys.Send = parent->KYOYULOCK != 0;
    }
    // A damaged row can never be sent.
    if (rec->DATA_STATUS != 0) keys.Send = false;
    return keys;
}

// ---- selection

bool TDataSelection::runDataCheck(const std::string& folder, bool quiet) {
    // True only when the data check returns 1. The third argument is always false here.
    return state_.dm->RunDataCheck(state_.env.ServerHost, folder, false, quiet) == 1;
}

TSelectResult TDataSelection::Select(int gridRow) {
    TSelectResult result;
    // Keys rejects invalid rows first, so the dereferences below always find a row and a parent.
    if (!Keys(gridRow).Select) return result;
    TDataListRec& rec = *recordAt(gridRow);
    const TDataSentakuRec& parent = *Parent(gridRow);
    choice_ = {};
    // The flag is cleared so the refusal check sees only damage found by this selection.
    state_.env.DamagedDataFlag = false;

    const std::string folder = TDataSentakuListCtl::LocalDataPath(rec);
    const bool storedShared = parent.NETDRIVE == 1 && parent.KYOYULOCK == 0;
    // Without automatic sharing, data stored on the server is not opened; the caller receives the
    // outcome StoredOnServer.
    if (storedShared && !AutoShared()) {
        showMessage(MsgKind::Information, MsgStoredOnServer, MsgButtons::Ok);
        result.Outcome = TSelectOutcome::StoredOnServer;
        return result;
    }
    // A shared row that is stored on the server is received by the caller after the dialog closes.
    TPathCheck check = TPathCheck::DataPresent;
    if (!storedShared) {
        try {
            // Any exception from the path check falls back to a loud data check: if it passes, the
            // folder is refused, otherwise it is damaged.
            check = TDataSelectChecks(mode_).PathCheck(folder);
        } catch (const std::exception&) {
            // A folder that cannot be examined is either refused or damaged, as the data check finds it.
            check = runDataCheck(folder, false) ? TPathCheck::Refused : TPathCheck::Damaged;
        }
    }
    switch (check) {
    case TPathCheck::Damaged:
        // Marking the row damaged makes Keys refuse to select it until the list is reloaded.
        rec.DATA_STATUS = 1;
        result.Outcome = TSelectOutcome::Damaged;
        return result;
    case TPathCheck::Blank:
    case TPathCheck::Refused:
        result.Outcome = TSelectOutcome::Refused;
        return result;
    case TPathCheck::NoData: {
        // A member is part of its parent's data set: new data is made only for a row of its own.
        if (IsMember(gridRow)) {
            showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
            result.Outcome = TSelectOutcome::MemberWithoutData;
            return result;
        }
        std::error_code ec;
        // Whether the folder existed is recorded before it is created, so the caller can pass
        // FolderCreated on to CreateNewData.
        result.FolderCreated = !std::filesystem::is_directory(folder, ec);
        if (!platform::forceDirectories(folder)) {
            showMessage(MsgKind::Warning, formatted(MsgCreateFolderFailed, folder), MsgButtons::Yes);
            result.Outcome = TSelectOutcome::FolderNotCreated;
            return result;
        }
        result.Outcome = TSelectOutcome::NoData;
        return result;
    }
    case TPathCheck::DataPresent:
        break;
    }
    // The registered path is the row's PASNAME. A member also carries its parent's code and name.
    choice_ = choiceOf(folder, rec.PASNAME, rec, IsMember(gridRow) ? &parent : nullptr);
    result.Outcome = TSelectOutcome::Chosen;
    return result;
}

bool TDataSelection::CreateNewData(int gridRow, bool folderCreated, long long windowHandle) {
    TDataSentakuRec* parent = parentAt(gridRow);
    // New data is made only for a parent row, in the parent's own folder. choice_ is set only when
    // creation returns 1.
    if (!parent || IsMember(gridRow)) return false;
    const std::string folder = TDataSentakuListCtl::LocalDataPath(*parent);
    const std::string regPath = parent->PASNAME;
    if (morvik::CreateNewData(ctl_, *parent, folder, folderCreated, windowHandle) != 1) return false;
    choice_ = choiceOf(folder, regPath, *parent, nullptr);
    return true;
}

// ---- list maintenance

TLockOutcome TDataSelection::ClickLock(int gridRow) {
    // Lock clicks act only for a responding client list, and any other case reports Unchanged.
    if (mode_ != TConnectMode::Client || !responding_) return TLockOutcome::Unchanged;
    TDataListRec* rec = recordAt(gridRow);
    if (!rec) return TLockOutcome::Unchanged;
    return ClickLockColumn(ctl_, *rec);
}

std::optional<TDataDetails> TDataSelection::PrepareDetails(int gridRow) {
    const TDataSentakuRec* parent = Parent(gridRow);
    if (!parent) return std::nullopt;
    TDataListRec& rec = *recordAt(gridRow);
    const std::string folder = TDataSentakuListCtl::LocalDataPath(rec);
    // Only rows with data that are not already marked are checked, quietly, and a failed check
    // marks the row damaged.
    if (RowHasData(rec) && rec.DATA_STATUS != 1 && !runDataCheck(folder, true)) rec.DATA_STATUS = 1;
    // The folder as it is: Linux tells letter case apart, an upper-cased path names no folder.
    return TDataDetails{folder, rec.UPDATE_LOCK, rec.ENTTEXT,
                        parent->NETDRIVE == 1 && parent->KYOYULOCK == 1};
}

void TDataSelection::ApplyDetails(int gridRow, const TDataDetailsAnswer& answer) {
    TDataListRec* found = recordAt(gridRow);
    if (!found) return;
    TDataListRec& rec = *found;
    const std::string folder = TDataSentakuListCtl::LocalDataPath(rec);
    // reportStatus is false, so no refusal is shown. A missing database still warns and gives 0,
    // and then only the damage flag and the catalogue record change.
    const int status = TDataSelectChecks(mode_).StatusCheck(folder, true, false);
    // The data's own information changes only while the data may be used (free, in use or locked), or to
    // clear the mark of a run that ended abnormally (pasting a copy, creating new data).
    const bool runMark = status == 7 || status == StatusNewData;
    if (status == 1 || status == 2 || status == 3 || (runMark && answer.ClearStatus)) {
        auto info = NewDataInfo(mode_);
        TDataInfomationRec data;
        TDataInfomation::InitDataInfoRec(data);
        info->ReadIniFile(state_.env.ServerHost, folder, data);
        data.DataListName = answer.Name;
        data.UpdateLock = answer.UpdateForbidden ? 1 : 0;
        // Clearing the status frees the data: status 1, no operator, and the row's lock column
        // cleared as well.
        if (answer.ClearStatus) {
            data.Status = 1;
            data.OpCode = 0;
            data.OpName.clear();
        }
        // A client does not write the data's information file, but the catalogue record is updated
        // below all the same.
        if (mode_ != TConnectMode::Client) info->WriteIniFile(folder, "", data);
        rec.ENTTEXT = answer.Name;
        rec.DisplayName = answer.Name;
        rec.UPDATE_LOCK = data.UpdateLock;
        if (answer.ClearStatus) rec.DATALOCK = 0;
    }
    // The damage mark is cleared whatever the status check found.
    if (answer.ClearDamaged) rec.DATA_STATUS = 0;
    if (IsMember(gridRow))
        ctl_.UpdateDataListChildRecord(rec, true, 1);
    else
        ctl_.UpdateDataListRecord(rec, 1, true);
}

// step is called with a 1-based row number before each row, and returning false cancels. The list
// is always reloaded at the end, even after a cancel or a failure.
TRefreshResult TDataSelection::RefreshList(const std::function<bool(int row)>& step) {
    TRefreshResult result;
    if (mode_ == TConnectMode::Client) {
        try {
            // A client first compacts the catalogue numbers and reloads, so the loop and
            // redParents_ use the new REC values.
            ctl_.CompactRecNumbers();
        } catch (...) {
            result.Outcome = TRefreshOutcome::Failed;
            // The exception is kept instead of shown, so the caller decides when to call
            // ReportRefreshFailure.
            result.Error = std::current_exception();
            return result;
        }
        Reload();
    }
    redParents_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (step && !step(static_cast<int>(i) + 1)) {
            result.Outcome = TRefreshOutcome::Cancelled;
            break;
        }
        bool membersDamaged = false;
        try {
            // A catalogue write that failed has been reported; the refresh ends there.
            if (!ctl_.RefreshListRow(rows_[i], membersDamaged)) {
                result.Outcome = TRefreshOutcome::Failed;
                break;
            }
        } catch (...) {
            result.Outcome = TRefreshOutcome::Failed;
            result.Error = std::current_exception();
            break;
        }
        // Parents are remembered by REC, which GridRow uses to show the parent damaged.
        if (membersDamaged) redParents_.insert(rows_[i].REC);
    }
    Reload();
    return result;
}

void TDataSelection::ReportRefreshFailure(const std::exception_ptr& error) {
    // A null error means nothing was captured, so nothing is shown.
    if (error) ReportModuleFailure(error, RefreshLabel, MsgRefreshFailed);
}

// ---- shared data

TReceiveAction TDataSelection::ReceiveActionOf(int gridRow) const {
    const TDataSentakuRec* parent = Parent(gridRow);
    if (!parent) return TReceiveAction::None;
    // Shared data is received, a local parent that already holds data is refused with a message,
    // and an empty local parent gets a shared area assigned.
    if (parent->NETDRIVE == 1) return TReceiveAction::Receive;
    if (RowHasData(*parent)) {
        showMessage(MsgKind::Information, MsgAlreadyRegistered, MsgButtons::Yes);
        return TReceiveAction::AlreadyRegistered;
    }
    return TReceiveAction::AssignArea;
}

int TDataSelection::Receive(int gridRow, bool quiet) {
    TDataSentakuRec* parent = parentAt(gridRow);
    // quiet is passed on as 1 or 0, and 0 is returned when there is no row.
    return parent ? ctl_.ReceiveSharedData(*parent, quiet ? 1 : 0) : 0;
}

std::string TDataSelection::ServerFolder() const {
    return state_.sysDef.Columns.ZenkaiDrive;
}

void TDataSelection::RememberServerFolder(const std::string& folder) {
    state_.sysDef.Columns.ZenkaiDrive = folder;
    // The folder is written to the system definitions at once, under the path that was open when
    // the dialog opened.
    state_.dm->fnPutSysDef(openingPath_);
}

int TDataSelection::AssignArea(int gridRow, const std::string& dataFolder, const std::string& dataName) {
    TDataSentakuRec* parent = parentAt(gridRow);
    return parent ? AssignSharedArea(ctl_, *parent, dataFolder, dataName) : 0;
}

TSendCheck TDataSelection::CheckBeforeSend(int gridRow, bool quiet) {
    TDataSentakuRec* parent = parentAt(gridRow);
    if (!parent) return TSendCheck::NoRow;
    // The parent's own data check reports failures unless quiet is set, and a failure marks the
    // parent damaged.
    if (!runDataCheck(TDataSentakuListCtl::LocalDataPath(*parent), quiet)) {
        parent->DATA_STATUS = 1;
        return TSendCheck::Damaged;
    }
    // Only consolidated or branch data sets have members to check.
    if (parent->GASSAN != GassanConsolidated && parent->GASSAN != GassanBranches) return TSendCheck::Sound;
    // One damaged member keeps the whole data set from the server: the server copy stays the sound one.
    const auto damaged = std::find_if(parent->Children.begin(), parent->Children.end(), [&](TDataListRec& m) {
        // Members already marked skip the check, and the others are checked quietly. The search
        // stops at the first damaged member, so only that member is marked.
        return m.DATA_STATUS == 1 || !runDataCheck(TDataSentakuListCtl::LocalDataPath(m), true);
    });
    if (damaged == parent->Children.end()) return TSendCheck::Sound;
    damaged->DATA_STATUS = 1;
    if (!quiet) {
        TMessage2InfoRec rec = TMessage2InfoRec::prepare(1);
        rec.lines[0].text = "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。";
        rec.lines[1].text =
            "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
        rec.lines[2].text = "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。";
        dialogs().notice(rec);
    }
    return TSendCheck::MemberDamaged;
}

int TDataSelection::Send(int gridRow, bool quiet) {
    TDataSentakuRec* parent = parentAt(gridRow);
    return parent ? ctl_.SendSharedData(*parent, quiet ? 1 : 0) : 0;
}

// ---- closing

void TDataSelection::ExamineOpeningData() {
    // A trailing delimiter is removed before the check, and a blank path is skipped.
    const std::string previous = withoutTrailingDelimiter(openingPath_);
    if (TrimWhite(previous).empty()) return;
    TPathCheck check = TPathCheck::Refused;
    try {
        check = TDataSelectChecks(mode_).PathCheck(previous);
    } catch (const std::exception&) {
        // A folder that cannot be examined counts as refused, which shows no message here.
        check = TPathCheck::Refused;
    }
    // Only a previous folder whose data is gone is reported. PathCheck may have shown its own
    // messages before this.
    if (check == TPathCheck::NoData) showMessage(MsgKind::Information, MsgPreviousDeleted, MsgButtons::Ok);
}

void TDataSelection::StoreOnClose(bool chosen) {
    const int opCode = state_.env.OperatorCode;
    // Only the sort is kept from this list; the caller's conditions are not the operator's own.
    TDataKensakuRec stored;
    // The stored record is read again so that the operator's own filters are kept: only the sort
    // is overwritten.
    LoadKensakuJyoken(opCode, 0, stored);
    stored.OPCODE = opCode;
    stored.LISTTYPE = 0;
    stored.SORTCOL = sortCol_;
    stored.SORTTYPE = descending_ ? 1 : 0;
    StoreKensakuJyoken(stored);
    // Only a client keeps its data place. The system definitions are then written under the chosen
    // path, or under the opening path when nothing was chosen.
    state_.sysDef.Reg[SysRegServerDataPlace] = mode_ == TConnectMode::Client ? dataPlace_ : 0;
    state_.dm->fnPutSysDef(chosen ? choice_.Path : openingPath_);
}

} // namespace morvik
