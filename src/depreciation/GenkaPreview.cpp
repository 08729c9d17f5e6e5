#include "depreciation/GenkaPreview.h"

#include "depreciation/hj19.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace morvik {
namespace {

// Joins the parts of a date (era name, era year, month, day) as the forms print them: "令和03年04月01日".
std::string joinDate(const std::vector<std::string_view>& parts) {
    static const char* const units[] = {"", "年", "月", "日"};
    std::string out;
    bool any = false;
    for (std::string_view p : parts)
        any = any || !p.empty();
    if (!any) return out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.append(parts[i]).append(i < 4 ? units[i] : "");
    return out;
}

std::int64_t amountOf(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::logic_error("not an amount: " + std::string(text));
    return v;
}

// Keeps every part of the rows of each schedule.
class KeptRows final : public TGenkaSink {
public:
    void Rows(const TGenkaSchedule& s, TGenkaRows& rows) override {
        parts[static_cast<std::size_t>(s.No - 1)].push_back(std::move(rows));
        rows = TGenkaRows(); // the builder starts its next part afresh
    }
    void Closing(const TGenkaSchedule&, std::span<const std::string>) override {}
    std::array<std::vector<TGenkaRows>, 6> parts;
};

TGenkaPreviewTable makeTable(const TGenkaSchedule& s, const std::vector<TGenkaRows>& parts) {
    TGenkaPreviewTable t;
    t.TableName = s.TableName;
    t.Title = s.Title;
    for (const TGenkaPreviewColumnSpec& c : s.Preview) {
        TGenkaPreviewColumn col;
        col.Heading = c.Heading;
        col.Amount = c.Kind == TGenkaPreviewKind::Amount;
        col.Numeric = c.Kind != TGenkaPreviewKind::Text;
        for (std::size_t k = 0; k < c.Count; ++k)
            col.Codes.push_back(s.Codes[c.Positions[k]]);
        t.Columns.push_back(std::move(col));
    }

    std::vector<std::int64_t> sums(s.Preview.size(), 0);
    std::vector<std::string_view> parts_;
    for (const TGenkaRows& rows : parts) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TGenkaText* row = rows[i];
            std::vector<std::string> cells;
            cells.reserve(s.Preview.size());
            for (std::size_t c = 0; c < s.Preview.size(); ++c) {
                const TGenkaPreviewColumnSpec& spec = s.Preview[c];
                parts_.clear();
                for (std::size_t k = 0; k < spec.Count; ++k)
                    parts_.push_back(rows.str(row[spec.Positions[k]]));
                std::string cell;
                if (parts_.size() >= 3)
                    cell = joinDate(parts_);
                else
                    for (std::string_view p : parts_)
                        cell.append(p);
                if (spec.Kind == TGenkaPreviewKind::Amount) sums[c] += amountOf(cell);
                cells.push_back(std::move(cell));
            }
            t.Rows.push_back(std::move(cells));
        }
    }
    for (std::size_t c = 0; c < s.Preview.size(); ++c)
        t.Totals.push_back(s.Preview[c].Kind == TGenkaPreviewKind::Amount ? std::to_string(sums[c])
                                                                          : std::string());
    return t;
}

} // namespace

std::vector<TGenkaPreviewTable> BuildGenkaPreview(AccQuery* query) {
    THojinZeiGenka19DataMake maker(query);
    KeptRows kept;
    RaiseGenkaResult(maker.ReadSchedules(kept));
    std::vector<TGenkaPreviewTable> tables;
    for (const TGenkaSchedule& s : GenkaSchedules())
        tables.push_back(makeTable(s, kept.parts[static_cast<std::size_t>(s.No - 1)]));
    return tables;
}

} // namespace morvik
