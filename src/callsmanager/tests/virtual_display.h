#pragma once

#include <QProcess>

#include <string>

namespace CallsTest {

// An X display for the calls service, on a display number the server picks itself.
class VirtualDisplay {
public:
    bool start()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x720x24"});
        if (!m_server.waitForStarted(10000) || !m_server.waitForReadyRead(10000)) {
            return false;
        }
        m_display = ":" + m_server.readLine().trimmed().toStdString();
        return m_display.size() > 1;
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    const std::string& display() const { return m_display; }

private:
    QProcess m_server;
    std::string m_display;
};

} // namespace CallsTest
