#pragma once
// The data places of a client/server installation (DATAPLACEMAN): place 0 is the standard place, whose
// catalogue rows live in DATALIST; places 1 to 99 keep theirs in DATALIST_EX. A place is in use while it
// has a name: naming a place gives it its pre-created catalogue rows (the first time only), clearing the
// name hides it from the choice of places but keeps its rows and data. A place's path is the folder below
// which its pre-created rows' data folders lie.
//
// Statements run on the catalogue connection of the database module under its transaction discipline;
// failures are reported (error log and message) and answered with an empty list or false.

#include <string>
#include <vector>

namespace morvik {

struct TDataPlace {
    int REC = 0;
    int ORDERKBN = 0;
    std::string NAME;
    std::string PATH;
};

// Places 0 to MaxDataPlaceRec.
inline constexpr int MaxDataPlaceRec = 99;
// What the columns hold, in code page 932 bytes: NAME is VARCHAR(20) of SJIS_0208 (20 double-byte or 40
// single-byte characters). The path is kept within 127 bytes so that the data folders below it stay
// within the catalogue's path column.
inline constexpr int DataPlaceNameBytes = 40;
inline constexpr int DataPlacePathBytes = 127;
// The name of place 0 when the system folder is too long to be its name.
inline constexpr const char* StandardPlaceName = "標準の場所";

// The places a user can choose, in display order (ORDERKBN, then REC): place 0 always, the others when they
// have a name. Failures are reported (label "TDataPlaceBox.LoadPlaces") and give an empty list.
std::vector<TDataPlace> LoadDataPlaces();
// All 100 places (for the dialog's editing), same order and failure handling. A place missing from
// DATAPLACEMAN is given as the installer lays it out: place 0 named after the system folder, the others
// unnamed with the system folder followed by their two-digit number as path.
std::vector<TDataPlace> LoadAllDataPlaces();

// Stores a place's name and path. A place that ends up named gets its pre-created catalogue rows up to
// LastFixedRec (rows it already has are kept, none is made twice). Place 0's path is never changed; its
// name may not be cleared. A path may change only while none of the place's rows holds data; its
// pre-created rows then move to the new path with it. Refused (warning, nothing written): a name longer
// than DataPlaceNameBytes, an empty path or one longer than DataPlacePathBytes, a path another place has
// (ignoring case and a trailing delimiter), characters code page 932 cannot hold. False (shown) when
// refused or failed.
bool StoreDataPlace(const TDataPlace& place);
// The same for several places at once, checked together against each other and the stored ones and
// written in one transaction: all or nothing. `refused`, when given, receives the number of the place a
// refusal names (-1 when none was refused).
bool StoreDataPlaces(const std::vector<TDataPlace>& places, int* refused = nullptr);

// The refusal of a place as it would be stored beside `others` (the other places as they will be), or an
// empty text when it may be stored. Checks only what needs no database: name, path, clashes.
std::string DataPlaceProblem(const TDataPlace& place, const std::vector<TDataPlace>& others);

} // namespace morvik
