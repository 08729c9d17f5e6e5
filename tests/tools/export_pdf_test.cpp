// morvik-export --pdf on the demo installation: the printed schedules of the demo corporation beside its
// intermediate file, read back with pdftotext; the targets refused as --out's are, before anything is
// opened; a PDF file that cannot be written fails the run without taking the written file away.

#include "../support/TempDir.h"
#include "app/ExportRun.h"
#include "demo/DemoInstallation.h"
#include "platform/ChildProcess.h"
#include "print/SchedulePrint.h"

#include "DemoSuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

const std::string kExpectedFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

class ExportPdf : public DemoSuite {
protected:
    std::string corporation() const { return folderOf(1); }
    std::string linkSettingsFile() const { return s().dataDir + "/ini/Morvik.ini"; }
    platform::ChildResult runExport(std::vector<std::string> args) const {
        const demo::DemoOperator& admin = s().operators.at(0);
        const std::string passwordFile = tmp_.file("password");
        writeBytes(passwordFile, admin.password + "\n");
        args.insert(args.end(), {"--operator", std::to_string(admin.code), "--password-file", passwordFile});
        platform::ChildOptions o;
        o.env = {{"MORVIK_COMMON_APPDATA", s().commonAppDataDir},
                 {"MORVIK_DOCUMENTS", s().documentsDir},
                 {"MORVIK_RUNTIME_DIR", s().runtimeDir},
                 {"MORVIK_REGISTRY", s().registryFile}};
        o.timeoutMs = 120000;
        return platform::runChild(s().binDir + "/morvik-export", args, o);
    }
    // The text of a PDF file as pdftotext lays it out; its pages end in form feeds.
    static std::string pdfText(const std::string& pdf) {
        const platform::ChildResult r = platform::runChild("pdftotext", {"-layout", pdf, "-"}, {});
        EXPECT_EQ(r.exitCode, 0) << r.error << r.output;
        return r.output;
    }

    // Runs of blanks as one, for texts whose spacing pdftotext chooses.
    static std::string squeezed(const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' || out.empty() || out.back() != ' ') out += c;
        return out;
    }

    TempDir tmp_;
};

TEST_F(ExportPdf, DemoCorporationsSchedulesPrintedWithTheFilesFigures) {
    const std::string out = tmp_.file("rc25.xml"), pdf = tmp_.file("rc25.pdf");
    const platform::ChildResult r = runExport({"--data", corporation(), "--out", out, "--pdf", pdf});
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(out + "\n" + pdf + "\n"), std::string::npos) << "both files named: " << r.output;
    // Qt's own start-up notes stay out of the run's messages.
    EXPECT_EQ(r.output.find("QStandardPaths"), std::string::npos) << r.output;
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile)) << "the intermediate file is unchanged by --pdf";

    ASSERT_EQ(readBytes(pdf).rfind("%PDF-", 0), 0u);
    const std::string text = pdfText(pdf);
    const std::size_t pages = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f'));
    EXPECT_EQ(pages, 10u) << "four, two and one sheets of the first three schedules, one of each other";
    // Each schedule under its form's name and title, on its first sheet and every further one.
    const struct {
        const char* form;
        const char* title;
        std::size_t sheets;
    } forms[] = {
        {"別表十六(一)", "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書", 4},
        {"別表十六(二)", "旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書", 2},
        {"別表十六(四)", "リース期間定額法による償却額の計算に関する明細書", 1},
        {"別表十六(六)", "繰延資産の償却額の計算に関する明細書", 1},
        {"別表十六(七)", "少額減価償却資産の取得価額の損金算入の特例に関する明細書", 1},
        {"別表十六(八)", "一括償却資産の損金算入に関する明細書", 1},
    };
    for (const auto& f : forms) {
        std::size_t seen = 0;
        for (std::size_t at = text.find(f.form); at != std::string::npos; at = text.find(f.form, at + 1))
            ++seen;
        EXPECT_EQ(seen, f.sheets) << f.form;
        EXPECT_NE(text.find(f.title), std::string::npos) << f.title;
    }
    // The header: the business year and the company; the sheet numbers.
    EXPECT_NE(text.find("自 令和7年4月1日"), std::string::npos);
    EXPECT_NE(text.find("株式会社みなと精機"), std::string::npos);
    EXPECT_NE(text.find("1 / 10"), std::string::npos);
    EXPECT_NE(text.find("10 / 10"), std::string::npos);
    EXPECT_NE(squeezed(text).find("HJK160119 4 / 4"), std::string::npos);
    // Amounts with separators: a row of the file (185000000) and the totals of the straight-line schedule,
    // and the lump-sum totals as the file's IKKATU_TOUKI has them (5949636, where the rows sum to 5949637).
    EXPECT_NE(text.find("185,000,000"), std::string::npos);
    EXPECT_NE(text.find("1,336,143,870"), std::string::npos);
    EXPECT_NE(text.find("17,848,908"), std::string::npos);
    EXPECT_NE(text.find("5,949,636"), std::string::npos);
    EXPECT_EQ(text.find("5,949,637"), std::string::npos);
    EXPECT_EQ(text.find("185000000"), std::string::npos) << "no amount without separators";
    // Six totals lines, one on the last sheet of each schedule.
    std::size_t totals = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t first = text.find_first_not_of(" \f", at);
        if (first < end && text.compare(first, std::string("合計").size(), "合計") == 0) ++totals;
        at = end + 1;
    }
    EXPECT_EQ(totals, 6u);
}

