// What the program's database user may do on the server: its own work in the catalogue and the company
// databases, through their role, and nothing of the server's administration (no other users, no one
// else's connections). The questions that needed administrator rights are answered without them.

#include "ServerSandbox.h"

#include "database/errors/ErrorLog.h"
#include "database/fb/FbInternal.h"
#include "database/fb/FbService.h"

#include <cstdlib>

namespace morvik {
namespace {

using test::ServerSandbox;

TEST(ServerPrivileges, TheProductUserAdministersNothing) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    // The user list shows the user itself only; an administrator would see them all. Asked first, so that
    // a server where the user still is an administrator is never given a new user.
    ASSERT_EQ(test::queryText(s.catalogue(), "SELECT LIST(TRIM(SEC$USER_NAME)) FROM SEC$USERS"), "TOLVAN");
    EXPECT_ANY_THROW(test::runSql(s.catalogue(), "CREATE USER MORVIK_PROBE PASSWORD 'probe';"));
    EXPECT_ANY_THROW(test::runSql(s.catalogue(), "ALTER USER SYSDBA PASSWORD 'probe';"));
    EXPECT_ANY_THROW(test::runSql(s.catalogue(), "CREATE GLOBAL MAPPING MORVIK_PROBE USING PLUGIN Srp "
                                                 "FROM USER TOLVAN TO ROLE RDB$ADMIN;"));
    // The server's list of attached databases is refused.
    FbService svc;
    svc.attach(test::ServerHostName, {"TOLVAN", "qopzel", ""});
    EXPECT_ANY_THROW(svc.attachedDatabases());
    svc.detach();
}

// The password and the books cross the office network: client-mode connections are encrypted.
TEST(ServerEncryption, ClientConnectionsAreEncrypted) {
    MORVIK_REQUIRE_SERVER();
    ServerSandbox s;
    ASSERT_TRUE(s.dm().fnAccDefConnected({}, true));
    std::string encrypted;
    TTransactionUse use(s.dm().IBTransactionDEF);
    s.dm().IBSQLDEF.setSql("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE");
    s.dm().IBSQLDEF.open();
    while (s.dm().IBSQLDEF.next())
        encrypted = s.dm().IBSQLDEF.asText(0);
    s.dm().IBSQLDEF.close();
    use.commit();
    EXPECT_EQ(encrypted, "TRUE");
}

// A server that offers no encryption is refused, and the error log says why. It needs such a server:
// MORVIK_TEST_PLAIN_SERVER names it (for example "localhost/3051", a server whose firebird.conf says
// WireCrypt = Disabled, with the program's user and the test's password); without it the case is skipped.
TEST(ServerEncryption, AServerWithoutEncryptionIsRefused) {
    const char* plain = std::getenv("MORVIK_TEST_PLAIN_SERVER");
    if (!plain || !*plain) GTEST_SKIP() << "MORVIK_TEST_PLAIN_SERVER names no server without wire encryption";
    ServerSandbox s;
    Env().ServerHost = plain;
    s.writeServerSection(plain, s.sysDir);
    EXPECT_FALSE(s.dm().fnAccDefConnected(plain, true));
    EXPECT_FALSE(s.dm().IBDatabaseDEF.connected());
    const std::string log = test::readBytes(errorLogFile());
    EXPECT_NE(log.find(fbdetail::MsgServerWithoutWireCrypt), std::string::npos) << log;
    // Without the demand the same server lets the user in: the refusal is the program's.
    FbAttachment att;
    FbConnectParams p;
    p.userName = "TOLVAN";
    p.password = "qopzel";
    EXPECT_NO_THROW(att.open(std::string(plain) + ":" + s.sysDir + "/tlvaccdef.fdb", p));
}

} // namespace
} // namespace morvik
