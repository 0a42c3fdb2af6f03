#pragma once

class QWindow;

namespace Contexts {

// The call windows as the call screen's contexts use them.
class IWindowManager {
public:
    virtual ~IWindowManager() = default;

    // A casual request may be skipped while the user is busy with the call window or its mini window.
    virtual void showCallWindow(bool casual) = 0;
    virtual QWindow* getCallWindowPtr() const = 0;
    virtual QWindow* getMiniWindowPtr() const = 0;
    virtual void setCallWindowNormal() = 0;
    virtual void setCallWindowFullScreen() = 0;
};

} // namespace Contexts
