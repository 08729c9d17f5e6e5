#pragma once
// A transaction on one attachment, described by transaction-parameter items. It is made inactive and
// started with begin(); commit() and rollback() end it and report failures; destroyed while active it is
// rolled back quietly. Ending it closes the open result sets of the statements that run in it.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class FbAttachment;

namespace fbdetail {
struct TransactionState;
}

// The standard transaction-parameter items of the same names.
enum class FbTpbItem {
    read_committed,
    rec_version,
    no_rec_version,
    nowait,
    wait,
    concurrency,
    consistency,
    read,
    write,
};

class FbTransaction final {
public:
    FbTransaction(FbAttachment& attachment, std::vector<FbTpbItem> items);
    ~FbTransaction();
    FbTransaction(FbTransaction&&) noexcept;
    FbTransaction& operator=(FbTransaction&&) noexcept;
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    // Items by their names as connection settings write them ("read_committed", "isc_tpb_nowait", ...,
    // case-insensitive). Raises EDatabaseError for an unknown name.
    static std::vector<FbTpbItem> itemsFromNames(const std::vector<std::string>& names);

    void begin();
    void commit();
    void rollback();
    bool active() const;
    const std::vector<FbTpbItem>& items() const { return items_; }

private:
    friend class FbQuery;
    std::unique_ptr<fbdetail::TransactionState> state_;
    std::vector<FbTpbItem> items_;
    fbdetail::TransactionState& state() const;
};

} // namespace morvik
