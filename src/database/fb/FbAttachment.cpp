/*
 * Ties an FbAttachment to Firebird through an AttachmentState that the attachment holds by
 * shared_ptr. open and create build the same DPB items, call the provider, and record the new
 * attachment with noteConnection. detach, drop and the destructor release child objects first,
 * then clear att. Every connect and every disconnect increments generation. A moved-from object
 * has no state: state() throws a usage error, while connected() just returns false.
 */
#include "database/fb/FbAttachment.h"

#include "database/fb/FbInternal.h"

namespace morvik {

using namespace fbdetail;

namespace {

void connectionItems(XpbBuilder& dpb, const FbConnectParams& params) {
    dpb.text(isc_dpb_user_name, params.userName);
    dpb.text(isc_dpb_password, params.password);
    dpb.text(isc_dpb_lc_ctype, params.lcCtype);
    dpb.text(isc_dpb_sql_role_name, params.roleName);
    if (params.requireWireCrypt) dpb.text(isc_dpb_config, "WireCrypt = Required");
    dpb.number(isc_dpb_sql_dialect, params.sqlDialect);
    // This tells the engine that the database name passed to the provider is UTF-8.
    dpb.tag(isc_dpb_utf8_filename);
}

// This runs only after the provider call has returned. A reconnect to the same name still gets a
// new generation.
void noteConnection(AttachmentState& s, Firebird::IAttachment* att, const std::string& name,
                    const FbConnectParams& params) {
    s.att = att;
    s.name = name;
    s.generation++;
    s.dialect = params.sqlDialect;
    s.charsetId = charsetIdByName(params.lcCtype);
    s.wire = wireTextOfCharset(s.charsetId);
}

} // namespace

FbAttachment::FbAttachment() : state_(std::make_shared<AttachmentState>()) {}

// A destructor must not throw, so a failed detach is only checked through st.failed(). The
// interface is then released instead of detached.
FbAttachment::~FbAttachment() {
    if (!state_ || !state_->att) return;
    state_->releaseChildren();
    QuietStatus st;
    state_->att->detach(&st);
    if (st.failed()) state_->att->release();
    state_->att = nullptr;
    state_->generation++;
}

FbAttachment::FbAttachment(FbAttachment&&) noexcept = default;

FbAttachment& FbAttachment::operator=(FbAttachment&& other) noexcept {
    if (this != &other) {
        // The current connection moves into `old`, which detaches it when the block ends, after
        // this object has taken the other's state.
        FbAttachment old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

AttachmentState& FbAttachment::state() const {
    if (!state_) throw usageError("The database attachment was moved away");
    return *state_;
}

void FbAttachment::open(const std::string& databaseName, const FbConnectParams& params) {
    AttachmentState& s = state();
    // If detaching the old connection fails, it throws before the new attach is tried.
    if (s.att) detach();
    Status st;
    XpbBuilder dpb(Firebird::IXpbBuilder::DPB);
    connectionItems(dpb, params);
    Firebird::IAttachment* att =
        provider()->attachDatabase(&st, databaseName.c_str(), dpb.length(), dpb.buffer());
    noteConnection(s, att, databaseName, params);
}

void FbAttachment::create(const std::string& databaseName, const FbConnectParams& params, int pageSize,
                          const std::string& defaultCharset) {
    AttachmentState& s = state();
    if (s.att) detach();
    Status st;
    XpbBuilder dpb(Firebird::IXpbBuilder::DPB);
    connectionItems(dpb, params);
    // A page size of zero or less leaves the page size to the engine.
    if (pageSize > 0) dpb.number(isc_dpb_page_size, pageSize);
    dpb.text(isc_dpb_set_db_charset, defaultCharset);
    Firebird::IAttachment* att =
        provider()->createDatabase(&st, databaseName.c_str(), dpb.length(), dpb.buffer());
    noteConnection(s, att, databaseName, params);
}

void FbAttachment::detach() {
    AttachmentState& s = state();
    if (!s.att) return;
    s.releaseChildren();
    Firebird::IAttachment* att = s.att;
    // att is cleared and generation bumped before the call, so the state reads as disconnected
    // even when detach throws. In that case the interface is released and the error passes on.
    s.att = nullptr;
    s.generation++;
    Status st;
    try {
        att->detach(&st);
    } catch (...) {
        att->release();
        throw;
    }
}

void FbAttachment::drop() {
    AttachmentState& s = state();
    if (!s.att) throw usageError("The database cannot be dropped: it is not connected");
    s.releaseChildren();
    Status st;
    s.att->dropDatabase(&st);
    // att is cleared only after dropDatabase returns; the children are already released by then.
    s.att = nullptr;
    s.generation++;
}

bool FbAttachment::connected() const {
    return state_ && state_->att != nullptr;
}

const std::string& FbAttachment::databaseName() const {
    return state().name;
}

int FbAttachment::sqlDialect() const {
    return state().dialect;
}

} // namespace morvik
