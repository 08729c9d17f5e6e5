// The database module's operations around the login and one open data set: the operator's settings, the
// era list, the login entry, the company information record, the operator's rights, the data version, the
// typed settings of the system catalogue and the data list name of a data set.

#include "database/errors/ErrorLog.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "database/module/DataModule.h"
#include "database/module/GamenKeyValue.h"
#include "database/module/ModuleOp.h"
#include "database/records/AccInfo.h"
#include "database/records/Gengo.h"
#include "database/records/SysRegSettings.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace morvik {

namespace {

// Texts of the error report.
constexpr const char* MsgGetSysDef = "システム情報の取得に失敗しました。\rアプリケーションを終了します。";
constexpr const char* MsgPutSysDef =
    "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。";
constexpr const char* MsgDeleteLogonInfo = "ログイン情報の削除に失敗しました。";
constexpr const char* MsgGetAccInfo = "基本情報の取得に失敗しました。\r";
constexpr const char* MsgNoAccDef1 = "基本設定(ACCDEF1)のレコードが見つかりませんでした。";
constexpr const char* MsgGetDataBaseVer = "データベースのバージョンの取得に失敗しました。";
constexpr const char* MsgGetSysReg = "システム共通変数の取得に失敗しました。";
constexpr const char* MsgPutSysReg = "システム共通変数の保存に失敗しました。";
constexpr const char* MsgUpdateDataInfo = "データ情報の更新に失敗しました。";

// The colours a new SYSDEF row starts with (Windows colour values, 0x00BBGGRR). The edition replaces the
// client colour 2, the total colour and the active-row colour with its own (Env()).
constexpr int kColHeaderColor = 0x00E6E6E6;
constexpr int kColHeaderGradColor1 = 0x00FFFFFF;
constexpr int kColHeaderGradColor2 = 12303291;
constexpr int kClientColor = 0x00FFFFFF;
constexpr int kClientColor1 = 0x00F5F5F5;
constexpr int kClientColor2 = 0x00FFF8F0;
constexpr int kTotalColor = 0x00E1FFFF;
constexpr int kActiveColor = 0x00800000;
constexpr int kNetColor = 14155735;
constexpr int kPLineColor = 30976;

// Returns the held int, or 0 when the setting holds text or a date, so a setting stored under
// another type reads as 0 instead of raising.
int asInt(const TRegValue& v) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    return 0;
}
// The text alternative, or an empty text for an integer or a date.
std::string asText(const TRegValue& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    return {};
}
// The date alternative, or serial date 0 for an integer or a text.
SerialDate asDate(const TRegValue& v) {
    if (const TRegDate* d = std::get_if<TRegDate>(&v)) return d->value;
    return 0;
}

// The tax rate columns are read as currency, rounded by RoundCurrencyToYen, then divided by 10000
// and truncated to int.
int roundedRate(const FbQuery& q, const std::string& name) {
    return static_cast<int>(RoundCurrencyToYen(q.asCurrency(name)) / 10000);
}

} // namespace

// ---- the operator's settings
// -------------------------------------------------------------------------------

