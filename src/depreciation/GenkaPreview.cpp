/*
 * Turns the rows a THojinZeiGenka19DataMake has read into six readable tables, one per schedule in
 * file order. Each schedule has a static column spec that gives a heading, a kind and item-code
 * suffixes. makeTable resolves every suffix to a row position once, builds each cell by joining
 * the texts at those positions and sums the amount columns. GenkaPreviewTables then replaces the
 * lump-sum table's totals with the file's own totals line.
 */
#include "depreciation/GenkaPreview.h"

#include "depreciation/hj19.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace morvik {
namespace {

// Amount cells are summed and must parse as whole integers; Number cells are only marked numeric;
// Text cells are just shown.
enum class Kind { Text, Amount, Number };

// A column with several suffixes joins their texts in the listed order, so a date's suffixes must
// run era, year, month and then day.
struct ColumnSpec {
    const char* heading;
    Kind kind;
    std::vector<std::string_view> suffixes; // item codes after the schedule's prefix
};

// What a person reads of each schedule, under the headings of the schedule's form.
const std::vector<ColumnSpec>& teigakuSpec() {
    // Built once on first call; makeTable throws if any suffix here matches no item code of the
    // schedule.
    static const std::vector<ColumnSpec> spec = {
        {"種類", Kind::Text, {"0100"}},
        {"細目", Kind::Text, {"0300"}},
        {"取得年月日", Kind::Text, {"0410", "0420", "0430", "0440"}},
        {"事業の用に供した年月", Kind::Text, {"0510", "0520", "0530"}},
        {"耐用年数", Kind::Number, {"0600"}},
        {"取得価額", Kind::Amount, {"0700"}},
        {"期末帳簿記載金額", Kind::Amount, {"1000"}},
        {"当期償却額", Kind::Amount, {"1400"}},
        {"旧定額法の償却率", Kind::Number, {"2000"}},
        {"定額法の償却率", Kind::Number, {"2600"}},
        {"普通償却限度額", Kind::Amount, {"3000"}},
    };
    return spec;
}

const std::vector<ColumnSpec>& teirituSpec() {
    static const std::vector<ColumnSpec> spec = {
        {"種類", Kind::Text, {"0100"}},
        {"細目", Kind::Text, {"0300"}},
        {"取得年月日", Kind::Text, {"0410", "0420", "0430", "0440"}},
        {"事業の用に供した年月", Kind::Text, {"0510", "0520", "0530"}},
        {"耐用年数", Kind::Number, {"0600"}},
        {"取得価額", Kind::Amount, {"0700"}},
        {"期末帳簿記載金額", Kind::Amount, {"1000"}},
        {"当期償却額", Kind::Amount, {"1400"}},
        {"旧定率法の償却率", Kind::Number, {"2000"}},
        {"定率法の償却率", Kind::Number, {"2500"}},
        {"保証率", Kind::Number, {"2700"}},
        {"普通償却限度額", Kind::Amount, {"3400"}},
    };
    return spec;
}

const std::vector<ColumnSpec>& leaseSpec() {
    static const std::vector<ColumnSpec> spec = {
        {"種類", Kind::Text, {"0100"}},
        {"細目", Kind::Text, {"0300"}},
        {"取得年月日", Kind::Text, {"0410", "0420", "0430", "0440"}},
        {"事業の用に供した年月", Kind::Text, {"0510", "0520", "0530"}},
        {"取得価額", Kind::Amount, {"1700"}},
        {"残価保証額", Kind::Amount, {"1800"}},
        {"差引取得価額", Kind::Amount, {"1900"}},
        {"リース期間", Kind::Number, {"2420"}},
        {"償却月数", Kind::Number, {"2500"}},
        {"償却限度額", Kind::Amount, {"2600"}},
    };
    return spec;
}

const std::vector<ColumnSpec>& kintouSpec() {
    static const std::vector<ColumnSpec> spec = {
        {"種類", Kind::Text, {"0110"}},
        {"細目", Kind::Text, {"0130"}},
        {"支出した年月", Kind::Text, {"0210", "0220", "0230"}},
        {"支出した金額", Kind::Amount, {"0300"}},
        {"償却期間の月数", Kind::Number, {"0400"}},
        {"当期の償却月数", Kind::Number, {"0500"}},
        {"償却限度額", Kind::Amount, {"0600"}},
        {"当期償却額", Kind::Amount, {"0700"}},
    };
    return spec;
}

const std::vector<ColumnSpec>& shougakuSpec() {
    static const std::vector<ColumnSpec> spec = {
        {"種類", Kind::Text, {"0110", "0120"}},
        {"細目", Kind::Text, {"0310", "0320"}},
        {"取得年月", Kind::Text, {"0410", "0420", "0430"}},
        {"取得価額", Kind::Amount, {"0500"}},
        {"取得価額の合計額", Kind::Amount, {"0700"}},
    };
    return spec;
}

const std::vector<ColumnSpec>& ikkatuSpec() {
    static const std::vector<ColumnSpec> spec = {
        {"損金算入対象額", Kind::Amount, {"0200"}},
        {"当期の月数", Kind::Number, {"0300"}},
        {"損金算入限度額", Kind::Amount, {"0400"}},
        {"損金経理額", Kind::Amount, {"0500"}},
    };
    return spec;
}

// Joins the parts of a date (era name, era year, month, day) as the forms print them: "令和03年04月01日".
std::string joinDate(const std::vector<std::string_view>& parts) {
    // Only the first four parts get a unit, and the era gets none, so three parts end at the
    // month: {"令和","03","04"} gives "令和03年04月".
    static const char* const units[] = {"", "年", "月", "日"};
    std::string out;
    bool any = false;
    for (std::string_view p : parts)
        any = any || !p.empty();
    // A date whose parts are all empty stays an empty cell rather than becoming a bare "年月日".
    if (!any) return out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.append(parts[i]).append(i < 4 ? units[i] : "");
    return out;
}

// Parses a cell as whole yen for the totals. An empty cell counts as 0, and a text that is not
// wholly a base-10 integer, such as "12.5" or "1,000", throws std::logic_error.
std::int64_t amountOf(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::logic_error("not an amount: " + std::string(text));
    return v;
}

template <std::size_t N>
TGenkaPreviewTable makeTable(const std::string& tableName, const char* title,
                             const std::vector<ColumnSpec>& spec, const TGenkaCodes<N>& codes,
                             const TGenkaRows<N>& rows) {
    TGenkaPreviewTable t;
    t.TableName = tableName;
    t.Title = title;
    // Each column's positions in the row, found by its item codes.
    std::vector<std::vector<std::size_t>> at;
    for (const ColumnSpec& c : spec) {
        TGenkaPreviewColumn col;
        col.Heading = c.heading;
        col.Amount = c.kind == Kind::Amount;
        col.Numeric = c.kind != Kind::Text;
        std::vector<std::size_t> positions;
        for (std::string_view suffix : c.suffixes) {
            std::size_t k = 0;
            // Takes the first code that ends in '_' followed by the suffix. With "0410", a code
            // ending "_0410" matches, but one ending "00410" or equal to "0410" does not.
            while (k < N && !(codes[k].size() > suffix.size() &&
                              std::string_view(codes[k]).substr(codes[k].size() - suffix.size()) == suffix &&
                              codes[k][codes[k].size() - suffix.size() - 1] == '_'))
                ++k;
            // A suffix the schedule lacks fails the whole preview instead of producing an empty
            // column.
            if (k == N) throw std::logic_error("no item code " + std::string(suffix) + " in " + tableName);
            col.Codes.push_back(codes[k]);
            positions.push_back(k);
        }
        t.Columns.push_back(std::move(col));
        at.push_back(std::move(positions));
    }

    std::vector<std::int64_t> sums(spec.size(), 0);
    t.Rows.reserve(rows.size());
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TGenkaRow<N>& row = rows[i];
        std::vector<std::string> cells;
        cells.reserve(spec.size());
        for (std::size_t c = 0; c < spec.size(); ++c) {
            parts.clear();
            for (std::size_t k : at[c])
                parts.push_back(rows.str(row[k]));
            std::string cell;
            // Three or four parts are a date and go through joinDate; one or two are pasted
            // together as they are, as for a name split into two pieces.
            if (parts.size() >= 3)
                cell = joinDate(parts);
            else
                for (std::string_view p : parts)
                    cell.append(p);
            // An amount cell that does not parse throws here, so the preview fails instead of
            // showing a wrong total.
            if (spec[c].kind == Kind::Amount) sums[c] += amountOf(cell);
            cells.push_back(std::move(cell));
        }
        t.Rows.push_back(std::move(cells));
    }
    // Amount totals are written in whole yen, so an amount column of a table without rows totals
    // "0".
    for (std::size_t c = 0; c < spec.size(); ++c)
        t.Totals.push_back(spec[c].kind == Kind::Amount ? std::to_string(sums[c]) : std::string());
    return t;
}

} // namespace

