/*
 * Builds the link wizard's main window, hands each user action to the TLinkWizard core and shows
 * what the core returns. The constructor lays out four pages, the Back/Next/Cancel row and the
 * replaceable Login, Terminate and OpenFolder hooks. FormCreate then fills the pages from the
 * core's start-up texts, and drops the output-file page when the core reports a launch. The first
 * showing centres the window and queues the login. Next clicks pass through Wizard1NextClicking,
 * which decides whether the page may be left, and Wizard1NextClick, which runs the finish. busy_
 * blocks closing during long core calls, and closingByProgram_ tells a program close from the
 * close box.
 */
#include "app/forms/MainForm.h"

#include "app/WizardCore.h"
#include "app/forms/PreviewForm.h"
#include "controls/forms/Fonts.h"
#include "controls/forms/xWizard.h"
#include "depreciation/hj19.h"
#include "login/forms/Logon.h"
#include "settings/Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <exception>

namespace morvik {

namespace {

// Fixed client size: the wizard takes the top 388 pixels and the button row sits below it. Margin
// insets page content, so each page's usable width is 677 − 2·24 = 629.
constexpr int ClientWidth = 677;
constexpr int ClientHeight = 439;
constexpr int Margin = 24;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Joins the core's lines with '\n' for a memo; an empty vector gives an empty string.
QString joinLines(const std::vector<std::string>& lines) {
    QStringList l;
    for (const std::string& s : lines)
        l << qs(s);
    return l.join(QLatin1Char('\n'));
}

// A borderless memo that only shows its lines, on the page's face.
QPlainTextEdit* plainMemo(QWidget* parent, const char* name, const QRect& geometry) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setGeometry(geometry);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setFocusPolicy(Qt::NoFocus);
    m->setTextInteractionFlags(Qt::NoTextInteraction);
    m->setContextMenuPolicy(Qt::NoContextMenu);
    // The base colour is set to the window colour so the read-only text blends into the page
    // instead of looking like an edit box. With no document margin, its text lines up with labels
    // at the same x.
    QPalette p = m->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    m->setPalette(p);
    m->document()->setDocumentMargin(0);
    return m;
}

// Labels wrap and are top-aligned, so a long text fills its rectangle downward instead of being
// centred.
QLabel* pageLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

TForm1::TForm1(TLinkWizard& core, QWidget* parent) : QWidget(parent), core_(core) {
    setObjectName(QStringLiteral("Form1"));
    // Single border and the system menu only: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(formFont(FontPGothic, 13));
    // Together with the window flags above, this keeps the window at exactly 677 × 439.
    setFixedSize(ClientWidth, ClientHeight);

    // The wizard and its pages must exist before the connections below, because buildPages creates
    // btnDataSentaku and BitBtn4a.
    Wizard1 = new TxWizard(this);
    Wizard1->setObjectName(QStringLiteral("Wizard1"));
    Wizard1->setGeometry(0, 0, ClientWidth, 388);
    buildPages();

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 390, ClientWidth - 16, 4);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(411, 402, 80, 26);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(491, 402, 80, 26);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(585, 402, 80, 26);

    // page1 is made active only after every page was added. The wizard drives Button1 and Button2
    // itself and reports through the three hooks, so the form does not connect their clicked
    // signals.
    Wizard1->setActivePage(QStringLiteral("page1"));
    Wizard1->setBackButton(Button1);
    Wizard1->setNextButton(Button2);
    // OnNextClicking can veto a page change through allow. OnNextClick passes finalState, which
    // Wizard1NextClick uses to act only on the finish.
    Wizard1->OnNextClicking = [this](QObject*, bool finalState, bool& allow) {
        Wizard1NextClicking(finalState, allow);
    };
    Wizard1->OnNextClick = [this](QObject*, bool finalState) { Wizard1NextClick(finalState); };
    Wizard1->OnPageChanged = [this](QObject*) { Wizard1PageChanged(); };
    connect(btnDataSentaku, &QPushButton::clicked, this, &TForm1::btnDataSentakuClick);
    connect(BitBtn4a, &QPushButton::clicked, this, &TForm1::BitBtn4aClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);