bool TDM::fnGetSysDef() {
    TEnvironment& env = Env();
    TSysDefSettings& sd = SysDef();
    // Any non-zero OemKind counts as the edition. The edition picks the starting colours, the
    // dictionary switches, the setting defaults and the edition-only settings below.
    const bool edition = env.OemKind != 0;
    // Optional, so the catch can tell whether a transaction use was ever made. Starting the
    // transaction itself can raise, and that failure is reported by the same handlers.
    std::optional<TTransactionUse> tx;
    try {
        tx.emplace(IBTransactionDEF);
        FbQuery& q = IBQSysDefGet;
        q.setSql("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE");
        q.setInteger("OPCODE", env.OperatorCode);
        q.open();
        // No SYSDEF row for the operator means the first login. The defaults are inserted through
        // the second query, then the first query is reopened so the reading below finds the new
        // row.
        if (!q.next()) {
            q.close();
            FbQuery& put = IBQSysDefPut;
            put.setSql(
                {"INSERT INTO "
                 "SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2,",
                 "ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,NetColor1,NetColor2,"
                 "PLineColor1,"
                 "PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)",
                 "VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2,",
                 ":ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:NetColor1,:NetColor2,"
                 ":PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)"});
            // The edition's colour applies only when it is set. For example, an edition with
            // TotalColor 0 still gets kTotalColor, and outside the edition the constant is always
            // used.
            const auto editionColour = [&](unsigned colour, int fallback) {
                return edition && colour != 0 ? static_cast<int>(colour) : fallback;
            };
            put.setInteger("OPCODE", env.OperatorCode);
            put.setInteger("ColHeaderColor", kColHeaderColor);
            put.setInteger("ColHeaderGradColor1", kColHeaderGradColor1);
            put.setInteger("ColHeaderGradColor2", kColHeaderGradColor2);
            put.setInteger("ClientColor", kClientColor);
            put.setInteger("ClientColor1", kClientColor1);
            put.setInteger("ClientColor2", editionColour(env.ClientColor2, kClientColor2));
            put.setInteger("TotalColor", editionColour(env.TotalColor, kTotalColor));
            put.setInteger("ActiveColor", editionColour(env.ActiveColor, kActiveColor));
            put.setInteger("NetColor1", kNetColor);
            put.setInteger("NetColor2", kNetColor);
            put.setInteger("PLineColor1", kPLineColor);
            put.setInteger("PLineColor2", kPLineColor);
            // The three dictionary switches differ by edition: 2/2/0 in the edition and 0/1/1
            // otherwise.
            put.setInteger("DICSWITCH", edition ? 2 : 0);
            put.setInteger("DicTekAuto", edition ? 2 : 1);
            put.setInteger("DicTorAuto", edition ? 0 : 1);
            put.execute();
            // Same SQL and OPCODE as before, inside the same uncommitted transaction, so the
            // inserted row is visible. The result of next() is ignored because hasRow() below
            // decides.
            q.open();
            q.next();
            if (edition) {
                // The edition's own starting values of settings that exist already; nothing is created here.
                static const std::pair<const char*, int> editionValues[] = {
                    {"次項目移動区分", 1},       {"科目コード桁数", 0},     {"補助コード桁数", 0},
                    {"部門コード桁数", 1},       {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1},
                    {"試算表集計出力区分", 1},   {"元帳１行出力区分", 0},   {"元帳付箋マーク出力区", 0},
                    {"連想辞書抽出条件区分", 1},
                };
                // PutSysRegOwn only updates, so these values land only on rows that already exist.
                // Each call reports its own failure and returns false, and login reading goes on
                // regardless.
                for (const auto& [name, value] : editionValues)
                    PutSysRegOwn(name, kRegTypeInteger, value);
            }
        }

        // Default-constructed columns stand when no row could be read, and every field below
        // starts from them.
        TSysDefColumns c;
        if (q.hasRow()) {
            c.DataDir = q.asText("DataDir");
            c.PrinterName = q.asText("PrinterName");
            c.FontName = q.asText("FontName");
            c.ZenkaiDrive = q.asText("ZenkaiDrive");
            c.SSTR = q.asText("SSTR");
            // Each integer column is copied through its pointer-to-member, by the column name the
            // table gives.
            for (const TSysDefIntColumn& col : SysDefIntColumns())
                c.*col.Field = q.asInteger(col.Name);
            c.Shouhyou = q.asInteger("Shouhyou");
        }
        q.close();
        // A zero gradient colour is taken as unset. For example, a stored 0 becomes
        // kColHeaderGradColor1 here, and that value is what fnPutSysDef later writes back.
        if (c.ColHeaderGradColor1 == 0) c.ColHeaderGradColor1 = kColHeaderGradColor1;
        if (c.ColHeaderGradColor2 == 0) c.ColHeaderGradColor2 = kColHeaderGradColor2;
        sd.Columns = c;
        // DataPath starts at the operator's last data folder as stored. fnPutSysDef stores the
        // folder it is given in that column.
        env.DataPath = platform::fromStoredPath(c.DataDir);
        // The options are packed into Reserve2 and Reserve4. fnPutSysDef encodes them back into
        // the same two columns before writing.
        sd.Options = DecodeSysDefOptions(c.Reserve2, c.Reserve4);

        // SYSTEMINI row 10 holds the office data as "key=value" lines in SSTR. When that row is
        // missing or not unique, the fields stay cleared.
        TSysIniRec office;
        sd.OfficeName.clear();
        sd.OfficeAddress.clear();
        sd.OfficeTel.clear();
        sd.OfficeReserve = {0, 0, 0};
        // The transaction is active and was started by this method, so GetSysIni passes a database
        // error on. That error fails the whole reading here instead of being reported by
        // GetSysIni.
        if (GetSysIni(10, office)) {
            sd.OfficeName = ValueOfKey(office.SSTR, "NAME");
            sd.OfficeAddress = ValueOfKey(office.SSTR, "JYUSHO");
            sd.OfficeTel = ValueOfKey(office.SSTR, "TEL");
            sd.OfficeReserve = {office.Reserve[0], office.Reserve[1], office.Reserve[2]};
        }
        TSysIniRec rights;
        // Reserve1 of row 20 is the all-data right that HasAllDataRight reads. It is 0 when the
        // row is missing or not unique.
        sd.AllDataRight = GetSysIni(20, rights) ? rights.Reserve[0] : 0;

        sd.Reg.clear();
        for (const TSysRegItem& item : SysRegItems()) {
            // Edition-only settings are neither read nor created outside the edition, so
            // fnPutSysDef never finds them in Reg and leaves their stored values alone.
            if (item.EditionOnly && !edition) continue;
            const std::string name = item.Name;
            std::string def = edition ? item.EditionDefault : item.Default;
            // Outside the edition this default comes from the decoded SYSDEF options, so a first
            // read creates the setting with the operator's older choice.
            if (name == "元帳最終行残高出力区" && !edition)
                def = sd.Options.LedgerLastLineBalance() ? "1" : "0";
            // The value starts at the default. The read functions leave it unchanged when they
            // fail, so the default then stands.
            TRegValue value = RegTextToValue(item.TypeWord, def, TRegTable::SysReg);
            // The data check setting is read under the operator code shared by the catalogue
            // group, so all operators of a group see one value. Every other setting is per
            // operator.
            if (name == SysRegDataCheck)
                funcGetSysReg(name, item.TypeWord, value, GroupSharedOperatorCode(env.CatalogueGroupId), def);
            else
                GetSysRegOwn(name, item.TypeWord, value, def);
            // Outside the edition this setting is always 1 in memory whatever is stored. It is
            // still read first, which creates it when missing.
            if (name == "消費税コード印刷区分" && !edition) value = 1;
            sd.Reg[name] = value;
        }
        if (edition) {
            const std::string name = "元帳付箋マーク出力区";
            // operator[] inserts a default value when the loop did not set this name. asInt then
            // gives 0 unless an int is held, and that number becomes the default text.
            TRegValue value = sd.Reg[name];
            GetSysRegOwn(name, kRegTypeInteger, value, std::to_string(asInt(value)));
            sd.Reg[name] = value;
        }
        // The data check state takes the setting just read, so RunDataCheck sees the operator's
        // group value.
        appState().dataCheck.setting = sd.regInteger(SysRegDataCheck);

        sd.ListFont = ListFontOf(c);
        // The single commit of the whole reading. The nested setting reads share IBTransactionDEF,
        // did not start it and so did not commit, which means the first-login inserts all land
        // here together.
        tx->commit();
        return true;
    } catch (const EDatabaseError& e) {
        LogDbError(e, "TDM.fnGetSysDef", MsgGetSysDef);
    } catch (const std::exception& e) {
        ShowErrorDetail(MsgGetSysDef, e.what(), MsgKind::Error);
    }
    // The use is empty when starting the transaction raised. Otherwise this rolls back only if
    // this method started the transaction, which discards a first-login insert.
    if (tx) tx->rollbackQuietly();
    return false;
}

