/*
 * Holds the tables and conversions behind the operator's SYSDEF and SYSREG settings. These are a
 * name-to-member table for SYSDEF's integer columns with a case-insensitive lookup, the bit
 * packing of Reserve2 and Reserve4 into TSysDefOptions and back, the list font taken from the font
 * columns, and the SYSREG items read at login and written back. Each static table is built on the
 * first call and returned by reference. EncodeSysDefOptions is meant to run on values that
 * DecodeSysDefOptions read, because it keeps every bit outside the option masks as stored.
 */
#include "database/records/SysRegSettings.h"

#include "settings/Environment.h"

namespace morvik {

// Each entry pairs a column name with a pointer to its TSysDefColumns member, so a caller can
// reach a field by name without a switch.
const std::vector<TSysDefIntColumn>& SysDefIntColumns() {
    using C = TSysDefColumns;
    static const std::vector<TSysDefIntColumn> columns = {
        {"MFLeft", &C::MFLeft},
        {"MFTop", &C::MFTop},
        {"MFWidth", &C::MFWidth},
        {"MFHeight", &C::MFHeight},
        {"LastMenu", &C::LastMenu},
        {"FontSize", &C::FontSize},
        {"FontStyle", &C::FontStyle},
        {"FontCharSet", &C::FontCharSet},
        {"FontHeight", &C::FontHeight},
        {"GridResize", &C::GridResize},
        {"ShowHint", &C::ShowHint},
        {"GridMaxRow", &C::GridMaxRow},
        {"GridRsiz", &C::GridRsiz},
        {"ClientColor", &C::ClientColor},
        {"ClientColor1", &C::ClientColor1},
        {"ClientColor2", &C::ClientColor2},
        {"ClientColor3", &C::ClientColor3},
        {"ForeColor", &C::ForeColor},
        {"BorderColor", &C::BorderColor},
        {"ActiveColor", &C::ActiveColor},
        {"ThruBorderColor", &C::ThruBorderColor},
        {"ColHeaderColor", &C::ColHeaderColor},
        {"FixedTopColor", &C::FixedTopColor},
        {"RowHeaderColor", &C::RowHeaderColor},
        {"FixedLeftColor", &C::FixedLeftColor},
        {"TotalColor", &C::TotalColor},
        {"NetColor1", &C::NetColor1},
        {"NetColor2", &C::NetColor2},
        {"PLineColor1", &C::PLineColor1},
        {"PLineColor2", &C::PLineColor2},
        {"PreviewZOOM", &C::PreviewZOOM},
        {"PanelColor", &C::PanelColor},
        {"PanelBackColor", &C::PanelBackColor},
        {"MenuPrintSw", &C::MenuPrintSw},
        {"HojWait", &C::HojWait},
        {"DicSwitch", &C::DicSwitch},
        {"DicTekAuto", &C::DicTekAuto},
        {"DicTorAuto", &C::DicTorAuto},
        {"DicUsednt", &C::DicUsednt},
        {"DicType", &C::DicType},
        {"DicNum1", &C::DicNum1},
        {"DicNum2", &C::DicNum2},
        {"DicSortType", &C::DicSortType},
        {"ColHeaderGradColor1", &C::ColHeaderGradColor1},
        {"ColHeaderGradColor2", &C::ColHeaderGradColor2},
        {"ShowDataSentaku", &C::ShowDataSentaku},
        {"UserPrint", &C::UserPrint},
        {"SwkTotal", &C::SwkTotal},
        {"SwkLine", &C::SwkLine},
        {"KingakuPlus", &C::KingakuPlus},
        {"ZeroPrint", &C::ZeroPrint},
        {"SankakuPlus", &C::SankakuPlus},
        {"TEK_AUTOUP", &C::TEK_AUTOUP},
        {"TOR_AUTOUP", &C::TOR_AUTOUP},
        {"Reserve1", &C::Reserve1},
        {"Reserve2", &C::Reserve2},
        {"Reserve3", &C::Reserve3},
        {"Reserve4", &C::Reserve4},
        {"Reserve5", &C::Reserve5},
    };
    return columns;
}

int* SysDefIntField(TSysDefColumns& columns, const std::string& name) {
    // Both the argument and each table name go through asciiUpper, so "mfleft" finds MFLeft.
    // Shouhyou is checked first because it is only written and so is absent from the read table.
    const std::string key = asciiUpper(name);
    if (key == "SHOUHYOU") return &columns.Shouhyou;
    for (const TSysDefIntColumn& c : SysDefIntColumns())
        if (asciiUpper(c.Name) == key) return &(columns.*c.Field);
    // A name not in the table gives nullptr, and so do the string columns such as FontName.
    return nullptr;
}

TSysDefOptions DecodeSysDefOptions(int reserve2, int reserve4) {
    TSysDefOptions o;
    for (int bit = 0; bit < 2; ++bit)
        o.Reserve2[static_cast<std::size_t>(bit)] = (reserve2 >> bit) & 1;
    // Bits 4 and 5 stay false in the array because ThreeWay carries them. For example, reserve4 =
    // 0x230 (bits 4, 5 and 9) gives Reserve4[9] true and ThreeWay 1, since bit 4 is tested first.
    for (int bit = 0; bit < 11; ++bit)
        if (bit != 4 && bit != 5) o.Reserve4[static_cast<std::size_t>(bit)] = (reserve4 >> bit) & 1;
    o.ThreeWay = (reserve4 & 16) ? 1 : (reserve4 & 32) ? 2 : 0;
    return o;
}

void EncodeSysDefOptions(const TSysDefOptions& o, int& reserve2, int& reserve4) {
    constexpr int kReserve2Bits = 0x3;
    constexpr int kReserve4Bits = 0x7FF;
    // Only the option bits are cleared before they are set again, so bits 2 and up of reserve2 and
    // bits 11 and up of reserve4 survive. For example, reserve4 = 0x1000 with only EraCalendar set
    // becomes 0x1200.
    reserve2 &= ~kReserve2Bits;
    for (int bit = 0; bit < 2; ++bit)
        if (o.Reserve2[static_cast<std::size_t>(bit)]) reserve2 |= 1 << bit;
    reserve4 &= ~kReserve4Bits;
    for (int bit = 0; bit < 11; ++bit)
        if (bit != 4 && bit != 5 && o.Reserve4[static_cast<std::size_t>(bit)]) reserve4 |= 1 << bit;
    // A stored value with both bits 4 and 5 set decodes as ThreeWay 1 and comes back with only bit
    // 4. A ThreeWay outside 1 and 2 sets neither bit.
    if (o.ThreeWay == 1) reserve4 |= 16;
    if (o.ThreeWay == 2) reserve4 |= 32;
}

TListFont ListFontOf(const TSysDefColumns& c) {
    TListFont f;
    f.Name = c.FontName;
    f.Size = c.FontSize;
    // Only styles 1, 2 and 3 set a flag (1 bold, 2 italic, 3 both), and any other value, 0
    // included, gives a plain font.
    f.Bold = c.FontStyle == 1 || c.FontStyle == 3;
    f.Italic = c.FontStyle == 2 || c.FontStyle == 3;
    f.CharSet = c.FontCharSet;
    return f;
}

const std::vector<TSysRegItem>& SysRegItems() {
    // The defaults of "元帳最終行残高出力区" and "試算表集計出力区分" are the values so far, which
    // fnGetSysDef supplies; the texts here are their values in the edition and outside it before anything is
    // read.
    static const std::vector<TSysRegItem> items = {
        {"次項目移動区分", kRegTypeInteger, true, "1", "1"},
        {"科目コード桁数", kRegTypeInteger, true, "0", "0"},
        {"補助コード桁数", kRegTypeInteger, true, "0", "0"},
        {"部門コード桁数", kRegTypeInteger, true, "1", "1"},
        {"仕訳日付フォーカス", kRegTypeInteger, true, "1", "1"},
        {"元帳１行出力区分", kRegTypeInteger, true, "0", "0"},
        {"元帳付箋マーク出力区", kRegTypeInteger, true, "0", "0"},
        {"連想辞書抽出条件区分", kRegTypeInteger, true, "1", "1"},
        {"元帳最終行残高出力区", kRegTypeInteger, false, "0", "1"},
        {"試算表集計出力区分", kRegTypeInteger, false, "0", "1"},
        {"元帳タイトル出力区分", kRegTypeInteger, false, "0", "1"},
        {"試算表ＢＳ改ページ区", kRegTypeInteger, false, "1", "0"},
        {"試算表タイトル出力区", kRegTypeInteger, false, "0", "1"},
        {"試算表期間出力区分", kRegTypeInteger, false, "0", "1"},
        {"試算表タイトル", kRegTypeText, false, "試　算　表", "試　算　表"},
        {"２期試算表タイトル", kRegTypeText, false, "２期比較試算表", "２期比較試算表"},
        {"全科目ＢＳタイトル", kRegTypeText, false, "資産・負債・純資産", "資産・負債・純資産"},
        {"全科目資産タイトル", kRegTypeText, false, "資産の部", "資産の部"},
        {"全科目負債タイトル", kRegTypeText, false, "負債・純資産の部", "負債・純資産の部"},
        {"全科目ＰＬタイトル", kRegTypeText, false, "損益", "損益"},
        {"定形A4資産タイトル", kRegTypeText, false, "資産の部", "資産の部"},
        {"定形A4負債タイトル", kRegTypeText, false, "負債・純資産の部", "負債・純資産の部"},
        {"定形A4ＰＬタイトル", kRegTypeText, false, "損益", "損益"},
        {"定形A4販売費タイトル", kRegTypeText, false, "販売費・一般管理費", "販売費・一般管理費"},
        {"定形A3ＢＳタイトル", kRegTypeText, false, "資産・負債・純資産", "資産・負債・純資産"},
        {"定形A3ＰＬタイトル", kRegTypeText, false, "損益", "損益"},
        {SysRegDataCheck, kRegTypeInteger, false, "1", "1"},
        {SysRegServerDataPlace, kRegTypeInteger, false, "0", "0"},
        {"摘要項目の編集モード", kRegTypeInteger, false, "0", "0"},
        {"摘要項目の入力区分", kRegTypeInteger, false, "0", "0"},
        {"取引先項目の入力区分", kRegTypeInteger, false, "0", "0"},
        {"裏面の罫線印刷区分", kRegTypeInteger, false, "0", "0"},
        {"消費税コード印刷区分", kRegTypeInteger, false, "1", "1"},
        {"決算書手形相殺区分", kRegTypeInteger, false, "0", "0"},
        {"決算書販売費組入区分", kRegTypeInteger, false, "0", "0"},
        {"試算表行数調整区分", kRegTypeInteger, false, "0", "0"},
        {"連想辞書コード入力区", kRegTypeInteger, false, "0", "0"},
        {"連想辞書リスト並び順", kRegTypeInteger, false, "0", "0"},
    };
    return items;
}

const std::vector<const char*>& SysRegWriteOrder() {
    // Holds names only, in write order rather than read order. 元帳最終行残高出力区 comes after the titles
    // here, and SysRegDataCheck and 試算表行数調整区分 from SysRegItems are not in this list.
    static const std::vector<const char*> order = {
        "試算表集計出力区分",   "元帳タイトル出力区分", "試算表ＢＳ改ページ区", "試算表タイトル出力区",
        "試算表タイトル",       "２期試算表タイトル",   "全科目ＢＳタイトル",   "全科目資産タイトル",
        "全科目負債タイトル",   "全科目ＰＬタイトル",   "定形A4資産タイトル",   "定形A4負債タイトル",
        "定形A4ＰＬタイトル",   "定形A4販売費タイトル", "定形A3ＢＳタイトル",   "定形A3ＰＬタイトル",
        "元帳最終行残高出力区", SysRegServerDataPlace,  "摘要項目の編集モード", "摘要項目の入力区分",
        "取引先項目の入力区分", "裏面の罫線印刷区分",   "消費税コード印刷区分", "決算書手形相殺区分",
        "決算書販売費組入区分", "連想辞書コード入力区", "連想辞書リスト並び順", "元帳付箋マーク出力区",
        "試算表期間出力区分",
    };
    return order;
}

int GroupSharedOperatorCode(int catalogueGroupId) {
    // For example, group 3 gives 39999.
    return catalogueGroupId * 10000 + 9999;
}

int TSysDefSettings::regInteger(const std::string& name) const {
    // A missing name and a value of any other kind (text, boolean, date or currency) both give 0,
    // so the result cannot tell an unread setting from a stored 0.
    const auto it = Reg.find(name);
    if (it == Reg.end()) return 0;
    if (const int* i = std::get_if<int>(&it->second)) return *i;
    return 0;
}

} // namespace morvik
