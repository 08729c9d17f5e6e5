#pragma once
// The demo installation with its client-mode copy on the local server, and the batch entry run against it:
// the fixture of the tests that export through the server as an office's computer does.

#include "ServerSandbox.h"

#include "demo/DemoInstallation.h"
#include "demo/ServerDemo.h"
#include "platform/ChildProcess.h"

#include <string>
#include <vector>

namespace morvik::test {

class ServerDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVIK_REQUIRE_SERVER();
        demo::DemoOptions o;
        o.folder = tmp_.file("demo");
        o.binFrom = MORVIK_BINARY_DIR;
        summary_ = demo::BuildDemoInstallation(o);
        demo::ServerDemoOptions so;
        so.serverDir = area_.file("demo-server");
        so.password = "qopzel"; // the test server's, given to its set-up explicitly
        server_ = demo::AddServerCopy(summary_, so);
    }

    // morvik-export of the installation with `args`, logged in as `operatorCode` (its password given in a
    // file).
    platform::ChildResult runExport(std::vector<std::string> args, const std::string& operatorCode,
                                    const std::string& password, int timeoutMs) const {
        const std::string passwordFile = tmp_.file("password");
        writeBytes(passwordFile, password + "\n");
        args.insert(args.end(), {"--operator", operatorCode, "--password-file", passwordFile});
        platform::ChildOptions o;
        o.env = {{"MORVIK_COMMON_APPDATA", summary_.commonAppDataDir},
                 {"MORVIK_DOCUMENTS", summary_.documentsDir},
                 {"MORVIK_RUNTIME_DIR", summary_.runtimeDir},
                 {"MORVIK_REGISTRY", summary_.registryFile}};
        o.timeoutMs = timeoutMs;
        return platform::runChild(summary_.binDir + "/morvik-export", args, o);
    }

    TempDir tmp_;
    ServerArea area_;
    demo::DemoSummary summary_;
    demo::ServerDemoSummary server_;
};

} // namespace morvik::test
