#pragma once
// May this operator export the data set of a catalogue row, and if not, why. What the catalogue row itself
// tells is judged without connecting anything: a row without data, a kind the link does not take
// (corporations and medical corporations only), a data version of another generation, a data set marked
// damaged, one locked by another operator, shared data still stored on the file server. What only the data
// set can tell (its status file, the operator's right on it, its exact version) is found when it is
// opened; the same reasons name those refusals, so a list of data sets and an attempt to open one say the
// same thing.

#include "dataselect/z5DataSentaku.h"

#include <string>

namespace morvik {

enum class TDataSetRefusal {
    None,        // may be exported
    NoData,      // the row holds no data set (an empty or new area)
    Kind,        // not a corporation's or a medical corporation's data (kinds 1 and 3)
    Version,     // a data version this link does not handle
    Damaged,     // marked damaged (the catalogue's data status, or the status file's)
    Locked,      // locked by an operator
    NotReceived, // shared data stored on the file server, not received on this installation
    InUse,       // in use by someone else
    Busy,        // being backed up, restored, copied, moved, deleted or created
    Rights,      // the operator holds no right on it
};

// Who asks, and what the link handles.
struct TDataSetUser {
    int ConnectMode = 0;           // 0 stand-alone, 1 client of a database server
    int OperatorCode = 0;          // the operator's full code (group × 10000 + login code)
    int CatalogueGroupId = 10000;  // the catalogue's group
    bool AllDataRight = false;     // the operator may use every data set (administrator or the setting)
    int SupportedMajorVersion = 9; // the data version generation the link handles
};

// The refusal the catalogue row tells by itself. `parent` is the parent row of a member (nullptr for a
// parent row): a member of shared data is usable only where its parent was received. Rights are judged
// here only as far as the catalogue knows them: an operator with every right is never refused for them.
TDataSetRefusal CatalogueRefusal(const TDataListRec& row, const TDataSetUser& user,
                                 const TDataListRec* parent = nullptr);

// The refusal of a data set's status (the status file's value in stand-alone mode, the catalogue's lock in
// client mode): None for free (0 and 1 count as free here; the opening itself fails when the data cannot
// be read); 2 InUse; 3 Locked; 4 to 9 Busy; 10 Damaged; any other value Busy.
TDataSetRefusal StatusRefusal(int status);

// The sentence that tells the operator why (without a line break at the end); for Busy, Locked, InUse and
// Damaged `status` names the state when given (the status file's value), else the reason's own state.
// Empty for None.
std::string DataSetRefusalText(TDataSetRefusal reason, int status = 0);

} // namespace morvik
