#pragma once
// An in-memory company query: each result is given as the rows returned for SQL that contains a given text
// (for example a schedule's selection line). The fake evaluates one SQL condition itself, the date range
// "KS.<column>>=:<P1> AND KS.<column><=:<P2>", so that the bound parameters matter; ordering, joins and the
// rest of the SQL are the caller's business (rows come back as given). What the builder asks of a query is
// recorded by RecordingQuery (Ledger.h), over this one as over the database's.

#include "depreciation/AccQuery.h"

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace morvik::test {

struct FakeValue {
    enum class Kind { Null, Text, Int, Date, Curr, Float };
    Kind kind = Kind::Null;
    std::string text;
    std::int64_t i = 0;
    double f = 0;

    static FakeValue null() { return {}; }
    static FakeValue str(std::string s) { return {Kind::Text, std::move(s), 0, 0}; }
    static FakeValue integer(std::int64_t v) { return {Kind::Int, {}, v, 0}; }
    static FakeValue date(platform::SerialDate d) { return {Kind::Date, {}, d, 0}; }
    // An amount of the CURRENCY domain in 1/10000 yen.
    static FakeValue curr(Currency c) { return {Kind::Curr, {}, c, 0}; }
    static FakeValue yen(std::int64_t y) { return curr(y * 10000); }
    static FakeValue real(double v) { return {Kind::Float, {}, 0, v}; }
};

using FakeRow = std::vector<std::pair<std::string, FakeValue>>;

class FakeAccQuery final : public AccQuery {
public:
    // Rows returned when the SQL contains `sqlPart` (the first registered part found wins).
    // The result's columns are those of the rows, in first-seen order, after `columns`.
    void on(std::string sqlPart, std::vector<FakeRow> rows, std::vector<std::string> columns = {}) {
        results_.push_back({std::move(sqlPart), std::move(rows), std::move(columns)});
    }
    // Forgets every result given.
    void clearResults() { results_.clear(); }
    // Whether the date range condition is evaluated (off: rows come back as given, as from a database that
    // ignored the range).
    bool evaluateDateRanges = true;

    void clearSql() override { sql_.clear(); }
    void addSql(std::string_view line) override {
        if (!sql_.empty()) sql_ += "\n";
        sql_ += line;
    }
    void setDateParam(std::string_view name, platform::SerialDate value) override {
        params_[upper(std::string(name))] = value;
    }

    void open() override {
        close();
        const Result* hit = nullptr;
        for (const Result& r : results_)
            if (sql_.find(r.sqlPart) != std::string::npos) {
                hit = &r;
                break;
            }
        rows_.clear();
        columns_.clear();
        if (hit) {
            for (const std::string& name : hit->columns)
                if (indexOf(name) < 0) columns_.push_back(upper(name));
            for (const FakeRow& row : hit->rows)
                if (inDateRange(row)) rows_.push_back(&row);
        }
        for (const FakeRow* row : rows_)
            for (const auto& [name, value] : *row)
                if (indexOf(name) < 0) columns_.push_back(upper(name));
        pos_ = 0;
        open_ = true;
    }
    bool isOpen() const override { return open_; }
    bool eof() const override { return !open_ || pos_ >= rows_.size(); }
    void next() override {
        if (!eof()) ++pos_;
    }
    void close() override {
        open_ = false;
        rows_.clear();
        columns_.clear();
    }

    int fieldIndex(std::string_view name) const override { return indexOf(std::string(name)); }
    bool isNull(int field) const override { return value(field).kind == FakeValue::Kind::Null; }
    std::string asText(int field) const override {
        const FakeValue& v = value(field);
        return v.kind == FakeValue::Kind::Text   ? v.text
               : v.kind == FakeValue::Kind::Null ? ""
                                                 : std::to_string(v.i);
    }
    std::int64_t asInteger(int field) const override {
        const FakeValue& v = value(field);
        return v.kind == FakeValue::Kind::Curr    ? v.i / 10000
               : v.kind == FakeValue::Kind::Float ? static_cast<std::int64_t>(v.f)
                                                  : v.i;
    }
    platform::SerialDate asDate(int field) const override {
        return static_cast<platform::SerialDate>(value(field).i);
    }
    Currency asCurrency(int field) const override {
        const FakeValue& v = value(field);
        return v.kind == FakeValue::Kind::Curr ? v.i : v.kind == FakeValue::Kind::Int ? v.i * 10000 : 0;
    }
    double asFloat(int field) const override {
        const FakeValue& v = value(field);
        if (v.kind == FakeValue::Kind::Float) return v.f;
        if (v.kind == FakeValue::Kind::Curr) return static_cast<double>(v.i) / 10000.0;
        return static_cast<double>(v.i);
    }

    bool transactionActive() const override { return active_; }
    void startTransaction() override { active_ = true; }
    void commit() override { active_ = false; }

private:
    struct Result {
        std::string sqlPart;
        std::vector<FakeRow> rows;
        std::vector<std::string> columns;
    };

    static std::string upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
    int indexOf(const std::string& name) const {
        std::string u = upper(name);
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i] == u) return static_cast<int>(i);
        return -1;
    }
    const FakeValue& value(int field) const {
        static const FakeValue nullValue;
        if (eof() || field < 0 || static_cast<std::size_t>(field) >= columns_.size())
            throw EDatabaseError("no current row or field", 0, 0);
        for (const auto& [name, v] : *rows_[pos_])
            if (upper(name) == columns_[static_cast<std::size_t>(field)]) return v;
        return nullValue;
    }
    bool inDateRange(const FakeRow& row) const {
        static const std::regex range(R"(KS\.(\w+)>=:(\w+) AND KS\.(\w+)<=:(\w+))");
        std::smatch m;
        if (!evaluateDateRanges || !std::regex_search(sql_, m, range)) return true;
        platform::SerialDate from = params_.count(m[2]) ? params_.at(m[2]) : 0;
        platform::SerialDate to = params_.count(m[4]) ? params_.at(m[4]) : 0;
        for (const auto& [name, v] : row)
            if (upper(name) == m[1].str()) return v.kind != FakeValue::Kind::Null && v.i >= from && v.i <= to;
        return false;
    }

    std::vector<Result> results_;
    std::string sql_;
    std::map<std::string, platform::SerialDate> params_;
    bool open_ = false;
    bool active_ = false;
    std::vector<const FakeRow*> rows_;
    std::vector<std::string> columns_;
    std::size_t pos_ = 0;
};

} // namespace morvik::test
