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
};

}  // namespace Zired::Gui
