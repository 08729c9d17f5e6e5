// "明細の確認" on the wizard's last page: the preview window shows the six schedules as they would be
// written. On the demo corporation its cells and totals are those of the kept file tests/data/export (the
// export of the same data); through the wizard the preview runs behind the progress dialog, writes nothing
// and leaves the data set as it was; data without depreciable assets gets the information message instead.
#include "../support/TempDir.h"
#include "WizardSandbox.h"
#include "app/forms/PreviewForm.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"
#include "demo/DemoInstallation.h"
#include "demo/LedgerGenerator.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/GenkaPreview.h"
#include "platform/Text.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

// Path of the kept export that the demo corporation's preview is compared with.
// MORVIK_TEST_DATA_DIR comes from the build, and both readers below load the whole file from this
// path on each call.
const std::string kKeptFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

// The kept file's rows: table -> rows (in line order) -> item code -> text.
using FileRows = std::map<std::string, std::vector<std::map<std::string, std::string>>>;

// Undoes one level of XML escaping.
std::string unescaped(const std::string& s) {
    // Each position is matched against the input, never against the output, so one call turns
    // "&amp;lt;" into "&lt;" and not into "<". The rows reader calls it twice for that reason.
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // The index advances by the entity's length on a match and by one byte otherwise, so a '&'
    // that starts none of the five entities is copied as it stands.
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities)
            if (s.compare(i, std::strlen(entity), entity) == 0) {
                out += c;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        if (!replaced) out += s[i++];
    }
    return out;
}

// The kept file's lump-sum totals line: item code -> text.
std::map<std::string, std::string> ikkatuToukiOfKeptFile() {
    // The bytes are converted with platform::fromCp932 before any search, so the tag names and
    // texts below are looked up in the converted string.
    const std::string xml = platform::fromCp932(readBytes(kKeptFile));
    std::map<std::string, std::string> items;
    // A search for "<IKKATU_TOUKI_" cannot match a closing tag, because there '/' follows '<'.
    // Each search resumes one byte after the last hit, so each element is visited once.
    for (std::size_t at = xml.find("<IKKATU_TOUKI_"); at != std::string::npos;
         at = xml.find("<IKKATU_TOUKI_", at + 1)) {
        // The name ends at the first '/' or '>', so an empty element "<X/>" stops at '/' and one
        // with text stops at '>'.
        const std::size_t nameEnd = xml.find_first_of("/>", at);
        const std::string name = xml.substr(at + 1, nameEnd - at - 1);
        // For "<X>123</X>", nameEnd is at '>' and textEnd is at "</X>", so the text is "123". A
        // self-closing element gives "".
        const std::size_t textEnd = xml[nameEnd] == '/' ? nameEnd : xml.find("</" + name + ">", nameEnd);
        // A later element of the same name replaces an earlier one. These texts are kept as
        // written, without unescaping.
        items[name] = xml[nameEnd] == '/' ? "" : xml.substr(nameEnd + 1, textEnd - nameEnd - 1);
    }
    return items;
}

