#include "desktop/window_overlap_watcher.h"

#include "foundation/is_ui_thread.h"
#include "foundation/check_exception.h"
#include "platform/logger.h"

namespace Utilities {
namespace {

void checkUiThread()
{
    if (!Ui::isUiThread()) {
        throw CheckException("not Ui thread");
    }
}

} // namespace

WindowOverlapWatcher::WindowOverlapWatcher(QObject* parent)
    : QObject(parent)
{
}

WindowOverlapWatcher::~WindowOverlapWatcher()
{
    // Nothing can be thrown from here: a destruction on the wrong thread is only logged.
    if (!Ui::isUiThread() && Logger::needWriteSeverity(Logger::Severity::Error)) {
        Logger::writeMessage(Logger::Severity::Error, "Desktop", "not Ui thread", "desktop/window_overlap_watcher.cpp", __LINE__,
                             "~WindowOverlapWatcher");
    }
    reset();
}

void WindowOverlapWatcher::start(QWindow* /*window*/, QWindow* overlay, std::function<void(bool)> callback)
{
    checkUiThread();
    reset();
    m_overlay = overlay;
    m_callback = std::move(callback);
    m_started = true;
    if (m_overlay) {
        m_overlay->raise();
    }
}

void WindowOverlapWatcher::stop()
{
    checkUiThread();
    reset();
}

void WindowOverlapWatcher::refresh()
{
    checkUiThread();
    if (!m_started || m_overlapped) {
        return;
    }
    m_overlapped = true;
    if (m_callback) {
        m_callback(true);
    }
}

bool WindowOverlapWatcher::isOverlapped() const { return m_overlapped; }

void WindowOverlapWatcher::reset()
{
    m_started = false;
    m_overlay.clear();
    m_overlapped = false;
    m_callback = nullptr;
}

IWindowOverlapWatcher* createWindowOverlapWatcher(QObject* parent) { return new WindowOverlapWatcher(parent); }

} // namespace Utilities

#include "desktop/moc_window_overlap_watcher.cpp"
