// The shared-data receive and send of the wizard's automatic option from the command line, for the
// torture that kills them at random moments: one working folder, the operator's login, the quiet calls of
// the catalogue controller, the release of the login at the end.
#include "app/ExportRun.h"
#include "app/ProcessRegistry.h"
#include "database/fb/FbEnvironment.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"
#include "database/module/DataModule.h"
#include "database/records/uAccClasses.h"
#include "dataselect/z5DataSentaku.h"
#include "platform/SpecialFolders.h"
#include "platform/StandardStreams.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace morvik;

namespace {

// Prints the command form and returns 2, the exit code this tool uses for bad arguments and for
// failures before any transfer starts.
int usage() {
    std::fputs("usage: morvik-shared receive|send|recover|state --work <folder> --operator <code> "
               "--password-stdin\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Exactly six arguments in fixed order: the action, then "--work" with the folder,
    // "--operator" with the operator code, and "--password-stdin".
    if (args.size() != 6 || args[1] != "--work" || args[3] != "--operator" || args[5] != "--password-stdin")
        return usage();
    const std::string& action = args[0];
    if (action != "receive" && action != "send" && action != "recover" && action != "state") return usage();
    const std::string& work = args[2];
    std::string password;
    // The password is the first line of standard input; with no line at all the run stops with the
    // usage text.
    if (!std::getline(std::cin, password)) return usage();
    // Drops a trailing carriage return so a password piped with CRLF line ends still matches.
    if (!password.empty() && password.back() == '\r') password.pop_back();

    TextDialogs text(true, false);
    AppState& state = AppState::create();
    state.setDialogs(&text);
    state.dataCheck.hook = DefaultDataCheck;
    int code = 2;
    {
        if (!PrepareBatchInstallation(platform::exePath())) return 2;
        FbEnvironment::keepConnectionsOnStopSignals();
        TModuleOfRun module;
        TDM& dm = module.dm();
        InstallModuleHooks(dm);
        Env().AppTitleText = MainTitleText;
        TLoginHold login(dm);
        // Logs in as the operator given by args[4]; a refused login exits with 2.
        if (!BatchLogin(dm, login, 0, args[4], password, {})) return 2;

        TDataSentakuListCtl ctl;
        ctl.ConnectMode = TConnectMode::StandAlone;
        // The controller works in standalone mode on data place 0.
        ctl.SetDataPlace(0);
        if (action == "recover") {
            std::printf("recovered %d\n", ctl.RecoverSharedTransfers(0));
            code = 0;
        } else {
            TDataSentakuRec row;
            // The working folder must belong to a catalogue row; PrepareSharedRow fills `row` and
            // returns 1 only then.
            if (ctl.PrepareSharedRow(work, row) != 1) {
                std::fprintf(stderr, "morvik-shared: %s is no working folder of a catalogue row\n",
                             work.c_str());
                return 2;
            }
            if (action == "state") {
                TDataInfomationRec w, s;
                // Reads the information file of the working folder into `w` and the one at the
                // row's PASNAME into `s`, then prints their share and status values.
                TDataInfomation::ReadInformationFile(work, w);
                TDataInfomation::ReadInformationFile(row.PASNAME, s);
                std::printf("KYOYULOCK=%d WORK_SHARE=%d SERVER_SHARE=%d SERVER_STATUS=%d WORK_STATUS=%d\n",
                            row.KYOYULOCK, w.ShareStatus, s.ShareStatus, s.Status, w.Status);
                code = 0;
            } else {
                int r = 0;
                // An exception leaves r at 0, so the printed result is 0 and the exit code is 1.
                try {
                    r = action == "receive" ? ctl.ReceiveSharedData(row, 1) : ctl.SendSharedData(row, 1);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "morvik-shared: %s\n", e.what());
                }
                std::printf("%s %d\n", action.c_str(), r);
                // Exit code 0 only when the transfer returned 1; any other result gives 1.
                code = r == 1 ? 0 : 1;
            }
        }
    }
    AppState::destroy();
    return code;
}
