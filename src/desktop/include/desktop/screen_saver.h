#pragma once

#include <memory>

#include "platform/export.h"

class QWindow;

namespace Utilities::ScreenSaver {

// Base of objects that hear when the user's screen is locked and unlocked. This platform delivers
// no such events, so neither operation is ever called here.
class RUDIV_EXPORT AbstractHandler {
public:
    AbstractHandler();
    virtual ~AbstractHandler();

    AbstractHandler(const AbstractHandler&) = delete;
    AbstractHandler& operator=(const AbstractHandler&) = delete;

    virtual void onScreenLocked() = 0;
    virtual void onScreenUnlocked() = 0;

private:
    class Platform;
    std::unique_ptr<Platform> m_platform;
};

// Lets the platform listener know the application's main window; nothing to do on this platform.
RUDIV_EXPORT void registerMainWindow(QWindow* window);

} // namespace Utilities::ScreenSaver
