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

std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

} // namespace

TDataSentakuParams ParseDataSentakuParams(const std::vector<std::string>& lines) {
    TDataSentakuParams p;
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
            if (type < 0 || type > 5) throw EDataSentakuParam(MsgSyoriTypeRange);
            p.SyoriType = type;
        }
    }
    if (value("FormStyle", v)) parseInt(v, p.FormStyle);
    if (value("JyokenSet", v)) {
        p.JyokenSet = true;
        p.Conditions.JYOKENUSE = 1;
        if (value("DataType", v) && !parseInt(v, p.Conditions.DATATYPE)) p.Conditions.DATATYPE = 0;
        if (value("CodeType", v) && !parseInt(v, p.Conditions.CODETYPE)) p.Conditions.CODETYPE = 0;
        if (value("DataVerMajor", v)) {
            p.Conditions.DATAVER = TrimWhite(v);
            p.Conditions.SEIHINNAME.clear();
        }
    }
    return p;
}

bool LoadKensakuJyoken(int opCode, int listType, TDataKensakuRec& rec) {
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
                rec.SORTCOL = q.isNull(9) ? -1 : q.asInteger(9);
                rec.SORTTYPE = q.asInteger(10);
            }
            q.close();
        });
    return ok && found;
}

bool StoreKensakuJyoken(const TDataKensakuRec& rec) {
    TDM& dm = DM();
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

void ClearConditionValues(TDataKensakuRec& rec) {
    TDataKensakuRec empty;
    empty.OPCODE = rec.OPCODE;
    empty.LISTTYPE = rec.LISTTYPE;
    empty.SORTCOL = rec.SORTCOL;
    empty.SORTTYPE = rec.SORTTYPE;
    rec = empty;
}

int SortKindOfColumn(int column) {
    switch (column) {
    case 1:
        return 7;
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 4;
    case 5:
        return 5;
    case 6:
        return 6;
    default:
        return 1;
    }
}

bool RowListed(const TDataListRec& row, const TDataKensakuRec& c) {
    if (c.JYOKENUSE != 1) return true;
    if (c.DATATYPE == DataTypeCompanyKinds) {
        if (row.DATATYPE != 1 && row.DATATYPE != 3) return false;
    } else if (c.DATATYPE > 0 && row.DATATYPE != c.DATATYPE) {
        return false;
    }
    if (c.CODETYPE > 0 && row.CODETYPE != c.CODETYPE) return false;
    if (!c.DATACODE.empty() &&
        !equalsIgnoringAsciiCase(row.DATACODE.substr(0, c.DATACODE.size()), c.DATACODE))
        return false;
    if (!c.DATANAME.empty() && row.DisplayName.find(c.DATANAME) == std::string::npos &&
        row.SHOUGOU.find(c.DATANAME) == std::string::npos)
        return false;
    if (c.TANTO > 0 && row.TANTOU != c.TANTO) return false;
    if (!c.DATAVER.empty() && c.DATAVER != std::to_string(row.VER_MAJOR)) return false;
    return true;
}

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
    if (dataDir.empty() || pasname.size() < dataDir.size()) return pasname;
    if (!equalsIgnoringAsciiCase(pasname.substr(0, dataDir.size()), dataDir)) return pasname;
    return "~" + pasname.substr(dataDir.size());
}

bool RowHasData(const TDataListRec& row) {
    return !row.ENTTEXT.empty() && row.ENTTEXT != EmptyAreaName && row.ENTTEXT != NewAreaName;
}

int FindByCodePrefix(const std::vector<std::string>& codes, int focused, const std::string& text) {
    const int n = static_cast<int>(codes.size());
    if (n == 0 || text.empty()) return -1;
    if (focused < 0 || focused >= n) focused = n - 1;
    for (int k = 1; k <= n; ++k) {
        const int i = (focused + k) % n;
        const std::string& code = codes[static_cast<std::size_t>(i)];
        if (code.size() >= text.size() && equalsIgnoringAsciiCase(code.substr(0, text.size()), text))
            return i;
    }
    return -1;
}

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
    const std::string file = platform::joinPath(folder, Env().CompanyDbFile);
    if (mode_ == 1) return DM().FExist(file, 1);
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

int TDataSelectChecks::StatusCheck(const std::string& folder, bool reportMissing, bool reportStatus,
                                   TDataInfomationRec* read) {
    if (!databaseExists(folder)) {
        if (!reportMissing) return 1;
        showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
        return 0;
    }
    auto info = DM().NewDataInfomation();
    info->Mode = mode_;
    TDataInfomationRec rec;
    TDataInfomation::InitDataInfoRec(rec);
    info->ReadIniFile(Env().ServerHost, folder, rec);
    if (read) *read = rec;
    const int s = rec.Status;
    if (s == 0 || s == 10 || !reportStatus) return s;
    if (s == 1 || (mode_ == 1 && s == 2)) return s;
    ShowStatusRefusal(folder, rec);
    return s;
}

void ShowStatusRefusal(const std::string& folder, const TDataInfomationRec& info) {
    std::string text = formatted(MsgStatusRefused, TDataSentakuListCtl::StatusText(info.Status));
    if (info.Status == 2) text += std::string("\r") + MsgStatusInUseHint;
    TMessageBox::StatusForm(folder, info.OpCode, info.OpName, text).Show();
}

int TDataSelectChecks::PathCheck(const std::string& folderIn) {
    const std::string folder = FullTrim(folderIn);
    if (folder.empty()) return -2;
    if (mode_ == 0) {
        // A folder without a database is not refused here: the selection offers to create new data in it.
        const int c = StatusCheck(folder, false, true);
        if (c == 1) return databaseExists(folder) ? 1 : 0;
        return Env().DamagedDataFlag ? -3 : -1;
    }
    if (mode_ == 1) {
        const int c = StatusCheck(folder, true, true);
        if (c == 1 || c == 2) {
            if (databaseExists(folder)) return 1;
            showMessage(MsgKind::Warning, MsgNoFinanceData, MsgButtons::Yes);
            return -1;
        }
        return Env().DamagedDataFlag ? -3 : -1;
    }
    showMessage(MsgKind::Error, MsgProductMismatch, MsgButtons::Yes);
    return -1;
}

} // namespace morvik
