#pragma once
// Long work off the user-interface thread. The wizard's long operations (connecting a data set, the export)
// run on a worker thread while the user-interface thread keeps its event loop, so that the progress dialog
// stays painted and animated. Whatever the work must show goes through the dialog seam, whose Qt side
// hands each call to the user-interface thread with onGuiThread and waits for the answer.

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace morvik {

// Whether the caller runs on the thread of the application object (or there is no application object).
inline bool isGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs `f` on the user-interface thread and returns its result; an exception of `f` is raised again in
// the caller. On the user-interface thread `f` simply runs.
template <class F> auto onGuiThread(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (isGuiThread()) return f();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    result = f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return result;
    }
}

// Runs `work` on a worker thread while this (user-interface) thread keeps processing events, and returns
// when it has finished; an exception of `work` is raised again here. Called off the user-interface thread,
// or without an application object, `work` simply runs.
void runOffGuiThread(const std::function<void()>& work);

} // namespace morvik
