#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

// What the service's own requests to the messenger share: their ids and their answer deadlines.

// Ids of one kind of request: the prefix, an underscore and a number counting from 1. Each kind
// keeps one sequence for the whole process, so that no two requests of a kind share an id. Main
// thread only.
class IpcRequestIds {
public:
    explicit IpcRequestIds(QString prefix)
        : m_prefix(std::move(prefix))
    {
    }

    QString next() { return QStringLiteral("%1_%2").arg(m_prefix).arg(++m_counter); }

private:
    QString m_prefix;
    std::uint64_t m_counter = 0;
};

// How long the messenger is given to answer a data request.
inline constexpr std::chrono::milliseconds kIpcAnswerTimeout{4000};

// Calls `expired` once after `timeout` on the context's thread, unless the context is gone first.
using IpcAnswerDeadline = std::function<void(QObject& context, std::chrono::milliseconds timeout, std::function<void()> expired)>;

// The service's deadline: a coarse single-shot timer bound to the context.
void armIpcAnswerDeadline(QObject& context, std::chrono::milliseconds timeout, std::function<void()> expired);
