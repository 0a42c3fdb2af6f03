#include "desktop/screen_saver.h"

namespace Utilities::ScreenSaver {

// This platform has no source of lock and unlock events, so the listener holds nothing.
class AbstractHandler::Platform {};

AbstractHandler::AbstractHandler()
    : m_platform(std::make_unique<Platform>())
{
}

AbstractHandler::~AbstractHandler() = default;

void registerMainWindow(QWindow*) {}

} // namespace Utilities::ScreenSaver
