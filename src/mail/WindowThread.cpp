/*
 * Moves calls onto the application's thread, either waiting for them or queueing them.
 */
#include "mail/WindowThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

namespace nuvro::mail {

namespace {

bool onItAlready() {
    const QCoreApplication* app = QCoreApplication::instance();
    // A blocking call queued to the caller's own thread would deadlock, so such calls run
    // directly.
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

void onWindowThread(const std::function<void()>& fn) {
    if (onItAlready()) {
        fn();
        return;
    }
    // The exception is carried across by hand, as it must not pass through Qt's event loop.
    // Capturing locals by reference works because the caller blocks until fn ends.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void postToWindowThread(std::function<void()> fn) {
    if (onItAlready()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace nuvro::mail