bool TDM::fnPutSysDef(const std::string& dataDir) {
    TEnvironment& env = Env();
    TSysDefSettings& sd = SysDef();
    // The options are encoded first so that Reserve2 and Reserve4 carry the current options into
    // the UPDATE.
    EncodeSysDefOptions(sd.Options, sd.Columns.Reserve2, sd.Columns.Reserve4);
    try {
        // The outer try also catches a failure to start the transaction. The inner one rolls back
        // and rethrows, so each failure is reported exactly once.
        TTransactionUse tx(IBTransactionDEF);
        try {
            std::vector<std::string> lines = {
                "UPDATE SYSDEF SET",
                "DataDir=:DataDir,",
                "PrinterName=:PrinterName,",
                "MFTop=:MFTop,MFLeft=:MFLeft,MFWidth=:MFWidth,MFHeight=:MFHeight,",
                "LastMenu=:LastMenu,",
                "FontName=:FontName,FontSize=:FontSize,FontStyle=:FontStyle,FontCharset=:FontCharset,",
            };
            // Each name becomes "Name=:Name,". SSTR is appended last without a comma so that the
            // WHERE clause follows valid SQL.
            static const char* const oneLineColumns[] = {
                "FontHeight",
                "GridResize",
                "ShowHint",
                "GridMaxRow",
                "GridRsiz",
                "ClientColor",
                "ClientColor1",
                "ClientColor2",
                "ClientColor3",
                "ForeColor",
                "BorderColor",
                "ActiveColor",
                "ThruBorderColor",
                "ColHeaderColor",
                "FixedTopColor",
                "RowHeaderColor",
                "FixedLeftColor",
                "TotalColor",
                "NetColor1",
                "NetColor2",
                "PLineColor1",
                "PLineColor2",
                "PreviewZOOM",
                "PanelColor",
                "PanelBackColor",
                "MenuPrintSw",
                "Shouhyou",
                "HojWait",
                "DicSwitch",
                "DicTekAuto",
                "DicTorAuto",
                "DicUsednt",
                "DicType",
                "DicNum1",
                "DicNum2",
                "DicSortType",
                "ColHeaderGradColor1",
                "ColHeaderGradColor2",
                "ShowDataSentaku",
                "ZenkaiDrive",
                "UserPrint",
                "SwkTotal",
                "SwkLine",
                "KingakuPlus",
                "ZeroPrint",
                "SankakuPlus",
                "TEK_AUTOUP",
                "TOR_AUTOUP",
                "Reserve1",
                "Reserve2",
                "Reserve3",
                "Reserve4",
                "Reserve5",
            };
            for (const char* column : oneLineColumns)
                lines.push_back(std::string(column) + "=:" + column + ",");
            lines.push_back("SSTR=:SSTR");
            lines.push_back("WHERE OPCODE=:OPCODE");
            FbQuery& put = IBQSysDefPut;
            put.setSql(lines);
            TSysDefColumns& c = sd.Columns;
            // Parameters are bound by the names the statement itself declares, compared in upper
            // case. The text columns and OPCODE are matched first, and every other name is looked
            // up as an integer column of the settings.
            for (const std::string& name : put.paramNames()) {
                const std::string key = asciiUpper(name);
                // The folder comes from the argument, not from the stored DataDir, so the caller
                // decides which folder the next login starts in.
                if (key == "DATADIR")
                    put.setText(name, dataDir);
                else if (key == "PRINTERNAME")
                    put.setText(name, c.PrinterName);
                else if (key == "FONTNAME")
                    put.setText(name, c.FontName);
                else if (key == "ZENKAIDRIVE")
                    put.setText(name, c.ZenkaiDrive);
                else if (key == "SSTR")
                    put.setText(name, c.SSTR);
                else if (key == "OPCODE")
                    put.setInteger(name, env.OperatorCode);
                else if (int* field = SysDefIntField(c, name))
                    put.setInteger(name, *field);
            }
            put.execute();
            tx.commit();
        } catch (...) {
            tx.rollbackQuietly();
            throw;
        }
    } catch (...) {
        // A database error or any other exception is reported, and the SYSREG writes below are
        // skipped.
        ReportModuleFailure(std::current_exception(), "TDM.fnPutSysDef", MsgPutSysDef);
        return false;
    }

    // Only settings read at login are written back, so that a setting this operator never read (one of the
    // edition's, outside the edition) keeps its stored value.
    const auto write = [&](const std::string& name) {
        const auto it = sd.Reg.find(name);
        if (it == sd.Reg.end()) return;
        // Anything that does not hold text is written with the integer type word.
        const char* typeWord =
            std::holds_alternative<std::string>(it->second) ? kRegTypeText : kRegTypeInteger;
        PutSysRegOwn(name, typeWord, it->second);
    };
    // The edition-only settings are written first, then the common ones in SysRegWriteOrder. Each
    // write reports its own failure, and none of them changes the result.
    if (env.OemKind != 0)
        for (const TSysRegItem& item : SysRegItems())
            if (item.EditionOnly) write(item.Name);
    for (const char* name : SysRegWriteOrder())
        write(name);
    return true;
}