TEST_F(ExportPdf, RefusedTargetsWriteNothing) {
    const std::string copy = tmp_.file("copy");
    fs::create_directories(copy);
    for (const char* file : {demo::kDemoCompanyFile, "tlvacc.ini"})
        fs::copy_file(fs::path(corporation()) / file, fs::path(copy) / file);
    const std::string database = copy + "/" + demo::kDemoCompanyFile;
    const std::string databaseBytes = readBytes(database);
    const std::string out = tmp_.file("a.xml");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"over the company database",
         {"--data", corporation(), "--out", out, "--pdf", database},
         "PDFファイルの保存先にデータベースファイルは指定できません。"},
        {"over the data set's status file",
         {"--data", corporation(), "--out", out, "--pdf", copy + "/tlvacc.ini"},
         "PDFファイルの保存先にデータの状態ファイルは指定できません。"},
        {"over the link settings file",
         {"--data", corporation(), "--out", out, "--pdf", linkSettingsFile()},
         "PDFファイルの保存先にこのプログラムの設定ファイルは指定できません。"},
        {"over the intermediate file",
         {"--data", corporation(), "--out", out, "--pdf", tmp_.file("./a.xml")},
         std::string(MsgPdfSameAsExportFile, std::string(MsgPdfSameAsExportFile).size() - 1)},
        {"with --all",
         {"--all", "--out-dir", tmp_.file("season"), "--pdf", tmp_.file("a.pdf")},
         "--pdf goes with --data"},
        {"without a file", {"--data", corporation(), "--out", out, "--pdf", ""}, "--pdf needs a value"},
        {"given twice",
         {"--data", corporation(), "--out", out, "--pdf", tmp_.file("a.pdf"), "--pdf", tmp_.file("b.pdf")},
         "--pdf is given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ChildResult r = runExport(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out)) << "refused before the data set is opened";
        EXPECT_FALSE(fs::exists(tmp_.file("a.pdf")));
        EXPECT_FALSE(fs::exists(tmp_.file("season")));
    }
    EXPECT_TRUE(readBytes(database) == databaseBytes);
}

TEST_F(ExportPdf, UnwritablePdfFailsTheRunAndKeepsTheWrittenFile) {
    const std::string out = tmp_.file("b.xml");
    const std::string pdf = tmp_.file("nowhere/b.pdf");
    const platform::ChildResult r = runExport({"--data", corporation(), "--out", out, "--pdf", pdf});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("中間ファイルは作成されましたが、PDFファイルの作成に失敗しました。"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("保存先のフォルダが見つかりません。"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(out), std::string::npos) << "the message names the written file: " << r.output;
    EXPECT_TRUE(readBytes(out) == readBytes(kExpectedFile));
    EXPECT_FALSE(fs::exists(tmp_.file("nowhere")));
}

} // namespace
} // namespace morvik::test
