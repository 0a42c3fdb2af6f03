#pragma once

// The adapter with its real RPC server on 127.0.0.1 over mutual TLS, and the messenger's end of the
// link as a real client.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "ipc/ipc_server_adapter_impl.h"
#include "ipc_test_support.h"
#include "rpc/client.h"
#include "test_support/pki.h"

// Collects what a callback of the link receives on the link's own thread.
template <class T>
class Inbox : public std::enable_shared_from_this<Inbox<T>> {
public:
    std::function<void(const T&)> sink()
    {
        return [self = this->shared_from_this()](const T& item) {
            {
                const std::lock_guard lock(self->m_mutex);
                self->m_items.push_back(item);
            }
            self->m_changed.notify_all();
        };
    }

    // Waits without running the main thread's event loop.
    bool waitBlocking(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return m_items.size() >= count; });
    }

    std::size_t size() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    T at(std::size_t index) const
    {
        const std::lock_guard lock(m_mutex);
        return m_items.at(index);
    }

    std::vector<T> items() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<T> m_items;
};

template <class T>
std::shared_ptr<Inbox<T>> makeInbox()
{
    return std::make_shared<Inbox<T>>();
}

class IpcLinkTest : public QtAppTest {
protected:
    IpcLinkTest()
        : m_authority("Service Link Test")
        , m_serverIdentity(m_authority.issueServer())
        , m_clientIdentity(m_authority.issueClient())
    {
    }

    calls::sdk::TlsMaterial serverMaterial() const { return m_authority.tlsMaterial(m_serverIdentity); }

    void createAdapter() { m_adapter = std::make_unique<IpcServerAdapterImpl>(0, false, false, serverMaterial()); }

    void startLink()
    {
        if (!m_adapter) {
            createAdapter();
        }
        m_adapter->start();
        m_client = std::make_unique<calls::sdk::Client>(m_authority.clientConfig(m_clientIdentity, m_adapter->serverPort()));
        m_client->start();
    }

    void TearDown() override
    {
        m_client.reset();
        if (m_adapter) {
            m_adapter->stop();
            m_adapter.reset();
        }
        QtAppTest::TearDown();
    }

    // Sends one request and waits for its answer, letting the main thread run meanwhile.
    template <class Response, class Send>
    Response answerOf(Send send)
    {
        auto inbox = makeInbox<Response>();
        EXPECT_NE(send(inbox->sink()), 0u);
        EXPECT_TRUE(waitFor([&] { return inbox->size() >= 1; }));
        return inbox->size() ? inbox->at(0) : Response{};
    }

    rudiv::test_support::CertificateAuthority m_authority;
    rudiv::test_support::Identity m_serverIdentity;
    rudiv::test_support::Identity m_clientIdentity;
    std::unique_ptr<IpcServerAdapterImpl> m_adapter;
    std::unique_ptr<calls::sdk::Client> m_client;
    QObject m_receiver;
};