// ---- era list and login entry
// ------------------------------------------------------------------------------

void TDM::LoadEraList() {
    TGengoList eras;
    try {
        TTransactionUse tx(IBTransactionDEF);
        try {
            // The count is taken first and bounds the rows read by the second query, so the list
            // never holds more rows than were counted.
            IBSQLDEF.setSql("SELECT COUNT(*) AS RECCNT FROM GENGO");
            IBSQLDEF.open();
            const std::int64_t count = IBSQLDEF.next() ? IBSQLDEF.asInt64(0) : 0;
            IBSQLDEF.close();
            IBSQLDEF.setSql(
                {"SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO", "ORDER BY YEAROFFSET DESC"});
            IBSQLDEF.open();
            // Sorted by YEAROFFSET descending, so the newest era comes first.
            while (static_cast<std::int64_t>(eras.size()) < count && IBSQLDEF.next())
                eras.push_back({IBSQLDEF.asText("GNAME"), IBSQLDEF.asText("GSIGN"),
                                IBSQLDEF.asDate("STARTDATE"), IBSQLDEF.asInteger("YEAROFFSET")});
            IBSQLDEF.close();
            tx.commit();
        } catch (...) {
            // A list read only in part would date some texts wrongly: the built-in list serves instead.
            eras.clear();
            // A read commits even after an error. The quiet form keeps a failing commit from
            // hiding the original failure.
            tx.commitQuietly();
        }
    } catch (...) {
        // Starting the transaction failed. The empty list again makes SetEraList use the built-in
        // eras.
        eras.clear();
    }
    SetEraList(std::move(eras));
}

void TDM::DeleteLogonInfo() {
    try {
        TTransactionUse tx(IBTransactionDEF);
        try {
            // Removes every login entry of this operator code. Deleting no row at all is not a
            // failure.
            QueryDef.setSql("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE");
            QueryDef.setInteger("OPCODE", Env().OperatorCode);
            QueryDef.execute();
            tx.commit();
        } catch (...) {
            tx.rollbackQuietly();
            throw;
        }
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.DeleteLogonInfo", MsgDeleteLogonInfo);
    }
}

// ---- the company information record
// ------------------------------------------------------------------------

