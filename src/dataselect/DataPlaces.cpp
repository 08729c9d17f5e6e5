/*
 * Reads and writes the data places in DATAPLACEMAN and keeps their DATALIST_EX rows in step.
 * `readAllPlaces` always yields 100 entries indexed by REC, filling gaps with installer defaults.
 * The load functions wrap it in a read operation, then filter and sort the result.
 * `StoreDataPlaces` removes duplicate input, then runs one write operation in a fixed order. It
 * reads the stored places and overlays the given ones. It validates every place against that
 * combined list and refuses a path change for a place whose rows hold data. Only then does it
 * upsert each place, move the rows' folders and call the row-creating procedure. Refusals are
 * recorded inside the operation and shown after it returns.
 */
#include "dataselect/DataPlaces.h"

#include "database/fb/FbQuery.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "dataselect/DataSentakuInternal.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/Text.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace morvik {

namespace {

// Passed to `RunModuleOp`, which uses them when it reports a failure.
const char* const LoadLabel = "TDataPlaceBox.LoadPlaces";
const char* const StoreLabel = "TDataPlaceBox.StorePlaces";
const char* const MsgLoadFailed = "データの場所の取得に失敗しました。";
const char* const MsgStoreFailed = "データの場所の更新に失敗しました。";

// Formats into 256 bytes; `snprintf` truncates any longer result. The pattern must take exactly
// one int.
std::string withNumber(const char* pattern, int n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

std::string withNumbers(const char* pattern, int a, int b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// The path as stored: without surrounding blanks and without a trailing delimiter (the pre-created rows'
// folders are joined to it with one).
std::string cleanPath(const std::string& path) {
    // The loop keeps at least one character, so "D:\Data\\" becomes "D:\Data" while "/" stays "/".
    std::string p = FullTrim(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    return p;
}

TDataPlace cleaned(TDataPlace place) {
    place.NAME = FullTrim(place.NAME);
    place.PATH = cleanPath(place.PATH);
    return place;
}

// The comparison form of a place's path: "/" delimiters, no trailing one, ASCII upper case (the catalogue
// compares its paths the same way).
std::string pathKey(const std::string& path) {
    return dsel::pathKey(dsel::normalFolder(cleanPath(path)));
}

// A place as the installer lays it out.
TDataPlace defaultPlace(int rec) {
    const std::string& sysDir = Env().SysDir;
    TDataPlace p;
    p.REC = rec;
    p.ORDERKBN = rec + 1;
    // ORDERKBN is REC + 1, so default places display in REC order. Only place 0 gets a name. The
    // "%.2d" gives two digits: REC 5 gives the path sysDir + "05".
    if (rec == 0) {
        p.NAME = platform::cp932Width(sysDir) <= static_cast<std::size_t>(DataPlaceNameBytes)
                     ? sysDir
                     : StandardPlaceName;
        p.PATH = sysDir;
    } else {
        char n[8];
        std::snprintf(n, sizeof n, "%.2d", rec);
        p.PATH = sysDir + n;
    }
    return p;
}

void sortForDisplay(std::vector<TDataPlace>& places) {
    // Ties on ORDERKBN fall back to REC, so the order is total.
    std::stable_sort(places.begin(), places.end(), [](const TDataPlace& a, const TDataPlace& b) {
        return a.ORDERKBN != b.ORDERKBN ? a.ORDERKBN < b.ORDERKBN : a.REC < b.REC;
    });
}

// All places 0 to MaxDataPlaceRec as stored, the missing ones as the installer lays them out; by REC.
std::vector<TDataPlace> readAllPlaces(FbQuery& q) {
    std::map<int, TDataPlace> stored;
    // Rows outside 0..99 are not fetched. Names are trimmed here, while paths stay as stored;
    // cleaning happens when paths are compared or stored.
    q.setSql({"SELECT REC, ORDERKBN, NAME, PATH FROM DATAPLACEMAN", "WHERE (REC>=0) AND (REC<=:MAXREC)"});
    q.setInteger("MAXREC", MaxDataPlaceRec);
    q.open();
    while (q.next()) {
        TDataPlace p;
        p.REC = q.asInteger(0);
        p.ORDERKBN = q.asInteger(1);
        p.NAME = FullTrim(q.asText(2));
        p.PATH = q.asText(3);
        stored[p.REC] = p;
    }
    q.close();
    std::vector<TDataPlace> all;
    all.reserve(MaxDataPlaceRec + 1);
    // The result holds exactly one entry per REC, with `all[rec].REC == rec`, and
    // `StoreDataPlaces` indexes `stored[p.REC]` on that basis.
    for (int rec = 0; rec <= MaxDataPlaceRec; ++rec) {
        auto it = stored.find(rec);
        all.push_back(it != stored.end() ? it->second : defaultPlace(rec));
    }
    return all;
}

std::vector<TDataPlace> loadPlaces(bool namedOnly) {
    std::vector<TDataPlace> all;
    TDM& dm = DM();
    const bool ok =
        RunModuleOp(dm.IBTransactionDEF, TOpKind::Read, LoadLabel, MsgLoadFailed, TOpFailure::Report, [&] {
            FbQuery q(dm.IBTransactionDEF);
            all = readAllPlaces(q);
        });
    // The failure has already been reported inside `RunModuleOp`.
    if (!ok) return {};
    // Place 0 stays even when unnamed; the others must have a name.
    if (namedOnly)
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const TDataPlace& p) { return p.REC != 0 && p.NAME.empty(); }),
                  all.end());
    sortForDisplay(all);
    return all;
}

} // namespace

