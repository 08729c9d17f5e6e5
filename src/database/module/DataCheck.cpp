#include "database/module/DataCheck.h"

#include "database/module/AppState.h"

#include "database/errors/FileGuards.h"
#include "database/fb/FbService.h"
#include "database/module/DataModule.h"
#include "platform/CheckedCopy.h"
#include "platform/Paths.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <cstdint>
#include <cstdlib>

namespace morvik {

namespace {

// A catalogue number as its text gives it; 0 for anything that is not a whole number.
int numberOf(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int>(v);
}

} // namespace

int TDM::RunDataCheck(const std::string& host, const std::string& folder, bool force, bool quiet) {
    const TDataCheckState& check = appState().dataCheck;
    if (!force && check.setting != 1) return 1;
    if (!check.hook) return 1;
    return check.hook(host, folder, quiet) ? 1 : 0;
}

bool TDM::ValidateFDB(TProtocol protocol, const std::string& host, const std::string& file) {
    // A file of this computer that is not a whole number of its header's pages is a partial copy: damaged,
    // and never attached, not even by the validation.
    if (protocol == TProtocol::Local) {
        const platform::DatabaseGeometry g = platform::readDatabaseGeometry(file);
        if (g.header && !g.complete()) {
            if (IBDatabaseDAT.connected()) IBDatabaseDAT.closeQuietly();
            return false;
        }
    }
    const bool wasConnected = IBDatabaseDAT.connected();
    FbService service;
    bool valid = false;
    try {
        // The validation needs the database for itself.
        if (wasConnected) IBDatabaseDAT.close();
        service.attach(protocol == TProtocol::Local ? std::string() : host,
                       FbServiceParams{Env().DbUser, Env().DbPassword, {}});
        // Any report line at all means damage.
        const FbValidationReport report =
            service.validate(file, true, [this](const std::string&) { processMessages(); });
        valid = !report.errorsFound;
        service.detach();
        if (wasConnected) IBDatabaseDAT.open();
    } catch (const EDatabaseError& e) {
        // Damage is what the engine says of the file's content. A service or server that cannot be reached,
        // a name that leads nowhere, a login or a setting that fails say nothing about the data, and marking
        // sound data damaged would make every later run refuse it.
        const std::int64_t code = e.statusCode();
        valid = code != StatusBadDbFormat && code != StatusBugCheck && code != StatusDbCorrupt;
        try {
            service.detach();
        } catch (...) {
        }
    } catch (...) {
        valid = false;
        try {
            service.detach();
        } catch (...) {
        }
    }
    return valid;
}

void TDM::FindDataListRec(const std::string& folder, int& rec, int& rowNo) {
    rec = 0;
    rowNo = 0;
    if (folder.find_first_not_of(" \t") == std::string::npos) return;
    if (Env().ConnectMode == 0) {
        std::string recText, rowText;
        SplitDataPath(folder, recText, rowText);
        rec = numberOf(recText);
        rowNo = numberOf(rowText);
        return;
    }
    try {
        TTransactionUse tx(IBTransactionDEF);
        try {
            IBSQLDEF.setSql(
                {"SELECT REC FROM DATALIST", "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"});
            IBSQLDEF.setInteger("GROUPID", Env().CatalogueGroupId);
            IBSQLDEF.setText("PASNAME", asciiUpper(folder));
            IBSQLDEF.open();
            while (IBSQLDEF.next())
                rec = IBSQLDEF.asInteger(0);
            IBSQLDEF.close();
            tx.commit();
        } catch (...) {
            tx.commitQuietly();
            throw;
        }
    } catch (...) {
        // Not found in the catalogue: nothing to mark.
        rec = 0;
        rowNo = 0;
    }
}

bool DefaultDataCheck(const std::string& host, const std::string& dataPath, bool quiet) {
    TEnvironment& env = Env();
    env.DamagedDataFlag = false;
    TDM& dm = DM();
    const bool remote = !host.empty() && host != LocalHostAddress;
    const std::string file =
        (remote ? dataPath : platform::fromStoredPath(dataPath)) + "/" + env.CompanyDbFile;
    const bool valid =
        remote ? dm.ValidateFDB(TProtocol::TCP, host, file) : dm.ValidateFDB(TProtocol::Local, {}, file);
    if (valid) return true;

    env.DamagedDataFlag = true;
    if (!quiet) showMessage(MsgKind::Error, MsgDataDamaged, MsgButtons::Ok);
    try {
        TTransactionUse tx(dm.IBTransactionDEF);
        int rec = 0, rowNo = 0;
        dm.FindDataListRec(dataPath, rec, rowNo);
        if (rec > 0 && rowNo == 0) {
            dm.IBSQLDEF.setSql({"UPDATE DATALIST SET DATA_STATUS=1", "WHERE REC=:REC"});
            dm.IBSQLDEF.setInteger("REC", rec);
            dm.IBSQLDEF.execute();
        } else if (rec > 0 && rowNo > 0) {
            dm.IBSQLDEF.setSql(
                {"UPDATE CHILD_DATALIST SET DATA_STATUS=1", "WHERE REC=:REC AND ROWNO=:ROWNO"});
            dm.IBSQLDEF.setInteger("REC", rec);
            dm.IBSQLDEF.setInteger("ROWNO", rowNo);
            dm.IBSQLDEF.execute();
        }
        tx.commit();
    } catch (...) {
        // A check never fails because the catalogue could not be marked.
    }
    try {
        std::unique_ptr<TDataInfomation> info = dm.NewDataInfomation();
        info->SetDataStatus(dataPath, 10);
    } catch (...) {
    }
    return false;
}

} // namespace morvik
