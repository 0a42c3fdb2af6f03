#pragma once

#include <QSize>

#include <memory>
#include <optional>

class QQmlEngine;
class QWindow;

namespace Zired::Gui {

class CallWindow;
class MiniWindow;

// Creates and owns the call window, the mini window and a placeholder window over the service's
// one QML engine, and remembers the sizes the user gave the windows across their re-creation.
class WindowProvider {
public:
    static constexpr QSize CallWindowMinimumSize{800, 600};
    static constexpr QSize DefaultCallWindowSize{1024, 685};
    static constexpr QSize DefaultMiniWindowSize{310, 365};

    explicit WindowProvider(std::shared_ptr<QQmlEngine> engine);
    ~WindowProvider();

    WindowProvider(const WindowProvider&) = delete;
    WindowProvider& operator=(const WindowProvider&) = delete;

    QWindow* getCallWindowPtr() const;
    QWindow* getMiniWindowPtr() const;
    QWindow* getPlaceholderWindowPtr() const;
    CallWindow* callWindow() const { return m_callWindow.get(); }
    MiniWindow* miniWindow() const { return m_miniWindow.get(); }

    // New, empty, hidden call and mini windows at the remembered sizes; the old ones go with their pages.
    void resetWindows();
    void saveWindowDimensions();
    void resetWindowDimensions();
    void setPostmortemTraitsForCallWindow();

private:
    std::shared_ptr<QQmlEngine> m_engine;
    std::unique_ptr<CallWindow> m_callWindow;
    std::unique_ptr<MiniWindow> m_miniWindow;
    std::unique_ptr<QWindow> m_placeholderWindow;
    std::optional<QSize> m_callWindowSize;
    std::optional<QSize> m_miniWindowSize;
};

} // namespace Zired::Gui
