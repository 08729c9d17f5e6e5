// The database steps of the selected-data record served by the database module: reading a data set's
// summary from its open company database, and the catalogue's lock row in client mode.

#include "database/errors/ErrorLog.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "settings/Environment.h"

namespace morvik {

namespace {

// Only an int held in the variant counts; a value of any other type gives 0.
int integerOf(const TRegValue& v) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    return 0;
}

} // namespace

// Fills rec from the open company database (ACCDEF1, the ACCREG settings, ACCVERSION and the
// branch and department masters). It opens IBDatabaseDAT when it is not connected and begins
// IBTransactionDAT when it is not active. Only the failure path closes a database it opened. It
// answers true on success. On failure it answers false after reporting, except that a dynamic SQL
// error is raised to the caller.
bool TDM::GetDataInfoRec(TDataInfomation& info, TDataInfomationRec& rec) {
    // rec is reset first, so the fields a failure never reaches keep their initial values.
    TDataInfomation::InitDataInfoRec(rec);
    const bool wasConnected = IBDatabaseDAT.connected();
    bool startedHere = false;
    try {
        if (!wasConnected) IBDatabaseDAT.open();
        // Recorded before beginning, so that only a transaction begun here is committed here; one
        // the caller began is left running.
        startedHere = !IBTransactionDAT.active();
        if (startedHere) IBTransactionDAT.begin();

        FbQuery& q = IBQACC1;
        q.setSql(
            {"SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,"
             "DATALOCK FROM ACCDEF1",
             "WHERE REC=1"});
        q.open();
        // If several rows match, the last one wins; the branch and department counts are reset
        // here and filled only further down.
        while (q.next()) {
            rec.DataListName = q.asText(0);
            rec.DataType = q.asInteger(1);
            rec.CodeType = q.asInteger(2);
            rec.Code = q.asText(3);
            rec.Kana = q.asText(4);
            rec.Shougou = q.asText(5);
            rec.Tanto = q.asInteger(6);
            rec.Nendo = q.asInteger(7);
            rec.Kishu = RegDateText(q.asDate(8));
            rec.Kimatu = RegDateText(q.asDate(9));
            rec.Siten = q.asInteger(10);
            rec.Bumon = q.asInteger(11);
            rec.UpdateLock = q.asInteger(12);
            rec.SitenCnt = 0;
            rec.BumonCnt = 0;
        }
        q.close();

        // A failure of this read ends the method in the outer catch. The second read near the end
        // overwrites the value and falls back to 0 on its own failure.
        rec.GassanKbn = integerOf(GetAccReg("基本設定", "合算データ区分", kRegTypeInteger, "0"));

        // With ascending order, the first row read is the one with the smallest MAJOR, MINOR1,
        // MINOR2; only that row is used.
        q.setSql(
            {"SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION", "WHERE REC=1", "ORDER BY MAJOR,MINOR1,MINOR2"});
        q.open();
        if (q.next()) {
            rec.VerMajor = q.asInteger(0);
            rec.VerMinor1 = q.asInteger(1);
            rec.VerMinor2 = q.asInteger(2);
            rec.VerText = info.EditionLabel(rec.VerMajor, rec.VerMinor1);
        }
        q.close();

        // The masters are counted only when branch or department use is on, and rows with an empty
        // code are left out.
        if (rec.Siten > 0) {
            q.setSql({"SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST", "WHERE SCODE <> ''"});
            q.open();
            if (q.next()) rec.SitenCnt = q.asInteger(0);
            q.close();
        }
        if (rec.Bumon > 0) {
            q.setSql({"SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST", "WHERE BCODE <> ''"});
            q.open();
            if (q.next()) rec.BumonCnt = q.asInteger(0);
            q.close();
        }

        rec.Siwake = GetYukouSiwakeCount(true);
        rec.TotalSiwake = GetSiwakeCount(true);

        try {
            rec.GassanKbn = integerOf(GetAccReg("基本設定", "合算データ区分", kRegTypeInteger, "0"));
        } catch (...) {
            rec.GassanKbn = 0;
        }
        rec.UseMyNumber = integerOf(GetAccReg("基本設定", "＃USE", kRegTypeInteger, "0"));

        // The active check skips the commit if the transaction has already ended during the steps
        // above.
        if (startedHere && IBTransactionDAT.active()) IBTransactionDAT.commit();
        return true;
    } catch (...) {
        // A read: it commits even after an error.
        if (startedHere && IBTransactionDAT.active()) {
            try {
                IBTransactionDAT.commit();
            } catch (...) {
                try {
                    IBTransactionDAT.rollback();
                } catch (...) {
                }
            }
        }
        // The exception is raised again here only to sort it by type. An exception that is neither
        // a database error nor a std::exception is not caught by these handlers and reaches the
        // caller.
        try {
            throw;
        } catch (const EDatabaseError& e) {
            // A dynamic SQL error goes to the caller after the transaction has ended, and a
            // database opened here stays open.
            if (e.statusCode() == StatusDynamicSqlError) throw;
            LogDbError(e, "TDataInfomation.GetDataInfoRec", MsgGetDataInfoRec);
        } catch (const std::exception& e) {
            ShowErrorDetail(MsgGetDataInfoRec, e.what(), MsgKind::Error);
        }
        // Only a database opened by this call is closed.
        if (!wasConnected) IBDatabaseDAT.closeQuietly();
        return false;
    }
}