// Each table's body lies between its first opening tag and its first closing tag. Rows are
// recognised only by their line attribute.
FileRows rowsOfKeptFile() {
    const std::string xml = platform::fromCp932(readBytes(kKeptFile));
    FileRows rows;
    // These are the same six tables, in the same order, as the preview's tabs are checked in.
    for (const char* table : {"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"}) {
        auto& list = rows[table];
        const std::string open = std::string("<") + table + ">", close = std::string("</") + table + ">";
        const std::size_t from = xml.find(open), to = xml.find(close);
        // rows[table] has already been created, so a table whose tags are missing leaves an empty
        // list and not a missing key. The test's file.at() then finds the table and reports it as
        // empty.
        if (from == std::string::npos || to == std::string::npos) continue;
        const std::string body = xml.substr(from + open.size(), to - from - open.size());
        // <ROW line="n"><ITEM>text</ITEM><EMPTY/>...</ROW>, rows in line order; the closing elements of the
        // lease and lump-sum tables carry no line.
        for (std::size_t at = body.find(" line=\""); at != std::string::npos;
             at = body.find(" line=\"", at + 1)) {
            // The row element's name is the text between the nearest '<' before the attribute and
            // the attribute's leading space. For example, "<ROW line=\"3\">" gives "ROW".
            const std::size_t nameStart = body.rfind('<', at) + 1;
            const std::string rowName = body.substr(nameStart, at - nameStart);
            // at + 7 skips the seven characters of ` line="` and lands on the number.
            const std::size_t lineEnd = body.find('"', at + 7);
            // The n-th row found must carry line n, so "1, 2, 3" passes and "1, 3" fails at the
            // second row. std::stoul throws on a value that is not a number.
            EXPECT_EQ(std::stoul(body.substr(at + 7, lineEnd - at - 7)), list.size() + 1) << "lines in order";
            // The children start after the '>' of the row's start tag and end at the row's own
            // closing tag, found by its name.
            const std::size_t innerStart = body.find('>', at) + 1;
            const std::size_t innerEnd = body.find("</" + rowName + ">", innerStart);
            std::map<std::string, std::string> items;
            // The loop walks the child elements from one '<' to the next. It stops once the next
            // '<' is the row's closing tag or lies beyond it.
            for (std::size_t i = body.find('<', innerStart); i < innerEnd; i = body.find('<', i)) {
                const std::size_t nameEnd = body.find_first_of("/>", i);
                const std::string name = body.substr(i + 1, nameEnd - i - 1);
                // For "<EMPTY/>", nameEnd sits on '/', and adding 2 steps past "/>".
                if (body[nameEnd] == '/') {
                    items[name] = "";
                    i = nameEnd + 2;
                } else {
                    const std::size_t textEnd = body.find("</" + name + ">", nameEnd);
                    // The file carries its texts escaped twice; the rows hold them as they are.
                    items[name] = unescaped(unescaped(body.substr(nameEnd + 1, textEnd - nameEnd - 1)));
                    // The closing tag "</" + name + ">" is name.size() + 3 characters long. For
                    // example, "</A>" is 4, so i lands just after it.
                    i = textEnd + name.size() + 3;
                }
            }
            // Rows are appended in document order, so index r holds line r + 1.
            list.push_back(std::move(items));
        }
    }
    return rows;
}

// What a cell of the column shows for a row of the file: its items joined, a date with its units.
std::string expectedCell(const TGenkaPreviewColumn& column, const std::map<std::string, std::string>& items) {
    // There is one part per item code of the column, in the column's order. A code missing from
    // the row fails the check and counts as empty text.
    std::vector<std::string> parts;
    for (const std::string& code : column.Codes) {
        const auto it = items.find(code);
        EXPECT_NE(it, items.end()) << code;
        parts.push_back(it == items.end() ? "" : it->second);
    }
    std::string out;
    // Three or more parts are read as a date, and each part is followed by its unit in order, the
    // first by none. For example, {"E","7","4","1"} gives "E7年4月1日".
    if (parts.size() >= 3) {
        const char* units[] = {"", "年", "月", "日"};
        // A date whose parts are all empty shows an empty cell, not bare units such as "年月日".
        bool any = false;
        for (const auto& p : parts)
            any = any || !p.empty();
        if (any)
            for (std::size_t i = 0; i < parts.size(); ++i)
                out += parts[i] + units[i];
    } else {
        // One or two parts are joined with no separator.
        for (const auto& p : parts)
            out += p;
    }
    return out;
}

// The text comes through the view's model under the default display role, so it is what the view
// shows.
QString cell(QTableView* view, int row, int column) {
    return view->model()->data(view->model()->index(row, column)).toString();
}

// gtest creates a new fixture object for each test, so the demo installation is held in static
// pointers. It is built once before the first test and freed after the last.
class PreviewOnTheDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        demo::DemoOptions o;
        o.folder = dir_->file("demo");
        summary_ = new demo::DemoSummary(demo::BuildDemoInstallation(o));
    }
    static void TearDownTestSuite() {
        delete summary_;
        delete dir_;
        summary_ = nullptr;
        dir_ = nullptr;
    }
    // The corporation's schedules, read through the query the program reads them with.
    std::vector<TGenkaPreviewTable> corporationPreview() {
        // The folder of the last data set whose rec is 1 is used.
        std::string folder;
        for (const demo::DemoDataSet& d : summary_->dataSets)
            if (d.rec == 1) folder = d.folder;
        FbConnectParams p;
        p.userName = DefaultDbUser;
        p.password = DefaultDbPassword;
        FbAttachment db;
        db.open(folder + "/" + demo::kDemoCompanyFile, p);
        std::vector<TGenkaPreviewTable> tables;
        {
            // The transaction is read-committed, record-version and no-wait. The block closes the
            // statement, query and transaction before the database is detached.
            FbTransaction tx(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
            FbQuery statement(tx);
            AccQueryFb query(statement, tx);
            tables = BuildGenkaPreview(&query);
            // The test expects BuildGenkaPreview to have ended the transaction itself by the time
            // it returns.
            EXPECT_FALSE(tx.active()) << "the reading transaction is committed";
        }
        db.detach();
        return tables;
    }

    static TempDir* dir_;
    static demo::DemoSummary* summary_;
};

