/*
 * Maps FbTpbItem values onto Firebird transaction-parameter tags and drives one ITransaction
 * through begin, commit and rollback. The constructor builds the parameter block once: the version
 * tag, then one tag per item in the given order. It also registers its state with the attachment's
 * state. The ITransaction pointer in that state is non-null exactly while the transaction is
 * active. commit and rollback close the state's cursors first. A moved-from object has no state
 * and raises a usage error on these calls.
 */
#include "database/fb/FbTransaction.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbInternal.h"

#include <cctype>

namespace morvik {

using namespace fbdetail;

namespace {

unsigned char tpbTag(FbTpbItem item) {
    switch (item) {
    case FbTpbItem::read_committed:
        return isc_tpb_read_committed;
    case FbTpbItem::rec_version:
        return isc_tpb_rec_version;
    case FbTpbItem::no_rec_version:
        return isc_tpb_no_rec_version;
    case FbTpbItem::nowait:
        return isc_tpb_nowait;
    case FbTpbItem::wait:
        return isc_tpb_wait;
    case FbTpbItem::concurrency:
        return isc_tpb_concurrency;
    case FbTpbItem::consistency:
        return isc_tpb_consistency;
    case FbTpbItem::read:
        return isc_tpb_read;
    case FbTpbItem::write:
        return isc_tpb_write;
    }
    // Reached only for a value outside the enumeration.
    return isc_tpb_write;
}

} // namespace

FbTransaction::FbTransaction(FbAttachment& attachment, std::vector<FbTpbItem> items)
    : state_(std::make_unique<TransactionState>()), items_(std::move(items)) {
    state_->owner = attachment.state_;
    if (!state_->owner) throw usageError("The database attachment was moved away");
    state_->tpb.push_back(static_cast<char>(isc_tpb_version3));
    for (FbTpbItem item : items_)
        state_->tpb.push_back(static_cast<char>(tpbTag(item)));
    // The attachment keeps a raw pointer to this state, which lives as long as the owning
    // unique_ptr does.
    state_->owner->transactions.push_back(state_.get());
}

FbTransaction::~FbTransaction() = default;
FbTransaction::FbTransaction(FbTransaction&&) noexcept = default;
FbTransaction& FbTransaction::operator=(FbTransaction&&) noexcept = default;

// Each name has all its whitespace removed (not only at the ends), is lower-cased and loses an
// "isc_tpb_" prefix; " ISC_TPB_NoWait " becomes "nowait". Order and duplicates are kept.
std::vector<FbTpbItem> FbTransaction::itemsFromNames(const std::vector<std::string>& names) {
    static const std::pair<const char*, FbTpbItem> table[] = {{"read_committed", FbTpbItem::read_committed},
                                                              {"rec_version", FbTpbItem::rec_version},
                                                              {"no_rec_version", FbTpbItem::no_rec_version},
                                                              {"nowait", FbTpbItem::nowait},
                                                              {"wait", FbTpbItem::wait},
                                                              {"concurrency", FbTpbItem::concurrency},
                                                              {"consistency", FbTpbItem::consistency},
                                                              {"read", FbTpbItem::read},
                                                              {"write", FbTpbItem::write}};
    std::vector<FbTpbItem> items;
    for (const std::string& name : names) {
        std::string key;
        for (char c : name)
            if (!std::isspace(static_cast<unsigned char>(c)))
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key.rfind("isc_tpb_", 0) == 0) key.erase(0, 8);
        bool found = false;
        for (const auto& [text, item] : table)
            if (key == text) {
                items.push_back(item);
                found = true;
                break;
            }
        if (!found) throw usageError("Unknown transaction parameter \"" + name + "\"");
    }
    return items;
}

TransactionState& FbTransaction::state() const {
    if (!state_) throw usageError("The transaction was moved away");
    return *state_;
}

void FbTransaction::begin() {
    TransactionState& s = state();
    if (s.tra) throw usageError("The transaction is already active");
    // A detached attachment leaves `att` null.
    if (!s.owner->att) throw usageError("The transaction cannot start: the database is not connected");
    Status st;
    s.tra = s.owner->att->startTransaction(&st, static_cast<unsigned>(s.tpb.size()),
                                           reinterpret_cast<const unsigned char*>(s.tpb.data()));
}

void FbTransaction::commit() {
    TransactionState& s = state();
    if (!s.tra) throw usageError("The transaction cannot be committed: it is not active");
    s.closeCursors();
    Status st;
    // On failure the transaction stays active (a deferred check may have failed); the caller rolls back.
    s.tra->commit(&st);
    s.tra = nullptr;
}

void FbTransaction::rollback() {
    TransactionState& s = state();
    if (!s.tra) throw usageError("The transaction cannot be rolled back: it is not active");
    s.closeCursors();
    // The pointer is cleared before the call, so even a failed rollback leaves the transaction
    // inactive. The handle is released here because the state no longer holds it.
    Firebird::ITransaction* tra = s.tra;
    s.tra = nullptr;
    Status st;
    try {
        tra->rollback(&st);
    } catch (...) {
        tra->release();
        throw;
    }
}

bool FbTransaction::active() const {
    // False also for a moved-from transaction.
    return state_ && state_->tra != nullptr;
}

} // namespace morvik
