#pragma once
// Helpers of the form tests: answering modal dialogs as they open, finding buttons and windows by what the
// user sees.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace morvik::test {

// Runs `inspect` on the next modal dialog as soon as it is open; `inspect` closes it with a button, and a
// dialog left open (a failed assertion) is rejected here so that the test ends. The returned timer can be
// dropped; it deletes itself.
inline void whenModalOpens(std::function<void(QWidget*)> inspect) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            inspect(w);
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        }
    });
    timer->start();
}

// The captions of a window's visible buttons.
inline QStringList visibleButtons(QWidget* w) {
    QStringList texts;
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text();
    return texts;
}

inline QPushButton* buttonNamed(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The first visible top-level window of type T, or nullptr.
template <class T> T* visibleTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Processes events until `done` holds or `ms` milliseconds have passed; returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace morvik::test
