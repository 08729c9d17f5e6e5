#pragma once
// The one way the database module's small operations run: the transaction discipline of TTransactionUse
// (started here when not active, ended here only when started here), reads committing even after an error
// and writes rolled back, and a failure, including one of starting the transaction, either reported (a
// database error to the error log under the operation's label, any other shown with its own message) or
// passed on.

#include "database/module/DataModule.h"

#include <exception>
#include <optional>
#include <string>

namespace morvik {

// Reports a failure of an operation: a database error goes to the error log under `label` with `text`, any
// other error is shown with `text` and its message as details.
void ReportModuleFailure(const std::exception_ptr& error, const std::string& label, const std::string& text);

enum class TOpKind {
    Read,  // commits even after an error
    Write, // rolls back after an error
};

enum class TOpFailure {
    Report,                     // reported; the operation answers false
    PassOn,                     // raised to the caller
    PassOnInCallersTransaction, // raised when the caller's transaction was running, else reported
};

// The failure handling of an operation with a "show" flag: reported when it is set, raised when it is clear.
inline TOpFailure ReportIf(bool show) {
    return show ? TOpFailure::Report : TOpFailure::PassOn;
}

// Runs `body` under the discipline; true when it completed and its transaction (if started here) committed.
template <class Body>
bool RunModuleOp(FbTransaction& transaction, TOpKind kind, const std::string& label, const std::string& text,
                 TOpFailure onFailure, Body&& body) {
    std::optional<TTransactionUse> tx;
    try {
        tx.emplace(transaction);
        body();
        tx->commit();
        return true;
    } catch (...) {
        const bool callersTransaction = tx && !tx->startedHere();
        if (tx) {
            if (kind == TOpKind::Read)
                tx->commitQuietly();
            else
                tx->rollbackQuietly();
        }
        if (onFailure == TOpFailure::PassOn ||
            (onFailure == TOpFailure::PassOnInCallersTransaction && callersTransaction))
            throw;
        ReportModuleFailure(std::current_exception(), label, text);
        return false;
    }
}

} // namespace morvik
