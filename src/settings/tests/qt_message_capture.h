#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt messages written while it lives (assertion reports of the service layer go there).
class QtMessageCapture {
public:
    QtMessageCapture()
    {
        m_previous = qInstallMessageHandler(&QtMessageCapture::handle);
        current() = this;
    }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    const QStringList& criticals() const { return m_criticals; }

private:
    static QtMessageCapture*& current()
    {
        static QtMessageCapture* instance = nullptr;
        return instance;
    }

    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (QtMessageCapture* capture = current(); capture && type == QtCriticalMsg) {
            capture->m_criticals.append(message);
        }
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_criticals;
};
