// "印刷..." and "PDF保存..." of the preview window ("明細の確認") on the demo corporation's schedules: the
// print dialog opens on the button and on Ctrl+P and prints the sheets (here to a PDF file, as "Print to
// File" does); the PDF file is proposed beside the intermediate file and refused over it and over this
// program's settings file. Every dialog is answered as it opens, so none is left waiting.
#include "../support/RecordingDialogs.h"
#include "../support/TempDir.h"
#include "GuiTestUtil.h"
#include "WizardSandbox.h"
#include "app/forms/PreviewForm.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "database/records/Gengo.h"
#include "demo/DemoInstallation.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/hj19.h"
#include "platform/ChildProcess.h"
#include "settings/AppInfo.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// The schedules are read once for the suite. Each test gets a new form with its own print source,
// temporary folder and recording dialogs.
class PreviewPrinting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        demo::DemoOptions o;
        o.folder = dir_->file("demo");
        // The summary is local: only the tables read from the data set with rec 1 are kept,
        // together with the folder for cleanup.
        const demo::DemoSummary summary = demo::BuildDemoInstallation(o);
        std::string folder;
        for (const demo::DemoDataSet& d : summary.dataSets)
            if (d.rec == 1) folder = d.folder;
        FbConnectParams p;
        p.userName = DefaultDbUser;
        p.password = DefaultDbPassword;
        FbAttachment db;
        db.open(folder + "/" + demo::kDemoCompanyFile, p);
        {
            FbTransaction tx(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
            FbQuery statement(tx);
            AccQueryFb query(statement, tx);
            // The tables are read inside the block, so the transaction and statement are gone
            // before the database is detached.
            tables_ = new std::vector<TGenkaPreviewTable>(BuildGenkaPreview(&query));
        }
        db.detach();
    }
    static void TearDownTestSuite() {
        delete tables_;
        delete dir_;
        tables_ = nullptr;
        dir_ = nullptr;
    }

    void SetUp() override {
        form = std::make_unique<TPreviewForm>(*tables_);
        TPrintSource source;
        // The header takes the company name, the business year from 2025-04-01 to 2026-03-31 and
        // the built-in era list. The printed pages are checked for this name below.
        source.Header = PrintHeaderOf("株式会社みなと精機", platform::encodeDate(2025, 4, 1),
                                      platform::encodeDate(2026, 3, 31), BuiltInEraList());
        // The tests below refuse both of these paths as PDF targets. The PDF name is proposed from
        // the export file, so "rc25.xml" gives "rc25.pdf".
        source.LinkSettingsFile = out.file("ini/Morvik.ini");
        source.ExportFile = out.file("rc25.xml");
        form->SetPrintSource(source);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    static std::string pdfText(const std::string& pdf) {
        // pdftotext writes the text to standard output ("-"), with -layout keeping the page
        // layout. A nonzero exit fails the check but the output is still returned.
        const platform::ChildResult r = platform::runChild("pdftotext", {"-layout", pdf, "-"}, {});
        EXPECT_EQ(r.exitCode, 0) << r.error << r.output;
        return r.output;
    }
    static std::size_t pagesOf(const std::string& text) {
        // pdftotext ends each page with a form feed, so the number of '\f' characters is the page
        // count.
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f'));
    }

    RecordingDialogs dialogs;
    TempDir out;
    std::unique_ptr<TPreviewForm> form;
    static inline TempDir* dir_ = nullptr;
    static inline std::vector<TGenkaPreviewTable>* tables_ = nullptr;
};

