// morvik-selectionbench: how quickly the data selection dialog opens on large catalogues, and its pictures.
//
// Builds a demo installation in a work folder, logs in to its system catalogue as operator 10 (in this
// process, without the wizard) and opens the dialog as the wizard opens it (its parameter lines), from the
// creation of the form until its grid has been painted: the catalogue read, the filter, the grid model
// filled, the window shown and the grid's visible rows drawn. Catalogues measured: the demo's own rows, 120
// rows (the pre-created rows, all holding data) and 2,000 rows of which every fifth holds three members.
// Figures printed: minimum, median and maximum over the repeats, in milliseconds.
//
//   morvik-selectionbench [--repeat <n>] [--work <folder>] [--screens <folder>]
//
// With --screens the dialog on the demo catalogue is saved as "selection-standalone.png" and, in client
// mode, "selection-server.png" in that folder, the data place dialog as "dataplace.png", and the
// shared-data server selection on the demo's file server share (with an empty area added beside its shared
// data) as "server-selection.png" (no benchmark
// then).

#include "../BenchClock.h"
#include "../WindowPicture.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "database/records/SysRegSettings.h"
#include "dataselect/DataPlaces.h"
#include "dataselect/forms/DataPlaceBox.h"
#include "dataselect/forms/DataSentakuBox.h"
#include "dataselect/forms/ServerSentakuBox.h"
#include "demo/DemoInstallation.h"
#include "platform/SpecialFolders.h"
#include "settings/AppInfo.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvik;

