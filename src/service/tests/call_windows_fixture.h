#pragma once

// The call manager over a real window manager: real Qt Quick windows (offscreen) with the service's
// pages, one QML engine, and the calls SDK as the controller tests see it.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <chrono>
#include <memory>

#include "calls/call_manager_impl.h"
#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "calls/model_provider.h"
#include "calls/windows/call_windows.h"
#include "calls/windows/window_manager_impl.h"
#include "calls/windows/window_provider.h"
#include "controller_fakes.h"
#include "ipc_test_support.h"

class CallWindowsTest : public QtAppTest {
protected:
    using ViewState = Zired::CallManager::CallViewState;
    using Action = Zired::ICallManager::PostmortemAction;

    void SetUp() override
    {
        QtAppTest::SetUp();
        m_engine = std::make_shared<QQmlEngine>();
        m_sdk = std::make_unique<ControllerFakes::FakeCallsSdk>(m_journal);
        m_windows = std::make_shared<Zired::Gui::WindowManager>(
            m_sdk.get(), std::make_unique<Zired::Gui::WindowProvider>(m_engine), [this] { return m_now; });
        m_calls = std::make_shared<Zired::CallManager>(m_sdk.get(), m_windows);
        Zired::ModelProviderHolder::instance().setProvider(m_calls);
    }

    void TearDown() override
    {
        m_calls.reset();
        m_windows.reset();
        m_engine.reset();
        m_sdk.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QtAppTest::TearDown();
    }

    // A request stored by the call manager, as the controller stores a new call.
    void newCall(const char* reqId, const char* targetDescription = "Bob")
    {
        Zired::CallState state;
        state.reqId = QString::fromLatin1(reqId);
        state.targetId = QStringLiteral("99");
        state.targetDescription = QString::fromLatin1(targetDescription);
        state.isVideoCall = true;
        m_calls->onNewCall(std::move(state));
    }

    // A request whose call is about to start, with its call model.
    SDK::CallConnectionTicket startCall(const char* reqId, const char* callId)
    {
        newCall(reqId);
        const SDK::CallConnectionTicket ticket = SDK::CallConnectionTicket::next();
        m_calls->putConnectionTicket(QString::fromLatin1(reqId), ticket);
        m_calls->onCallAboutToStart(ticket, QString::fromLatin1(callId), Zired::CallConfig{"app"});
        return ticket;
    }

    void setSessionState(const char* reqId, Zired::SessionState state)
    {
        m_calls->modifyCallStateByReqId(QString::fromLatin1(reqId), [state](Zired::CallState& s) { s.sessionState = state; });
    }

    QQuickView* callView() const { return qobject_cast<QQuickView*>(m_windows->getCallWindowPtr()); }
    QQuickView* miniView() const { return qobject_cast<QQuickView*>(m_windows->getMiniWindowPtr()); }

    static QString textOf(QQuickView* view, const char* objectName)
    {
        QObject* item = view && view->rootObject() ? view->rootObject()->findChild<QObject*>(objectName) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }

    ControllerFakes::Journal m_journal;
    std::chrono::system_clock::time_point m_now = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    std::shared_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ControllerFakes::FakeCallsSdk> m_sdk;
    std::shared_ptr<Zired::Gui::WindowManager> m_windows;
    std::shared_ptr<Zired::CallManager> m_calls;
};