    // Default login: a modal logon box on the core's context. A box that failed to create counts
    // as a refused login, the same as Cancel.
    Login = [this] {
        TLogonBox box(core_.context(), this);
        if (!box.Created()) return false;
        return box.exec() == QDialog::Accepted;
    };
    // The end after a failed first showing leaves the event loop with exit code 2.
    Terminate = [] { QCoreApplication::exit(2); };
    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

// The core's clean-up runs with the form, however the window was closed.
TForm1::~TForm1() {
    core_.FormDestroy();
}

void TForm1::buildPages() {
    // w = 629, the width shared by each page's content.
    const int w = ClientWidth - 2 * Margin;

    // Introduction.
    QWidget* page1 = Wizard1->addPage(QStringLiteral("page1"));
    auto* panel = new QFrame(page1);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(Margin, Margin, w, 340);
    Memo1a = plainMemo(panel, "Memo1a", QRect(0, 0, w, 48));
    Memo1b = plainMemo(panel, "Memo1b", QRect(0, 72, w, 200));

    // Source data.
    QWidget* page2 = Wizard1->addPage(QStringLiteral("page2"));
    Label2a = pageLabel(page2, "Label2a", QString(), QRect(Margin, Margin, w, 20));
    btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"), page2);
    btnDataSentaku->setObjectName(QStringLiteral("btnDataSentaku"));
    btnDataSentaku->setGeometry(Margin, 60, 150, 28);
    // Two columns, key and value, with no headers. The key column stays at 150 and the value
    // column stretches.
    listDataInfo = new QTableWidget(0, 2, page2);
    listDataInfo->setObjectName(QStringLiteral("listDataInfo"));
    listDataInfo->horizontalHeader()->hide();
    listDataInfo->verticalHeader()->hide();
    listDataInfo->setColumnWidth(0, 150);
    listDataInfo->setColumnWidth(1, 261);
    listDataInfo->horizontalHeader()->setStretchLastSection(true);
    listDataInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    listDataInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height 22 is the unit for the table's height below. For example, with a one-pixel frame,
    // seven rows give 7·22 + 2 = 156 pixels.
    listDataInfo->verticalHeader()->setDefaultSectionSize(22);
    // Room for the rows that tell one client's data sets apart (names, code, folder); the value column
    // takes the rest of the page's width so that a folder shows whole.
    listDataInfo->setGeometry(Margin, 96, w, 7 * 22 + 2 * listDataInfo->frameWidth());
    Label2c = pageLabel(
        page2, "Label2c",
        QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。"),
        QRect(Margin, 340, w, 20));

    // Output file.
    QWidget* page4 = Wizard1->addPage(QStringLiteral("page4"));
    Label4a = pageLabel(page4, "Label4a", QString(), QRect(Margin, Margin, w, 20));
    GroupBox4 = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"), page4);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setGeometry(Margin, 60, w, 68);
    Edit4a = new QLineEdit(GroupBox4);
    Edit4a->setObjectName(QStringLiteral("Edit4a"));
    // Edit4a takes 629 − 120 = 509 pixels from x 14. BitBtn4a spans 533 to 613, inside the
    // 629-wide group box.
    Edit4a->setGeometry(14, 28, w - 120, 26);
    BitBtn4a = new QPushButton(QStringLiteral("参照"), GroupBox4);
    BitBtn4a->setObjectName(QStringLiteral("BitBtn4a"));
    BitBtn4a->setGeometry(w - 96, 27, 80, 28);
    Label4b = pageLabel(
        page4, "Label4b",
        QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。"),
        QRect(Margin, 340, w, 20));

    // Confirmation.
    QWidget* page5 = Wizard1->addPage(QStringLiteral("page5"));
    Memo5a = plainMemo(page5, "Memo5a", QRect(Margin, Margin, w - 130, 40));
    Memo5a->setPlainText(QStringLiteral(
        "以上で設定が完了しました。\n内容を確認し、よろしければ[完了]をクリックしてください。"));
    // Unlike the plain memos, Memo5b keeps its frame and an always-on scroll bar and does not
    // wrap, so long summary lines scroll sideways instead of breaking.
    Memo5b = new QPlainTextEdit(page5);
    Memo5b->setObjectName(QStringLiteral("Memo5b"));
    Memo5b->setGeometry(Margin, 76, w, 290);
    Memo5b->setReadOnly(true);
    Memo5b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo5b->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo5b->setFont(formFont(FontGothic, 12));
    // The rows that Finish would write, before it writes them.
    btnPreview = new QPushButton(QStringLiteral("明細の確認"), page5);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setGeometry(Margin + w - 120, Margin + 6, 120, 28);
    connect(btnPreview, &QPushButton::clicked, this, &TForm1::btnPreviewClick);
}

// The core decides first. Any result other than Created is returned untouched, and the form fills
// nothing.
TFormCreateResult TForm1::FormCreate(const std::vector<std::string>& args, const std::string& exePath) {
    const TFormCreateResult r = core_.FormCreate(args, exePath);
    if (r != TFormCreateResult::Created) return r;
    if (core_.Launched()) {
        // The output path comes with the launch: no output-file page.
        Wizard1->deletePage(QStringLiteral("page4"));
        // Null pointers mark the output-file page as gone. Later code checks Label4a and Edit4a
        // before use, and Wizard1NextClick jumps back to page4 only when Edit4a exists.
        Label4a = nullptr;
        GroupBox4 = nullptr;
        Edit4a = nullptr;
        BitBtn4a = nullptr;
        Label4b = nullptr;
    }
    // Title and texts are read after the core's FormCreate has produced them; StartupDone sets the
    // title again once start-up has finished.
    setWindowTitle(qs(core_.Caption()));
    const TStartupTexts t = core_.StartupTexts();
    Memo1a->setPlainText(joinLines(t.Memo1a));
    Memo1b->setPlainText(joinLines(t.Memo1b));
    Label2a->setText(qs(t.Label2a));
    if (Label4a) Label4a->setText(qs(t.Label4a));
    if (Edit4a) Edit4a->setText(qs(t.Edit4a));
    return r;
}

void TForm1::StartupDone() {
    setWindowTitle(qs(core_.Caption()));
}

QString TForm1::SaveDialogTitle() {
    return QStringLiteral("中間ﾌｧｲﾙの指定");
}

QStringList TForm1::SaveDialogFilters() {
    // File names on Linux need no dot: "all files" is "*".
    return {QStringLiteral("中間ﾌｧｲﾙ (*.xml)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")};
}

// Runs on every showing, but only the first one centres the window and queues FirstShow.
void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (firstShowQueued_) return;
    firstShowQueued_ = true;
    // Centres the window in the screen's available area using the outer frame size. For example, a
    // 1920 × 1040 area at (0,0) and a 693 × 470 frame give the position (613, 285).
    if (QScreen* sc = screen()) {
        const QRect g = sc->availableGeometry();
        move(g.x() + (g.width() - frameGeometry().width()) / 2,
             g.y() + (g.height() - frameGeometry().height()) / 2);
    }
    // The login follows once the window is on the screen.
    QTimer::singleShot(0, this, &TForm1::FirstShow);
}