namespace {

const char* const kUsage =
    "usage: morvik-selectionbench [--repeat <n>] [--work <folder>] [--screens <folder>]\n";

const std::vector<std::string> kWizardParams{"SyoriType=3", "JyokenSet=1",    "DataType=-13",
                                             "CodeType=0",  "DataVerMajor=9", "FormStyle=2"};

class QuietDialogs final : public Dialogs {
public:
    MsgResult message(MsgKind, const std::string& text, MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return MsgResult::Ok;
    }
    MsgResult notice(TMessage2InfoRec&) override { return MsgResult::Ok; }
    std::unique_ptr<ProgressDialog> progress() override { return TextDialogs().progress(); }
};

// Runs statements on the demo's catalogue in one transaction.
void runOnCatalogue(const std::string& file, const std::vector<std::string>& statements) {
    FbConnectParams p;
    p.userName = "TOLVAN";
    p.password = "qopzel";
    FbAttachment att;
    att.open(file, p);
    {
        FbTransaction t(att, {FbTpbItem::concurrency, FbTpbItem::nowait, FbTpbItem::write});
        t.begin();
        for (const std::string& sql : statements) {
            FbQuery q(t);
            q.setSql(sql);
            q.execute();
            q.close();
        }
        t.commit();
    }
    att.detach();
}

// Rows `from` to `to` as data of kind 1 and version 9.3.1; every `memberEvery`-th row (0: none) gets three
// members.
std::vector<std::string> rowStatements(const std::string& sysDir, int from, int to, int memberEvery) {
    std::vector<std::string> out;
    for (int rec = from; rec <= to; ++rec) {
        char folder[32], code[16], name[32];
        std::snprintf(folder, sizeof folder, "/%04d", rec);
        std::snprintf(code, sizeof code, "B%05d", rec);
        std::snprintf(name, sizeof name, "ベンチ商事%d", rec);
        const std::string values = "'" + std::string(name) + "', '" + name + "', '" + sysDir + folder +
                                   "', 1, 1, 9, 3, 1, '9.3.1', " + std::to_string(rec % 40 + 1) +
                                   ", TIMESTAMP '2025-04-01 00:00:00', TIMESTAMP '2026-03-31 00:00:00', '" +
                                   code + "'";
        out.push_back(
            "UPDATE OR INSERT INTO DATALIST (REC, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, "
            "VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, NENDO, KISHU, KIMATU, DATACODE) VALUES (" +
            std::to_string(rec) + ", " + values + ") MATCHING (REC)");
        if (memberEvery > 0 && rec % memberEvery == 0) {
            out.push_back("UPDATE DATALIST SET GASSAN = 1 WHERE REC = " + std::to_string(rec));
            for (int m = 1; m <= 3; ++m)
                out.push_back("UPDATE OR INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, SHOUGOU, PASNAME, "
                              "DATATYPE, VER_MAJOR, GASSAN) VALUES (" +
                              std::to_string(rec) + ", " + std::to_string(m) + ", '支店" + std::to_string(m) +
                              "', '支店" + std::to_string(m) + "', '" + sysDir + folder + "/BUNSAN0" +
                              std::to_string(m) + "', 1, 9, 10) MATCHING (REC, ROWNO)");
        }
    }
    return out;
}

// One opening: milliseconds from the form's creation to its grid painted; `rows` gets the grid's rows.
double openOnce(int& rows) {
    const auto start = morvik::tools::BenchClock::now();
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    box.OpenList();
    box.show();
    box.PerfectGrid1->viewport()->repaint();
    const double ms = morvik::tools::millisecondsSince(start);
    rows = box.model()->count();
    box.hide();
    return ms;
}

void measure(const char* label, int repeat) {
    std::vector<double> times;
    int rows = 0;
    openOnce(rows); // the first opening loads fonts and plugins; not counted
    for (int i = 0; i < repeat; ++i)
        times.push_back(openOnce(rows));
    std::sort(times.begin(), times.end());
    std::printf("%-34s rows %5d   min %8.1f ms   median %8.1f ms   max %8.1f ms\n", label, rows,
                times.front(), times[times.size() / 2], times.back());
    std::fflush(stdout);
}

// The picture of a window under a plain title bar with its caption (the offscreen display draws none).
void savePicture(QWidget* w, const QString& file) {
    const QPixmap shot = tools::WindowPicture(w);
    if (!shot.save(file)) std::fprintf(stderr, "morvik-selectionbench: cannot write %s\n", qPrintable(file));
}

void pictures(const std::string& folder, const std::string& dataPath, const std::string& serverDir) {
    QDir().mkpath(QString::fromStdString(folder));
    for (int mode : {0, 1}) {
        Env().ConnectMode = mode;
        Env().DataPath = dataPath;
        TDataSentakuBox box;
        box.SetParams(kWizardParams);
        box.OpenList();
        box.show();
        (void)QTest::qWaitForWindowExposed(&box);
        QApplication::processEvents();
        savePicture(&box, QDir(QString::fromStdString(folder))
                              .filePath(mode == 0 ? QStringLiteral("selection-standalone.png")
                                                  : QStringLiteral("selection-server.png")));
        box.hide();
    }
    // The data place dialog of client mode, with two places named and the second one chosen.
    Env().ConnectMode = 1;
    TDataPlace osaka{1, 0, "大阪支店", Env().SysDir + "01"};
    TDataPlace nagoya{2, 0, "名古屋営業所", Env().SysDir + "02"};
    StoreDataPlaces({osaka, nagoya});
    {
        TDataPlaceBox places;
        places.show();
        (void)QTest::qWaitForWindowExposed(&places);
        places.grdPlaces->setCurrentCell(2, 1);
        QApplication::processEvents();
        savePicture(&places, QDir(QString::fromStdString(folder)).filePath(QStringLiteral("dataplace.png")));
        places.hide();
    }
    Env().ConnectMode = 0;

    fs::create_directories(fs::path(serverDir) / "sv0002");
    TServerSentakuBox server;
    server.SetServerFolder(serverDir);
    server.show();
    (void)QTest::qWaitForWindowExposed(&server);
    QApplication::processEvents();
    QApplication::processEvents();
    // The demo lists its shared data already; the empty area comes in with a rebuild.
    server.ShowList(true);
    server.FocusRow(0);
    QApplication::processEvents();
    savePicture(&server,
                QDir(QString::fromStdString(folder)).filePath(QStringLiteral("server-selection.png")));
    server.hide();
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 10;
    std::string work, screens;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--repeat" && value(v))
            repeat = std::max(1, std::atoi(v.c_str()));
        else if (a == "--work" && value(work))
            ;
        else if (a == "--screens" && value(screens))
            ;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    const bool ownWork = work.empty();
    if (ownWork)
        work = (fs::temp_directory_path() / ("morvik-selectionbench-" + std::to_string(::getpid()))).string();
    fs::remove_all(work);

    QuietDialogs quiet;
    AppState& state = AppState::create();
    state.setDialogs(&quiet);
    demo::DemoOptions o;
    o.folder = work;
    o.binFrom = fs::path(platform::exePath()).parent_path().parent_path().parent_path().string();
    const demo::DemoSummary s = demo::BuildDemoInstallation(o);
    setenv("MORVIK_COMMON_APPDATA", s.commonAppDataDir.c_str(), 1);
    setenv("MORVIK_DOCUMENTS", s.documentsDir.c_str(), 1);
    setenv("MORVIK_RUNTIME_DIR", s.runtimeDir.c_str(), 1);
    setenv("MORVIK_REGISTRY", s.registryFile.c_str(), 1);

    QApplication app(argc, argv);
    const std::string exe = s.binDir + "/morvik-rendo";
    if (ReadAppInfo(exe, AppInfo()) != 1) {
        std::fprintf(stderr, "morvik-selectionbench: AppInfo.ini of the demo not read\n");
        return 1;
    }
    BuildEnvironment(exe, Env());
    // The demo's own folders, whatever the environment of this process says.
    Env().DataDir = s.dataDir;
    Env().SysDir = s.sysDir;
    CreateDM();
    Env().CatalogueGroupId = 10000;
    Env().OperatorCode = s.operators.at(0).fullCode;
    Env().OperatorName = s.operators.at(0).name;
    if (!DM().fnAccDefConnected(Env().ServerHost, true) || !DM().fnGetSysDef()) {
        std::fprintf(stderr, "morvik-selectionbench: the demo catalogue was not connected\n");
        return 1;
    }

    int result = 0;
    if (!screens.empty()) {
        std::string corporation;
        for (const demo::DemoDataSet& d : s.dataSets)
            if (d.rec == 1) corporation = d.workFolder;
        pictures(screens, corporation, s.serverDir);
    } else {
        measure("demo catalogue", repeat);
        DM().IBDatabaseDEF.closeQuietly();
        runOnCatalogue(s.catalogueFile, rowStatements(s.sysDir, 7, 120, 0));
        DM().fnAccDefConnected(Env().ServerHost, true);
        measure("120 rows", repeat);
        DM().IBDatabaseDEF.closeQuietly();
        runOnCatalogue(s.catalogueFile, rowStatements(s.sysDir, 121, 2000, 5));
        DM().fnAccDefConnected(Env().ServerHost, true);
        measure("2,000 rows, every fifth with 3 members", repeat);
    }
    DM().IBDatabaseDEF.closeQuietly();
    FreeDM();
    AppState::destroy();
    if (ownWork) fs::remove_all(work);
    return result;
}
