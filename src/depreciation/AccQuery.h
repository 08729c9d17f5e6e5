#pragma once
// The query on the open company database through which the schedules read. The database layer implements
// it over Firebird, running in the company-data transaction; tests implement it in memory.
//
// Rows are read in a loop of up to hundreds of thousands of assets, so fields are addressed by position:
// resolve each name once with fieldIndex() after open() and use the index-based accessors in the loop. The
// by-name accessors are for single reads.
//
// Errors of the database are raised as morvik::EDatabaseError.

#include "database/fb/DbError.h"
#include "platform/DateUtil.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace morvik {

// Amounts of the CURRENCY domain: 1/10000 yen.
using Currency = std::int64_t;

class AccQuery {
public:
    virtual ~AccQuery() = default;

    // --- statement -------------------------------------------------------------------------------
    // The SQL is a list of lines (joined with line breaks), with named parameters written ":NAME".
    virtual void clearSql() = 0;
    virtual void addSql(std::string_view line) = 0;
    // A date parameter; names compare case-insensitively. Setting it again replaces the value.
    virtual void setDateParam(std::string_view name, platform::SerialDate value) = 0;

    // --- result set ------------------------------------------------------------------------------
    // Runs the statement and stands on the first row (eof() when there is none).
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    // Ends the result set; closing a closed query does nothing.
    virtual void close() = 0;

    // Position of the result column `name` (case-insensitive), or -1 when the result has no such column.
    // Valid until the query is closed.
    virtual int fieldIndex(std::string_view name) const = 0;
    bool fieldExists(std::string_view name) const { return fieldIndex(name) >= 0; }

    // Values of the current row. A NULL reads as "", 0, no date (0), 0 and 0.0.
    virtual bool isNull(int field) const = 0;
    virtual std::string asText(int field) const = 0; // UTF-8
    virtual std::int64_t asInteger(int field) const = 0;
    virtual platform::SerialDate asDate(int field) const = 0; // day 0 = 1899-12-30 = no date
    virtual Currency asCurrency(int field) const = 0;
    virtual double asFloat(int field) const = 0;

    // By-name forms; a name the result does not have raises EUsageError.
    int requireField(std::string_view name) const {
        int i = fieldIndex(name);
        if (i < 0) throw EUsageError("Field '" + std::string(name) + "' not found");
        return i;
    }
    bool isNullByName(std::string_view name) const { return isNull(requireField(name)); }
    std::string asTextByName(std::string_view name) const { return asText(requireField(name)); }
    std::int64_t asIntegerByName(std::string_view name) const { return asInteger(requireField(name)); }
    platform::SerialDate asDateByName(std::string_view name) const { return asDate(requireField(name)); }
    Currency asCurrencyByName(std::string_view name) const { return asCurrency(requireField(name)); }
    double asFloatByName(std::string_view name) const { return asFloat(requireField(name)); }

    // --- the company-data transaction ------------------------------------------------------------
    virtual bool transactionActive() const = 0;
    virtual void startTransaction() = 0;
    virtual void commit() = 0;

    // Convenience: replaces the SQL by `lines`.
    void setSql(std::initializer_list<std::string_view> lines) {
        clearSql();
        for (std::string_view l : lines)
            addSql(l);
    }
};

} // namespace morvik