// Queued with a zero timeout, so it runs from the event loop after the show event has finished.
// repaint draws the window at once, so it is visible behind the modal login.
void TForm1::FirstShow() {
    repaint();
    // The core calls the Login hook. firstShowDone_ is set even when this fails, and only a
    // failure reaches Terminate, if one is set.
    const bool ok = core_.FirstShow(Login);
    firstShowDone_ = true;
    if (!ok && Terminate) Terminate();
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Long work holds the database module: the window stays until it is done.
    if (busy_) {
        e->ignore();
        return;
    }
    // A close the program did not ask for is the close box (or the window manager's close): cancelled.
    if (!closingByProgram_) core_.CloseBoxPressed();
    // Every accepted close, by the program or by the close box, closes the core's connections.
    core_.CloseConnections();
    e->accept();
}

// close() delivers closeEvent before it returns, so the flag is set throughout that call and
// cleared afterwards. This keeps Finish and Cancel from being reported as close-box presses.
void TForm1::closeByProgram() {
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
}

// Starts from a refusal, so each failing check only needs to return. The page is left only when
// its branch sets allowChange.
void TForm1::Wizard1NextClicking(bool, bool& allowChange) {
    allowChange = false;
    const QString page = Wizard1->activePage();
    if (page == QStringLiteral("page2")) {
        if (!core_.LeavePage2()) {
            btnDataSentaku->setFocus();
            return;
        }
        // Once page4 is deleted at launch, page2 leads straight to the confirmation page, so the
        // summary must be built here.
        if (core_.Launched()) showSummary();
        allowChange = true;
    } else if (page == QStringLiteral("page4")) {
        if (!core_.LeavePage4(Edit4a->text().toStdString())) {
            Button2->setText(Wizard1->NextButtonCap);
            return;
        }
        showSummary();
        allowChange = true;
    } else {
        // The introduction and confirmation pages have no checks.
        allowChange = true;
    }
}

// Entering page2 with no data rows puts the focus on the data-selection button.
void TForm1::Wizard1PageChanged() {
    if (Wizard1->activePage() == QStringLiteral("page2") && core_.DataInfoRows().empty())
        btnDataSentaku->setFocus();
}