std::vector<TDataPlace> LoadDataPlaces() {
    return loadPlaces(true);
}

std::vector<TDataPlace> LoadAllDataPlaces() {
    return loadPlaces(false);
}

// Checks a cleaned copy in this order: range, name characters, name length, then (place 0 stops
// here) path presence, characters, length and clashes. Passing a list that includes the place
// itself is harmless, because an entry with the same REC is skipped.
std::string DataPlaceProblem(const TDataPlace& given, const std::vector<TDataPlace>& others) {
    const TDataPlace place = cleaned(given);
    const int n = place.REC;
    if (n < 0 || n > MaxDataPlaceRec) return withNumber("番号%dのデータの場所はありません。", n);
    if (!platform::canEncodeCp932(place.NAME))
        return withNumber("番号%dの名前に使用できない文字があります。", n);
    if (platform::cp932Width(place.NAME) > static_cast<std::size_t>(DataPlaceNameBytes))
        return withNumber("番号%dの名前が長すぎます。\r全角20文字（半角40文字）以内で入力して下さい。", n);
    if (n == 0) {
        // The standard place is always offered; its path is the system folder and stays so.
        if (place.NAME.empty()) return "番号0（標準の場所）の名前を入力して下さい。";
        return {};
    }
    if (place.PATH.empty()) return withNumber("番号%dのパスを入力して下さい。", n);
    if (!platform::canEncodeCp932(place.PATH))
        return withNumber("番号%dのパスに使用できない文字があります。", n);
    if (platform::cp932Width(place.PATH) > static_cast<std::size_t>(DataPlacePathBytes))
        return withNumber("番号%dのパスが長すぎます。\r半角127文字（全角63文字）以内で入力して下さい。", n);
    const std::string key = pathKey(place.PATH);
    for (const TDataPlace& other : others)
        if (other.REC != n && pathKey(other.PATH) == key)
            return withNumbers("番号%dのパスは番号%dのパスと同じです。\r別のパスを入力して下さい。", n,
                               other.REC);
    return {};
}

bool StoreDataPlace(const TDataPlace& place) {
    return StoreDataPlaces({place});
}

