// morvik-previewbench: the time to open the preview of the six schedules ("明細の確認") for a large ledger.
// Builds a demo installation in a temporary folder, replaces the demo corporation's ledger with <count>
// generated assets (default 10000), then times what the button does after the data set is open: the
// schedules read through the program's query, turned into tables, and the window shown with every tab
// laid out. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "../BenchClock.h"
#include "app/forms/PreviewForm.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/GenkaPreview.h"
#include "settings/AppInfo.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvik;

namespace {

FbConnectParams params() {
    FbConnectParams p;
    p.userName = DefaultDbUser;
    p.password = DefaultDbPassword;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    long long count = 10000;
    if (argc > 2 || (argc == 2 && (count = std::atoll(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: morvik-previewbench [<count of assets, default 10000>]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const fs::path dir = fs::temp_directory_path() / ("morvik-previewbench-" + std::to_string(::getpid()));
    ::setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
    fs::create_directories(dir / "lock");
    int status = 0;
    AppState::create();
    try {
        demo::DemoOptions o;
        o.folder = (dir / "demo").string();
        const demo::DemoSummary s = demo::BuildDemoInstallation(o);
        std::string company;
        for (const demo::DemoDataSet& d : s.dataSets)
            if (d.rec == 1) company = d.folder + "/" + demo::kDemoCompanyFile;
        demo::ReplaceLedger(company, params(), count);

        FbAttachment db;
        db.open(company, params());
        const auto start = morvik::tools::BenchClock::now();
        TGenkaPreview preview;
        {
            // The company-data transaction's kind, as the program opens the data set.
            FbTransaction tx(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
            FbQuery statement(tx);
            AccQueryFb query(statement, tx);
            preview = BuildGenkaPreview(&query);
        }
        const double read = morvik::tools::secondsSince(start);
        std::size_t rows = 0;
        for (const TGenkaPreviewTable& t : preview.Tables)
            rows += t.RowCount();

        const auto shown = morvik::tools::BenchClock::now();
        TPreviewForm form(std::move(preview));
        form.show();
        // Every tab laid out and painted once, as a user paging through them would see it.
        for (int t = 0; t < form.Tabs->count(); ++t) {
            form.Tabs->setCurrentIndex(t);
            QApplication::processEvents();
        }
        form.Tabs->setCurrentIndex(0);
        QApplication::processEvents();
        const double window = morvik::tools::secondsSince(shown);
        db.detach();

        std::printf("preview of %lld assets (%zu rows in 6 schedules)\n", count, rows);
        std::printf("  schedules read              %.3f s\n", read);
        std::printf("  window shown, tabs laid out %.3f s\n", window);
        std::printf("  open the preview            %.3f s  (target < 1 s)\n", read + window);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvik-previewbench: %s\n", e.what());
        status = 1;
    }
    AppState::destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