bool TDM::fnGetAccInfo() {
    // The record is replaced only by a complete reading; a failed one leaves it empty, never half of one
    // data set and half of another.
    AccInf() = TACCINF{};
    // The record is built in a local copy and assigned only at the end, so AccInf() never holds
    // part of it.
    TACCINF inf;
    try {
        {
            // The block ends this transaction use before the data password settings are read
            // below.
            TTransactionUse tx(IBTransactionDAT);
            try {
                FbQuery& q = IBQACC1;
                q.setSql("SELECT * FROM ACCDEF1");
                q.open();
                // An empty ACCDEF1 is a failure. The text becomes the exception's message, which
                // is reported with MsgGetAccInfo.
                if (!q.next()) throw std::runtime_error(MsgNoAccDef1);
                const auto text = [&](const char* name) { return q.asText(name); };
                const auto integer = [&](const char* name) { return q.asInteger(name); };
                const auto date = [&](const char* name) { return q.asDate(name); };
                // For columns that older data may lack: 0 when the column does not exist, where a
                // plain read would raise.
                const auto optionalInteger = [&](const char* name) {
                    return q.fieldExists(name) ? integer(name) : 0;
                };

                inf.GROUPID = integer("GROUPID");
                inf.ENTTEXT = text("ENTTEXT");
                inf.SERIAL = text("SERIAL");
                inf.TANTOU = integer("TANTOU");
                inf.GYOUSHU = integer("GYOUSHU");
                inf.DATATYPE = integer("DATATYPE");
                inf.DATATYPENAME = DataTypeName(inf.DATATYPE);
                inf.CODETYPE = integer("CODETYPE");
                inf.DATAKINDNAME = DataKindName(inf.DATATYPE, inf.CODETYPE, false);
                inf.SCODE1 = text("SCODE1");
                inf.SCODE2 = text("SCODE2");
                inf.SKANA = text("SKANA");
                inf.SHOUGOU = text("SHOUGOU");
                inf.POST = text("POST");
                inf.ADD1 = text("ADD1");
                inf.ADD2 = text("ADD2");
                inf.TEL = text("TEL");
                inf.AO_ADD1 = text("AO_ADD1");
                inf.AO_ADD2 = text("AO_ADD2");
                inf.AO_KANA = text("AO_KANA");
                inf.AO_SIMEI = text("AO_SIMEI");
                inf.AO_GYOUSHU = text("AO_GYOUSHU");
                inf.AO_YAGO = text("AO_YAGO");
                inf.AO_KANYU = text("AO_KANYU");
                inf.AO_TEL = text("AO_TEL");
                inf.AO_SHOKUGYO1 = text("AO_SHOKUGYO1");
                inf.AO_SHOKUGYO2 = text("AO_SHOKUGYO2");
                inf.MAIL = text("MAIL");

                inf.zzKISHU = date("zzKISHU");
                inf.zKISHU = date("zKISHU");
                inf.NENDO = integer("NENDO");
                inf.KISHU = date("KISHU");
                inf.KIMATU = date("KIMATU");
                inf.KAISI = date("KAISI");
                inf.SIME = integer("SIME");
                inf.KAISINO = integer("KAISINO");

                inf.GENGOU_FLG = integer("GENGOU_FLG");
                inf.GENGOU_HOSEI = integer("GENGOU_HOSEI");
                inf.GENGOU_NAME = text("GENGOU_NAME");
                inf.YAKUMEI1 = text("YAKUMEI1");
                inf.YAKUMEI2 = text("YAKUMEI2");
                inf.YAKUMEI3 = text("YAKUMEI3");

                // Five old and five new rates, read from columns with suffixes 1 to 5, each
                // through roundedRate.
                for (int i = 0; i < 5; ++i) {
                    const std::string n = std::to_string(i + 1);
                    inf.OLD_TAX_RATE[static_cast<std::size_t>(i)] = roundedRate(q, "OLD_TAX_RATE" + n);
                }
                for (int i = 0; i < 5; ++i) {
                    const std::string n = std::to_string(i + 1);
                    inf.NEW_TAX_RATE[static_cast<std::size_t>(i)] = roundedRate(q, "NEW_TAX_RATE" + n);
                }
                for (int i = 0; i < 5; ++i)
                    inf.CHG_DAYS[static_cast<std::size_t>(i)] = q.asDate("CHG_DAYS" + std::to_string(i + 1));
                inf.KANSA_FIXDATE = date("KANSA_FIXDATE");
                inf.KANSA_DATE = date("KANSA_DATE");

                inf.CALCU = integer("CALCU");
                inf.TAXU_HASUU = integer("TAXU_HASUU");
                inf.TAXH_HASUU = integer("TAXH_HASUU");
                inf.TAXDEFUH = integer("TAXDEFUH");
                inf.TAXKANNI = integer("TAXKANNI");
                inf.TAXJIGYOU = integer("TAXJIGYOU");
                inf.GENKAPRINT = integer("GENKAPRINT");
                inf.KANSA_LOCK = integer("KANSA_LOCK");
                inf.TEGATADICSW = integer("TEGATADICSW");
                inf.KESSAN_KIKAN = optionalInteger("KESSAN_KIKAN");
                inf.CASHFLOW_KIKAN1 = optionalInteger("CASHFLOW_KIKAN1");
                inf.CASHFLOW_KIKAN2 = optionalInteger("CASHFLOW_KIKAN2");
                inf.CASHFLOWSW = integer("CASHFLOWSW");
                inf.SDAI_HASUU1 = integer("SDAI_HASUU1");
                inf.SDAI_HASUU2 = integer("SDAI_HASUU2");
                inf.SDAI_HASUU3 = optionalInteger("SDAI_HASUU3");
                inf.CONVERT = integer("CONVERT");
                inf.SHOUHYOU = integer("SHOUHYOU");
                inf.SITEN = integer("SITEN");
                inf.BUMON = integer("BUMON");
                inf.DATALOCK = integer("DATALOCK");
                inf.FUMEI_KCODE = text("FUMEI_KCODE");
                inf.GENKA_USE = integer("GENKA_USE");
                for (int i = 0; i < 5; ++i)
                    inf.GENKA_HWORD[static_cast<std::size_t>(i)] =
                        q.asText("GENKA_HWORD" + std::to_string(i + 1));
                // The sixth word is optional and stays empty when its column does not exist.
                inf.GENKA_HWORD[5] = q.fieldExists("GENKA_HWORD6") ? text("GENKA_HWORD6") : "";
                inf.PASWORD = text("PASWORD");
                inf.WEB_HOLDER = q.fieldExists("WEB_HOLDER") ? text("WEB_HOLDER") : "";
                // The first carry-over kind is always TAXDEFUH. The other two fall back to it when
                // their columns are missing.
                inf.KURIKOSI[0] = inf.TAXDEFUH;
                inf.KURIKOSI[1] = q.fieldExists("KURIKOSI1") ? integer("KURIKOSI1") : inf.TAXDEFUH;
                inf.KURIKOSI[2] = q.fieldExists("KURIKOSI2") ? integer("KURIKOSI2") : inf.TAXDEFUH;
                q.close();

                // Total names.
                const auto& groups = TotalNameGroups();
                // fnGetAccTotalName gives an empty text on failure, so a missing total name does
                // not stop the reading.
                for (std::size_t i = 0; i < groups.size(); ++i)
                    inf.TotalNames[i] = fnGetAccTotalName("PLUSNAME", groups[i]);

                // Clinic flag, previous years' dates and month indexes.
                computeDerivedValues(inf);

                // Fixed account codes; a database error is logged by SetSystemCode and reported below.
                for (const std::string& name : SystemCodeNames(inf.DATATYPE, inf.CODETYPE)) {
                    // The code is kept even when SetSystemCode returns false, with blank KCODE and
                    // USERCODE.
                    TSystemCode code{name, {}, {}};
                    SetSystemCode(code);
                    inf.SystemCodes.push_back(code);
                }

                // The user code of the account for unknown entries.
                if (!FullTrim(inf.FUMEI_KCODE).empty()) {
                    q.setSql({"SELECT USERCODE FROM KAMOKUMST", "WHERE KCODE=:KCODE"});
                    q.setText("KCODE", inf.FUMEI_KCODE);
                    q.open();
                    if (q.next()) inf.FUMEI_USERCODE = q.asText(0);
                    q.close();
                }

                // Online-service credentials, kept for the framework's online services.
                inf.WebHolder[0] = inf.WEB_HOLDER;
                inf.WebPassword[0] = inf.PASWORD;
                // TUSIN_ID may be absent from the data. Slot 1 of the credentials then keeps what
                // it was initialised with.
                if (fnExistence_Table("TUSIN_ID")) {
                    q.setSql({"SELECT REC,HOLDER,PASWORD FROM TUSIN_ID", "WHERE REC=:REC"});
                    q.setInteger("REC", 1);
                    q.open();
                    if (q.next()) {
                        inf.WebHolder[1] = q.asText("HOLDER");
                        inf.WebPassword[1] = q.asText("PASWORD");
                    }
                    q.close();
                }

                // Settings of the company.
                const std::string basic = "基本設定";
                TAccRegSettings& r = inf.AccReg;
                const auto reg = [&](const std::string& group, const std::string& name, const char* type,
                                     const std::string& def) { return GetAccReg(group, name, type, def); };
                r.KakoMeisaiTorikomi = asInt(reg(basic, "過去明細取り込み", kRegTypeInteger, "0"));
                // Only this setting tolerates a failure, giving 0. A failure reading any other
                // setting ends the whole reading.
                try {
                    r.GassanDataKbn = asInt(reg(basic, "合算データ区分", kRegTypeInteger, "0"));
                } catch (const std::exception&) {
                    r.GassanDataKbn = 0;
                }
                r.GassanDataCount = asInt(reg(basic, "合算データ数", kRegTypeInteger, "0"));
                // Read so that it exists; this program never applies the tax-excluded conversion itself.
                reg(basic, "一括税抜処理", kRegTypeInteger, "0");
                // Both are always 0, whatever the setting just read holds.
                r.IkkatuZeinuki = 0;
                r.IkkatuZeinukiOption = 0;
                r.KamokuCodeKeta = asInt(reg(basic, "科目コード桁数", kRegTypeInteger, "0"));
                r.HojoCodeKeta = asInt(reg(basic, "補助コード桁数", kRegTypeInteger, "0"));
                r.BumonCodeKeta = asInt(reg(basic, "部門コード桁数", kRegTypeInteger, "0"));
                reg("減価償却設定", "250%定率法で償却する経過措置", kRegTypeInteger, "0");
                reg("減価償却設定", "200%定率法で償却する経過措置", kRegTypeInteger, "0");
                r.PrintKikanKbn = asInt(reg(basic, "印刷用期間使用区分", kRegTypeInteger, "0"));
                r.PrintKishu = asDate(reg(basic, "印刷用期間（期首）", kRegTypeDate, "0"));
                r.PrintKimatu = asDate(reg(basic, "印刷用期間（期末）", kRegTypeDate, "0"));
                r.KobetuGenkaKbn = asInt(reg(basic, "個別原価使用区分", kRegTypeInteger, "0"));
                r.KobetuGenkaName = asText(reg(basic, "個別原価別名", kRegTypeText, "個別原価"));
                r.KobetuGenkaKeta = asInt(reg(basic, "個別原価コード桁数", kRegTypeInteger, "0"));
                r.MyNumberUse = asInt(reg(basic, "＃USE", kRegTypeInteger, "0"));
                r.MyNumberKey = asText(reg(basic, "＃KEY", kRegTypeText, ""));
                r.MyNumberValue = asText(reg(basic, "＃VALUE", kRegTypeText, ""));
                r.CloudKbn = asInt(reg("通信設定", "クラウド区分", kRegTypeInteger, "0"));

                // Departments.
                if (inf.BUMON != 0) {
                    q.setSql({"SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST", "WHERE BCODE<>''"});
                    q.open();
                    if (q.next()) inf.BumonCount = q.asInteger(0);
                    q.close();
                }

                // The highest data version.
                q.setSql({"SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION",
                          "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"});
                q.open();
                if (q.next()) {
                    inf.VerMajor = q.asInteger("MAJOR");
                    inf.VerMinor1 = q.asInteger("MINOR1");
                    inf.VerMinor2 = q.asInteger("MINOR2");
                }
                q.close();
                tx.commit();
            } catch (...) {
                // A read commits even after an error, then rethrows so the outer catch reports it.
                tx.commitQuietly();
                throw;
            }
        }
        // The data password settings exist for the accounting product; reading creates them when missing.
        GetAccReg("基本設定", "データパスワード", kRegTypeText, "");
        // Only data whose major version is above 6, for example 7.0.0, gets the second password
        // setting.
        if (inf.VerMajor > 6) GetAccReg("基本設定", "データパスワードV2", kRegTypeText, "");
        AccInf() = std::move(inf);
        return true;
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.fnGetAccInfo", MsgGetAccInfo);
        return false;
    }
}

