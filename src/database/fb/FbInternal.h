#pragma once
// Shared inside the Firebird access layer only: the client library's entry points, the status wrapper that
// turns every Firebird failure into EDatabaseError, text conversion at the wire, and the states that tie
// transactions and statements to their attachment. Nothing outside src/database/Fb*.cpp includes this.

#include "database/fb/DbError.h"

#include <firebird/Interface.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::fbdetail {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// The one place where a Firebird status becomes the program's database exception.
// Put before the client library's message when a server refused or lacked wire encryption.
inline constexpr const char* MsgServerWithoutWireCrypt =
    "The database server does not encrypt its connections (WireCrypt = Disabled in its firebird.conf); "
    "client mode requires an encrypted connection and refuses this server.";

EDatabaseError makeError(const Firebird::IStatus* status);
// A mistake in the use of this layer (no connection, unknown field, closed statement, ...).
EUsageError usageError(const std::string& message);

// Status for calls whose failure is reported: any error raises EDatabaseError right after the call.
class Status final : public Firebird::BaseStatusWrapper<Status> {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    static void checkException(Status* s) {
        if (s->dirty && (s->getState() & Firebird::IStatus::STATE_ERRORS)) throw makeError(s->status);
    }
};

// Status for clean-up calls whose failure is ignored (destructors, clean-up after another error).
class QuietStatus final {
public:
    QuietStatus();
    ~QuietStatus();
    QuietStatus(const QuietStatus&) = delete;
    QuietStatus& operator=(const QuietStatus&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const { return wrapper_.getState() & Firebird::IStatus::STATE_ERRORS; }

private:
    Firebird::IStatus* raw_;
    Firebird::CheckStatusWrapper wrapper_;
};

// A parameter block (DPB, SPB) built with the client library's own builder.
class XpbBuilder final {
public:
    explicit XpbBuilder(unsigned kind) : builder_(util()->getXpbBuilder(&status_, kind, nullptr, 0)) {}
    ~XpbBuilder() { builder_->dispose(); }
    XpbBuilder(const XpbBuilder&) = delete;
    XpbBuilder& operator=(const XpbBuilder&) = delete;
    // Empty texts are left out: an item absent and an item empty mean different things to the server.
    void text(unsigned char tag, const std::string& value) {
        if (!value.empty()) builder_->insertString(&status_, tag, value.c_str());
    }
    void number(unsigned char tag, int value) { builder_->insertInt(&status_, tag, value); }
    void tag(unsigned char tag) { builder_->insertTag(&status_, tag); }
    unsigned length() { return builder_->getBufferLength(&status_); }
    const unsigned char* buffer() { return builder_->getBuffer(&status_); }
    std::vector<unsigned char> bytes() { return std::vector<unsigned char>(buffer(), buffer() + length()); }

private:
    Status status_;
    Firebird::IXpbBuilder* builder_;
};

// How the bytes of a text travel: code page 932 (SJIS_0208, and NONE/ASCII, which this program's data uses
// the same way), UTF-8 as it is, or raw bytes (OCTETS).
enum class WireText { Cp932, Utf8, Raw };

WireText wireTextOfCharset(unsigned charsetId);
// Firebird's id of a character set name (the ids are fixed by the engine); 0 (NONE) when unknown.
unsigned charsetIdByName(std::string_view name);
// UTF-8 to the wire form; raises EDatabaseError naming `what` when a character has no form there.
std::string toWire(std::string_view utf8, WireText wire, std::string_view what);
// Appends the UTF-8 form of wire bytes. Bytes that are not valid in the wire form become U+FFFD: a read
// never fails on one bad character.
void appendFromWire(std::string& out, const char* data, std::size_t size, WireText wire);
// Text from the server outside a connection (messages, service output): engine texts are ASCII, inserted
// names arrive as the file system's UTF-8 or in code page 932.
std::string serverText(std::string_view text);

struct TransactionState;
struct QueryState;

struct AttachmentState {
    Firebird::IAttachment* att = nullptr;
    std::string name;
    // Changes at every open and detach; a statement prepared under another generation is gone.
    unsigned generation = 0;
    unsigned charsetId = 0;
    WireText wire = WireText::Cp932;
    int dialect = 3;
    std::vector<TransactionState*> transactions;
    std::vector<QueryState*> queries;

    // Frees every statement and rolls back every active transaction of this attachment, quietly.
    void releaseChildren() noexcept;
    ~AttachmentState();
};

struct TransactionState {
    std::shared_ptr<AttachmentState> owner;
    Firebird::ITransaction* tra = nullptr;
    std::string tpb;
    std::vector<QueryState*> queries;

    // Closes the cursors of the statements that run in this transaction before it ends.
    void closeCursors() noexcept;
    void rollbackQuietly() noexcept;
    ~TransactionState();
};

// Implemented with the statement (FbQuery.cpp).
void releaseQueryStatement(QueryState& q) noexcept;
void closeQueryCursor(QueryState& q) noexcept;
void forgetQueryTransaction(QueryState& q) noexcept;

template <typename T> void eraseValue(std::vector<T*>& v, T* value) {
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == value) {
            v.erase(it);
            return;
        }
}

} // namespace morvik::fbdetail
