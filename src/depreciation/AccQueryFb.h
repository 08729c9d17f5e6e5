#pragma once
// The schedules' query on the open company database: AccQuery over the module's general company query
// IBQACC1, running in the company-data transaction IBTransactionDAT. The fetch loop reads fields by index
// straight from the Firebird statement.

#include "database/module/DataModule.h"
#include "depreciation/AccQuery.h"
#include "platform/StopSignal.h"

namespace morvik {

class AccQueryFb final : public AccQuery {
public:
    // On `dm`'s IBQACC1 and IBTransactionDAT.
    explicit AccQueryFb(TDM& dm);
    // On any statement and its transaction.
    AccQueryFb(FbQuery& query, FbTransaction& transaction);

    void clearSql() override { query_.clearSql(); }
    void addSql(std::string_view line) override { query_.addSql(line); }
    void setDateParam(std::string_view name, platform::SerialDate value) override {
        query_.setDate(name, value);
    }

    void open() override;
    bool isOpen() const override { return query_.isOpen(); }
    bool eof() const override { return query_.eof(); }
    // A long reading is where a stop request is noticed; the run then fails and releases what it holds.
    void next() override {
        platform::throwIfStopRequested();
        query_.next();
    }
    void close() override { query_.close(); }

    int fieldIndex(std::string_view name) const override { return query_.fieldIndex(name); }

    bool isNull(int field) const override { return query_.isNull(field); }
    std::string asText(int field) const override { return query_.asText(field); }
    std::int64_t asInteger(int field) const override { return query_.asInt64(field); }
    platform::SerialDate asDate(int field) const override { return query_.asDate(field); }
    Currency asCurrency(int field) const override { return query_.asCurrency(field); }
    double asFloat(int field) const override { return query_.asDouble(field); }

    bool transactionActive() const override { return transaction_.active(); }
    void startTransaction() override { transaction_.begin(); }
    void commit() override { transaction_.commit(); }

private:
    FbQuery& query_;
    FbTransaction& transaction_;
};

} // namespace morvik
