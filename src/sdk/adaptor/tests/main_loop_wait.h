#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the main thread's event loop, deferred deletes included, until the condition holds; false
// after twenty seconds.
inline bool waitOnMainLoop(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
