#include "calls/windows/call_windows.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QOperatingSystemVersion>

#include <string>

#include "platform/logger.h"

namespace Zired::Gui {

CallWindow::CallWindow(QQmlEngine* engine)
    : QQuickView(engine, nullptr)
{
    setResizeMode(QQuickView::SizeRootObjectToView);
}

void CallWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Q_EMIT gotWindowClosed();
}

MiniWindow::MiniWindow(QQmlEngine* engine)
    : QQuickView(engine, nullptr)
{
    setResizeMode(QQuickView::SizeViewToRootObject);
    setColor(Qt::transparent);
    setFlags((flags() & ~Qt::WindowContextHelpButtonHint) | Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::CustomizeWindowHint);

    constexpr auto severity = static_cast<Logger::Severity>(1);
    if (Logger::needWriteSeverity(severity)) {
        const std::string message = "MiniWindow os version: " + std::to_string(QOperatingSystemVersion::current().majorVersion());
        Logger::writeMessage(severity, "MiniWindow", message, __FILE__, __LINE__, __func__);
    }
}

void MiniWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
    }
    QQuickView::mousePressEvent(event);
}

void MiniWindow::mouseMoveEvent(QMouseEvent*)
{
    if (m_dragging) {
        startSystemMove();
    }
}

void MiniWindow::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void MiniWindow::closeEvent(QCloseEvent* event)
{
    QQuickView::closeEvent(event);
    Q_EMIT gotWindowClosed();
}

} // namespace Zired::Gui
