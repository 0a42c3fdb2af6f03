#include "foundation/main_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "foundation/assert.h"
#include "foundation/is_ui_thread.h"

namespace ui_utils {

bool invokeOnMainThread(std::function<void()> callable, Qt::ConnectionType type)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // The main thread's event dispatcher lives in that thread, so it serves as the call's context.
    auto* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher) {
        return false;
    }
    return QMetaObject::invokeMethod(dispatcher, std::move(callable), type);
}

void postToObjectThread(QObject* context, std::function<void()> callable)
{
    if (!callable) {
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(0), Qt::PreciseTimer, context, std::move(callable));
}

bool isMainThread()
{
    if (!QCoreApplication::instance()) {
        CALLS_UNREACHABLE();
        return false;
    }
    return Utilities::Ui::isUiThread();
}

void ensureMainThread()
{
    if (!Utilities::Ui::isUiThread()) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled,
                                "(static_cast<QApplication *>(QCoreApplication::instance())) && QThread::currentThread() "
                                "== (static_cast<QApplication *>(QCoreApplication::instance()))->thread()",
                                boost::source_location(__FILE__, __LINE__, "void ui_utils::ensureMainThread()", 0),
                                ui_utils::qtAssertHandler, nullptr);
    }
}

QThreadPool& singleThreadPool()
{
    // Created on first use; its destruction at exit waits for a task that may still run.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    return pool;
}

} // namespace ui_utils