// Reads the catalogue's lock row for the data set in `folder` and copies the locking operator and
// the data set summary into rec. It answers true only when a lock row was found and the read did
// not fail.
bool TDM::ReadCatalogueLock(const std::string& folder, TDataInfomationRec& rec) {
    const std::string upper = asciiUpper(folder);
    // Data sets of the standard place live below a "DATA" folder; the other places have their own table.
    const bool standardPlace =
        upper.find("\\DATA\\") != std::string::npos || upper.find("/DATA/") != std::string::npos;
    // For example, "c:\app\data\x" upper-cases to contain "\DATA\" and selects DATALIST; a path
    // without that folder uses DATALIST_EX.
    const std::string table = standardPlace ? "DATALIST" : "DATALIST_EX";

    const bool connectedHere = !IBDatabaseDEF.connected();
    // If connecting fails, the method answers false without running the query or reporting
    // anything here.
    if (connectedHere && !fnAccDefConnected({}, true)) return false;
    bool locked = false;
    // A read: its transaction commits even after an error.
    if (!RunModuleOp(
            IBTransactionDEF, TOpKind::Read, "TDataInfomation.ReadIniFile", MsgReadLock, TOpFailure::Report,
            [&] {
                FbQuery& q = IBSQLDEF;
                q.setSql(
                    {"SELECT D.DATALOCK,O.OPCODE,O.OPNAME,",
                     "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,D."
                     "UPDATE_LOCK,D.VER_TEXT",
                     "FROM " + table + " D",
                     "LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)",
                     "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)"});
                // The folder is upper-cased and PASNAME is compared through UPPER, so the match
                // ignores ASCII case.
                q.setText("PASNAME", upper);
                q.setInteger("GROUPID", Env().CatalogueGroupId);
                q.open();
                // If several rows match, the last one wins; Status 3 marks the data set as locked.
                while (q.next()) {
                    locked = true;
                    rec.Status = 3;
                    // A lock of a deleted operator still locks; its code is then the group's base number.
                    rec.OpCode = q.asInteger(1) + Env().CatalogueGroupId * 10000;
                    rec.OpName = q.asText(2);
                    rec.DataListName = q.asText(3);
                    rec.Code = q.asText(4);
                    rec.DataType = q.asInteger(5);
                    rec.CodeType = q.asInteger(6);
                    rec.Shougou = q.asText(7);
                    rec.Nendo = q.asInteger(8);
                    rec.Kishu = RegDateText(q.asDate(9));
                    rec.Kimatu = RegDateText(q.asDate(10));
                    rec.Tanto = q.asInteger(11);
                    rec.UpdateLock = q.asInteger(12);
                    rec.VerText = q.asText(13);
                }
                q.close();
            }))
        locked = false;
    // Only a connection opened by this call is closed.
    if (connectedHere) IBDatabaseDEF.closeQuietly();
    return locked;
}

} // namespace morvik
