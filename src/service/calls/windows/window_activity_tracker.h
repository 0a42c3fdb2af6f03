#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace Zired::Gui {

// How long ago a window lost focus, so that a casual show request does not pull the call window
// back in front of the user right after they left it.
class WindowActivityTracker : public QObject {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit WindowActivityTracker(Clock clock = &std::chrono::system_clock::now);

    void setWindow(const QWindow* window);
    // 0 while the window is active; the largest value when it never lost focus since tracking began.
    std::uint64_t getInactiveTimeMs() const;

private:
    void onActiveChanged();

    Clock m_clock;
    std::optional<std::chrono::system_clock::time_point> m_lastDeactivation;
    QPointer<const QWindow> m_window;
    QMetaObject::Connection m_activityConnection;
    bool m_wasActive = false;
};

} // namespace Zired::Gui
