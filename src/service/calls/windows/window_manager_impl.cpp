#include "calls/windows/window_manager_impl.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include "calls/model_provider.h"
#include "calls/windows/call_windows.h"
#include "calls/windows/window_provider.h"
#include "controller/calls_sdk_port.h"
#include "foundation/main_thread.h"

namespace Zired::Gui {

WindowManager::WindowManager(Controllers::ICallsSdk* callsSdk, std::unique_ptr<WindowProvider> provider,
                             WindowActivityTracker::Clock clock)
    : m_provider(std::move(provider))
    , m_activityTracker(std::make_unique<WindowActivityTracker>(std::move(clock)))
{
    if (callsSdk) {
        connect(callsSdk, &Controllers::ICallsSdk::gotScreenshareAboutToStart, this, &WindowManager::onScreenShareAboutToStart);
        connect(callsSdk, &Controllers::ICallsSdk::gotScreenShareStopped, this, &WindowManager::onScreenShareStopped);
    }
    if (QWindow* placeholder = getPlaceholderWindowPtr()) {
        // Shown once, at once hidden: the window system then knows the application has a window.
        placeholder->setFlag(Qt::CustomizeWindowHint);
        placeholder->resize(2, 2);
        placeholder->show();
        placeholder->hide();
    }
    setWindowTracker();
    connectToWindows();
}

WindowManager::~WindowManager()
{
    m_activityTracker.reset();
    m_provider.reset();
}

QWindow* WindowManager::getCallWindowPtr() const { return m_provider ? m_provider->getCallWindowPtr() : nullptr; }
QWindow* WindowManager::getMiniWindowPtr() const { return m_provider ? m_provider->getMiniWindowPtr() : nullptr; }

QWindow* WindowManager::getPlaceholderWindowPtr() const { return m_provider ? m_provider->getPlaceholderWindowPtr() : nullptr; }

void WindowManager::showWindow(QWindow* window)
{
    if (!window) {
        qCritical() << "WindowManager::showWindow(): null window, ignore";
        return;
    }
    qDebug().nospace() << "WindowManager::showWindow(): BEFORE a change window is:"
                       << " VISIBLE = " << window->isVisible() << ", ACTIVE = " << window->isActive()
                       << ", EXPOSED = " << window->isExposed() << ", VISIBILITY = " << window->visibility()
                       << ", WSTATE = " << window->windowStates();
    // The window comes back in the state it has; a minimised one comes back normal.
    const Qt::WindowStates states = window->windowStates();
    if (states & Qt::WindowMaximized) {
        window->showMaximized();
    } else if (states & Qt::WindowFullScreen) {
        window->showFullScreen();
    } else if (states & Qt::WindowMinimized) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->requestActivate();
}

void WindowManager::showCallWindow(bool casual)
{
    qInfo() << "WindowManager::showCallWindow():" << (casual ? "CASUAL" : "FORMAL");
    QWindow* callWindow = getCallWindowPtr();
    if (casual) {
        if (!callWindow) {
            return;
        }
        if (QWindow* mini = getMiniWindowPtr(); mini && mini->isVisible()) {
            qInfo() << "WindowManager::showCallWindow(): skip the casual request, cause mini-window is in use";
            return;
        }
        if (m_activityTracker->getInactiveTimeMs() < kCasualShowQuietMs) {
            qInfo() << "WindowManager::showCallWindow(): skip the casual request by activity tracker criterion";
            return;
        }
    }
    resetWindowStateIfNeeded();
    hideMiniWindow();
    if (callWindow) {
        showWindow(callWindow);
        m_windowsHidden = false;
    }
}

QWindow* WindowManager::callWindowFor(const char* operation) const
{
    qInfo().noquote().nospace() << "WindowManager::" << operation << "()";
    QWindow* window = getCallWindowPtr();
    if (!window) {
        qCritical().noquote().nospace() << "WindowManager::" << operation << "(): call window is unavailable, ignore";
    }
    return window;
}

void WindowManager::setCallWindowNormal()
{
    if (QWindow* window = callWindowFor("setCallWindowNormal")) {
        window->showNormal();
    }
}

void WindowManager::minimizeCallWindow()
{
    if (QWindow* window = callWindowFor("minimizeCallWindow")) {
        window->showMinimized();
        m_windowsHidden = false;
    }
}

void WindowManager::setCallWindowFullScreen()
{
    if (QWindow* window = callWindowFor("setCallWindowFullScreen")) {
        window->showFullScreen();
        m_windowsHidden = false;
    }
}

void WindowManager::fullscreenizeCallWindow()
{
    if (QWindow* window = callWindowFor("fullscreenizeCallWindow")) {
        hideMiniWindow();
        window->showFullScreen();
        m_windowsHidden = false;
    }
}

void WindowManager::showMiniWindow()
{
    qInfo() << "WindowManager::showMiniWindow()";
    resetWindowStateIfNeeded();
    if (QWindow* mini = getMiniWindowPtr()) {
        showWindow(mini);
    }
}

void WindowManager::hideMiniWindow()
{
    qInfo() << "WindowManager::hideMiniWindow()";
    if (QWindow* mini = getMiniWindowPtr()) {
        mini->hide();
    }
}

void WindowManager::hideAllWindows()
{
    qInfo() << "WindowManager::hideAllWindows()";
    if (m_provider) {
        m_provider->resetWindows();
        setWindowTracker();
        connectToWindows();
    }
    m_windowsHidden = true;
}

void WindowManager::switchToCallWindowIfPossible()
{
    qInfo() << "WindowManager::switchToCallWindowIfPossible()";
    if (!m_windowsHidden) {
        showCallWindow(false);
    }
}

void WindowManager::resetWindowState() { m_resetPending = true; }

void WindowManager::resetWindowStateIfNeeded()
{
    if (!m_resetPending) {
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return; // still pending for the next show
    }
    const QRect area = screen->geometry();
    if (QWindow* window = getCallWindowPtr()) {
        const QRect frame = window->geometry();
        window->setPosition(std::max(0, area.center().x() - frame.width() / 2),
                            std::max(0, area.center().y() - frame.height() / 2));
    }
    if (QWindow* mini = getMiniWindowPtr()) {
        const QRect frame = mini->geometry();
        mini->setPosition(std::max(0, area.right() - frame.width() - 8), std::max(0, area.top() + 32));
    }
    m_resetPending = false;
}

void WindowManager::setPostmortemTraitsForCallWindow()
{
    if (m_provider) {
        m_provider->setPostmortemTraitsForCallWindow();
    }
}

void WindowManager::onCallWindowStateChanged(Qt::WindowState state)
{
    qInfo() << "WindowManager::onCallWindowStateChanged():" << state;
    if (state & Qt::WindowMinimized) {
        showMiniWindow();
    } else {
        hideMiniWindow();
    }
}

void WindowManager::onCallWindowVisibilityChanged(QWindow::Visibility visibility)
{
    qInfo() << "WindowManager::onCallWindowVisibilityChanged():" << visibility;
}

void WindowManager::onCallWindowClosed()
{
    QWindow* window = getCallWindowPtr();
    if (window) {
        window->hide();
    }
    Q_EMIT gotCallWindowClosed(window);
}

void WindowManager::onScreenShareAboutToStart(const SDK::CallId& callId)
{
    qInfo() << "WindowManager::onScreenShareAboutToStart(): callId =" << callId;
    if (ModelProviderHolder::instance().hasCallModel(callId) && !m_windowsHidden) {
        minimizeCallWindow();
        showMiniWindow();
    }
}

void WindowManager::onScreenShareStopped(const SDK::CallId& callId)
{
    qInfo() << "WindowManager::onScreenShareStopped(): callId =" << callId;
    // Looked at once the event that ended the sharing has been handled.
    ui_utils::invokeOnMainThread(
        [self = QPointer<WindowManager>(this), callId] {
            if (ModelProviderHolder::instance().hasCallModel(callId) && self && !self->m_windowsHidden) {
                static_cast<Contexts::IWindowManager*>(self.data())->showCallWindow(false);
            }
        },
        Qt::QueuedConnection);
}

void WindowManager::setWindowTracker() const
{
    if (m_provider && m_activityTracker) {
        m_activityTracker->setWindow(getCallWindowPtr());
    }
}

void WindowManager::connectToWindows() const
{
    CallWindow* window = m_provider ? m_provider->callWindow() : nullptr;
    if (!window) {
        return;
    }
    connect(window, &CallWindow::gotWindowClosed, this, &WindowManager::onCallWindowClosed);
    connect(window, &QWindow::windowStateChanged, this, &WindowManager::onCallWindowStateChanged);
    connect(window, &QWindow::visibilityChanged, this, &WindowManager::onCallWindowVisibilityChanged);
}

} // namespace Zired::Gui
