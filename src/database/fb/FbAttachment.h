#pragma once
// A connection to one Firebird database. A plain path opens the file with the embedded engine in this
// process; "host:path" asks the server on that host (the name is the connection string as Firebird takes
// it). Transactions and statements made on an attachment stay valid objects across detach and re-open;
// detaching frees their statements and rolls back their active transactions first.
//
// One attachment, its transactions and statements are used by one thread at a time.

#include <memory>
#include <string>

namespace morvik {

namespace fbdetail {
struct AttachmentState;
}

struct FbConnectParams {
    std::string userName;
    std::string password;
    std::string lcCtype = "SJIS_0208"; // the connection character set; texts travel in it
    std::string roleName;
    int sqlDialect = 3;
    // Over the network: refuse a server that does not encrypt the connection (WireCrypt = Required in the
    // attachment's configuration); the password and the books never travel in clear.
    bool requireWireCrypt = false;
};

class FbAttachment final {
public:
    FbAttachment();
    // Detaches quietly (statements freed, active transactions rolled back).
    ~FbAttachment();
    FbAttachment(FbAttachment&&) noexcept;
    FbAttachment& operator=(FbAttachment&&) noexcept;
    FbAttachment(const FbAttachment&) = delete;
    FbAttachment& operator=(const FbAttachment&) = delete;

    // Attaches to an existing database. An attachment that is connected is detached first.
    void open(const std::string& databaseName, const FbConnectParams& params);
    // Creates a database file (which must not exist) and stays attached to it.
    void create(const std::string& databaseName, const FbConnectParams& params, int pageSize = 8192,
                const std::string& defaultCharset = "SJIS_0208");
    // Detaches and reports a failure; nothing happens when not connected. The attachment is released even
    // when the server reports an error.
    void detach();
    // Deletes the database file of this attachment (no other attachment may be open) and disconnects.
    void drop();

    bool connected() const;
    // The name given to open or create (empty before).
    const std::string& databaseName() const;
    int sqlDialect() const;

private:
    friend class FbTransaction;
    std::shared_ptr<fbdetail::AttachmentState> state_;
    fbdetail::AttachmentState& state() const;
};

} // namespace morvik