TempDir* PreviewOnTheDemo::dir_ = nullptr;
demo::DemoSummary* PreviewOnTheDemo::summary_ = nullptr;

TEST_F(PreviewOnTheDemo, CellsAndTotalsAreThoseOfTheKeptFile) {
    const FileRows file = rowsOfKeptFile();
    // The tables' own description of their columns: the headings and the item codes behind them.
    const std::vector<TGenkaPreviewTable> described = corporationPreview();
    // The form is built from the same tables that describe the columns. Each cell can therefore be
    // checked against the file through that column's own item codes.
    TPreviewForm form(described);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    ASSERT_EQ(form.Tabs->count(), 6);
    const char* tables[] = {"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"};
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(tables[t]);
        // A tab's text begins with the table name and ends with its row count in parentheses, for
        // example "(12)" for twelve rows.
        EXPECT_TRUE(form.Tabs->tabText(t).startsWith(QString::fromLatin1(tables[t])));
        form.Tabs->setCurrentIndex(t);
        QTableView* rows = form.RowViews[static_cast<std::size_t>(t)];
        QTableView* totals = form.TotalViews[static_cast<std::size_t>(t)];
        const auto& expected = file.at(tables[t]);
        ASSERT_FALSE(expected.empty()) << "the demo corporation has assets of every method";
        ASSERT_EQ(rows->model()->rowCount(), static_cast<int>(expected.size()));
        EXPECT_TRUE(form.Tabs->tabText(t).endsWith(QStringLiteral("(%1)").arg(expected.size())));

        const int columns = rows->model()->columnCount();
        ASSERT_GT(columns, 0);
        // The view's column count must equal the description's, so that header c and cell c pair
        // with Columns[c].
        ASSERT_EQ(static_cast<std::size_t>(columns), described[static_cast<std::size_t>(t)].Columns.size());
        for (int c = 0; c < columns; ++c) {
            const TGenkaPreviewColumn& column =
                described[static_cast<std::size_t>(t)].Columns[static_cast<std::size_t>(c)];
            EXPECT_EQ(rows->model()->headerData(c, Qt::Horizontal).toString().toStdString(), column.Heading);
            // The sum adds the expected texts of amount columns; empty cells add nothing.
            long long sum = 0;
            for (std::size_t r = 0; r < expected.size(); ++r) {
                const std::string want = expectedCell(column, expected[r]);
                ASSERT_EQ(cell(rows, static_cast<int>(r), c).toStdString(), want)
                    << "row " << r + 1 << " column " << column.Heading;
                if (column.Amount && !want.empty()) sum += std::stoll(want);
            }
            // The lump-sum schedule's totals are its totals line in the file, whose limit is a third of the
            // base total rounded once (a yen less than the sum of the rows on this data).
            std::string total = column.Amount ? std::to_string(sum) : "";
            if (std::string(tables[t]) == "HJK160819") {
                // The totals item is named by the part of the first code from its last '_' onward.
                // For example, a code ending "_N" is looked up as "IKKATU_TOUKI_N". at() throws if
                // the file has no such item.
                const std::string code = column.Codes.front();
                total = ikkatuToukiOfKeptFile().at("IKKATU_TOUKI" + code.substr(code.rfind('_')));
            }
            EXPECT_EQ(cell(totals, 0, c).toStdString(), total) << "total of " << column.Heading;
        }
        // The totals view has a single row headed 合計, and data rows are numbered from 1.
        EXPECT_EQ(totals->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("合計"));
        EXPECT_EQ(rows->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    }
    // Read-only.
    EXPECT_EQ(form.RowViews[0]->editTriggers(), QAbstractItemView::NoEditTriggers);
}

class PreviewInTheWizard : public ::testing::Test {
protected:
    // Each test uses data set 1 of a fresh sandbox.
    void SetUp() override { folder = s.db.dataSet(1); }
    void addAssets(int count) { addDemoAssets(folder, count); }
    // The wizard is walked to its last page. It goes past the first page, selects the folder
    // through the scripted selection, names the output file in a temporary folder, and moves on to
    // page5. The sandbox's dialog log is then cleared, so tests see only what the last page opens.
    std::unique_ptr<WizardForm> onLastPage() {
        auto w = std::make_unique<WizardForm>(s);
        EXPECT_TRUE(w->show());
        w->next();
        // The choices are set before selectData, so the selection it makes is this folder.
        selectionScript().choices = {folder};
        w->selectData();
        w->next();
        w->form->Edit4a->setText(QString::fromStdString(out.file("rc25.xml")));
        w->next();
        EXPECT_EQ(w->page(), QStringLiteral("page5"));
        s.db.dialogs.clear();
        return w;
    }

