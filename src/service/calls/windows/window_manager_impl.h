#pragma once

#include <QObject>
#include <QWindow>

#include <memory>

#include "calls/window_manager.h"
#include "calls/windows/window_activity_tracker.h"
#include "calls/windows/window_manager_interface.h"
#include "ipc/sdk_types.h"

namespace Controllers {
class ICallsSdk;
} // namespace Controllers

namespace Zired::Gui {

class WindowProvider;

// Decides which call window is on screen and in which state: the call window, or the mini window
// while the call window is minimised or the screen is shared. Main thread only.
class WindowManager : public QObject, public Contexts::IWindowManager, public Zired::Gui::IWindowManager {
    Q_OBJECT

public:
    // A casual show request is skipped while the call window lost focus less than this long ago.
    static constexpr std::uint64_t kCasualShowQuietMs = 512;

    // `callsSdk` may be null; its screen-sharing events then move no window.
    WindowManager(Controllers::ICallsSdk* callsSdk, std::unique_ptr<WindowProvider> provider,
                  WindowActivityTracker::Clock clock = &std::chrono::system_clock::now);
    ~WindowManager() override;

    QWindow* getCallWindowPtr() const override;
    QWindow* getMiniWindowPtr() const override;
    QWindow* getPlaceholderWindowPtr() const;
    void showCallWindow(bool casual) override;
    void setCallWindowNormal() override;
    void setCallWindowFullScreen() override;

    void minimizeCallWindow() override;
    void fullscreenizeCallWindow() override;
    void showMiniWindow();
    void hideMiniWindow();
    void hideAllWindows() override;
    void switchToCallWindowIfPossible() override;
    void resetWindowState() override;
    void resetWindowStateIfNeeded();
    void setPostmortemTraitsForCallWindow();

    bool areWindowsHidden() const { return m_windowsHidden; }

    static void showWindow(QWindow* window);

Q_SIGNALS:
    void gotCallWindowClosed(QWindow* window);

public Q_SLOTS:
    void onCallWindowStateChanged(Qt::WindowState state);
    void onCallWindowVisibilityChanged(QWindow::Visibility visibility);
    void onCallWindowClosed();
    void onScreenShareAboutToStart(const SDK::CallId& callId);
    void onScreenShareStopped(const SDK::CallId& callId);

private:
    // Logs the operation; the call window, or null after saying that it is unavailable.
    QWindow* callWindowFor(const char* operation) const;
    void setWindowTracker() const;
    void connectToWindows() const;

    std::unique_ptr<WindowProvider> m_provider;
    std::unique_ptr<WindowActivityTracker> m_activityTracker;
    bool m_resetPending = false;
    bool m_windowsHidden = true;
};

} // namespace Zired::Gui
