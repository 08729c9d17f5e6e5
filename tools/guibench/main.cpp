// morvik-guibench: how quickly the wizard answers on the demo installation.
//
// Each run starts the real wizard (morvik-guiwalk: morvik-rendo with its driver) as a new process on Qt's
// offscreen platform, launched as the tax-return product launches it, logs in as operator 10, chooses the
// demo corporation and presses Finish. Two figures per run:
//   start -> login   from the moment this program starts the process to the login dialog shown (the
//                    process's own start-up: libraries, AppInfo.ini, the exporter, the environment, the
//                    database module, the main form);
//   Finish -> closed from the press of Finish to the main form closed (the export of the demo
//                    corporation on a worker thread behind the progress dialog, the release of the data set,
//                    the login entry removed).
// The figures printed are the minimum, median and maximum over the runs.
//
//   morvik-guibench [--repeat <n>] [--work <folder>] [--keep]

#include "../BenchClock.h"
#include "database/module/AppState.h"
#include "demo/DemoInstallation.h"
#include "platform/ChildProcess.h"
#include "platform/SpecialFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace morvik;

namespace {

const char* const kUsage = "usage: morvik-guibench [--repeat <n>] [--work <folder>] [--keep]\n"
                           "  --repeat  runs (default 10)\n"
                           "  --work    folder for the demo installation (default: a new folder in the temp\n"
                           "            folder, removed at the end unless --keep)\n";

// The figure of a "time <name> <ms> ms" line; negative when the run printed none.
double figure(const std::string& output, const std::string& name) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::string prefix = "time " + name + " ";
        if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size());
    }
    return -1;
}

void printRow(const char* label, std::vector<double> v) {
    if (v.empty()) {
        std::printf("  %-18s (no figures)\n", label);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-18s %8.1f %8.1f %8.1f ms\n", label, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 10;
    std::string work;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    // This program lives in <build>/tools/guibench; the wizard and its walker are built beside it.
    const fs::path build = fs::path(platform::exeDir()).parent_path().parent_path();
    const fs::path walker = build / "tools" / "guiwalk" / "morvik-guiwalk";
    if (!fs::exists(walker) || !fs::exists(build / "morvik-rendo")) {
        std::fprintf(stderr, "morvik-guibench: build morvik-rendo and morvik-guiwalk first (%s)\n",
                     build.string().c_str());
        return 2;
    }
    const bool ownWork = work.empty();
    if (ownWork) {
        std::string tmpl = (fs::temp_directory_path() / "morvik-guibench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("morvik-guibench");
            return 2;
        }
        work = tmpl;
    }

    int status = 0;
    try {
        AppState::create(); // the installation is built with the program's own settings code
        demo::DemoOptions o;
        o.folder = (fs::path(work) / "demo").string();
        o.binFrom = build.string();
        const demo::DemoSummary s = demo::BuildDemoInstallation(o);
        const std::string program = s.binDir + "/morvik-guiwalk";
        fs::copy_file(walker, program, fs::copy_options::overwrite_existing);
        const std::string passwordFile = (fs::path(work) / "password").string();
        std::ofstream(passwordFile) << s.operators.at(0).password << "\n";
        std::string corporation;
        for (const demo::DemoDataSet& d : s.dataSets)
            if (d.rec == 1) corporation = d.folder;

        std::printf("morvik-guibench: the wizard on the demo corporation (%d runs, offscreen platform)\n",
                    repeat);
        std::printf("  %-18s %8s %8s %8s\n", "", "min", "median", "max");
        std::vector<double> toLogin, toClosed;
        for (int run = 0; run < repeat; ++run) {
            const std::string out = (fs::path(work) / ("rc25-" + std::to_string(run) + ".xml")).string();
            platform::ChildOptions co;
            co.env = {{"MORVIK_COMMON_APPDATA", s.commonAppDataDir},
                      {"MORVIK_DOCUMENTS", s.documentsDir},
                      {"MORVIK_RUNTIME_DIR", s.runtimeDir},
                      {"MORVIK_REGISTRY", s.registryFile},
                      {"QT_QPA_PLATFORM", "offscreen"}};
            co.timeoutMs = 120000;
            const std::vector<std::string> args{"--operator",      std::to_string(s.operators.at(0).code),
                                                "--password-file", passwordFile,
                                                "--data",          corporation,
                                                "--times",         "--",
                                                "1,32769,1," + out};
            co.env.emplace_back("MORVIK_BENCH_T0", std::to_string(morvik::tools::monotonicNs()));
            const platform::ChildResult r = platform::runChild(program, args, co);
            if (r.exitCode != 0) {
                std::fprintf(stderr, "morvik-guibench: run %d ended with %d\n%s%s\n", run + 1, r.exitCode,
                             r.output.c_str(), r.error.c_str());
                status = 1;
                break;
            }
            const double login = figure(r.output, "login-shown");
            const double closed = figure(r.output, "finish-to-close");
            if (login >= 0) toLogin.push_back(login);
            if (closed >= 0) toClosed.push_back(closed);
        }
        printRow("start -> login", toLogin);
        printRow("Finish -> closed", toClosed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvik-guibench: %s\n", e.what());
        status = 2;
    }
    if (ownWork && !keep) {
        std::error_code ec;
        fs::remove_all(work, ec);
    } else {
        std::printf("work folder kept: %s\n", work.c_str());
    }
    return status;
}
