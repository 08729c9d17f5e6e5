/*
 * Shows the core's messages, notices and progress as Qt dialogs. Each public entry point of
 * QtDialogs hands its work to the user-interface thread through onGuiThread and waits, so work
 * running on a worker thread can still ask questions. TMessageBox2 places its icon, text lines,
 * optional agreement check box and buttons by hand, using pixel figures for 96 dots per inch
 * scaled to the screen. The busy flag kept by setBusyCursor is shared: while it is on, each
 * message or notice shows an arrow during its modal loop.
 */
#include "controls/forms/QtDialogs.h"

#include "controls/forms/GuiThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace morvik {

QString toDisplayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" and not two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString kindTitle(MsgKind kind) {
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("警告");
    case MsgKind::Error:
        return QStringLiteral("エラー");
    case MsgKind::Information:
        return QStringLiteral("情報");
    case MsgKind::Confirmation:
        return QStringLiteral("確認");
    }
    // Reached only for a value outside the four kinds; the title is then empty.
    return {};
}

namespace {

struct ButtonDef {
    const char* caption;
    MsgResult result;
};

// The captions of the accounting product's dialogs, in the platform's button order.
std::vector<ButtonDef> buttonDefs(MsgButtons b) {
    switch (b) {
    case MsgButtons::Ok:
        return {{"OK(&O)", MsgResult::Ok}};
    case MsgButtons::OkCancel:
        return {{"OK(&O)", MsgResult::Ok}, {"ｷｬﾝｾﾙ(&C)", MsgResult::Cancel}};
    case MsgButtons::YesNo:
        return {{"はい(&Y)", MsgResult::Yes}, {"いいえ(&N)", MsgResult::No}};
    case MsgButtons::Yes:
        return {{"はい(&Y)", MsgResult::Yes}};
    }
    // Any value outside the four sets falls back to a single OK button.
    return {{"OK(&O)", MsgResult::Ok}};
}

// Takes the notice record's plain integer kind: 0 warning, 1 critical, 3 question, any other value
// information.
QStyle::StandardPixmap kindPixmap(int kind) {
    switch (kind) {
    case 0:
        return QStyle::SP_MessageBoxWarning;
    case 1:
        return QStyle::SP_MessageBoxCritical;
    case 3:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

QMessageBox::Icon kindIcon(MsgKind kind) {
    switch (kind) {
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Windows colour values are 0x00BBGGRR.
QColor fromWindowsColour(unsigned c) {
    // Red is the lowest byte; for example 0x000000FF gives red 255, green 0 and blue 0.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Pixel figures of the dialogs are for 96 dots per inch and scale with the screen.
double dpiScale(const QWidget* w) {
    // A missing widget or a non-positive reading counts as 96 dpi; at 144 dpi the scale is 1.5.
    const double dpi = w ? w->logicalDpiY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int px(double scale, int v) {
    // Rounds to the nearest pixel: at scale 1.25 the icon's 41 becomes 51.25 + 0.5, truncated to
    // 51.
    return static_cast<int>(v * scale + 0.5);
}

QString linkHtml(const QString& text, const QString& target, const char* colour) {
    // Both target and text are escaped, so quotes or angle brackets in them stay text inside the
    // link.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
        .arg(target.toHtmlEscaped(), QLatin1String(colour), text.toHtmlEscaped());
}

} // namespace

// ---------------------------------------------------------------------------------------------- notice

TMessageBox2::TMessageBox2(QWidget* parent) : QDialog(parent) {
    // The title bar offers only the close box, with no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("Image1"));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = new QLabel(this);
        lines_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    agreement_ = new QCheckBox(this);
    agreement_->setObjectName(QStringLiteral("chkAgreement"));
    // Stays hidden until apply shows it for a record that asks for agreement.
    agreement_->hide();
}

// Builds the whole layout from the record and can be called again, since old buttons are deleted
// before new ones are made.
void TMessageBox2::apply(const TMessage2InfoRec& rec) {
    const double s = dpiScale(this);
    title_ = QString::fromStdString(rec.title);
    setWindowTitle(title_);

    const int iconSize = px(s, 41);
    icon_->setGeometry(px(s, 16), px(s, 24), iconSize, iconSize);
    icon_->setPixmap(style()->standardIcon(kindPixmap(rec.kind)).pixmap(iconSize, iconSize));

    int widest = 0;
    int filled = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Reads rec.lines at each label's index, so the record must hold at least as many lines as
        // there are labels.
        const auto& line = rec.lines[i];
        QLabel* l = lines_[i];
        const QString text = toDisplayText(line.text);
        lineTexts_[i] = text;
        if (!text.isEmpty()) ++filled;
        if (!line.link.empty()) {
            const QString target = QString::fromStdString(line.link);
            l->setTextFormat(Qt::RichText);
            l->setText(linkHtml(text, target, "#0000ff"));
            l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
            l->setCursor(Qt::PointingHandCursor);
            connect(l, &QLabel::linkActivated, this, [l, text, target](const QString&) {
                QDesktopServices::openUrl(QUrl::fromUserInput(target));
                l->setText(linkHtml(text, target, "#800080")); // a visited link turns purple
            });
        } else {
            l->setTextFormat(Qt::PlainText);
            l->setText(text);
            QPalette p = l->palette();
            // A colour of 0 leaves the label's palette colour as it is.
            if (line.colour != 0) p.setColor(QPalette::WindowText, fromWindowsColour(line.colour));
            l->setPalette(p);
        }
        l->adjustSize();
        l->move(px(s, 72), px(s, 24) * static_cast<int>(i + 1));
        l->setVisible(!text.isEmpty());
        widest = std::max(widest, l->geometry().right());
    }
    // Width at scale 1: lines ending at 400 give 500 + 30 = 530, and lines ending at 600 give 630.
    const int width = std::max(px(s, 500), widest) + px(s, 30);

    // The message area ends below the last line with one line to spare; ten lines fill the whole panel.
    int messageHeight;
    // Counts non-empty lines only. Three lines give 24 × 5 = 120, one or none give 72, and ten or
    // more give 265.
    if (filled >= 10)
        messageHeight = px(s, 265);
    else if (filled >= 2)
        messageHeight = px(s, 24) * (filled + 2);
    else
        messageHeight = px(s, 24) * 3;

    int agreementHeight = 0;
    // Shown only when the mode is non-zero and there is text to put beside the box.
    const bool agreement = rec.agreementMode != 0 && !rec.agreementText.empty();
    agreement_->setVisible(agreement);
    if (agreement) {
        agreementHeight = px(s, 32);
        agreement_->setText(QString::fromStdString(rec.agreementText));
        agreement_->setChecked(rec.agreementResult);
        agreement_->adjustSize();
        // Centred vertically in a 32-unit strip directly below the message area.
        agreement_->move(px(s, 72), messageHeight + (agreementHeight - agreement_->height()) / 2);
    }

    for (QPushButton* b : buttons_)
        delete b;
    buttons_.clear();
    const int bw = px(s, 75), bh = px(s, 25), gap = px(s, 10), panel = px(s, 48);
    const auto defs = buttonDefs(rec.buttons);
    // At most three buttons are placed. With two at scale 1 and width 530, the centre is 265, so
    // the buttons start at 180 and 275.
    const int count = static_cast<int>(std::min<std::size_t>(defs.size(), 3));
    const int top = messageHeight + agreementHeight + (panel - bh) / 2;
    const int centre = width / 2;
    for (int i = 0; i < count; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(defs[static_cast<std::size_t>(i)].caption), this);
        const MsgResult r = defs[static_cast<std::size_t>(i)].result;
        int x;
        if (count == 1)
            x = centre - bw / 2;
        else if (count == 2)
            x = i == 0 ? centre - gap - bw : centre + gap;
        else
            x = centre - (3 * bw + 2 * gap) / 2 + i * (bw + gap);
        b->setGeometry(x, top, bw, bh);
        // The first button is the default, so Enter chooses it.
        b->setAutoDefault(i == 0);
        b->setDefault(i == 0);
        connect(b, &QPushButton::clicked, this, [this, r] { finishWith(r); });
        buttons_.push_back(b);
    }
    // In mode 1 the first button can be pressed only while the box is checked, and it follows each
    // toggle.
    if (agreement && rec.agreementMode == 1 && !buttons_.empty()) {
        QPushButton* first = buttons_.front();
        first->setEnabled(agreement_->isChecked());
        connect(agreement_, &QCheckBox::toggled, first, &QPushButton::setEnabled);
    }
    setFixedSize(width, messageHeight + agreementHeight + panel);
}

bool TMessageBox2::agreementChecked() const {
    return agreement_->isChecked();
}

// result_ keeps the exact answer; Cancel and No also close the dialog as Rejected.
void TMessageBox2::finishWith(MsgResult r) {
    result_ = r;
    done(r == MsgResult::Cancel || r == MsgResult::No ? QDialog::Rejected : QDialog::Accepted);
}

QString TMessageBox2::clipboardText() const {
    const QString rule = QStringLiteral("---------------------------");
    // Copied text is a rule, the title, another rule, then every line, including empty ones, each
    // ending in a newline.
    QString s = rule + QLatin1Char('\n') + title_ + QLatin1Char('\n') + rule + QLatin1Char('\n');
    for (const QString& line : lineTexts_)
        s += line + QLatin1Char('\n');
    return s;
}

void TMessageBox2::keyPressEvent(QKeyEvent* e) {
    // Escape answers Cancel whatever buttons the record asked for.
    if (e->key() == Qt::Key_Escape) {
        finishWith(MsgResult::Cancel);
        return;
    }
    if ((e->modifiers() & Qt::ControlModifier) &&
        (e->key() == Qt::Key_C || (e->key() == Qt::Key_3 && (e->modifiers() & Qt::KeypadModifier)))) {
        QApplication::clipboard()->setText(clipboardText());
        return;
    }
    QDialog::keyPressEvent(e);
}

// -------------------------------------------------------------------------------------------- progress

namespace {

// One showing of the progress dialog for the core. Each call runs on the user-interface thread, whichever
// thread makes it.
class QtProgress final : public ProgressDialog {
public:
    explicit QtProgress(QWidget* owner) : owner_(owner) {}
    ~QtProgress() override {
        // The dialog widget is destroyed on the user-interface thread even when a worker thread
        // drops this object.
        onGuiThread([this] { dialog_.reset(); });
    }

    void setCaption(const std::string& caption) override {
        onGuiThread([&] { dialog().setCaption(QString::fromStdString(caption)); });
    }
    void setInfoLabel(const std::string& text) override {
        onGuiThread([&] { dialog().setInfoLabel(toDisplayText(text)); });
    }
    void setAviFile(const std::string& path) override {
        onGuiThread([&] { dialog().setAviFile(QString::fromStdString(path)); });
    }
    void setCancelBtnShow(bool show) override {
        onGuiThread([&] { dialog().setCancelBtnShow(show); });
    }
    void show() override {
        onGuiThread([this] { dialog().Show(owner_); });
    }
    void setAnimeActive(bool active) override {
        onGuiThread([&] { dialog().setAnimeActive(active); });
    }
    bool cancelled() const override {
        return onGuiThread([this] {
            // Returns false before the first show and after the dialog was dropped.
            if (!dialog_ || !dialog_->Shown()) return false;
            // The caller asks between steps of its work; a click waiting in the queue must count.
            QCoreApplication::processEvents();
            return dialog_ && dialog_->Cancelled();
        });
    }
    void close() override {
        onGuiThread([this] {
            if (dialog_) dialog_->Close();
        });
    }
    void runWork(const std::function<void()>& work) override { runOffGuiThread(work); }

private:
    TxAnimeProgressDialog& dialog() {
        // Created on first use; every caller is inside onGuiThread, so creation happens on the
        // user-interface thread.
        if (!dialog_) dialog_ = std::make_unique<TxAnimeProgressDialog>();
        return *dialog_;
    }

    // QPointer turns null if the owner window is destroyed while the progress lives.
    QPointer<QWidget> owner_;
    std::unique_ptr<TxAnimeProgressDialog> dialog_;
};

} // namespace

// --------------------------------------------------------------------------------------------- dialogs

QtDialogs::~QtDialogs() {
    // A wait cursor still pushed by applyBusyCursor is popped, so the application's cursor stack
    // stays balanced.
    if (busy_) QApplication::restoreOverrideCursor();
}

QWidget* QtDialogs::boxParent() const {
    // Over the dialog the user is working in (the login, the settings), else over the main window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() && modal->isEnabled())
        return modal;
    if (owner_ && owner_->isEnabled()) return owner_;
    // A box whose parent is disabled would be disabled with it: it stands over the progress dialog instead.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TxProgressForm*>(w); f && f->isVisible() && f->isEnabled()) return f;
    // With no parent, the box opens as a top-level window.
    return nullptr;
}

MsgResult QtDialogs::message(MsgKind kind, const std::string& text, MsgButtons buttons) {
    // A worker thread blocks here until the user answers on the user-interface thread.
    return onGuiThread([&] { return showMessage(kind, text, buttons); });
}

MsgResult QtDialogs::showMessage(MsgKind kind, const std::string& text, MsgButtons buttons) {
    QMessageBox box(boxParent());
    box.setIcon(kindIcon(kind));
    box.setWindowTitle(kindTitle(kind));
    // Paths and names in messages must show as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(toDisplayText(text));
    std::vector<std::pair<QAbstractButton*, MsgResult>> map;
    for (const auto& d : buttonDefs(buttons)) {
        const bool negative = d.result == MsgResult::Cancel || d.result == MsgResult::No;
        QPushButton* b = box.addButton(QString::fromUtf8(d.caption),
                                       negative ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        map.emplace_back(b, d.result);
        // The first button is the default. Escape picks the negative button, or the only button of
        // Ok and Yes, so YesNo escapes to No.
        if (map.size() == 1) box.setDefaultButton(b);
        if (negative || buttons == MsgButtons::Ok || buttons == MsgButtons::Yes) box.setEscapeButton(b);
    }
    // The hourglass of a running operation must not hide the pointer over the question.
    const bool busy = busy_;
    // Pushed over the wait cursor and popped after the modal loop, so the busy state returns
    // unchanged.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    for (const auto& [b, r] : map)
        if (box.clickedButton() == b) return r;
    // Reached when the clicked button matches none of the mapped ones.
    return MsgResult::None;
}

MsgResult QtDialogs::notice(TMessage2InfoRec& rec) {
    return onGuiThread([&] { return showNotice(rec); });
}

MsgResult QtDialogs::showNotice(TMessage2InfoRec& rec) {
    TMessageBox2 dlg(boxParent());
    dlg.apply(rec);
    const bool busy = busy_;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    dlg.exec();
    if (busy) QApplication::restoreOverrideCursor();
    // The check box state goes back into the record whichever button closed the notice.
    rec.agreementResult = dlg.agreementChecked();
    return dlg.modalResult();
}

std::unique_ptr<ProgressDialog> QtDialogs::progress() {
    return onGuiThread([this] {
        // The window the user works in is the one that must take no input while the work runs: a modal
        // dialog over the main window (the data selection) stays live when only the main window is
        // disabled, and a key pressed there would act on the data the work is using.
        QWidget* owner = owner_;
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal->isVisible() && modal->isEnabled())
            owner = modal;
        // Built on the user-interface thread so the progress object and its owner pointer belong
        // to that thread.
        return std::unique_ptr<ProgressDialog>(new QtProgress(owner));
    });
}

void QtDialogs::setBusyCursor(bool busy) {
    onGuiThread([&] { applyBusyCursor(busy); });
}

void QtDialogs::applyBusyCursor(bool busy) {
    // Repeated calls with the same value do nothing, so two busy requests push only one wait
    // cursor and one release pops it.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace morvik
