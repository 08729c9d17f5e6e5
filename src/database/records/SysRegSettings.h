#pragma once
// The operator's settings, read at login by TDM::fnGetSysDef and written back by TDM::fnPutSysDef: the
// operator's SYSDEF row, the options packed into its Reserve2 and Reserve4, the office values and the
// all-data right of SYSTEMINI, and the operator's typed settings of SYSREG. Most of them belong to other
// screens of the accounting product; this program reads them so that it writes them back unchanged.

#include "database/records/TypedSettings.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace morvik {

// The SYSDEF columns, in the order they are read. Colours are Windows colour values (0x00BBGGRR).
struct TSysDefColumns {
    std::string DataDir, PrinterName;
    int MFLeft = 0, MFTop = 0, MFWidth = 0, MFHeight = 0, LastMenu = 0;
    std::string FontName;
    int FontSize = 0, FontStyle = 0, FontCharSet = 0, FontHeight = 0, GridResize = 0, ShowHint = 1,
        GridMaxRow = 0, GridRsiz = 0;
    int ClientColor = 0, ClientColor1 = 0, ClientColor2 = 0, ClientColor3 = 0, ForeColor = 0, BorderColor = 0,
        ActiveColor = 0, ThruBorderColor = 0, ColHeaderColor = 0, FixedTopColor = 0, RowHeaderColor = 0,
        FixedLeftColor = 0, TotalColor = 0, NetColor1 = 0, NetColor2 = 0, PLineColor1 = 0, PLineColor2 = 0;
    int PreviewZOOM = 100, PanelColor = 0, PanelBackColor = 0, MenuPrintSw = 0, HojWait = 0;
    int DicSwitch = 0, DicTekAuto = 1, DicTorAuto = 1, DicUsednt = 0, DicType = 0, DicNum1 = 0, DicNum2 = 0,
        DicSortType = 0;
    int ColHeaderGradColor1 = 0, ColHeaderGradColor2 = 0, ShowDataSentaku = 0;
    std::string ZenkaiDrive; // the last server folder of the shared-data server selection
    int UserPrint = 0, SwkTotal = 0, SwkLine = 0, KingakuPlus = 0, ZeroPrint = 0, SankakuPlus = 1,
        TEK_AUTOUP = 0, TOR_AUTOUP = 0;
    int Reserve1 = 0, Reserve2 = 0, Reserve3 = 0, Reserve4 = 0, Reserve5 = 0;
    std::string SSTR;
    int Shouhyou = 0; // written, never read
};

// The integer columns of SYSDEF in reading order (Shouhyou, which is only written, is not among them).
struct TSysDefIntColumn {
    const char* Name;
    int TSysDefColumns::*Field;
};
const std::vector<TSysDefIntColumn>& SysDefIntColumns();
// The integer column of that name (case-insensitive), or nullptr.
int* SysDefIntField(TSysDefColumns& columns, const std::string& name);

// The options packed into Reserve2 (bits 0 and 1) and Reserve4 (bits 0 to 10).
struct TSysDefOptions {
    std::array<bool, 2> Reserve2{}; // bits 0 and 1: options of other screens
    // Bits 0 to 10 of Reserve4; bits 4 and 5 are carried by ThreeWay instead.
    std::array<bool, 11> Reserve4{};
    int ThreeWay = 0; // bit 4 set = 1, else bit 5 set = 2, else 0

    // Bit 0: the data selection dialog receives and sends shared data by itself.
    bool AutoSharedData() const { return Reserve4[0]; }
    // Bit 6: the ledger's last line shows the balance (the default of "元帳最終行残高出力区").
    bool LedgerLastLineBalance() const { return Reserve4[6]; }
    // Bit 9: dates are written with Japanese era names.
    bool EraCalendar() const { return Reserve4[9]; }
};

TSysDefOptions DecodeSysDefOptions(int reserve2, int reserve4);
// Packs the options into the two values; bits above the ones the options hold keep their stored state.
void EncodeSysDefOptions(const TSysDefOptions& options, int& reserve2, int& reserve4);

// The framework's list font, from FontName, FontSize, FontStyle and FontCharSet. The user interface applies
// it when a font of that name is installed.
struct TListFont {
    std::string Name;
    int Size = 0;
    bool Bold = false;   // style 1 or 3
    bool Italic = false; // style 2 or 3
    int CharSet = 0;
};
TListFont ListFontOf(const TSysDefColumns& columns);

// One SYSREG setting read at login.
struct TSysRegItem {
    const char* Name;
    const char* TypeWord;
    bool EditionOnly;           // read and written only when OemKind is set
    const char* Default;        // the default text outside the edition
    const char* EditionDefault; // the default text in the edition
};
// The settings fnGetSysDef reads, in its order (the group's data check setting and the two settings whose
// default is the value so far are among them; fnGetSysDef treats those three specially).
const std::vector<TSysRegItem>& SysRegItems();
// The settings fnPutSysDef writes, in its order, after the edition-only ones.
const std::vector<const char*>& SysRegWriteOrder();

// Names of the settings this program itself uses.
inline constexpr const char* SysRegDataCheck = "データ破損チェック区";
inline constexpr const char* SysRegServerDataPlace = "サーバのデータの場所";
// The operator code under which a group shares its settings: group × 10000 + 9999.
int GroupSharedOperatorCode(int catalogueGroupId);

// The operator's settings of the process.
struct TSysDefSettings {
    TSysDefColumns Columns;
    TSysDefOptions Options;
    TListFont ListFont;
    // SYSTEMINI REC 10: the office's name, address and telephone, and its RESERVE1 to RESERVE3.
    std::string OfficeName, OfficeAddress, OfficeTel;
    std::array<int, 3> OfficeReserve{};
    // SYSTEMINI REC 20 RESERVE1: 1 = the operator may open every data set.
    int AllDataRight = 0;
    // SYSREG values read at login, by setting name.
    std::map<std::string, TRegValue> Reg;

    // A SYSREG value as an integer (0 when it was not read or is not an integer).
    int regInteger(const std::string& name) const;
    // The catalogue group the data selection dialog shows ("サーバのデータの場所").
    int ServerDataPlace() const { return regInteger(SysRegServerDataPlace); }
};

} // namespace morvik
