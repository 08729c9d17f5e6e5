#pragma once
// Builds schedules from assets given in memory and reads the DATA node back from the written bytes.

#include "../support/RecordingDialogs.h"
#include "FakeAccQuery.h"
#include "depreciation/hj19.h"
#include "export/XMLSaveDoc.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace morvik::test {

inline platform::SerialDate D(int y, int m, int d) {
    return platform::encodeDate(y, m, d);
}
inline Currency Y(std::int64_t yen) {
    return yen * 10000;
}

// One row of KS_SISAN joined with its account name. Amounts in 1/10000 yen; a date of 0 is NULL.
struct Asset {
    int GSHOUHOU = 1;
    std::string KNAME = "車両運搬具";
    std::string MEISYOU = "営業車";
    platform::SerialDate SYUTODATE = D(2020, 6, 15);
    Currency SYUTOKIN = Y(1000000);
    Currency KISOKIN = Y(1000000);
    std::int64_t TAIYOUYY = 10;
    double SYOURITU = 0.1;
    std::int64_t SYOUKIKANSTR = 1, SYOUKIKANEND = 12;
    Currency FUTUSYOUKIN = Y(100000);
    Currency WARISYOUKIN = 0;
    Currency SYOUKINKEI = Y(100000);
    Currency MATUMISYOUKIN = Y(500000);
    Currency KAITEISYUTOKUKAGAKU = 0;
    Currency KAITEISYUTOKUKAGAKU_INPUT = 0;
    std::int64_t ISINPKAITEISYUTOKUKAGAKU = 0;
    Currency ZANKAHOSYOUGAKU = 0;
    FakeRow extra; // optional columns (TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI)

    FakeRow row() const {
        FakeRow r = {
            {"REC", FakeValue::integer(1)},
            {"KANRI", FakeValue::str("0001")},
            {"KCODE", FakeValue::str("1100")},
            {"MEISYOU", FakeValue::str(MEISYOU)},
            {"GSHOUHOU", FakeValue::integer(GSHOUHOU)},
            {"SYUTODATE", SYUTODATE == 0 ? FakeValue::null() : FakeValue::date(SYUTODATE)},
            {"SYUTOKIN", FakeValue::curr(SYUTOKIN)},
            {"KISOKIN", FakeValue::curr(KISOKIN)},
            {"TAIYOUYY", FakeValue::integer(TAIYOUYY)},
            {"SYOURITU", FakeValue::real(SYOURITU)},
            {"SYOUKIKANSTR", FakeValue::integer(SYOUKIKANSTR)},
            {"SYOUKIKANEND", FakeValue::integer(SYOUKIKANEND)},
            {"FUTUSYOUKIN", FakeValue::curr(FUTUSYOUKIN)},
            {"WARISYOUKIN", FakeValue::curr(WARISYOUKIN)},
            {"SYOUKINKEI", FakeValue::curr(SYOUKINKEI)},
            {"MATUMISYOUKIN", FakeValue::curr(MATUMISYOUKIN)},
            {"KAITEISYUTOKUKAGAKU", FakeValue::curr(KAITEISYUTOKUKAGAKU)},
            {"KAITEISYUTOKUKAGAKU_INPUT", FakeValue::curr(KAITEISYUTOKUKAGAKU_INPUT)},
            {"ISINPKAITEISYUTOKUKAGAKU", FakeValue::integer(ISINPKAITEISYUTOKUKAGAKU)},
            {"ZANKAHOSYOUGAKU", FakeValue::curr(ZANKAHOSYOUGAKU)},
        };
        r.insert(r.end(), extra.begin(), extra.end());
        r.emplace_back("KNAME", FakeValue::str(KNAME));
        return r;
    }
};

// One element under a table element: a row (with its "line") or a closing element.
struct ParsedRow {
    std::string element;
    std::optional<std::string> line;
    std::vector<std::pair<std::string, std::string>> items; // item code -> text, in file order

    // The text under `code`; fails the test when the row has no such item.
    std::string operator[](const std::string& code) const {
        for (const auto& [c, t] : items)
            if (c == code) return t;
        ADD_FAILURE() << "no item " << code;
        return "<missing>";
    }
};

struct ParsedTable {
    std::string name;
    std::vector<ParsedRow> rows;
};

struct ParsedData {
    bool hasData = false;
    std::vector<ParsedTable> tables;
    const ParsedTable* table(const std::string& name) const {
        for (const ParsedTable& t : tables)
            if (t.name == name) return &t;
        return nullptr;
    }
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        for (const ParsedTable& t : tables)
            names.push_back(t.name);
        return names;
    }
};

inline std::string nodeName(xmlNodePtr n) {
    return reinterpret_cast<const char*>(n->name);
}

inline ParsedData parseData(TXmlSaveDoc& doc) {
    std::string text = platform::fromCp932(doc.SaveToBytes());
    std::string body = text.substr(text.find('\n') + 1);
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
                if (xmlChar* line = xmlGetProp(r, reinterpret_cast<const xmlChar*>("line"))) {
                    row.line = reinterpret_cast<const char*>(line);
                    xmlFree(line);
                }
                for (xmlNodePtr item = r->children; item; item = item->next) {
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

// The company row of ACCDEF1 and the assets, each under its method's selection.
inline void giveCompanyAndAssets(FakeAccQuery& q, platform::SerialDate kishu, platform::SerialDate kimatu,
                                 platform::SerialDate kaisi, int sime, int sdaiHasuu1,
                                 const std::vector<Asset>& assets) {
    q.on("FROM ACCDEF1", {{{"KISHU", FakeValue::date(kishu)},
                           {"KIMATU", FakeValue::date(kimatu)},
                           {"KAISI", FakeValue::date(kaisi)},
                           {"SIME", FakeValue::integer(sime)},
                           {"SDAI_HASUU1", FakeValue::integer(sdaiHasuu1)}}});
    std::vector<std::string> columns; // the asset table's columns, also for a result without rows
    for (const auto& [name, value] : Asset{}.row())
        columns.push_back(name);
    for (int method = 1; method <= 6; ++method) {
        std::vector<FakeRow> rows;
        for (const Asset& a : assets)
            if (a.GSHOUHOU == method) rows.push_back(a.row());
        q.on("GSHOUHOU=" + std::to_string(method), rows, columns);
    }
}

class ScheduleTest : public ::testing::Test {
protected:
    // The company: fiscal year 1 April 2023 to 31 March 2024, processed from its first month.
    platform::SerialDate kishu = D(2023, 4, 1), kimatu = D(2024, 3, 31), kaisi = D(2023, 4, 1);
    int sime = 99, sdaiHasuu1 = 1;

    // Registers the company row and the assets, each under its method's selection.
    void give(const std::vector<Asset>& assets) {
        giveCompanyAndAssets(q, kishu, kimatu, kaisi, sime, sdaiHasuu1, assets);
    }

    // Runs MakeData on a fresh document with REPORT as its document element.
    ParsedData make(const std::vector<Asset>& assets) {
        give(assets);
        TXmlSaveDoc doc;
        doc.CreateRootElement("REPORT");
        status = THojinZeiGenka19DataMake(&q).MakeData(doc);
        return parseData(doc);
    }
    // The only row of a table.
    ParsedRow only(const ParsedData& data, const std::string& table) {
        const ParsedTable* t = data.table(table);
        if (!t || t->rows.empty()) {
            ADD_FAILURE() << "no rows in " << table;
            return {};
        }
        return t->rows[0];
    }

    FakeAccQuery q;
    RecordingDialogs dialogs;
    int status = 0;
};

} // namespace morvik::test
