// What a season's run tells: the summary object for scripts and the progress line for a terminal.
#include "app/SeasonRun.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>

namespace morvik {
namespace {

double rounded(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char buf[32];
    if (total >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
    return buf;
}

// The code point of the UTF-8 character at `s[i]` and its byte length (a stray byte counts as one
// character of one column).
char32_t codePointAt(const std::string& s, std::size_t i, std::size_t& length) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    length = n;
    if (n == 1) return c;
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Terminal columns of a character: the East Asian wide and full-width forms take two (the half-width
// katakana and the signs beside them one).
int columnsOf(char32_t cp) {
    if (cp < 0x1100) return 1;
    if (cp >= 0xFF61 && cp <= 0xFFDC) return 1;
    if (cp >= 0xFFE8 && cp <= 0xFFEE) return 1;
    return 2;
}

// The leading part of `text` that fits `columns`; "..." marks a cut.
std::string fitColumns(const std::string& text, int columns) {
    int used = 0;
    std::size_t i = 0;
    std::vector<std::size_t> ends; // byte end after each character
    std::vector<int> widths;
    while (i < text.size()) {
        std::size_t n = 0;
        const int w = columnsOf(codePointAt(text, i, n));
        used += w;
        i += n;
        ends.push_back(i);
        widths.push_back(w);
    }
    if (used <= columns) return text;
    if (columns < 3) return std::string(static_cast<std::size_t>(std::max(columns, 0)), '.');
    int room = columns - 3, width = 0;
    std::size_t cut = 0;
    for (std::size_t k = 0; k < ends.size() && width + widths[k] <= room; ++k) {
        width += widths[k];
        cut = ends[k];
    }
    return text.substr(0, cut) + "...";
}

} // namespace

std::string SeasonSummaryJson(const TSeasonSummary& summary) {
    using json = nlohmann::ordered_json;
    json counts = json::object();
    for (const TSeasonOutcome o :
         {TSeasonOutcome::Written, TSeasonOutcome::NoAsset, TSeasonOutcome::Failed, TSeasonOutcome::Skipped,
          TSeasonOutcome::Interrupted, TSeasonOutcome::NotRun})
        counts[SeasonOutcomeKey(o)] = 0;
    json sets = json::array();
    for (const TSeasonEntry& e : summary.Entries) {
        counts[SeasonOutcomeKey(e.Outcome)] = counts[SeasonOutcomeKey(e.Outcome)].get<int>() + 1;
        json j;
        j["folder"] = e.Folder;
        j["code"] = e.Code;
        j["name"] = e.Name;
        j["file"] = e.Outcome == TSeasonOutcome::Written ? json(e.File) : json(nullptr);
        j["outcome"] = SeasonOutcomeKey(e.Outcome);
        j["reason"] = DataSetRefusalKey(e.Reason);
        j["message"] = e.Message;
        j["seconds"] = rounded(e.Seconds);
        sets.push_back(std::move(j));
    }
    json out;
    out["out_dir"] = summary.OutDir;
    out["jobs"] = summary.Jobs;
    out["seconds"] = rounded(summary.Seconds);
    out["interrupted"] = summary.Interrupted;
    out["exit_status"] = static_cast<int>(summary.Code);
    out["counts"] = std::move(counts);
    out["data_sets"] = std::move(sets);
    // The texts come from the databases: a byte that is not UTF-8 is replaced rather than lose the summary.
    return out.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string SeasonProgressLine(const TSeasonProgress& progress, int columns) {
    char head[96];
    std::snprintf(head, sizeof head, "[%d/%d] %s elapsed, %s left", progress.Done, progress.Total,
                  clockText(progress.Elapsed).c_str(),
                  progress.Remaining < 0 ? "--:--" : clockText(progress.Remaining).c_str());
    std::string line = head;
    if (!progress.Running.empty()) {
        line += " | ";
        for (std::size_t i = 0; i < progress.Running.size(); ++i) {
            if (i > 0) line += ", ";
            line += progress.Running[i];
        }
    }
    return fitColumns(line, columns);
}

} // namespace morvik
