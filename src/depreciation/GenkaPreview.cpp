#include "depreciation/GenkaPreview.h"

#include "depreciation/GenkaRules.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace morvik {
namespace {

std::int64_t amountOf(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::logic_error("not an amount: " + std::string(text));
    return v;
}

std::string_view suffixOf(std::string_view code) {
    const std::size_t at = code.rfind('_');
    return at == std::string_view::npos ? code : code.substr(at + 1);
}

} // namespace

std::string PreviewAmount(std::string_view written) {
    if (written.empty()) return "0";
    const bool negative = written.front() == '-';
    const std::string_view digits = negative ? written.substr(1) : written;
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

TGenkaPreviewTable::TGenkaPreviewTable(const TGenkaSchedule& schedule)
    : schedule_(&schedule), sums_(schedule.Preview.size(), 0) {}

std::vector<std::string> TGenkaPreviewTable::Codes(std::size_t c) const {
    std::vector<std::string> codes;
    const TGenkaPreviewColumnSpec& spec = Column(c);
    for (std::size_t k = 0; k < spec.Count; ++k)
        codes.push_back(schedule_->Codes[spec.Positions[k]]);
    return codes;
}

void TGenkaPreviewTable::Add(TGenkaRows& rows) {
    if (rows.empty()) return;
    for (std::size_t c = 0; c < ColumnCount(); ++c) {
        const TGenkaPreviewColumnSpec& spec = Column(c);
        if (spec.Kind != TGenkaPreviewKind::Amount) continue;
        for (std::size_t i = 0; i < rows.size(); ++i)
            sums_[c] += amountOf(rows.str(rows[i][spec.Positions[0]]));
    }
    starts_.push_back(rows_);
    rows_ += rows.size();
    parts_.push_back(std::move(rows));
    rows = TGenkaRows(); // the builder starts its next part afresh
}

void TGenkaPreviewTable::SetClosing(std::span<const std::string> values) {
    closing_.assign(values.begin(), values.end());
}

std::pair<const TGenkaRows*, std::size_t> TGenkaPreviewTable::locate(std::size_t r) const {
    if (r >= rows_) throw std::out_of_range("no such row of the preview");
    const std::size_t part =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), r) - starts_.begin()) - 1;
    return {&parts_[part], r - starts_[part]};
}

std::string TGenkaPreviewTable::Cell(std::size_t r, std::size_t c) const {
    const auto [rows, i] = locate(r);
    const TGenkaPreviewColumnSpec& spec = Column(c);
    if (spec.Shows != TGenkaExtra::None) return std::string(rows->extra(i, spec.Shows));
    const TGenkaText* row = (*rows)[i];
    if (spec.Kind == TGenkaPreviewKind::Amount) return PreviewAmount(rows->str(row[spec.Positions[0]]));
    std::string_view parts[4];
    for (std::size_t k = 0; k < spec.Count; ++k)
        parts[k] = rows->str(row[spec.Positions[k]]);
    if (spec.Count >= 3) return EraDateOnScreen(parts, spec.Count);
    std::string out;
    for (std::size_t k = 0; k < spec.Count; ++k)
        out.append(parts[k]);
    return out;
}

std::string TGenkaPreviewTable::FullText(std::size_t r, std::size_t c) const {
    const TGenkaPreviewColumnSpec& spec = Column(c);
    if (spec.Full == TGenkaExtra::None) return {};
    const auto [rows, i] = locate(r);
    return std::string(rows->extra(i, spec.Full));
}

std::string TGenkaPreviewTable::Total(std::size_t c) const {
    const TGenkaPreviewColumnSpec& spec = Column(c);
    if (schedule_->ClosingIsTotals && !closing_.empty()) {
        // The file's own totals line: the item of the same number as the column's.
        if (spec.Count == 0) return {};
        const std::string_view suffix = suffixOf(schedule_->Codes[spec.Positions[0]]);
        for (std::size_t k = 0; k < schedule_->ClosingCodes.size(); ++k)
            if (suffixOf(schedule_->ClosingCodes[k]) == suffix)
                return spec.Kind == TGenkaPreviewKind::Amount ? PreviewAmount(closing_[k]) : closing_[k];
        return {};
    }
    if (spec.Kind != TGenkaPreviewKind::Amount) return {};
    return PreviewAmount(std::to_string(sums_[c]));
}

std::string TGenkaPreviewTable::CopyText(std::size_t r0, std::size_t r1, std::size_t c0,
                                         std::size_t c1) const {
    std::string out;
    for (std::size_t r = r0; r <= r1 && r < rows_; ++r) {
        for (std::size_t c = c0; c <= c1 && c < ColumnCount(); ++c) {
            if (c > c0) out += '\t';
            // A tab or line break of a ledger text would split the cell.
            std::string cell = Cell(r, c);
            std::replace_if(
                cell.begin(), cell.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; },
                ' ');
            out += cell;
        }
        out += '\n';
    }
    return out;
}

TGenkaPreview::TGenkaPreview() {
    for (const TGenkaSchedule& s : GenkaSchedules())
        Tables.emplace_back(s);
}

void TGenkaPreview::Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) {
    Tables[static_cast<std::size_t>(schedule.No - 1)].Add(rows);
}

void TGenkaPreview::Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) {
    Tables[static_cast<std::size_t>(schedule.No - 1)].SetClosing(values);
}

TGenkaPreview BuildGenkaPreview(AccQuery* query) {
    THojinZeiGenka19DataMake maker(query);
    maker.FPreviewTexts = true;
    TGenkaPreview preview;
    RaiseGenkaResult(maker.ReadSchedules(preview));
    return preview;
}

} // namespace morvik
