/*
 * Builds and runs the progress window. TxProgressForm lays out an animation label, an information
 * line and an optional Cancel button from 96-dpi figures scaled to the screen, and refuses Escape
 * and window closing. TxAnimeProgressDialog keeps the properties, builds a fresh form on each Show
 * and centres it. It then either runs OnShow inside the form's modal loop, or shows the form
 * modelessly with the parent disabled. Close re-enables the parent and deletes the form, whose
 * hiding fires OnClose. letPaint runs the event loop so changes appear while the calling thread is
 * busy.
 */
#include "controls/forms/xAnimeProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace morvik {

namespace {

// Pixel figures of the dialog are for 96 dots per inch and scale with the screen.
double dpiScale(const QWidget* w) {
    // A null widget and a non-positive dpi both give scale 1.0; at 120 dpi the scale is 1.25.
    const double dpi = w ? w->logicalDpiY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int px(double scale, int v) {
    // Rounds half up: 23 at scale 1.25 is 28.75, plus 0.5 gives 29.
    return static_cast<int>(v * scale + 0.5);
}

bool playable(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    // The file must be a regular file, and QMovie must accept it with a frame count other than
    // zero; the movie here only tests it and is discarded.
    QMovie m(file);
    return m.isValid() && m.frameCount() != 0;
}

} // namespace

void letPaint(int ms) {
    QElapsedTimer t;
    t.start();
    // The do-while makes at least one pass, so letPaint(1) still dispatches pending paint events;
    // the 1 ms sleep keeps the loop from spinning when nothing is pending.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
        if (t.elapsed() < ms) QThread::msleep(1);
    } while (t.elapsed() < ms);
}

QString playableClip(const QString& clipFile) {
    if (clipFile.isEmpty()) return {};
    if (playable(clipFile)) return clipFile;
    const QFileInfo fi(clipFile);
    // completeBaseName keeps inner dots, so "/x/a.b.avi" falls back to "/x/a.b.gif".
    const QString gif = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".gif");
    return playable(gif) ? gif : QString();
}

QString programClip() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/progress.gif");
}

// ------------------------------------------------------------------------------------------------- window

TxProgressForm::TxProgressForm(const QString& caption, const QString& info, const QString& clipFile,
                               bool cancelButton, TxLabelPosition labelPosition, QWidget* owner)
    : QDialog(nullptr), labelPosition_(labelPosition) {
    // A top-level window of its own: a child window of the owner would be disabled with it.
    // No border icons: the work ends the dialog, not the user.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(caption);
    // The form has no Qt parent; the owner only lends its font, and that font decides the line
    // height layoutControls measures.
    if (owner) setFont(owner->font());
    const double s = dpiScale(this);
    // At 120 dpi the fixed size is 475 x 125.
    setFixedSize(px(s, 380), px(s, 100));

    anime_ = new QLabel(this);
    anime_->setObjectName(QStringLiteral("Animate1"));
    anime_->setAlignment(Qt::AlignCenter);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("InfoLabel"));
    info_->setTextFormat(Qt::PlainText);
    info_->setText(info);

    if (cancelButton) {
        cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
        cancel_->setObjectName(QStringLiteral("CancelButton"));
        // The click only sets a flag; the work must poll Cancelled() and end the dialog itself.
        connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    }

    const QString clip = playableClip(clipFile);
    if (!clip.isEmpty()) {
        movie_ = new QMovie(clip, QByteArray(), this);
        movieFile_ = clip;
    }
    // Layout must come before the movie is set up, because the scaled size is taken from the
    // animation label's geometry.
    layoutControls();
    if (movie_) {
        movie_->setScaledSize(anime_->size());
        anime_->setMovie(movie_);
        // Shows the first frame until setAnimeActive(true) starts playback.
        movie_->jumpToFrame(0);
    }
}

TxProgressForm::~TxProgressForm() = default;

void TxProgressForm::layoutControls() {
    const double s = dpiScale(this);
    const int clientH = height();
    anime_->setGeometry(px(s, 20), px(s, 16), px(s, 32), px(s, 32));
    // The line is as high as the text "Wq" in the dialog's font.
    const int lineHeight = info_->fontMetrics().boundingRect(QStringLiteral("Wq")).height();
    if (labelPosition_ == TxLabelPosition::xlpBottom)
        info_->setGeometry(px(s, 20), px(s, 52), px(s, 300), lineHeight);
    else
        info_->setGeometry(px(s, 60), px(s, 24), px(s, 300), lineHeight);
    if (cancel_) {
        cancel_->setGeometry(px(s, 152), px(s, 67), px(s, 76), px(s, 23));
    } else {
        // Without the button the line and the animation stand in the middle of the window.
        info_->move(info_->x(),
                    clientH / 2 + (labelPosition_ == TxLabelPosition::xlpBottom ? px(s, 20) : -px(s, 8)));
        // At 96 dpi the client height is 100, so the animation top is at 30, and the line top is
        // at 70 (bottom position) or 42 (right position).
        anime_->move(anime_->x(), clientH / 2 - px(s, 20));
    }
}

void TxProgressForm::setInfo(const QString& info) {
    info_->setText(info);
    // repaint paints at once rather than scheduling, so the text changes even while the event loop
    // is not running.
    info_->repaint();
}

void TxProgressForm::setLabelPosition(TxLabelPosition position) {
    labelPosition_ = position;
    layoutControls();
}

