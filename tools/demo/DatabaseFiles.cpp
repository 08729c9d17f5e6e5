/*
 * Switches the forced writes of a closed database file with one bare engine attachment, and builds
 * new database files with forced writes off before running their schema scripts.
 * CreateDatabaseQuickly creates and closes the file, then calls SetForcedWrites on it, then
 * reopens it for the scripts, so every switch happens while no attachment is open.
 */
#include "demo/DatabaseFiles.h"

#include "database/fb/DbError.h"
#include "database/fb/FbEnvironment.h"
#include "database/fb/FbSqlScript.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <filesystem>

namespace morvik::demo {

// The attach-and-detach is the whole effect: the engine applies the force-write item of the
// parameter block when the attachment is made, and nothing else is done on the attachment.
void SetForcedWrites(const std::string& path, const FbConnectParams& params, bool on) {
    // The access layer has no item for this; it is one attachment with one parameter item.
    FbEnvironment::ensure();
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* raw = master->getStatus();
    Firebird::ThrowStatusWrapper st(raw);
    Firebird::IXpbBuilder* dpb = nullptr;
    Firebird::IAttachment* att = nullptr;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, params.userName.c_str());
        if (!params.password.empty()) dpb->insertString(&st, isc_dpb_password, params.password.c_str());
        dpb->insertInt(&st, isc_dpb_force_write, on ? 1 : 0);
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        // On success the attachment is detached and cleared before the builder and status are
        // disposed; any step that throws goes to the handler below instead.
        att = master->getDispatcher()->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st),
                                                      dpb->getBuffer(&st));
        att->detach(&st);
        att = nullptr;
        dpb->dispose();
        raw->dispose();
    } catch (const Firebird::FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        // The error code is the status vector's second element, the one after its first argument
        // tag; it travels with the formatted text in the raised EDatabaseError.
        const std::int64_t code = e.getStatus()->getErrors()[1];
        if (att) att->release();
        if (dpb) dpb->dispose();
        raw->dispose();
        throw EDatabaseError(std::string("cannot change the forced writes of ") + path + ": " + text, code,
                             0);
    }
}

// The new file is detached before forced writes are switched, since SetForcedWrites attaches on
// its own and needs a file no one has open.
void CreateDatabaseQuickly(const std::string& path, const std::vector<std::string>& scriptFiles,
                           const FbConnectParams& params) {
    {
        FbAttachment att;
        att.create(path, params, 8192, "SJIS_0208");
        att.detach();
    }
    try {
        SetForcedWrites(path, params, false);
        FbAttachment att;
        att.open(path, params);
        SqlScript script(att);
        for (const std::string& file : scriptFiles)
            script.runFile(file);
        att.detach();
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
}

} // namespace morvik::demo