bool StoreDataPlaces(const std::vector<TDataPlace>& given, int* refused) {
    // Set before anything else, so every outcome that names no place leaves -1.
    if (refused) *refused = -1;
    std::vector<TDataPlace> places;
    std::set<int> seen;
    for (const TDataPlace& p : given) {
        // Checked before the transaction, so `stored[p.REC]` below is always in range.
        if (p.REC < 0 || p.REC > MaxDataPlaceRec) {
            if (refused) *refused = p.REC;
            showMessage(MsgKind::Warning, withNumber("番号%dのデータの場所はありません。", p.REC));
            return false;
        }
        // The last of several versions of one place counts.
        if (!seen.insert(p.REC).second)
            places.erase(std::remove_if(places.begin(), places.end(),
                                        [&](const TDataPlace& q) { return q.REC == p.REC; }),
                         places.end());
        places.push_back(cleaned(p));
    }
    // Nothing to store, so no transaction is opened.
    if (places.empty()) return true;

    std::string refusal;
    int refusedRec = -1;
    TDM& dm = DM();
    const bool ok =
        RunModuleOp(dm.IBTransactionDEF, TOpKind::Write, StoreLabel, MsgStoreFailed, TOpFailure::Report, [&] {
            FbQuery q(dm.IBTransactionDEF);
            const std::vector<TDataPlace> stored = readAllPlaces(q);
            // The places as they will be: the stored ones with the given ones in their place.
            std::vector<TDataPlace> after = stored;
            for (TDataPlace& p : places) {
                // ORDERKBN always comes from storage, so the caller's value is ignored. Place 0
                // keeps its stored path whatever was given.
                const TDataPlace& old = stored[static_cast<std::size_t>(p.REC)];
                p.ORDERKBN = old.ORDERKBN;
                if (p.REC == 0) p.PATH = old.PATH;
                after[static_cast<std::size_t>(p.REC)] = p;
            }
            // Checked against `after`, so two given places with the same new path clash with each
            // other. Returning here leaves the operation before any statement has written.
            for (const TDataPlace& p : places) {
                refusal = DataPlaceProblem(p, after);
                if (!refusal.empty()) {
                    refusedRec = p.REC;
                    return;
                }
            }
            // A new path would take the folders of rows that hold data away from them.
            for (const TDataPlace& p : places) {
                const TDataPlace& old = stored[static_cast<std::size_t>(p.REC)];
                // Compares cleaned forms, so a change of only blanks or a trailing delimiter
                // counts as the same path.
                if (p.REC == 0 || p.PATH == cleanPath(old.PATH)) continue;
                // A row holds data when it has an ENTTEXT, a SHOUGOU or a nonzero DATALOCK;
                // COALESCE counts NULL as empty or 0.
                q.setSql({"SELECT COUNT(REC) FROM DATALIST_EX",
                          "WHERE (DATAPLACEREC=:DATAPLACEREC) AND ((COALESCE(ENTTEXT,'')<>'') OR "
                          "(COALESCE(SHOUGOU,'')<>'') OR (COALESCE(DATALOCK,0)<>0))"});
                q.setInteger("DATAPLACEREC", p.REC);
                q.open();
                const int withData = q.next() ? q.asInteger(0) : 0;
                q.close();
                if (withData > 0) {
                    refusedRec = p.REC;
                    refusal =
                        withNumber("番号%dのデータの場所にはデータがあるため、パスは変更できません。", p.REC);
                    return;
                }
            }

            // Reached only when every place has passed every check, so a refusal writes nothing.
            for (const TDataPlace& p : places) {
                const TDataPlace& old = stored[static_cast<std::size_t>(p.REC)];
                // MATCHING (REC) updates an existing place or inserts one that is missing.
                q.setSql({"UPDATE OR INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH)",
                          "VALUES (:REC, :ORDERKBN, :NAME, :PATH)", "MATCHING (REC)"});
                q.setInteger("REC", p.REC);
                q.setInteger("ORDERKBN", p.ORDERKBN);
                q.setText("NAME", p.NAME);
                q.setText("PATH", p.PATH);
                q.execute();
                q.close();
                // Place 0's rows live in DATALIST, so only its DATAPLACEMAN row is written.
                if (p.REC == 0) continue;
                if (p.PATH != cleanPath(old.PATH)) {
                    // The place's rows hold no data (checked above): their folders move with the path, joined
                    // as the pre-creation joins them.
                    const char sep = p.PATH.find('/') != std::string::npos ? '/' : '\\';
                    const std::string base = p.PATH.back() == sep ? p.PATH : p.PATH + sep;
                    q.setSql(
                        {"UPDATE DATALIST_EX",
                         "SET PASNAME=CAST(:BASE AS VARCHAR(254)) || RIGHT(CAST(REC + 10000 AS VARCHAR(11)), 4)",
                         "WHERE (DATAPLACEREC=:DATAPLACEREC)"});
                    q.setText("BASE", base);
                    q.setInteger("DATAPLACEREC", p.REC);
                    q.execute();
                    q.close();
                }
                if (!p.NAME.empty()) {
                    // Adds only the rows the place does not have yet.
                    q.setSql("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)");
                    q.setInteger("REC", p.REC);
                    q.setText("PATH", p.PATH);
                    q.setInteger("MAXCNT", LastFixedRec);
                    q.open();
                    while (q.next()) {
                    }
                    q.close();
                }
            }
        });
    if (!ok) return false;
    // Shown only after the operation has ended, outside the transaction.
    if (!refusal.empty()) {
        if (refused) *refused = refusedRec;
        showMessage(MsgKind::Warning, refusal);
        return false;
    }
    return true;
}

} // namespace morvik