bool TDM::IsClinicData() const {
    return AccInf().ClinicData;
}

bool TDM::HasAllDataRight() const {
    // Decided by Reserve1 of SYSTEMINI row 20, as read by fnGetSysDef, together with the
    // operator's job level.
    return morvik::HasAllDataRight(SysDef().AllDataRight, Env().JobLevel);
}

// Not wrapped in a try: errors reach the caller. The transaction use's destructor rolls back
// quietly when this method started the transaction.
bool TDM::HasDataRight() {
    if (HasAllDataRight()) return true;
    TTransactionUse tx(IBTransactionDAT);
    IBQACC1.setSql({"SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD",
                    "INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)", "WHERE OD.OPCODE=:OPCODE"});
    IBQACC1.setInteger("OPCODE", Env().OperatorCode);
    IBQACC1.open();
    // The right exists when at least one OPDEFSISETU row of the operator is joined to an OPLICENSE
    // row.
    const bool right = IBQACC1.next();
    IBQACC1.close();
    tx.commit();
    return right;
}

std::string TDM::fnGetDataBaseVer() {
    std::string result = "0.0.0";
    try {
        // Whatever read is in progress on the company database ends here.
        if (IBTransactionDAT.active()) IBTransactionDAT.commit();
        // Unlike the transaction use, this always begins a transaction of its own, even after
        // committing one started by a caller.
        IBTransactionDAT.begin();
        try {
            // Row REC=1 is read, not the highest version that fnGetAccInfo takes.
            IBQACC1.setSql("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1");
            IBQACC1.open();
            if (IBQACC1.next()) {
                char buf[48];
                // Three ints fit easily in 48 bytes. result is replaced only after the whole row
                // is read, so any failure leaves "0.0.0".
                std::snprintf(buf, sizeof buf, "%d.%d.%d", IBQACC1.asInteger("MAJOR"),
                              IBQACC1.asInteger("MINOR1"), IBQACC1.asInteger("MINOR2"));
                result = buf;
            }
            IBQACC1.close();
            IBTransactionDAT.commit();
        } catch (...) {
            try {
                // The transaction may already have ended through a failed commit. A failing
                // rollback is swallowed so the original error is the one reported.
                if (IBTransactionDAT.active()) IBTransactionDAT.rollback();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.fnGetDataBaseVer", MsgGetDataBaseVer);
    }
    return result;
}

// ---- typed settings of the system catalogue
// ----------------------------------------------------------------

bool TDM::funcGetSysReg(const std::string& name, const std::string& typeWord, TRegValue& value, int opCode,
                        const std::string& defaultText) {
    try {
        TTransactionUse tx(IBTransactionDEF);
        try {
            QueryDef.setSql("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            QueryDef.setInteger("OPCODE", opCode);
            QueryDef.setText("SCODE", name);
            QueryDef.open();
            const bool found = QueryDef.next();
            // A missing setting takes the default. The row inserted below holds that same default,
            // so the next read finds it.
            std::string text = found ? QueryDef.asText(0) : defaultText;
            QueryDef.close();
            if (!found) {
                QueryDef.setSql(
                    "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )");
                QueryDef.setInteger("OPCODE", opCode);
                QueryDef.setText("SCODE", name);
                QueryDef.setText("STYPE", typeWord);
                QueryDef.setText("STEXT", defaultText);
                QueryDef.execute();
            }
            // The text is converted before the commit. A conversion failure therefore rolls back
            // the insert when this method started the transaction, and value stays unchanged.
            TRegValue read = RegTextToValue(typeWord, text, TRegTable::SysReg);
            tx.commit();
            // value is replaced only once everything has succeeded. Inside a caller's transaction
            // the commit is a no-op, and the insert lands with the caller's commit.
            value = std::move(read);
            return true;
        } catch (...) {
            tx.rollbackQuietly();
            throw;
        }
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.funcGetSysReg", MsgGetSysReg);
        return false;
    }
}

bool TDM::funcPutSysReg(const std::string& name, const std::string& typeWord, int opCode,
                        const TRegValue& value) {
    const std::optional<std::string> text = RegValueToText(typeWord, value);
    // The conversion happens before any database work, so no transaction is started for it.
    if (!text) return false; // an unknown type word writes nothing
    try {
        TTransactionUse tx(IBTransactionDEF);
        try {
            // UPDATE only: a setting without a row is not written, yet the call still returns
            // true.
            QueryDef.setSql("UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            QueryDef.setText("STEXT", *text);
            QueryDef.setInteger("OPCODE", opCode);
            QueryDef.setText("SCODE", name);
            QueryDef.execute();
            tx.commit();
            return true;
        } catch (...) {
            tx.rollbackQuietly();
            throw;
        }
    } catch (...) {
        ReportModuleFailure(std::current_exception(), "TDM.funcPutSysReg", MsgPutSysReg);
        return false;
    }
}

bool TDM::GetSysRegOwn(const std::string& name, const std::string& typeWord, TRegValue& value,
                       const std::string& defaultText) {
    return funcGetSysReg(name, typeWord, value, Env().OperatorCode, defaultText);
}

bool TDM::PutSysRegOwn(const std::string& name, const std::string& typeWord, const TRegValue& value) {
    return funcPutSysReg(name, typeWord, Env().OperatorCode, value);
}

// ---- queries for other units
// -------------------------------------------------------------------------------

std::unique_ptr<FbQuery> TDM::NewAccQuery(const std::string& target, bool snapshot) {
    try {
        // Only the exact text "ACCDEF" selects the system catalogue, and snapshot is ignored for
        // it. Any failure while constructing gives nullptr instead of raising.
        if (target == "ACCDEF") return std::make_unique<FbQuery>(IBTransactionDEF);
        return std::make_unique<FbQuery>(snapshot ? IBTransactionDATSS : IBTransactionDAT);
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<FbQuery> TDM::NewAccStatement(const std::string& target, bool snapshot) {
    // The query serves as statement too: execute() runs a statement without a result set.
    return NewAccQuery(target, snapshot);
}

// ---- the data list name of a data set
// ----------------------------------------------------------------------

void TDM::UpdateDataInfomation(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    // Connects without marking the data set in use. When the connection fails, the update is
    // skipped, but the release below still runs.
    if (fnAccDatConnected(host, folder, false)) {
        try {
            TTransactionUse tx(IBTransactionDAT);
            try {
                // A blank name takes the stored ENTTEXT, so the update keeps the current name.
                if (FullTrim(rec.DataListName).empty()) {
                    IBQACC1.setSql({"SELECT ENTTEXT FROM ACCDEF1", "WHERE REC=1"});
                    IBQACC1.open();
                    if (IBQACC1.next()) rec.DataListName = IBQACC1.asText(0);
                    IBQACC1.close();
                }
                // Cut to 40 bytes by FitLeftBytes and then trimmed. rec keeps this stored form for
                // the caller.
                rec.DataListName = FullTrim(FitLeftBytes(rec.DataListName, 40));
                IBQACC1.setSql({"UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK", "WHERE REC=1"});
                IBQACC1.setText("ENTTEXT", rec.DataListName);
                IBQACC1.setInteger("DATALOCK", rec.UpdateLock);
                IBQACC1.execute();
                tx.commit();
            } catch (...) {
                // As a read would, this commits even after a failure, then rethrows for the
                // report.
                tx.commitQuietly();
                throw;
            }
        } catch (...) {
            ReportModuleFailure(std::current_exception(), "TDM.UpdateDataInfomation", MsgUpdateDataInfo);
        }
    }
    // Always runs, whether or not the connection or the update succeeded, without marking the data
    // set free and without refreshing the catalogue.
    AccDatRelease(folder, false, false);
}

} // namespace morvik
