#pragma once
// The client-mode variant of the demo installation (morvik-demo <folder> --server): the system catalogue and
// the company data sets of a stand-alone demo installation copied into a folder of the local Firebird server
// (owned by the server's user, since the server opens them), the catalogue's paths pointing there, and the
// local settings file's [SERVER] section filled, so that the wizard's client choice and
// `morvik-export --server <host>` work in client mode. The stand-alone installation stays as it was.

#include "demo/DemoInstallation.h"

#include <string>

namespace morvik::demo {

struct ServerDemoOptions {
    // The folder on the server; it must not exist, be empty, or hold an earlier server copy (which is
    // replaced). Empty: DefaultServerDemoDir().
    std::string serverDir;
    // The host the clients name; not "127.0.0.1", which the program reads as "a local file".
    std::string host = "localhost";
    // The password of the program's database user on that server, as its set-up (scripts/fbserver.sh)
    // generated or was given it; written to the [SERVER] section. It must not be empty.
    std::string password;
};

struct ServerDemoSummary {
    std::string serverDir;
    std::string sysDir;        // the [SERVER] SYSDIR: the catalogue's folder on the server
    std::string catalogueFile; // the catalogue on the server
    std::string host;
};

// Inside the Debian server's data folder, which the server file procedures accept by default.
std::string DefaultServerDemoDir();

// Copies the installation's catalogue and data sets to the server folder and fills [SERVER]. Throws
// std::runtime_error (or EDatabaseError) when it cannot.
ServerDemoSummary AddServerCopy(const DemoSummary& installation, const ServerDemoOptions& options);

std::string FormatServerSummary(const DemoSummary& installation, const ServerDemoSummary& server);

} // namespace morvik::demo
