#include "controls/forms/GuiThread.h"

#include <QEventLoop>

#include <thread>

namespace morvik {

void runOffGuiThread(const std::function<void()>& work) {
    if (!QCoreApplication::instance() || !isGuiThread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: the loop quits once this thread is done with everything it asked of the loop's thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error) std::rethrow_exception(error);
}

} // namespace morvik
