#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

#include "store_log_capture.h"

// Adds the Qt log's critical lines to what StoreLogCapture keeps (warnings and assertion reports).
class ManagerLogCapture : public StoreLogCapture {
public:
    ManagerLogCapture()
    {
        instance() = this;
        m_previousHandler = qInstallMessageHandler(&ManagerLogCapture::handle);
    }
    ~ManagerLogCapture()
    {
        qInstallMessageHandler(m_previousHandler);
        instance() = nullptr;
    }

    // Critical lines of the Qt log that contain `part`.
    int countLines(const QString& part) const { return static_cast<int>(m_criticals.filter(part).size()); }

    // Assertion reports ("Assertion failed ["message" ](expression) location") of this expression
    // and, when given, this message.
    int countAsserts(const std::string& expression, const std::string& message = {}) const
    {
        int count = 0;
        for (const std::string& line : asserts()) {
            const bool expressionMatches = line.find("(" + expression + ")") != std::string::npos;
            const bool messageMatches = message.empty() || line.find('"' + message + '"') != std::string::npos;
            count += expressionMatches && messageMatches ? 1 : 0;
        }
        return count;
    }

private:
    static ManagerLogCapture*& instance()
    {
        static ManagerLogCapture* current = nullptr;
        return current;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        ManagerLogCapture* capture = instance();
        if (!capture) {
            return;
        }
        if (type == QtCriticalMsg) {
            capture->m_criticals.append(message);
        }
        if (capture->m_previousHandler) {
            capture->m_previousHandler(type, context, message);
        }
    }

    QtMessageHandler m_previousHandler = nullptr;
    QStringList m_criticals;
};
