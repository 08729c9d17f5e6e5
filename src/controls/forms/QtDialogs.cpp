#include "controls/forms/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace morvik {

QString toDisplayText(const std::string& text) {
    QString s = QString::fromStdString(text);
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
    return {{"OK(&O)", MsgResult::Ok}};
}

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
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Pixel figures of the dialogs are for 96 dots per inch and scale with the screen.
double dpiScale(const QWidget* w) {
    const double dpi = w ? w->logicalDpiY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int px(double scale, int v) {
    return static_cast<int>(v * scale + 0.5);
}

QString linkHtml(const QString& text, const QString& target, const char* colour) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
        .arg(target.toHtmlEscaped(), QLatin1String(colour), text.toHtmlEscaped());
}

// Lets the window system paint what was just shown or changed: pending events run for `ms` milliseconds.
void letPaint(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
        if (t.elapsed() < ms) QThread::msleep(1);
    } while (t.elapsed() < ms);
}

} // namespace

// ---------------------------------------------------------------------------------------------- notice

TMessageBox2::TMessageBox2(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("Image1"));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = new QLabel(this);
        lines_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    agreement_ = new QCheckBox(this);
    agreement_->setObjectName(QStringLiteral("chkAgreement"));
    agreement_->hide();
}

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
            if (line.colour != 0) p.setColor(QPalette::WindowText, fromWindowsColour(line.colour));
            l->setPalette(p);
        }
        l->adjustSize();
        l->move(px(s, 72), px(s, 24) * static_cast<int>(i + 1));
        l->setVisible(!text.isEmpty());
        widest = std::max(widest, l->geometry().right());
    }
    const int width = std::max(px(s, 500), widest) + px(s, 30);

    // The message area ends below the last line with one line to spare; ten lines fill the whole panel.
    int messageHeight;
    if (filled >= 10)
        messageHeight = px(s, 265);
    else if (filled >= 2)
        messageHeight = px(s, 24) * (filled + 2);
    else
        messageHeight = px(s, 24) * 3;

    int agreementHeight = 0;
    const bool agreement = rec.agreementMode != 0 && !rec.agreementText.empty();
    agreement_->setVisible(agreement);
    if (agreement) {
        agreementHeight = px(s, 32);
        agreement_->setText(QString::fromStdString(rec.agreementText));
        agreement_->setChecked(rec.agreementResult);
        agreement_->adjustSize();
        agreement_->move(px(s, 72), messageHeight + (agreementHeight - agreement_->height()) / 2);
    }

    for (QPushButton* b : buttons_)
        delete b;
    buttons_.clear();
    const int bw = px(s, 75), bh = px(s, 25), gap = px(s, 10), panel = px(s, 48);
    const auto defs = buttonDefs(rec.buttons);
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
        b->setAutoDefault(i == 0);
        b->setDefault(i == 0);
        connect(b, &QPushButton::clicked, this, [this, r] { finishWith(r); });
        buttons_.push_back(b);
    }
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

void TMessageBox2::finishWith(MsgResult r) {
    result_ = r;
    done(r == MsgResult::Cancel || r == MsgResult::No ? QDialog::Rejected : QDialog::Accepted);
}

QString TMessageBox2::clipboardText() const {
    const QString rule = QStringLiteral("---------------------------");
    QString s = rule + QLatin1Char('\n') + title_ + QLatin1Char('\n') + rule + QLatin1Char('\n');
    for (const QString& line : lineTexts_)
        s += line + QLatin1Char('\n');
    return s;
}

void TMessageBox2::keyPressEvent(QKeyEvent* e) {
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

TxProgressForm::TxProgressForm(const QString& caption, const QString& info, const QString& aviFile,
                               bool cancelButton)
    : QDialog(nullptr) {
    // No border icons: the work ends the dialog, not the user.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(caption);
    const double s = dpiScale(this);
    const int clientW = px(s, 380), clientH = px(s, 100);
    setFixedSize(clientW, clientH);

    anime_ = new QLabel(this);
    anime_->setObjectName(QStringLiteral("Animate1"));
    anime_->setGeometry(px(s, 20), px(s, 16), px(s, 32), px(s, 32));
    anime_->setAlignment(Qt::AlignCenter);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("InfoLabel"));
    info_->setTextFormat(Qt::PlainText);
    info_->setText(info);
    info_->setGeometry(px(s, 60), px(s, 24), px(s, 300), info_->fontMetrics().height());

    if (cancelButton) {
        cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
        cancel_->setObjectName(QStringLiteral("CancelButton"));
        cancel_->setGeometry(px(s, 152), px(s, 67), px(s, 76), px(s, 23));
        connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    } else {
        info_->move(info_->x(), clientH / 2 - px(s, 8));
        anime_->move(anime_->x(), clientH / 2 - px(s, 20));
    }

    // The named clip when Qt can play it, else an animated GIF of the same name beside it, else nothing.
    if (!aviFile.isEmpty() && QFileInfo::exists(aviFile)) {
        QStringList candidates{aviFile};
        const QFileInfo fi(aviFile);
        candidates << fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".gif");
        for (const QString& f : candidates) {
            if (!QFileInfo::exists(f)) continue;
            auto* m = new QMovie(f, QByteArray(), this);
            if (m->isValid()) {
                movie_ = m;
                movieFile_ = f;
                break;
            }
            delete m;
        }
    }
    if (movie_) {
        movie_->setScaledSize(anime_->size());
        anime_->setMovie(movie_);
    }
}