void TxProgressForm::setAnimeActive(bool active) {
    // Without a playable clip, starting or stopping does nothing and animeActive stays false.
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
    // Only the work closes the dialog (through its component).
    e->ignore();
}

void TxProgressForm::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (onClosed) {
        // The callback is moved out and cleared before it runs, so it fires once per form even if
        // the form is hidden again or the callback hides it.
        auto closed = std::move(onClosed);
        onClosed = nullptr;
        closed();
    }
}

// ---------------------------------------------------------------------------------------------- component

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* owner) : QObject(owner) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog() {
    // Closing here keeps the parent window from staying disabled after the component is gone.
    Close();
}

void TxAnimeProgressDialog::setCaption(const QString& caption) {
    caption_ = caption;
    if (form_) form_->setCaptionText(caption);
}

void TxAnimeProgressDialog::setInfoLabel(const QString& text) {
    info_ = text;
    if (form_) {
        form_->setInfo(text);
        // The short event pass lets the new line appear between steps of work running on this
        // thread.
        letPaint(1);
    }
}

void TxAnimeProgressDialog::setLabelPosition(TxLabelPosition position) {
    labelPosition_ = position;
    if (form_) form_->setLabelPosition(position);
}

bool TxAnimeProgressDialog::AnimeActive() const {
    return form_ && form_->animeActive();
}

void TxAnimeProgressDialog::setAnimeActive(bool active) {
    if (form_) form_->setAnimeActive(active);
}

void TxAnimeProgressDialog::build(QWidget* ownerForm) {
    // Without ownerForm the earlier parent_ (for example from setParentHandle) is kept; with one,
    // its top-level window is the one disabled and centred over.
    if (ownerForm) parent_ = ownerForm->window();
    // Building again closes a form still open, which re-enables the parent and fires OnClose.
    if (form_) Close();
    QString clip = aviFile_;
    // An explicit clip file wins; any common clip other than aviNone plays the program's own
    // progress.gif.
    if (clip.isEmpty() && commonAvi_ != TCommonAVI::aviNone) clip = programClip();
    form_ = new TxProgressForm(caption_, info_, clip, cancelBtnShow_, labelPosition_, parent_);
    // OnClose is read when the window hides, so it may be set or changed after Show.
    form_->onClosed = [this] {
        if (OnClose) OnClose();
    };
}

void TxAnimeProgressDialog::placeOverParent(QWidget* ownerForm) {
    QRect r = parent_ ? parent_->frameGeometry() : QRect();
    // Without ownerForm the parent's normal (restored) geometry is used instead of its frame.
    if (!ownerForm && parent_) r = parent_->normalGeometry();
    if (r.isValid() && !r.isEmpty()) {
        // Example: a parent at 100,100 of 800 x 600 and a 380 x 100 form puts the form at 310,350.
        form_->move(r.x() + (r.width() - form_->width()) / 2, r.y() + (r.height() - form_->height()) / 2);
        return;
    }
    if (QScreen* sc = QGuiApplication::primaryScreen()) {
        const QRect g = sc->availableGeometry();
        form_->move(g.x() + (g.width() - form_->width()) / 2, g.y() + (g.height() - form_->height()) / 2);
    }
    // Only the screen-centred case is made to stay on top, including when no primary screen
    // exists.
    form_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TxAnimeProgressDialog::Show(QWidget* ownerForm) {
    build(ownerForm);
    // The flag is reset only when a Cancel button exists, since without one nothing can set it.
    if (form_->cancelButton()) form_->clearCancelled();
    shown_ = true;
    const bool animate = !form_->animationFile().isEmpty();

    if (OnShow) {
        // The work runs inside the dialog's modal loop, once the dialog is on the screen.
        std::exception_ptr kept;
        placeOverParent(ownerForm);
        TxProgressForm* form = form_;
        // A zero-delay timer fires only once exec has started the modal loop, so the form is on
        // screen when the work begins; kept lives on this stack frame, which exec keeps alive
        // until accept.
        QTimer::singleShot(0, form, [this, form, &kept] {
            try {
                OnShow(form);
            } catch (...) {
                // The exception is held rather than left to unwind through Qt's event loop, and is
                // raised again after Close.
                kept = std::current_exception();
            }
            // Runs whether or not the work threw, so exec always returns.
            form->accept();
        });
        if (animate) form_->setAnimeActive(true);
        form_->exec();
        // Close runs before the rethrow, so the form is deleted and OnClose fired in both
        // outcomes; this path never disabled the parent, the modal loop blocks input instead.
        Close();
        if (kept) std::rethrow_exception(kept);
        return;
    }

    placeOverParent(ownerForm);
    // In the modeless path the caller keeps running, so the parent is disabled instead; the final
    // letPaint(50) gives the window 50 ms of events to appear before the caller's work starts.
    if (parent_) parent_->setEnabled(false);
    form_->show();
    form_->raise();
    if (animate) form_->setAnimeActive(true);
    letPaint(50);
}

void TxAnimeProgressDialog::Close() {
    // Re-enabling comes first and runs even without a form, which makes Close harmless without a
    // Show.
    if (parent_) parent_->setEnabled(true);
    shown_ = false;
    if (form_) {
        // Hiding triggers hideEvent and so OnClose while the form still exists.
        form_->hide();
        delete form_.data();
    }
    form_.clear();
}

} // namespace morvik
