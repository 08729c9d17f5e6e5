#pragma once
// The Firebird service manager: backup, restore, validation and server properties. An empty host means the
// embedded engine of this process ("service_mgr"); otherwise the server on that host ("host:service_mgr").
// Every failure becomes EDatabaseError.
//
// With the embedded engine the service sees only this process: the list of attached databases names the
// databases this process has open, and asking for it needs the SYSDBA user name.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IService;
}

namespace morvik {

struct FbServiceParams {
    std::string userName;
    std::string password;
    std::string roleName;
    // As for attachments (FbConnectParams): refuse a server that does not encrypt the connection.
    bool requireWireCrypt = false;
};

// Called with every output line while a service runs (to keep a user interface alive or show progress).
using FbLineSink = std::function<void(const std::string&)>;

struct FbBackupOptions {
    bool verbose = true;
    bool ignoreChecksums = false;
    bool ignoreLimbo = false;
    bool metadataOnly = false;
    bool noGarbageCollect = false;
    bool nonTransportable = false;
    FbLineSink onLine;
};

struct FbRestoreOptions {
    bool verbose = true;
    // Replace an existing database file; otherwise the file must not exist.
    bool replace = false;
    bool deactivateIndexes = false;
    int pageSize = 0;    // 0: the page size of the backup
    int pageBuffers = 0; // 0: the default cache size
    FbLineSink onLine;
};

struct FbValidationReport {
    // What the validation reported: its output lines, and the lines of the summary of errors.
    std::vector<std::string> lines;
    // True when the validation reported anything: any line that is not blank, or a summary of errors.
    bool errorsFound = false;
};

class FbService final {
public:
    FbService();
    // Detaches quietly.
    ~FbService();
    FbService(FbService&&) noexcept;
    FbService& operator=(FbService&&) noexcept;
    FbService(const FbService&) = delete;
    FbService& operator=(const FbService&) = delete;

    void attach(const std::string& host, const FbServiceParams& params);
    void detach();
    bool attached() const;

    // Backs `database` up into `backupFile`; returns the output lines (verbose lines when asked for).
    std::vector<std::string> backup(const std::string& database, const std::string& backupFile,
                                    const FbBackupOptions& options = {});
    // Restores `backupFile` into `database`; returns the output lines.
    std::vector<std::string> restore(const std::string& backupFile, const std::string& database,
                                     const FbRestoreOptions& options = {});
    // Full validation of a database that nobody else has open (repair action with validate and full, and
    // ignore-checksum when asked). A damaged database is reported in the result, not raised; failures to
    // run the validation at all (a missing file, bad parameters) raise EDatabaseError.
    FbValidationReport validate(const std::string& database, bool ignoreChecksum = true,
                                const FbLineSink& onLine = {});
    // The names of the databases attached at the server, as the server writes them.
    std::vector<std::string> attachedDatabases();

private:
    Firebird::IService* svc_ = nullptr;
    Firebird::IService& service() const;
    std::vector<std::string> run(const std::vector<unsigned char>& spb, const FbLineSink& onLine);
};

} // namespace morvik
