#pragma once

namespace Zired::Gui {

// The call and mini windows, as far as the application controller moves them.
class IWindowManager {
public:
    virtual ~IWindowManager() = default;

    // Marks the window state for reset before the next call.
    virtual void resetWindowState() = 0;
    // Shows the call window unless all windows were hidden.
    virtual void switchToCallWindowIfPossible() = 0;
    virtual void hideAllWindows() = 0;
    // A casual request may be skipped while the user is busy with the call window.
    virtual void showCallWindow(bool casual) = 0;
    virtual void minimizeCallWindow() = 0;
    virtual void fullscreenizeCallWindow() = 0;
};

} // namespace Zired::Gui