std::vector<TGenkaPreviewTable> GenkaPreviewTables(const THojinZeiGenka19DataMake& m) {
    std::vector<TGenkaPreviewTable> tables;
    tables.push_back(makeTable(m.GetTableName(1), "定額法", teigakuSpec(), m.FTeigakuCodes, m.FTeigakuRows));
    tables.push_back(makeTable(m.GetTableName(2), "定率法", teirituSpec(), m.FTeirituCodes, m.FTeirituRows));
    tables.push_back(
        makeTable(m.GetTableName(3), "リース期間定額法", leaseSpec(), m.FLeaseCodes, m.FLeaseRows));
    tables.push_back(makeTable(m.GetTableName(4), "均等償却", kintouSpec(), m.FKintouCodes, m.FKintouRows));
    tables.push_back(
        makeTable(m.GetTableName(5), "少額減価償却資産", shougakuSpec(), m.FShougakuCodes, m.FShougakuRows));
    tables.push_back(
        makeTable(m.GetTableName(6), "一括償却資産", ikkatuSpec(), m.FIkkatuCodes, m.FIkkatuRows));
    // The lump-sum schedule's totals are the file's own line (IKKATU_TOUKI): its limit is a third of the
    // base total rounded once, which the sum of each row's rounded third can miss by a yen.
    TGenkaPreviewTable& ikkatu = tables.back();
    // A table without lump-sum rows keeps its computed totals.
    if (!ikkatu.Rows.empty())
        for (std::size_t c = 0; c < ikkatu.Columns.size(); ++c) {
            const std::string& code = ikkatu.Columns[c].Codes.front();
            // Keeps the suffix with its underscore, e.g. "_0200". makeTable only accepts codes
            // with '_' before the suffix, so rfind always finds one.
            const std::string item = code.substr(code.rfind('_'));
            for (std::size_t k = 0; k < m.FIkkatuToukiCodes.size(); ++k)
                if (m.FIkkatuToukiCodes[k].ends_with(item)) ikkatu.Totals[c] = m.FIkkatuToukiValues[k];
        }
    return tables;
}

std::vector<TGenkaPreviewTable> BuildGenkaPreview(AccQuery* query) {
    // RaiseGenkaResult throws unless the reading made rows, so tables are only built after a
    // successful read.
    THojinZeiGenka19DataMake maker(query);
    RaiseGenkaResult(maker.ReadSchedules());
    return GenkaPreviewTables(maker);
}

} // namespace morvik
