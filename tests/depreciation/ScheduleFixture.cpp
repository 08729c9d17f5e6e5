/*
 * Reads a written schedule document back into tables of rows and drives one test's ledger through
 * the builder or the Finish step. parseData converts the code page 932 bytes to UTF-8 and drops
 * the first line. It then parses the rest with libxml2 and copies each element under a DATA
 * element into a ParsedTable of ParsedRows. LedgerTest keeps one Ledger at a time and attaches the
 * recording query q to it after every reset. give always writes the company row from the fixture
 * fields before adding assets, so make, finish and exported read a complete ledger.
 */
#include "ScheduleFixture.h"

#include "platform/Text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>

namespace morvik::test {
namespace {

// libxml2 hands names out as xmlChar pointers owned by the node; the cast makes a std::string copy
// that outlives the document.
std::string nodeName(xmlNodePtr n) {
    return reinterpret_cast<const char*>(n->name);
}

} // namespace

// A linear search in file order, so if a code appears twice the first text wins; on a miss the
// test gets a non-fatal failure and the marker text lets it go on.
std::string ParsedRow::operator[](const std::string& code) const {
    for (const auto& [c, t] : items)
        if (c == code) return t;
    ADD_FAILURE() << "no item " << code << " in " << element;
    return "<missing>";
}

std::vector<std::string> ParsedRow::codes() const {
    std::vector<std::string> codes;
    for (const auto& item : items)
        codes.push_back(item.first);
    return codes;
}

const ParsedTable* ParsedData::table(const std::string& name) const {
    for (const ParsedTable& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

const std::vector<ParsedRow>& ParsedData::rows(const std::string& name) const {
    // A function-local static gives the absent-table case something to return by reference that
    // lives for the whole run.
    static const std::vector<ParsedRow> none;
    const ParsedTable* t = table(name);
    return t ? t->rows : none;
}

std::vector<std::string> ParsedData::tableNames() const {
    std::vector<std::string> names;
    for (const ParsedTable& t : tables)
        names.push_back(t.name);
    return names;
}

ParsedData parseData(const std::string& bytes) {
    const std::string text = platform::fromCp932(bytes);
    // The rest is parsed as UTF-8 because the bytes were already converted above; with no newline
    // at all, find gives npos and npos + 1 wraps to 0, so the whole text is parsed.
    const std::string body = text.substr(text.find('\n') + 1);
    ParsedData out;
    xmlDocPtr d = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", 0);
    if (!d) {
        ADD_FAILURE() << "not well-formed";
        return out;
    }
    for (xmlNodePtr data = xmlDocGetRootElement(d)->children; data; data = data->next) {
        if (data->type != XML_ELEMENT_NODE || nodeName(data) != "DATA") continue;
        out.hasData = true;
        for (xmlNodePtr t = data->children; t; t = t->next) {
            ParsedTable table{nodeName(t), {}};
            for (xmlNodePtr r = t->children; r; r = r->next) {
                ParsedRow row;
                row.element = nodeName(r);
                // xmlGetProp returns an owned copy or null; the copy is freed once it is in the
                // row, and a missing attribute leaves line empty.
                if (xmlChar* line = xmlGetProp(r, reinterpret_cast<const xmlChar*>("line"))) {
                    row.line = reinterpret_cast<const char*>(line);
                    xmlFree(line);
                }
                for (xmlNodePtr item = r->children; item; item = item->next) {
                    // xmlNodeGetContent returns an owned copy of the item's text, which is freed
                    // right after it is copied into the pair.
                    xmlChar* c = xmlNodeGetContent(item);
                    row.items.emplace_back(nodeName(item), reinterpret_cast<const char*>(c));
                    xmlFree(c);
                }
                table.rows.push_back(std::move(row));
            }
            out.tables.push_back(std::move(table));
        }
    }
    xmlFreeDoc(d);
    return out;
}

// ---------------------------------------------------------------------------------------------------------

LedgerTest::LedgerTest(LedgerKind kind) : kind_(kind) {
    std::filesystem::create_directories(tmp_.file("out"));
    reset();
}

LedgerTest::~LedgerTest() = default;

void LedgerTest::reset(bool optionalColumns) {
    // Emptying a company database costs far less than copying a new one.
    if (ledger_ && optionalColumns == optionalColumns_) {
        ledger_->clear();
    } else {
        // The old ledger is released before the new one is made in the same temporary directory,
        // so at most one exists at a time.
        ledger_.reset();
        ledger_ = makeLedger(kind_, tmp_, optionalColumns);
        optionalColumns_ = optionalColumns;
    }
    // Attached after every reset because a new ledger brings a new query object, and attaching
    // also drops what q had recorded.
    q.attach(ledger_->query());
}

void LedgerTest::give(const std::vector<Asset>& assets) {
    // The company row is rebuilt from the fixture fields on every call, so a test that changes
    // kishu, kimatu or sime before give gets its own values.
    ledger_->company({kishu, kimatu, kaisi, sime, sdaiHasuu1});
    ledger_->add(assets);
}

ParsedData LedgerTest::make(const std::vector<Asset>& assets) {
    give(assets);
    TXmlSaveDoc doc;
    doc.CreateRootElement("REPORT");
    // The builder reads through q, so its statements, date parameters and transactions are
    // recorded for the test to check.
    status = THojinZeiGenka19DataMake(&q).MakeData(doc);
    return parseData(doc.SaveToBytes());
}

TFinishResult LedgerTest::finish(const std::string& target) {
    THojinZeiGenkaDataExport exporter("", 0, "");
    exporter.FKomonsakiName = komonsaki;
    exporter.FKishu = kishu;
    exporter.FKimatu = kimatu;
    exporter.FExportFile = target;
    exporter.SetCompanyQuery(&q);
    TFinishResult r = FinishExport(exporter, false, progress);
    // Read after FinishExport has returned, so it tells whether the run left the reading
    // transaction open; exported expects false.
    transactionLeftActive = q.transactionActive();
    return r;
}

ParsedData LedgerTest::exported(const std::vector<Asset>& assets) {
    give(assets);
    const TFinishResult r = finish(out());
    EXPECT_EQ(r.Outcome, TExportOutcome::Written);
    EXPECT_EQ(r.ResultCode, TResultCode::Created);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{MsgExportWritten});
    EXPECT_FALSE(transactionLeftActive);
    // Cleared so later dialog checks in the same test see only the messages of their own step.
    dialogs.clear();
    return parseData(readBytes(out()));
}

ParsedRow LedgerTest::only(const ParsedData& data, const std::string& table) {
    // Returns rows[0] when there is any; with none it records a failure and returns an empty row,
    // whose lookups then each fail on their own.
    const std::vector<ParsedRow>& rows = data.rows(table);
    if (rows.empty()) {
        ADD_FAILURE() << "no rows in " << table;
        return {};
    }
    return rows[0];
}

} // namespace morvik::test
