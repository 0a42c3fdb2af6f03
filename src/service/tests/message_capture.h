#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the Qt messages written while it lives, by type.
class MessageCapture {
public:
    MessageCapture()
    {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        std::lock_guard lock(mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList all(QtMsgType type) const
    {
        std::lock_guard lock(mutex());
        QStringList result;
        for (const auto& [messageType, text] : m_messages) {
            if (messageType == type) {
                result << text;
            }
        }
        return result;
    }
    bool has(QtMsgType type, const QString& part) const
    {
        for (const QString& text : all(type)) {
            if (text.contains(part)) {
                return true;
            }
        }
        return false;
    }
    bool hasCritical(const QString& part) const { return has(QtCriticalMsg, part); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard lock(mutex());
        if (current()) {
            current()->m_messages.push_back({type, text});
        }
    }
    static std::recursive_mutex& mutex()
    {
        static std::recursive_mutex instance;
        return instance;
    }
    static MessageCapture*& current()
    {
        static MessageCapture* instance = nullptr;
        return instance;
    }

    QtMessageHandler m_previous = nullptr;
    std::vector<std::pair<QtMsgType, QString>> m_messages;
};
