#pragma once

// What the tests of the SDK contracts share: deadlines the test fires itself and a non-owning
// shared view of an adapter the fixture owns.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ipc/ipc_requests.h"
#include "ipc/ipc_server_adapter.h"

// Collects the answer deadlines a component arms; a test expires them when it chooses.
class ManualDeadlines {
public:
    struct Armed {
        std::chrono::milliseconds timeout;
        std::function<void()> expired;
        QPointer<QObject> context;
    };

    IpcAnswerDeadline deadline()
    {
        return [this](QObject& context, std::chrono::milliseconds timeout, std::function<void()> expired) {
            m_armed.push_back({timeout, std::move(expired), &context});
        };
    }

    // As a timer bound to its context: nothing happens once the context is gone.
    void expire(std::size_t index)
    {
        Armed& armed = m_armed.at(index);
        if (armed.context) {
            armed.expired();
        }
    }

    std::size_t size() const { return m_armed.size(); }
    const Armed& at(std::size_t index) const { return m_armed.at(index); }

private:
    std::vector<Armed> m_armed;
};

// The adapter as the contracts hold it, owned by the fixture.
inline std::shared_ptr<IpcServerAdapter> sharedView(IpcServerAdapter& adapter)
{
    return std::shared_ptr<IpcServerAdapter>(std::shared_ptr<void>(), &adapter);
}
