// morvik-demo: builds a demo installation of the accounting product, or fills a company database with a
// generated fixed-asset ledger (for benchmarks).

#include "../BenchClock.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "demo/DatabaseFiles.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "demo/ServerDemo.h"
#include "settings/AppInfo.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Printed to standard error on a usage error and to standard output for --help.
const char* const kUsage =
    "usage:\n"
    "  morvik-demo <folder> [--bin-from <build folder>] [--sql <schema folder>]\n"
    "              [--server [--server-dir <folder>] [--server-host <host>]]\n"
    "      builds a demo installation in <folder> (which must not exist or be empty); --bin-from copies\n"
    "      morvik-export and morvik-rendo from the build folder into <folder>/bin; --sql names the folder\n"
    "      of the schema scripts (default: the repository's sql folder).\n"
    "      --server adds the client-mode variant: the catalogue and the data sets copied to a folder of\n"
    "      the local Firebird server (default /var/lib/firebird/3.0/data/morvik-demo; an earlier copy\n"
    "      there is replaced), reached as <host> (default localhost), and the local settings' [SERVER]\n"
    "      section filled with the password of the database user on that server, read from\n"
    "      MORVIK_DB_PASSWORD (scripts/fbserver.sh prints it when it sets the user up).\n"
    "  morvik-demo --ledger <company.fdb> <count> [--seed <n>] [--append | --replace]\n"
    "      writes <count> generated assets into KS_SISAN of a company database, for the fiscal year and\n"
    "      rounding of its ACCDEF1. A table that already holds assets needs --append (keep them) or\n"
    "      --replace (delete them first).\n"
    "  morvik-demo --appinfo <file>\n"
    "      writes the installation settings file (AppInfo.ini) of the demo's accounting product, the one\n"
    "      the installed programs carry beside them.\n";

// Exit code 2 marks a usage error; runtime failures return 1.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// Accepts only a non-empty decimal number with no trailing characters that is not negative. "12x"
// and "-1" both fail.
bool parseCount(const std::string& text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0' && out >= 0;
}

