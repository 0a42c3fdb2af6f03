#include "calls/windows/window_provider.h"

#include <QQmlEngine>

#include "calls/windows/call_windows.h"

namespace Zired::Gui {

WindowProvider::WindowProvider(std::shared_ptr<QQmlEngine> engine)
    : m_engine(std::move(engine))
    , m_placeholderWindow(std::make_unique<QWindow>(static_cast<QScreen*>(nullptr)))
{
    resetWindows();
}

WindowProvider::~WindowProvider()
{
    m_placeholderWindow.reset();
    m_miniWindow.reset();
    m_callWindow.reset();
}

QWindow* WindowProvider::getCallWindowPtr() const { return m_callWindow.get(); }
QWindow* WindowProvider::getMiniWindowPtr() const { return m_miniWindow.get(); }
QWindow* WindowProvider::getPlaceholderWindowPtr() const { return m_placeholderWindow.get(); }

void WindowProvider::resetWindows()
{
    saveWindowDimensions();
    m_callWindow = std::make_unique<CallWindow>(m_engine.get());
    m_miniWindow = std::make_unique<MiniWindow>(m_engine.get());
    resetWindowDimensions();
}

void WindowProvider::saveWindowDimensions()
{
    if (m_callWindow) {
        m_callWindowSize = m_callWindow->size();
    }
    if (m_miniWindow) {
        m_miniWindowSize = m_miniWindow->size();
    }
}

void WindowProvider::resetWindowDimensions()
{
    if (m_callWindow) {
        m_callWindow->resize(m_callWindowSize.value_or(DefaultCallWindowSize));
        m_callWindow->setMinimumSize(CallWindowMinimumSize);
    }
    if (m_miniWindow) {
        m_miniWindow->resize(m_miniWindowSize.value_or(DefaultMiniWindowSize));
    }
}

void WindowProvider::setPostmortemTraitsForCallWindow()
{
    if (m_callWindow) {
        m_callWindow->setFlags(Qt::Dialog);
    }
}

} // namespace Zired::Gui