TEST_F(PreviewPrinting, PrintButtonPrintsEverySheetThroughThePrintDialog) {
    EXPECT_TRUE(form->btnPrint->isVisible());
    EXPECT_EQ(form->btnPrint->text(), QStringLiteral("印刷..."));
    QStringList buttons = visibleButtons(form.get());
    // Sorting makes the check independent of the buttons' order on screen.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"PDF保存...", "印刷...", "閉じる"}));
    // "Print to File", as the dialog offers it without a printer.
    const std::string pdf = out.file("printed.pdf");
    // The printer is set to write a PDF to a file before the dialog opens, so accepting the dialog
    // prints to that file.
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(QString::fromStdString(pdf));

    QString title;
    whenModalOpens([&](QWidget* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        ASSERT_NE(print, nullptr) << dialog->metaObject()->className();
        title = print->windowTitle();
        EXPECT_EQ(print->minPage(), 1);
        // The dialog offers pages 1 to 10, and the printed file has the same ten pages.
        EXPECT_EQ(print->maxPage(), 10);
        print->accept();
    });
    QTest::mouseClick(form->btnPrint, Qt::LeftButton);

    EXPECT_EQ(title, QStringLiteral("印刷"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.lastText();
    EXPECT_FALSE(dialogs.busyCursor());
    ASSERT_TRUE(fs::is_regular_file(pdf));
    const std::string text = pdfText(pdf);
    EXPECT_EQ(pagesOf(text), 10u);
    EXPECT_NE(text.find("別表十六(一)"), std::string::npos);
    EXPECT_NE(text.find("別表十六(八)"), std::string::npos);
    EXPECT_NE(text.find("株式会社みなと精機"), std::string::npos);
    // Amounts are printed with thousands separators.
    EXPECT_NE(text.find("185,000,000"), std::string::npos);
    EXPECT_NE(text.find("5,949,636"), std::string::npos) << "the lump-sum totals are the file's";
    // Landscape A4: the sheet is wider than high.
    const QPageLayout layout = form->Printer().pageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
}

TEST_F(PreviewPrinting, CtrlPOpensThePrintDialogAndCancelPrintsNothing) {
    const std::string pdf = out.file("cancelled.pdf");
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(QString::fromStdString(pdf));
    bool opened = false;
    whenModalOpens([&](QWidget* dialog) {
        opened = qobject_cast<QPrintDialog*>(dialog) != nullptr;
        // Rejecting is the same as Cancel, so no file may appear.
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    // waitFor polls up to 5000 ms until the handler has run.
    EXPECT_TRUE(waitFor([&] { return opened; }, 5000));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.lastText();
}

TEST_F(PreviewPrinting, PdfIsProposedBesideTheIntermediateFileAndSaved) {
    QString proposed, directory;
    whenModalOpens([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr) << dialog->metaObject()->className();
        EXPECT_EQ(files->windowTitle(), QStringLiteral("PDFファイルの保存"));
        // The directory and the proposed file are read before the proposal is accepted unchanged.
        directory = files->directory().absolutePath();
        proposed = files->selectedFiles().value(0);
        static_cast<QDialog*>(files)->accept();
    });
    // Ctrl+S opens the same save dialog as the PDF button.
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    // The information message is shown once saving has finished, so its arrival ends the wait.
    ASSERT_TRUE(waitFor([&] { return !dialogs.messages().empty(); }, 10000));

    const std::string pdf = out.file("rc25.pdf");
    EXPECT_EQ(directory.toStdString(), out.str());
    EXPECT_EQ(proposed.toStdString(), pdf);
    // The message is its text, then the path, each followed by '\r'.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"PDFファイルを保存しました。\r" + pdf + "\r"});
    EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Information);
    EXPECT_FALSE(dialogs.busyCursor());
    const std::string text = pdfText(pdf);
    EXPECT_EQ(pagesOf(text), 10u);
    EXPECT_NE(text.find("一括償却資産の損金算入に関する明細書"), std::string::npos);
}

TEST_F(PreviewPrinting, PdfRefusedOverTheIntermediateFileAndTheSettingsFile) {
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {out.file("rc25.xml"), "PDFファイルの保存先に中間ファイルと同じファイルは指定できません。\r"},
        {out.file("ini/Morvik.ini"), "PDFファイルの保存先にこのプログラムの設定ファイルは指定できません。\r"},
    };
    // The "ini" folder is created so that the selected settings path lies in a folder that exists.
    fs::create_directories(out.file("ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The log is cleared each round, so texts() holds only this case's message.
        dialogs.clear();
        whenModalOpens([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(QString::fromStdString(c.file));
            static_cast<QDialog*>(files)->accept();
        });
        QTest::mouseClick(form->btnPdf, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !dialogs.messages().empty(); }, 10000));
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.says + c.file + "\r"});
        EXPECT_EQ(dialogs.messages()[0].kind, MsgKind::Warning);
        // Neither file existed before, so a file here could only have been written by the save.
        EXPECT_FALSE(fs::exists(c.file)) << "nothing written";
    }
}

