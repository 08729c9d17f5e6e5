/*
 * Keeps the process-wide client library entry points, turns Firebird status vectors into
 * EDatabaseError with readable text, converts text between UTF-8 and the connection's wire form,
 * and tears down attachments and transactions. util(), provider() and every status object reach
 * master() first, so the environment set-up inside it runs before any other client call. Teardown
 * runs downward: an attachment frees its statements and rolls back its transactions before it
 * detaches, and a transaction closes its cursors and cuts its statements loose before it leaves
 * its attachment's list.
 */
#include "database/fb/FbInternal.h"

#include "database/fb/FbEnvironment.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace morvik::fbdetail {

Firebird::IMaster* master() {
    // The root must be in place before the client library reads its configuration for the first time.
    static Firebird::IMaster* const instance = [] {
        FbEnvironment::ensure();
        return Firebird::fb_get_master_interface();
    }();
    return instance;
}

Firebird::IUtil* util() {
    // A function-local static is initialised once, even across threads, and calling master() here
    // forces the environment set-up to run before this interface is fetched.
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

Firebird::IProvider* provider() {
    static Firebird::IProvider* const instance = master()->getDispatcher();
    return instance;
}

EDatabaseError makeError(const Firebird::IStatus* status) {
    const intptr_t* errors = status->getErrors();
    std::int64_t code = 0;
    // Only a vector whose first item is an engine error yields a code; any other status keeps code
    // 0, which then shows in the fallback text.
    if (errors && errors[0] == isc_arg_gds) code = errors[1];
    int sqlCode = errors ? static_cast<int>(isc_sqlcode(errors)) : 0;
    std::string text(4096, '\0');
    unsigned n = util()->formatStatus(text.data(), static_cast<unsigned>(text.size()),
                                      const_cast<Firebird::IStatus*>(status));
    // The reported length is capped at the first NUL, so the string never keeps the zero padding
    // of the 4096-byte buffer.
    text.resize(std::min<std::size_t>(n, std::strlen(text.c_str())));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text = serverText(text);
    if (text.empty()) text = "Firebird error " + std::to_string(code);
    // The client library's own words for a server without wire encryption name neither the server nor the
    // setting; whoever reads the error log must learn both.
    for (const intptr_t* e = errors; e && *e != isc_arg_end; e += 2) {
        if (e[0] == isc_arg_gds && (e[1] == isc_wirecrypt_incompatible || e[1] == isc_miss_wirecrypt)) {
            text = std::string(MsgServerWithoutWireCrypt) + "\n" + text;
            break;
        }
        // A C-string argument takes three slots (tag, length, pointer) instead of two, so one
        // extra step keeps the walk on item boundaries.
        if (e[0] == isc_arg_cstring) ++e; // a length and a pointer
    }
    return EDatabaseError(text, code, sqlCode);
}

std::string serverText(std::string_view text) {
    if (platform::isValidUtf8(text)) return std::string(text);
    return platform::fromCp932(text, true);
}

EUsageError usageError(const std::string& message) {
    return EUsageError(message);
}

Status::Status() : BaseStatusWrapper<Status>(master()->getStatus()) {}
Status::~Status() {
    status->dispose();
}

QuietStatus::QuietStatus() : raw_(master()->getStatus()), wrapper_(raw_) {}
QuietStatus::~QuietStatus() {
    raw_->dispose();
}

WireText wireTextOfCharset(unsigned charsetId) {
    switch (charsetId) {
    case 1: // OCTETS
        return WireText::Raw;
    case 3: // UNICODE_FSS
    case 4: // UTF8
        return WireText::Utf8;
    default:
        return WireText::Cp932;
    }
}

unsigned charsetIdByName(std::string_view name) {
    struct Entry {
        const char* name;
        unsigned id;
    };
    static const Entry table[] = {{"NONE", 0},   {"OCTETS", 1},      {"BINARY", 1},   {"ASCII", 2},
                                  {"ASCII7", 2}, {"UNICODE_FSS", 3}, {"UTF_FSS", 3},  {"UTF8", 4},
                                  {"UTF-8", 4},  {"SJIS_0208", 5},   {"SJIS", 5},     {"EUCJ_0208", 6},
                                  {"EUCJ", 6},   {"WIN1252", 53},    {"WIN_1252", 53}};
    for (const Entry& e : table) {
        // Case-insensitive linear search in which several spellings share one id, so "utf-8" and
        // "UTF8" both give 4. Any name not in the table gives 0.
        if (equalsIgnoringAsciiCase(e.name, name)) return e.id;
    }
    return 0;
}

std::string toWire(std::string_view utf8, WireText wire, std::string_view what) {
    // Only the code page 932 form needs conversion; UTF-8 and raw connections send the bytes
    // unchanged.
    if (wire != WireText::Cp932) return std::string(utf8);
    try {
        return platform::toCp932(utf8);
    } catch (const platform::EncodingError&) {
        throw EDatabaseError("The text of " + std::string(what) +
                                 " has a character that the connection character set cannot hold",
                             0, 0);
    }
}

void appendFromWire(std::string& out, const char* data, std::size_t size, WireText wire) {
    if (wire != WireText::Cp932) {
        out.append(data, size);
        return;
    }
    platform::appendFromCp932(out, std::string_view(data, size));
}

void AttachmentState::releaseChildren() noexcept {
    for (QueryState* q : queries)
        releaseQueryStatement(*q);
    for (TransactionState* t : transactions)
        t->rollbackQuietly();
}

AttachmentState::~AttachmentState() {
    if (!att) return;
    // Children go first, because their statements and transactions must be freed while the
    // attachment is still attached.
    releaseChildren();
    QuietStatus st;
    att->detach(&st);
    // When detach fails, the interface is released instead so that its reference is not kept.
    if (st.failed()) att->release();
    att = nullptr;
}

void TransactionState::closeCursors() noexcept {
    for (QueryState* q : queries)
        closeQueryCursor(*q);
}

void TransactionState::rollbackQuietly() noexcept {
    if (!tra) return;
    closeCursors();
    QuietStatus st;
    tra->rollback(&st);
    if (st.failed()) tra->release();
    tra = nullptr;
}

TransactionState::~TransactionState() {
    rollbackQuietly();
    // Statements keep a raw pointer to this state. Clearing it makes requireRunnable report a
    // missing transaction instead of reaching freed memory.
    for (QueryState* q : queries)
        forgetQueryTransaction(*q);
    // This is the last step, so the attachment's list still names this transaction while the
    // rollback runs.
    if (owner) eraseValue(owner->transactions, this);
}

} // namespace morvik::fbdetail
