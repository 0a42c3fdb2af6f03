#pragma once

#include <QQuickView>

class QQmlEngine;

namespace Zired::Gui {

// The window of the call page and, after a call, of the post-call page. Closing it only asks:
// the window stays, and whoever listens decides what the close means.
class CallWindow : public QQuickView {
    Q_OBJECT

public:
    explicit CallWindow(QQmlEngine* engine);

Q_SIGNALS:
    void gotWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The small frameless window that stands in for the call window while the user shares the screen
// or has minimised the call window. It has no title bar, so a left-button drag moves it.
class MiniWindow : public QQuickView {
    Q_OBJECT

public:
    explicit MiniWindow(QQmlEngine* engine);

    bool isDragging() const { return m_dragging; }

Q_SIGNALS:
    void gotWindowClosed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_dragging = false;
};

} // namespace Zired::Gui
