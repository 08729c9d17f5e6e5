#include "app/ExportFileNames.h"

#include "dataselect/z5DataSentaku.h"
#include "export/ComDataExp.h"
#include "platform/Text.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

namespace morvik {
namespace {

// Widths (code page 932 bytes) a part may take: the catalogue's columns hold less, but a name must stay a
// name whatever a row holds.
constexpr int kCodeBytes = 20;
constexpr int kNameBytes = 60;

// The byte length of the UTF-8 character that starts at `s[i]`; 0 when the bytes there are not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Characters Windows refuses in a name, and the blank, which scripts and mail programs cut names at.
bool replacedAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
    return std::string_view("\\/:*?\"<>| ").find(c) != std::string_view::npos;
}

// One part of the name: every character that cannot stand in it becomes "_", runs of "_" become one, and
// "_", "." and blanks go from both ends (Windows drops trailing dots and blanks, which would make two
// names one).
std::string safePart(std::string_view text, int maxBytes) {
    const std::string fitted = FitLeftBytes(FullTrim(text), maxBytes);
    std::string out;
    auto underscore = [&out] {
        if (out.empty() || out.back() != '_') out += '_';
    };
    for (std::size_t i = 0; i < fitted.size();) {
        const std::size_t n = utf8Length(fitted, i);
        if (n == 0) {
            underscore();
            ++i;
            continue;
        }
        const std::string_view ch(fitted.data() + i, n);
        i += n;
        if (n == 1) {
            if (replacedAscii(ch[0]))
                underscore();
            else
                out += ch;
            continue;
        }
        char cp932[2];
        if (ch == "\u3000" || platform::cp932OfCharacter(ch, cp932) == 0)
            underscore();
        else
            out += ch;
    }
    const auto first = out.find_first_not_of("_. ");
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of("_. ");
    return out.substr(first, last - first + 1);
}

// Names Windows keeps for its devices, whatever follows a dot.
bool reservedDeviceName(const std::string& stem) {
    static const std::set<std::string> names = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    return names.count(asciiLower(stem.substr(0, stem.find('.')))) != 0;
}

std::string stemOf(const TExportNameFacts& facts) {
    std::string stem;
    auto add = [&stem](const std::string& part) {
        if (part.empty()) return;
        if (!stem.empty()) stem += '_';
        stem += part;
    };
    add(safePart(facts.Code, kCodeBytes));
    add(safePart(facts.Name, kNameBytes));
    if (facts.PeriodEnd != 0) add(FormatYyyymmdd(facts.PeriodEnd));
    if (stem.empty()) stem = safePart(facts.Identity, kCodeBytes);
    if (stem.empty()) stem = "data";
    // A name that begins with "-" is read as an option by the shell's tools.
    if (stem.front() == '-') stem.front() = '_';
    if (reservedDeviceName(stem)) stem.insert(0, "_");
    return stem;
}

std::string foldedName(const std::string& name) {
    return asciiLower(name);
}

} // namespace

TExportNameFacts ExportNameFactsOf(const TDataListRec& row, const std::string& placePrefix) {
    TExportNameFacts facts;
    facts.Code = row.DATACODE;
    facts.Name = FullTrim(row.ENTTEXT).empty() ? row.SHOUGOU : row.ENTTEXT;
    facts.PeriodEnd = row.KIMATU;
    char identity[32];
    if (row.ROWNO > 0)
        std::snprintf(identity, sizeof identity, "%.4d-%.2d", row.REC, row.ROWNO);
    else
        std::snprintf(identity, sizeof identity, "%.4d", row.REC);
    facts.Identity = placePrefix + identity;
    return facts;
}

std::string ProposedExportFileName(const TExportNameFacts& facts) {
    return stemOf(facts) + ExportFileExtension;
}

std::vector<std::string> ProposedExportFileNames(const std::vector<TExportNameFacts>& dataSets) {
    std::vector<std::string> stems;
    std::map<std::string, int> uses;
    for (const TExportNameFacts& facts : dataSets) {
        stems.push_back(stemOf(facts));
        ++uses[foldedName(stems.back())];
    }
    // Every data set of a clash takes its identity, so that none of them looks like the one true owner of
    // the plain name.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (uses[foldedName(stems[i])] < 2) continue;
        const std::string identity = safePart(dataSets[i].Identity, kCodeBytes);
        if (!identity.empty()) stems[i] += "_" + identity;
    }
    // What still clashes (no identity, or an identity that repeats) is counted in the list's order.
    std::set<std::string> taken;
    std::vector<std::string> names;
    for (const std::string& stem : stems) {
        std::string name = stem + ExportFileExtension;
        for (int n = 2; taken.count(foldedName(name)) != 0; ++n)
            name = stem + "_" + std::to_string(n) + ExportFileExtension;
        taken.insert(foldedName(name));
        names.push_back(name);
    }
    return names;
}

} // namespace morvik
