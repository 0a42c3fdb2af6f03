#include "calls/windows/window_activity_tracker.h"

#include <QDebug>

#include <limits>

namespace Zired::Gui {

WindowActivityTracker::WindowActivityTracker(Clock clock)
    : m_clock(std::move(clock))
{
}

void WindowActivityTracker::setWindow(const QWindow* window)
{
    if (m_window && m_window == window) {
        return;
    }
    if (m_window && m_activityConnection) {
        disconnect(m_activityConnection);
        m_activityConnection = {};
    }
    m_window.clear();
    if (!window) {
        return;
    }
    m_window = window;
    if (!m_activityConnection) {
        m_activityConnection = connect(window, &QWindow::activeChanged, this, [this] { onActiveChanged(); });
    }
}

void WindowActivityTracker::onActiveChanged()
{
    if (m_window && m_window->isActive()) {
        m_wasActive = true;
        return;
    }
    if (m_wasActive) {
        m_wasActive = false;
        m_lastDeactivation = m_clock();
    }
}

std::uint64_t WindowActivityTracker::getInactiveTimeMs() const
{
    if (m_window && m_window->isActive()) {
        return 0;
    }
    if (!m_lastDeactivation) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const auto now = m_clock();
    if (now < *m_lastDeactivation) {
        qWarning() << "WindowActivityTracker: Clock skew detected";
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lastDeactivation).count());
}

} // namespace Zired::Gui