// Reads the fiscal year, rounding and data kind from ACCDEF1 and counts existing assets in a
// read-only pass, then detaches. It switches forced writes off if they were on and reopens the
// file. It optionally deletes the old ledger, generates the new one, and restores forced writes.
int runLedger(const std::vector<std::string>& args) {
    // args: --ledger <fdb> <count> [options]
    if (args.size() < 3) return usage();
    const std::string file = args[1];
    long long count = 0;
    if (!parseCount(args[2], count)) return usage();
    unsigned long long seed = 20250401;
    bool append = false, replace = false;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--seed" && i + 1 < args.size()) {
            long long v = 0;
            if (!parseCount(args[++i], v)) return usage();
            // The seed goes through parseCount, so it must be a non-negative decimal.
            seed = static_cast<unsigned long long>(v);
        } else if (args[i] == "--append") {
            append = true;
        } else if (args[i] == "--replace") {
            replace = true;
        } else {
            return usage();
        }
    }
    // --append and --replace cannot both be given.
    if (append && replace) return usage();

    using namespace morvik;
    FbConnectParams params;
    params.userName = DefaultDbUser;
    params.password = DefaultDbPassword;
    FbAttachment att;
    att.open(file, params);

    demo::LedgerSpec spec;
    spec.count = count;
    spec.seed = seed;
    std::int64_t existing = 0;
    bool forcedWrites = false;
    {
        // Read-only and read-committed: this pass only inspects the database.
        FbTransaction tx(att, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::read});
        tx.begin();
        FbQuery q(tx);
        // The REC 1 row holds the company's fiscal year, rounding setting and data kind.
        q.setSql("SELECT KISHU, KIMATU, SDAI_HASUU1, DATATYPE FROM ACCDEF1 WHERE REC = 1");
        q.open();
        if (!q.next()) {
            std::cerr << "morvik-demo: " << file << " has no ACCDEF1 row (fiscal year unknown)\n";
            return 1;
        }
        spec.year.kishu = q.asDate("KISHU");
        spec.year.kimatu = q.asDate("KIMATU");
        spec.year.rounding = q.asInteger("SDAI_HASUU1");
        spec.dataType = q.asInteger("DATATYPE");
        q.close();
        // A zero start date, or an end date before the start, leaves no fiscal year to depreciate
        // in.
        if (spec.year.kishu <= 0 || spec.year.kimatu < spec.year.kishu) {
            std::cerr << "morvik-demo: ACCDEF1 of " << file << " has no usable KISHU/KIMATU\n";
            return 1;
        }
        q.setSql("SELECT COUNT(*) AS N FROM KS_SISAN");
        q.open();
        if (q.next()) existing = q.asInt64("N");
        q.close();
        // An existing ledger is never extended or deleted without an explicit choice.
        if (existing > 0 && !append && !replace) {
            std::cerr << "morvik-demo: KS_SISAN already holds " << existing
                      << " assets; give --append or --replace\n";
            return 1;
        }
        q.setSql("SELECT MON$FORCED_WRITES AS FW FROM MON$DATABASE");
        q.open();
        // When MON$DATABASE gives no row, forced writes count as off and are never toggled.
        forcedWrites = q.next() && q.asInteger("FW") != 0;
        q.close();
        tx.commit();
    }
    // The attachment is closed before the forced-writes setting changes, and opened again
    // afterwards.
    att.detach();

    // A bulk load: synchronous page writes off while it runs, the file's own setting back afterwards.
    const auto start = morvik::tools::BenchClock::now();
    if (forcedWrites) demo::SetForcedWrites(file, params, false);
    demo::LedgerResult r;
    // On any failure, the attachment is closed and the file's forced-writes setting is restored
    // before the exception goes on to main.
    try {
        att.open(file, params);
        if (replace) {
            // The deletion commits in its own transaction before the generator opens its
            // transaction.
            FbTransaction tx(att, {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait});
            tx.begin();
            FbQuery q(tx);
            q.setSql("DELETE FROM KS_SISAN");
            q.execute();
            tx.commit();
        }
        r = demo::GenerateLedger(att, spec);
        att.detach();
    } catch (...) {
        if (att.connected()) att.detach();
        if (forcedWrites) demo::SetForcedWrites(file, params, true);
        throw;
    }
    if (forcedWrites) demo::SetForcedWrites(file, params, true);
    const double seconds = morvik::tools::secondsSince(start);

    // The mode text follows the flags: replacing, appended when assets were already there,
    // otherwise a new ledger.
    std::printf("%lld assets written to %s in %.2f s (%s)\n", static_cast<long long>(r.rows), file.c_str(),
                seconds,
                replace        ? "replacing the ledger"
                : existing > 0 ? "appended"
                               : "new ledger");
    // Indexed by GSHOUHOU 1 to 6; index 0 is unused.
    const char* names[] = {"", "定額法", "定率法", "均等償却", "一括償却", "少額", "リース"};
    for (int m = 1; m <= 6; ++m)
        std::printf("  GSHOUHOU %d %s: %lld\n", m, names[m], static_cast<long long>(r.perMethod[m]));
    if (!r.teirituColumns) std::printf("  (no TEIRITU250/TEIRITU200 columns in this database)\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The program name is left out, so args[0] is the first argument.
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help and -h count only as the first argument.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.empty()) return usage();
    // The records the installation is built with read the process-wide settings (the product's version
    // list reads the application record), as in the programs.
    struct State {
        State() { morvik::AppState::create(); }
        ~State() { morvik::AppState::destroy(); }
    } state;
    try {
        if (args[0] == "--ledger") return runLedger(args);
        if (args[0] == "--appinfo") {
            if (args.size() != 2) return usage();
            morvik::demo::WriteAppInfo(args[1]);
            return 0;
        }

        morvik::demo::DemoOptions options;
        morvik::demo::ServerDemoOptions serverOptions;
        bool server = false;
        // Any first argument other than the two modes names the installation folder.
        options.folder = args[0];
        // An option that takes a value needs a following argument. "--sql" as the last argument
        // falls through to the usage message.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--bin-from" && i + 1 < args.size())
                options.binFrom = args[++i];
            else if (args[i] == "--sql" && i + 1 < args.size())
                options.sqlDir = args[++i];
            else if (args[i] == "--server")
                server = true;
            else if (args[i] == "--server-dir" && i + 1 < args.size())
                serverOptions.serverDir = args[++i];
            else if (args[i] == "--server-host" && i + 1 < args.size())
                serverOptions.host = args[++i];
            else
                return usage();
        }
        if (server) {
            // The password travels in the environment, never on a command line that others can read.
            const char* pw = std::getenv("MORVIK_DB_PASSWORD");
            if (!pw || !*pw) {
                std::cerr << "morvik-demo: --server needs the password of the database user on the server in "
                             "MORVIK_DB_PASSWORD (scripts/fbserver.sh prints it when it sets the user up)\n";
                return 2;
            }
            serverOptions.password = pw;
        }
        // The stand-alone installation is built and its summary printed before the server copy, so
        // a failure in AddServerCopy leaves a complete stand-alone installation.
        const morvik::demo::DemoSummary summary = morvik::demo::BuildDemoInstallation(options);
        std::cout << morvik::demo::FormatSummary(summary);
        if (server) {
            const morvik::demo::ServerDemoSummary copy = morvik::demo::AddServerCopy(summary, serverOptions);
            std::cout << morvik::demo::FormatServerSummary(summary, copy);
        }
        return 0;
    } catch (const std::exception& e) {
        // Any standard exception becomes a one-line message and exit code 1.
        std::cerr << "morvik-demo: " << e.what() << "\n";
        return 1;
    }
}
