#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string_view>
#include <utility>

#include "foundation/is_ui_thread.h"
#include "foundation/check_exception.h"
#include "platform/logger.h"

// Presenters reach their views only through an interactor: every call runs on the UI thread, is
// dropped when the view is gone, and an exception it throws is logged instead of escaping.
namespace Utilities::Ui {

// Base of every view an interactor can reach: a QObject (so a QPointer can watch it) that is also
// the view interface (so the watched pointer converts to it without a dynamic cast).
template <typename IView, typename Base = QObject>
class GuardedQObject : public Base, public IView {
public:
    explicit GuardedQObject(QObject* parent = nullptr)
        : Base(parent)
    {
    }
    ~GuardedQObject() override = default;
};

template <typename IContext>
class IViewInteractor {
public:
    virtual ~IViewInteractor() = default;
    // Runs the callback on the UI thread: at once when called there, otherwise queued.
    virtual void safeInvoke(std::function<void(IContext*)> callback) = 0;
    // Always queues the callback to the UI thread's event loop.
    virtual void safeInvokeQueued(std::function<void(IContext*)> callback) = 0;
};

template <typename IContext, typename Base = QObject>
class QtViewInteractor : public IViewInteractor<IContext> {
public:
    using View = GuardedQObject<IContext, Base>;
    using Callback = std::function<void(IContext*)>;

    // The view stays owned by Qt; a null or dying view throws CheckException "view is null".
    explicit QtViewInteractor(View* view)
        : m_view(view)
    {
        if (m_view.isNull()) {
            throw CheckException("view is null");
        }
    }

    void safeInvoke(Callback callback) override
    {
        if (!canInvoke(callback, "safeInvoke")) {
            return;
        }
        if (isUiThread()) {
            auto local = std::move(callback);
            doInvoke(m_view, std::move(local));
            return;
        }
        post(std::move(callback), "safeInvoke");
    }

    void safeInvokeQueued(Callback callback) override
    {
        if (!canInvoke(callback, "safeInvokeQueued")) {
            return;
        }
        post(std::move(callback), "safeInvokeQueued");
    }

    virtual bool isUiThread() const { return Utilities::Ui::isUiThread(); }

    // Calls the callback with the view's interface unless the view is gone (silently dropped).
    static void doInvoke(const QPointer<View>& view, Callback callback)
    {
        if (view.isNull()) {
            return;
        }
        try {
            callback(static_cast<IContext*>(view.data()));
        } catch (...) {
            logError(GetCurrentExceptionInfo(), __LINE__, "doInvoke");
        }
    }

private:
    static bool canInvoke(const Callback& callback, const char* function)
    {
        if (QCoreApplication::instance() == nullptr) {
            logError("Qt application is null", __LINE__, function);
            return false;
        }
        if (!callback) {
            logError("callback is null", __LINE__, function);
            return false;
        }
        return true;
    }

    // Queued to the application object, whose thread is the UI thread. If the event is destroyed
    // without running, the callback goes with it uncalled.
    void post(Callback callback, const char* function)
    {
        try {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [view = m_view, callback = std::move(callback)]() mutable { doInvoke(view, std::move(callback)); },
                Qt::QueuedConnection);
        } catch (...) {
            logError(GetCurrentExceptionInfo(), __LINE__, function);
        }
    }

    static void logError(std::string_view message, int line, const char* function)
    {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "QtViewInteractor", message, "foundation/view_interactor.h", line,
                                 function);
        }
    }

    QPointer<View> m_view;
};

} // namespace Utilities::Ui