TxProgressForm::~TxProgressForm() = default;

void TxProgressForm::setInfo(const QString& info) {
    info_->setText(info);
    info_->repaint();
}

void TxProgressForm::setAnimeActive(bool active) {
    if (!movie_) return;
    if (active)
        movie_->start();
    else
        movie_->stop();
}

bool TxProgressForm::animeActive() const {
    return movie_ && movie_->state() == QMovie::Running;
}

void TxProgressForm::keyPressEvent(QKeyEvent* e) {
    // Escape must not close a dialog that stands for work in progress.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TxProgressForm::closeEvent(QCloseEvent* e) {
    e->ignore();
}

namespace {

class QtProgress final : public ProgressDialog {
public:
    explicit QtProgress(QWidget* owner) : owner_(owner) {}
    ~QtProgress() override { close(); }

    void setCaption(const std::string& caption) override {
        caption_ = QString::fromStdString(caption);
        if (form_) form_->setCaptionText(caption_);
    }
    void setInfoLabel(const std::string& text) override {
        info_ = toDisplayText(text);
        if (form_) {
            form_->setInfo(info_);
            letPaint(1);
        }
    }
    void setAviFile(const std::string& path) override { avi_ = QString::fromStdString(path); }
    void setCancelBtnShow(bool show) override { cancelShow_ = show; }

    void show() override {
        close();
        form_ = new TxProgressForm(caption_, info_, avi_, cancelShow_);
        if (owner_) {
            QWidget* top = owner_->window();
            const QRect r = top->frameGeometry();
            if (r.isValid() && !r.isEmpty()) {
                form_->move(r.x() + (r.width() - form_->width()) / 2,
                            r.y() + (r.height() - form_->height()) / 2);
            } else {
                centreOnScreen();
                form_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            }
            disabledOwner_ = top;
            top->setEnabled(false);
        } else {
            centreOnScreen();
            form_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        form_->show();
        form_->raise();
        form_->setAnimeActive(true);
        letPaint(50);
    }
    void setAnimeActive(bool active) override {
        if (form_) form_->setAnimeActive(active);
    }
    bool cancelled() const override {
        if (!form_) return false;
        // The caller asks between steps of its work; a click waiting in the queue must count.
        QCoreApplication::processEvents();
        return form_ && form_->cancelled();
    }
    void close() override {
        if (disabledOwner_) disabledOwner_->setEnabled(true);
        disabledOwner_.clear();
        if (form_) {
            form_->hide();
            delete form_.data();
        }
        form_.clear();
    }

private:
    void centreOnScreen() {
        if (QScreen* sc = QGuiApplication::primaryScreen()) {
            const QRect g = sc->availableGeometry();
            form_->move(g.x() + (g.width() - form_->width()) / 2, g.y() + (g.height() - form_->height()) / 2);
        }
    }

    QPointer<QWidget> owner_;
    QPointer<QWidget> disabledOwner_;
    QPointer<TxProgressForm> form_;
    QString caption_, info_, avi_;
    bool cancelShow_ = true;
};

} // namespace

// --------------------------------------------------------------------------------------------- dialogs

QtDialogs::~QtDialogs() {
    if (busy_) QApplication::restoreOverrideCursor();
}

MsgResult QtDialogs::message(MsgKind kind, const std::string& text, MsgButtons buttons) {
    QMessageBox box(owner_);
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
        if (map.size() == 1) box.setDefaultButton(b);
        if (negative || buttons == MsgButtons::Ok || buttons == MsgButtons::Yes) box.setEscapeButton(b);
    }
    box.exec();
    for (const auto& [b, r] : map)
        if (box.clickedButton() == b) return r;
    return MsgResult::None;
}

MsgResult QtDialogs::notice(TMessage2InfoRec& rec) {
    TMessageBox2 dlg(owner_);
    dlg.apply(rec);
    dlg.exec();
    rec.agreementResult = dlg.agreementChecked();
    return dlg.modalResult();
}

std::unique_ptr<ProgressDialog> QtDialogs::progress() {
    return std::make_unique<QtProgress>(owner_);
}

void QtDialogs::setBusyCursor(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace morvik