// Only the finish does work here; other Next clicks were already handled by Wizard1NextClicking.
void TForm1::Wizard1NextClick(bool finalState) {
    if (!finalState) return;
    busy_ = true;
    TFinishResult r;
    // An exception from Finish clears the busy cursor, shows its text and marks the result as
    // failed. r then keeps its default-constructed values.
    try {
        r = core_.Finish();
    } catch (const std::exception& e) {
        dialogs().setBusyCursor(false);
        showMessage(MsgKind::Error, std::string(e.what()) + "\r", MsgButtons::Ok);
        core_.FResultCode = TResultCode::Failed;
    }
    busy_ = false;
    // Returns to the output page only if that page exists, that is, not after a launch.
    if (r.SaveFailed && Edit4a) {
        // Another place may be chosen on the output-file page; the run goes on.
        Wizard1->setActivePage(QStringLiteral("page4"));
        Edit4a->setFocus();
        Edit4a->selectAll();
        return;
    }
    // The folder of the written file is opened only when the core asked for it and an OpenFolder
    // hook is set.
    if (r.Outcome == TExportOutcome::Written && core_.OpenFolderAsked() && OpenFolder) {
        const QString file = qs(core_.exporter()->FExportFile);
        OpenFolder(QFileInfo(file).absolutePath());
    }
    if (r.CloseForm) closeByProgram();
}

// busy_ blocks closing while the core selects data. The table is refreshed afterwards even when
// the selection threw. A file name proposed by the core fills Edit4a only when the output page
// exists.
void TForm1::btnDataSentakuClick() {
    busy_ = true;
    try {
        core_.SelectDataButton();
    } catch (const std::exception& e) {
        showMessage(MsgKind::Error, std::string(e.what()) + "\r", MsgButtons::Ok);
    }
    busy_ = false;
    showDataInfo();
    std::string proposal;
    if (Edit4a && core_.TakeExportFileProposal(proposal)) Edit4a->setText(qs(proposal));
}

// Rebuilds the table from the core's rows: clearContents drops the old items, and setRowCount
// sizes the table to the new count, which is zero when there is no data.
void TForm1::showDataInfo() {
    const auto& rows = core_.DataInfoRows();
    listDataInfo->clearContents();
    listDataInfo->setRowCount(static_cast<int>(rows.size()));
    const QBrush keyFace = palette().brush(QPalette::Button);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* key = new QTableWidgetItem(qs(rows[static_cast<std::size_t>(i)].first));
        // Key cells get the button face and only ItemIsEnabled, so they cannot be selected and
        // read as labels beside their values.
        key->setBackground(keyFace);
        key->setFlags(Qt::ItemIsEnabled);
        listDataInfo->setItem(i, 0, key);
        listDataInfo->setItem(i, 1, new QTableWidgetItem(qs(rows[static_cast<std::size_t>(i)].second)));
    }
}

void TForm1::showSummary() {
    Memo5b->setPlainText(joinLines(core_.Summary()));
}

void TForm1::BitBtn4aClick() {
    // Opens in the core's documents folder. Qt's own widget dialog is used, so its child splitter
    // and tree view can be found and sized below. Overwriting is not confirmed here.
    QFileDialog dlg(this, SaveDialogTitle(), qs(core_.FDocumentsDir));
    dlg.setObjectName(QStringLiteral("SaveDialog1"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(SaveDialogFilters());
    dlg.setDefaultSuffix(QStringLiteral("xml"));
    // Wide enough for the Japanese texts of the side bar and the dates of the file list.
    dlg.resize(780, 480);
    if (auto* splitter = dlg.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({170, 610});
    if (auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        tree->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // An existing file named in Edit4a is preselected; otherwise the name field starts empty.
    // Edit4a is used without a check because this button lives on page4.
    const QString current = Edit4a->text();
    if (!current.isEmpty() && QFileInfo(current).isFile())
        dlg.selectFile(current);
    else
        dlg.selectFile(QString());
    // Only an accepted dialog with a chosen file updates Edit4a; Cancel keeps the old text.
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        Edit4a->setText(dlg.selectedFiles().front());
}

void TForm1::btnPreviewClick() {
    // The core builds the preview rows while busy_ is set. A throw or a false result shows
    // nothing; otherwise the rows move into a modal preview dialog along with the exporter's print
    // source.
    busy_ = true;
    TGenkaPreview preview;
    bool built = false;
    try {
        built = core_.Preview(preview);
    } catch (const std::exception& e) {
        dialogs().setBusyCursor(false);
        showMessage(MsgKind::Error, std::string(e.what()) + "\r", MsgButtons::Ok);
    }
    busy_ = false;
    if (!built) return;
    TPreviewForm form(std::move(preview), this);
    form.SetPrintSource(PrintSourceOf(*core_.exporter()));
    form.exec();
}

void TForm1::btnCancelClick() {
    // A confirmed cancel closes through closeByProgram, so closeEvent does not report it as a
    // close-box press.
    if (core_.ConfirmCancel()) closeByProgram();
}

} // namespace morvik
