#pragma once

#include <QApplication>

#include <functional>

namespace Zired {

// The service's one application object. The service is a child process of the messenger: a quit
// request from the desktop, a window or Qt never ends it, it only runs the quit handler.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    void setQuitEventHandler(std::function<void()> handler);

    bool event(QEvent* event) override;

    // Loads the service's fonts and makes the first one the application font.
    void setApplicationFont();

private:
    void runQuitHandler();

    std::function<void()> m_quitHandler;
};

} // namespace Zired