TEST_F(PreviewPrinting, NothingToPrintWithoutRows) {
    // The copy keeps all six tables but has no rows in any of them.
    std::vector<TGenkaPreviewTable> empty = *tables_;
    for (auto& t : empty)
        t.Rows.clear();
    TPreviewForm blank(empty);
    blank.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blank));
    EXPECT_FALSE(blank.btnPrint->isEnabled());
    EXPECT_FALSE(blank.btnPdf->isEnabled());
    QTest::keyClick(&blank, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&blank, Qt::Key_S, Qt::ControlModifier);
    // Queued events are processed so that any dialog the shortcuts queued would be open before the
    // check.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Through the wizard: the preview's PDF file is proposed beside the file of page 4 and headed with the
// selected company and its business year.
TEST(PreviewPrintingInTheWizard, PdfBesideTheOutputFileWithTheSelectedCompany) {
    WizardSandbox s;
    TempDir out;
    const std::string folder = s.db.dataSet(1);
    addDemoAssets(folder, 40);
    WizardForm w(s);
    ASSERT_TRUE(w.show());
    w.next();
    selectionScript().choices = {folder};
    w.selectData();
    w.next();
    // The output is named "client.xml", so the proposal expected is "client.pdf" in the same
    // folder.
    w.form->Edit4a->setText(QString::fromStdString(out.file("client.xml")));
    w.next();
    ASSERT_EQ(w.page(), QStringLiteral("page5"));
    s.db.dialogs.clear();

    QString proposed;
    whenModalOpens([&](QWidget* dialog) {
        auto* preview = qobject_cast<TPreviewForm*>(dialog);
        ASSERT_NE(preview, nullptr) << dialog->metaObject()->className();
        // This inner handler is registered inside the preview's handler, so it answers the file
        // dialog that btnPdf opens. The preview is closed only after that dialog returns.
        whenModalOpens([&](QWidget* files) {
            proposed = qobject_cast<QFileDialog*>(files)->selectedFiles().value(0);
            static_cast<QDialog*>(files)->accept();
        });
        QTest::mouseClick(preview->btnPdf, Qt::LeftButton);
        QTest::mouseClick(buttonNamed(preview, QStringLiteral("閉じる")), Qt::LeftButton);
    });
    QTest::mouseClick(w.form->btnPreview, Qt::LeftButton);

    const std::string pdf = out.file("client.pdf");
    EXPECT_EQ(proposed.toStdString(), pdf);
    ASSERT_TRUE(fs::is_regular_file(pdf)) << s.db.dialogs.lastText();
    const THojinZeiGenkaDataExport& exporter = *w.core->exporter();
    ASSERT_FALSE(exporter.FKomonsakiName.empty());
    const platform::ChildResult text = platform::runChild("pdftotext", {"-layout", pdf, "-"}, {});
    EXPECT_NE(text.output.find(exporter.FKomonsakiName), std::string::npos) << text.output;
    const std::string period = PrintHeaderOf(exporter).Period;
    ASSERT_FALSE(period.empty());
    // Only the period's text before the first full-width space is searched for.
    EXPECT_NE(text.output.find(period.substr(0, period.find("　"))), std::string::npos) << period;
    EXPECT_FALSE(fs::exists(out.file("client.xml"))) << "the preview writes no intermediate file";
}

} // namespace
} // namespace morvik::test
