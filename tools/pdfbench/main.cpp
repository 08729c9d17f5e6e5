// morvik-pdfbench: the time to print the six schedules of a large ledger into a PDF file, as
// "PDF保存..." of the preview and morvik-export --pdf do. Builds a demo installation in a temporary folder,
// replaces the demo corporation's ledger with <count> generated assets (default 10000), then times the
// steps after the data set is open: the schedules read through the program's query into the preview's
// tables, laid out on sheets, painted into the PDF file. Prints the figures, the sheets and the file's size.

#include "../BenchClock.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "database/records/Gengo.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/GenkaPreview.h"
#include "platform/DateUtil.h"
#include "print/SchedulePrint.h"
#include "print/pdf/SchedulePdf.h"
#include "settings/AppInfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvik;

namespace {

// The processor time of this process: on a loaded machine the wall time says more about the others.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    long long count = 10000;
    if (argc > 2 || (argc == 2 && (count = std::atoll(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: morvik-pdfbench [<count of assets, default 10000>]\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("morvik-pdfbench-" + std::to_string(::getpid()));
    ::setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
    fs::create_directories(dir / "lock");
    int status = 0;
    TOffscreenPainting painting;
    AppState::create();
    try {
        demo::DemoOptions o;
        o.folder = (dir / "demo").string();
        const demo::DemoSummary s = demo::BuildDemoInstallation(o);
        std::string company;
        for (const demo::DemoDataSet& d : s.dataSets)
            if (d.rec == 1) company = d.folder + "/" + demo::kDemoCompanyFile;
        FbConnectParams params;
        params.userName = DefaultDbUser;
        params.password = DefaultDbPassword;
        demo::ReplaceLedger(company, params, count);

        FbAttachment db;
        db.open(company, params);
        const auto start = morvik::tools::BenchClock::now();
        std::vector<TGenkaPreviewTable> tables;
        {
            // The company-data transaction's kind, as the program opens the data set.
            FbTransaction tx(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
            FbQuery statement(tx);
            AccQueryFb query(statement, tx);
            tables = BuildGenkaPreview(&query);
        }
        const double read = morvik::tools::secondsSince(start);
        db.detach();

        const double cpuBefore = cpuSeconds();
        const auto laid = morvik::tools::BenchClock::now();
        const TPrintBook book =
            BuildPrintBook(tables, PrintHeaderOf("株式会社みなと精機", platform::encodeDate(2025, 4, 1),
                                                 platform::encodeDate(2026, 3, 31), BuiltInEraList()));
        const double layout = morvik::tools::secondsSince(laid);

        const std::string pdf = (dir / "schedules.pdf").string();
        const auto painted = morvik::tools::BenchClock::now();
        const std::string failure = WriteSchedulePdf(book, pdf);
        const double paint = morvik::tools::secondsSince(painted);
        const double cpu = cpuSeconds() - cpuBefore;
        if (!failure.empty()) throw std::runtime_error(failure);

        std::size_t rows = 0;
        for (const TPrintSchedule& sc : book.Schedules)
            rows += sc.Rows.size();
        std::printf("PDF of %lld assets (%zu rows in %zu schedules, %zu sheets, %.1f MB)\n", count, rows,
                    book.Schedules.size(), book.Pages.size(),
                    static_cast<double>(fs::file_size(pdf)) / (1024.0 * 1024.0));
        std::printf("  schedules read and tabled   %.3f s\n", read);
        std::printf("  sheets laid out             %.3f s\n", layout);
        std::printf("  painted and written         %.3f s\n", paint);
        std::printf("  PDF after the reading       %.3f s  (target < 3 s)\n", layout + paint);
        std::printf("  PDF with the reading        %.3f s\n", read + layout + paint);
        std::printf("  processor time of the PDF   %.3f s  (laid out, painted, written)\n", cpu);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvik-pdfbench: %s\n", e.what());
        status = 1;
    }
    AppState::destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
