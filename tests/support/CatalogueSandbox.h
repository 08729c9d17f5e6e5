#pragma once
// A private stand-alone installation with its system catalogue, the base of the database module's and the
// catalogue controller's sandboxes: the environment inside a temporary folder (AppSandbox), a catalogue
// built from sql/catalogue*.sql in the given SysDir with one operator of group 10000, recording dialogs,
// and the database module (not yet connected).

#include "AppSandbox.h"
#include "FbFixture.h"
#include "RecordingDialogs.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "platform/Paths.h"

#include <filesystem>
#include <string>

namespace morvik::test {

class CatalogueSandbox {
public:
    // `sysDir` relative to the sandbox; the operator is 10000 × 10000 + `operatorNumber`.
    CatalogueSandbox(const std::string& sysDir, int operatorNumber, const std::string& operatorName) {
        namespace fs = std::filesystem;
        TEnvironment& env = Env();
        env.LogDir = box.dir("log");
        env.SysDir = box.dir(sysDir);
        env.WinTempDir = box.dir("tmp");
        env.ExeDir = box.dir("install/bin");
        env.CatalogueGroupId = 10000;
        env.ConnectMode = 0;
        env.ServerHost.clear();
        env.DbUser = "TOLVAN";
        env.DbPassword = "qopzel";
        env.OperatorCode = 10000 * 10000 + operatorNumber;
        env.OperatorName = operatorName;
        fs::create_directories(env.LogDir);
        fs::create_directories(env.SysDir);
        fs::copy_file(catalogueFixture().templateFile(), catalogue());
        fs::permissions(catalogue(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        runSql(catalogue(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, " +
                                std::to_string(operatorNumber) + ", '" + operatorName + "', 9);");
        CreateDM();
    }
    // The module disconnects before the sandbox's folders go.
    ~CatalogueSandbox() { FreeDM(); }
    CatalogueSandbox(const CatalogueSandbox&) = delete;
    CatalogueSandbox& operator=(const CatalogueSandbox&) = delete;

    // The catalogue file (a copy in this test's folder).
    std::string catalogue() const { return platform::joinPath(Env().SysDir, "tlvaccdef.fdb"); }
    TDM& dm() { return DM(); }

    AppSandbox box;
    RecordingDialogs dialogs;
};

} // namespace morvik::test
