#include "database/fb/FbInternal.h"

#include "database/fb/FbEnvironment.h"
#include "platform/Cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace morvik::fbdetail {
namespace {

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// One converter per thread, reused: opening iconv for every field of every row would cost more than the
// fetch itself.
class Cp932Decoder {
public:
    Cp932Decoder() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~Cp932Decoder() {
        if (ok()) iconv_close(cd_);
    }
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    void append(std::string& out, const char* data, std::size_t size) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(data);
        std::size_t srcLeft = size;
        while (srcLeft > 0) {
            char buf[1024];
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            int err = errno;
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
            out.append("\xEF\xBF\xBD");
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t cd_;
};

} // namespace

Firebird::IMaster* master() {
    // The root must be in place before the client library reads its configuration for the first time.
    static Firebird::IMaster* const instance = [] {
        FbEnvironment::ensure();
        return Firebird::fb_get_master_interface();
    }();
    return instance;
}

Firebird::IUtil* util() {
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
    if (errors && errors[0] == isc_arg_gds) code = errors[1];
    int sqlCode = errors ? static_cast<int>(isc_sqlcode(errors)) : 0;
    std::string text(4096, '\0');
    unsigned n = util()->formatStatus(text.data(), static_cast<unsigned>(text.size()),
                                      const_cast<Firebird::IStatus*>(status));
    text.resize(std::min<std::size_t>(n, std::strlen(text.c_str())));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text = serverText(text);
    if (text.empty()) text = "Firebird error " + std::to_string(code);
    return EDatabaseError(text, code, sqlCode);
}

std::string serverText(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    return platform::fromCp932(text, true);
}

EDatabaseError usageError(const std::string& message) {
    return EDatabaseError(message, 0, 0);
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
        std::string_view n(e.name);
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == static_cast<unsigned char>(n[i]);
        if (same) return e.id;
    }
    return 0;
}

std::string toWire(std::string_view utf8, WireText wire, std::string_view what) {
    if (wire != WireText::Cp932) return std::string(utf8);
    try {
        return platform::toCp932(utf8);
    } catch (const platform::EncodingError&) {
        throw usageError("The text of " + std::string(what) +
                         " has a character that the connection character set cannot hold");
    }
}

void appendFromWire(std::string& out, const char* data, std::size_t size, WireText wire) {
    if (wire != WireText::Cp932) {
        out.append(data, size);
        return;
    }
    std::size_t i = 0;
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80)
        ++i;
    if (i == size) {
        out.append(data, size);
        return;
    }
    thread_local Cp932Decoder decoder;
    if (!decoder.ok()) {
        out += platform::fromCp932(std::string_view(data, size), true);
        return;
    }
    decoder.append(out, data, size);
}

void AttachmentState::releaseChildren() noexcept {
    for (QueryState* q : queries)
        releaseQueryStatement(*q);
    for (TransactionState* t : transactions)
        t->rollbackQuietly();
}

AttachmentState::~AttachmentState() {
    if (!att) return;
    releaseChildren();
    QuietStatus st;
    att->detach(&st);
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
    for (QueryState* q : queries)
        forgetQueryTransaction(*q);
    if (owner) eraseValue(owner->transactions, this);
}

} // namespace morvik::fbdetail
