#pragma once
// One SQL statement with its result set, running in one transaction.
//
// SQL is written with named parameters (":NAME"); the same name may occur several times and names compare
// case-insensitively. A colon inside a string literal, a quoted name or a comment is text. With parameter
// check off (setParamCheck(false)) the text goes to the server as written, for PSQL bodies whose ":var"
// are variables. Parameters not set are NULL; values are sent in their own types and the server converts
// them to the parameter's type.
//
// Reading: open() runs the statement, next() fetches one row and returns false at the end:
//     q.open();
//     while (q.next()) total += q.asCurrency(amountIndex);
// Fields are read by index (cheap) or by name (case-insensitive, a hash lookup). NULL reads as "", 0 and
// the empty date; isNull() tells them apart. Amounts (currency) are 64-bit integers in 1/10000 units,
// rescaled exactly from NUMERIC/DECIMAL of any scale.

#include "platform/DateUtil.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class FbTransaction;

namespace fbdetail {
struct QueryState;
}

// The kind of a prepared statement, as the server reports it.
enum class FbStatementType {
    Unknown,
    Select,
    Insert,
    Update,
    Delete,
    Ddl,
    ExecProcedure,
    SelectForUpdate,
    SetGenerator,
    Savepoint,
    TransactionControl,
    Other,
};

class FbQuery final {
public:
    explicit FbQuery(FbTransaction& transaction);
    ~FbQuery();
    FbQuery(FbQuery&&) noexcept;
    FbQuery& operator=(FbQuery&&) noexcept;
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    // --- SQL text. Changing it closes the statement and forgets parameter values.
    void setSql(std::string_view sql);
    // Callers build SQL line by line; the lines are joined with line breaks.
    void setSql(const std::vector<std::string>& lines);
    void setSql(std::initializer_list<std::string_view> lines);
    void clearSql();
    void addSql(std::string_view line);
    const std::string& sql() const;
    void setParamCheck(bool on);
    bool paramCheck() const;

    // --- Parameters by name (without the colon). An unknown name raises EDatabaseError.
    bool paramExists(std::string_view name) const;
    std::vector<std::string> paramNames() const;
    void setNull(std::string_view name);
    void setInteger(std::string_view name, int value);
    void setInt64(std::string_view name, std::int64_t value);
    void setDouble(std::string_view name, double value);
    void setText(std::string_view name, std::string_view utf8);
    void setDate(std::string_view name, platform::SerialDate value);
    // An amount in 1/10000 units, for NUMERIC/DECIMAL of any scale or DOUBLE PRECISION.
    void setCurrency(std::string_view name, std::int64_t value);
    void clearParams();

    // --- Running.
    // Prepares now (open and execute prepare when needed). The transaction must be active.
    void prepare();
    bool prepared() const;
    FbStatementType statementType();
    // Runs a statement that returns rows and positions before the first row.
    void open();
    // Fetches the next row; false at the end (eof() is then true).
    bool next();
    bool eof() const;
    bool isOpen() const;
    void close();
    // Runs a statement without a result set and returns the number of rows it changed. When the statement
    // has output values (EXECUTE PROCEDURE, INSERT ... RETURNING) they become the current row. A SELECT is
    // opened and its first row fetched (eof() tells whether there was one); the result is then 0.
    std::int64_t execute();
    // True while a row can be read.
    bool hasRow() const;

    // --- Fields of the current row.
    int fieldCount() const;
    std::string fieldName(int index) const;
    // -1 when there is no such field.
    int fieldIndex(std::string_view name) const;
    bool fieldExists(std::string_view name) const;

    bool isNull(int index) const;
    std::string asText(int index) const;
    // Writes the text into `out`, reusing its storage (for fetch loops).
    void asText(int index, std::string& out) const;
    int asInteger(int index) const;
    std::int64_t asInt64(int index) const;
    platform::SerialDate asDate(int index) const;
    std::int64_t asCurrency(int index) const;
    double asDouble(int index) const;

    bool isNull(std::string_view name) const;
    std::string asText(std::string_view name) const;
    int asInteger(std::string_view name) const;
    std::int64_t asInt64(std::string_view name) const;
    platform::SerialDate asDate(std::string_view name) const;
    std::int64_t asCurrency(std::string_view name) const;
    double asDouble(std::string_view name) const;

private:
    std::unique_ptr<fbdetail::QueryState> state_;
    fbdetail::QueryState& state() const;
    int requireField(std::string_view name) const;
};

} // namespace morvik