    WizardSandbox s;
    std::string folder;
    TempDir out;
};

TEST_F(PreviewInTheWizard, OpensBehindTheProgressDialogAndWritesNothing) {
    // Forty demo assets give the preview rows to show.
    addAssets(40);
    auto w = onLastPage();
    const QString summary = w->form->Memo5b->toPlainText();
    // The summary, the status value and the page are captured now and compared after the preview
    // is closed.
    const std::string statusBefore = DmSandbox::statusValue(folder, "DATASTS", "STATUS");
    EXPECT_TRUE(w->form->btnPreview->isVisible());
    EXPECT_EQ(w->form->btnPreview->text(), QStringLiteral("明細の確認"));

    int shownRows = 0;
    QStringList tabs;
    // The handler reads the preview as it opens modally and closes it with its own button. The
    // click below returns only after that, and the checks rely on the values captured here.
    whenModalOpens([&](QWidget* dialog) {
        auto* preview = qobject_cast<TPreviewForm*>(dialog);
        ASSERT_NE(preview, nullptr) << dialog->metaObject()->className();
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("明細の確認"));
        for (int t = 0; t < preview->Tabs->count(); ++t)
            tabs << preview->Tabs->tabText(t).section(' ', 0, 0);
        for (QTableView* v : preview->RowViews)
            shownRows += v->model()->rowCount();
        QPushButton* close = buttonNamed(preview, QStringLiteral("閉じる"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
    });
    QTest::mouseClick(w->form->btnPreview, Qt::LeftButton);

    EXPECT_EQ(tabs,
              (QStringList{"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"}));
    EXPECT_GT(shownRows, 0);
    EXPECT_TRUE(s.db.dialogs.messages().empty()) << s.db.dialogs.lastText();
    // The test expects exactly one progress dialog, captioned like the button and closed again,
    // with no busy cursor left behind.
    ASSERT_EQ(s.db.dialogs.progresses().size(), 1u);
    EXPECT_EQ(s.db.dialogs.progresses()[0]->caption, "明細の確認");
    EXPECT_TRUE(s.db.dialogs.progresses()[0]->closed);
    EXPECT_FALSE(s.db.dialogs.busyCursor());
    // Nothing written, nothing changed: the summary, the page, the data set's status, the outcome.
    EXPECT_FALSE(fs::exists(out.file("rc25.xml")));
    EXPECT_EQ(w->form->Memo5b->toPlainText(), summary);
    EXPECT_EQ(w->page(), QStringLiteral("page5"));
    EXPECT_EQ(DmSandbox::statusValue(folder, "DATASTS", "STATUS"), statusBefore);
    EXPECT_EQ(w->core->FResultCode, TResultCode::Failed) << "unchanged until Finish or Cancel";

    // Finish afterwards writes the file as before.
    w->next();
    EXPECT_TRUE(fs::is_regular_file(out.file("rc25.xml")));
}

TEST_F(PreviewInTheWizard, NoDepreciableAssetShowsTheInformationInsteadOfTheWindow) {
    // No assets are added, so the preview has nothing to show.
    auto w = onLastPage();
    bool windowOpened = false;
    QTimer probe;
    // The probe fires only while an event loop runs inside the click's handling. Every 5 ms it
    // records whether the active modal widget was ever the preview.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (qobject_cast<TPreviewForm*>(QApplication::activeModalWidget())) windowOpened = true;
    });
    probe.start(5);
    QTest::mouseClick(w->form->btnPreview, Qt::LeftButton);
    probe.stop();
    EXPECT_FALSE(windowOpened);
    // The message text is recorded with its two '\r' line ends.
    ASSERT_EQ(s.db.dialogs.texts(), std::vector<std::string>{"対象の減価償却資産が登録されていません。\r\r"});
    EXPECT_EQ(s.db.dialogs.messages()[0].kind, MsgKind::Information);
    // The progress dialog still opens for the attempt and is closed afterwards.
    EXPECT_TRUE(s.db.dialogs.progresses().at(0)->closed);
    EXPECT_EQ(w->page(), QStringLiteral("page5"));
    EXPECT_TRUE(w->form->isVisible());
}

} // namespace
} // namespace morvik::test
