/*
 * Drives the Firebird service manager through one IService handle held in svc_. attach builds an
 * attach parameter block and connects to "service_mgr" or "host:service_mgr". backup, restore and
 * validate each build a start block holding their action and options, then pass it to run, which
 * starts the service and polls line by line until the output ends. validate turns the server's
 * validation-summary error into report lines instead of letting it propagate. attachedDatabases
 * makes a single query and walks the tagged reply; every call except attach goes through
 * service(), which raises when nothing is attached.
 */
#include "database/fb/FbService.h"
#include "platform/Text.h"

#include "database/fb/FbInternal.h"

#include <algorithm>

namespace morvik {

using namespace fbdetail;

namespace {

// Two bytes, low byte first: bytes 0x05 0x01 give 5 + 256 = 261.
unsigned readLength(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// Four bytes, low byte first, as the service reply writes numbers.
std::uint32_t readNumber(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A damaged database is reported as the validation's own error: gfix's "Summary of validation errors"
// followed by the counts of each kind of error.
constexpr std::int64_t kValidationSummary = 335740952;

// Only this one status code is recognised, so any other failure of the validation run still
// propagates.
bool isValidationSummary(const EDatabaseError& e) {
    return e.statusCode() == kValidationSummary;
}

} // namespace

FbService::FbService() = default;

// When detach fails, release still drops the interface, so the destructor never keeps the handle.
FbService::~FbService() {
    if (!svc_) return;
    QuietStatus st;
    svc_->detach(&st);
    if (st.failed()) svc_->release();
}

FbService::FbService(FbService&& other) noexcept : svc_(other.svc_) {
    other.svc_ = nullptr;
}

// The current handle moves into a temporary whose destructor detaches it after the new handle is
// taken over; self-assignment is skipped so the held service is not detached.
FbService& FbService::operator=(FbService&& other) noexcept {
    if (this != &other) {
        FbService old(std::move(*this));
        svc_ = other.svc_;
        other.svc_ = nullptr;
    }
    return *this;
}

Firebird::IService& FbService::service() const {
    if (!svc_) throw usageError("The service manager is not attached");
    return *svc_;
}

void FbService::attach(const std::string& host, const FbServiceParams& params) {
    // Attaching again first detaches the previous service, so one object holds at most one handle.
    if (svc_) detach();
    XpbBuilder spb(Firebird::IXpbBuilder::SPB_ATTACH);
    spb.text(isc_spb_user_name, params.userName);
    spb.text(isc_spb_password, params.password);
    spb.text(isc_spb_sql_role_name, params.roleName);
    if (params.requireWireCrypt) spb.text(isc_spb_config, "WireCrypt = Required");
    spb.tag(isc_spb_utf8_filename);
    std::string name = host.empty() ? "service_mgr" : host + ":service_mgr";
    Status st;
    // If this call raises, svc_ keeps the null left by the detach above, so attached() stays
    // false.
    svc_ = provider()->attachServiceManager(&st, name.c_str(), spb.length(), spb.buffer());
}

void FbService::detach() {
    if (!svc_) return;
    // svc_ is cleared before detaching, so the object is unattached even if detach throws; on a
    // throw the interface is released before the error goes on.
    Firebird::IService* svc = svc_;
    svc_ = nullptr;
    Status st;
    try {
        svc->detach(&st);
    } catch (...) {
        svc->release();
        throw;
    }
}

bool FbService::attached() const {
    return svc_ != nullptr;
}

// Service buffers are limited to 16-bit lengths: a 64 KiB buffer reads as empty and every answer is
// "truncated".
constexpr unsigned kServiceBufferSize = 32768;

std::vector<std::string> FbService::run(const std::vector<unsigned char>& spb, const FbLineSink& onLine) {
    Firebird::IService& svc = service();
    Status st;
    svc.start(&st, static_cast<unsigned>(spb.size()), spb.data());
    std::vector<std::string> lines;
    const unsigned char receive[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(kServiceBufferSize);
    // One line per answer; an empty line (or an empty answer) ends the output. Other answers (data not ready)
    // ask again.
    for (;;) {
        // Prefilling with isc_info_end makes an answer the server left unwritten read as the end
        // of output.
        std::fill(buf.begin(), buf.end(), isc_info_end);
        svc.query(&st, 0, nullptr, sizeof receive, receive, static_cast<unsigned>(buf.size()), buf.data());
        const unsigned char* p = buf.data();
        // A truncated answer ends the whole run rather than returning a partial line.
        if (*p == isc_info_truncated) throw usageError("A line of the service output is too long");
        if (*p == isc_info_end) break;
        // Answers with any other leading tag are skipped and the server is asked again.
        if (*p != isc_info_svc_line) continue;
        // A line answer is the tag, a 2-byte length, then the text: length 12 needs 15 bytes,
        // checked against the buffer below.
        unsigned len = readLength(p + 1);
        if (len == 0) break;
        if (3 + len > buf.size()) throw usageError("A line of the service output is too long");
        std::string line = serverText(std::string_view(reinterpret_cast<const char*>(p + 3), len));
        if (onLine) onLine(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> FbService::backup(const std::string& database, const std::string& backupFile,
                                           const FbBackupOptions& options) {
    XpbBuilder spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.text(isc_spb_dbname, database);
    spb.text(isc_spb_bkp_file, backupFile);
    if (options.verbose) spb.tag(isc_spb_verbose);
    int flags = 0;
    if (options.ignoreChecksums) flags |= isc_spb_bkp_ignore_checksums;
    if (options.ignoreLimbo) flags |= isc_spb_bkp_ignore_limbo;
    if (options.metadataOnly) flags |= isc_spb_bkp_metadata_only;
    if (options.noGarbageCollect) flags |= isc_spb_bkp_no_garbage_collect;
    if (options.nonTransportable) flags |= isc_spb_bkp_non_transportable;
    // The options item is added only when some flag is set; with all defaults the block holds just
    // the action, names and verbose.
    if (flags) spb.number(isc_spb_options, flags);
    return run(spb.bytes(), options.onLine);
}

std::vector<std::string> FbService::restore(const std::string& backupFile, const std::string& database,
                                            const FbRestoreOptions& options) {
    XpbBuilder spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.text(isc_spb_bkp_file, backupFile);
    spb.text(isc_spb_dbname, database);
    if (options.verbose) spb.tag(isc_spb_verbose);
    if (options.pageBuffers > 0) spb.number(isc_spb_res_buffers, options.pageBuffers);
    if (options.pageSize > 0) spb.number(isc_spb_res_page_size, options.pageSize);
    // Exactly one of replace and create is always sent, so the options item is never omitted here.
    int flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.deactivateIndexes) flags |= isc_spb_res_deactivate_idx;
    spb.number(isc_spb_options, flags);
    return run(spb.bytes(), options.onLine);
}

FbValidationReport FbService::validate(const std::string& database, bool ignoreChecksum,
                                       const FbLineSink& onLine) {
    XpbBuilder spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair);
    spb.text(isc_spb_dbname, database);
    int flags = isc_spb_rpr_validate_db | isc_spb_rpr_full;
    if (ignoreChecksum) flags |= isc_spb_rpr_ignore_checksum;
    spb.number(isc_spb_options, flags);
    FbValidationReport report;
    try {
        report.lines = run(spb.bytes(), onLine);
    } catch (const EDatabaseError& e) {
        if (!isValidationSummary(e)) throw;
        std::string text = e.what();
        std::size_t start = 0;
        // Splits the status text at each newline and strips a leading "-": "Summary\n- 3 errors"
        // yields "Summary" and "3 errors". The last piece, with no newline after it, ends the
        // loop.
        while (start <= text.size()) {
            std::size_t nl = text.find('\n', start);
            // The message parts arrive as "-"-prefixed lines of the status text.
            std::string line =
                TrimWhite(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (!line.empty() && line.front() == '-') line = TrimWhite(line.substr(1));
            if (!line.empty()) {
                if (onLine) onLine(line);
                report.lines.push_back(line);
            }
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        report.errorsFound = true;
    }
    // Any non-blank output line also counts as an error, even when the service finished without
    // raising.
    for (const std::string& line : report.lines)
        if (!isBlank(line)) report.errorsFound = true;
    return report;
}

std::vector<std::string> FbService::attachedDatabases() {
    Firebird::IService& svc = service();
    Status st;
    const unsigned char receive[] = {isc_info_svc_svr_db_info};
    std::vector<unsigned char> buf(kServiceBufferSize);
    svc.query(&st, 0, nullptr, sizeof receive, receive, static_cast<unsigned>(buf.size()), buf.data());
    std::vector<std::string> names;
    const unsigned char* p = buf.data();
    const unsigned char* end = p + buf.size();
    // The reply is the tag followed by items: isc_spb_num_att or isc_spb_num_db with a 4-byte
    // count, or isc_spb_dbname with a 2-byte length and text. Counts are stepped over, names are
    // collected, and an unknown item or a short buffer stops the walk with the names found so far.
    if (p >= end || *p != isc_info_svc_svr_db_info) return names;
    ++p;
    while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
        unsigned char item = *p++;
        if (item == isc_spb_num_att || item == isc_spb_num_db) {
            if (p + 4 > end) break;
            (void)readNumber(p);
            p += 4;
        } else if (item == isc_spb_dbname) {
            if (p + 2 > end) break;
            unsigned len = readLength(p);
            p += 2;
            if (p + len > end) break;
            names.push_back(serverText(std::string_view(reinterpret_cast<const char*>(p), len)));
            p += len;
        } else {
            break;
        }
    }
    return names;
}

} // namespace morvik
