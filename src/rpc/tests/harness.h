#pragma once

// In-process ends of the link on 127.0.0.1 and a way to wait for what arrives on them.

#include "rpc/bootstrap.h"
#include "rpc/client.h"
#include "rpc/server.h"
#include "test_support/pki.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rudiv::rpc::test {

// Bounds every wait; loopback answers in milliseconds, so only a fault reaches it.
inline constexpr auto kWait = std::chrono::seconds(10);

// Collects what a callback receives, with the thread it ran on.
template <class T>
class Inbox : public std::enable_shared_from_this<Inbox<T>> {
public:
    static std::shared_ptr<Inbox> make() { return std::make_shared<Inbox>(); }

    std::function<void(const T&)> sink()
    {
        return [self = this->shared_from_this()](const T& item) { self->put(item); };
    }

    void put(const T& item)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_items.push_back(item);
            m_threads.push_back(std::this_thread::get_id());
        }
        m_changed.notify_all();
    }

    // True once `count` items have arrived.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_items.size() >= count; });
    }

    // The first item (from `from` on) that `match` accepts, waiting for it.
    template <class Match>
    std::optional<T> waitUntil(Match match)
    {
        std::unique_lock lock(m_mutex);
        std::optional<T> found;
        m_changed.wait_for(lock, kWait, [&] {
            for (const T& item : m_items) {
                if (match(item)) {
                    found = item;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<T> items() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items;
    }

    T at(std::size_t index) const
    {
        const std::lock_guard lock(m_mutex);
        return m_items.at(index);
    }

    std::size_t size() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    std::thread::id threadOf(std::size_t index) const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads.at(index);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<T> m_items;
    std::vector<std::thread::id> m_threads;
};

// A flag another thread raises; waited for with the bound.
class Flag {
public:
    void raise()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }

    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_raised; });
    }

    bool raised() const
    {
        const std::lock_guard lock(m_mutex);
        return m_raised;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// Captured by a callback: raises its flag when the last copy of the callback is destroyed.
class ReleaseProbe {
public:
    explicit ReleaseProbe(std::shared_ptr<Flag> flag)
        : m_flag(std::move(flag))
    {
    }
    ~ReleaseProbe() { m_flag->raise(); }

private:
    std::shared_ptr<Flag> m_flag;
};

// A service end and a messenger end over mutual TLS, both started.
class LinkTest : public ::testing::Test {
protected:
    LinkTest()
        : m_authority("Link Test")
        , m_serverIdentity(m_authority.issueServer())
        , m_clientIdentity(m_authority.issueClient())
    {
    }

    calls::sdk::Config serverConfig() const { return m_authority.serverConfig(m_serverIdentity); }
    calls::sdk::Config clientConfig() const { return m_authority.clientConfig(m_clientIdentity, m_server->getPort()); }

    void makeServer() { m_server = std::make_unique<calls::sdk::Server>(serverConfig()); }

    // Subscribers go before start, as the service does.
    template <class Event>
    std::shared_ptr<Inbox<Event>> listen()
    {
        auto inbox = Inbox<Event>::make();
        m_server->subscribe(std::function<void(const Event&)>(inbox->sink()));
        return inbox;
    }

    void startLink()
    {
        if (!m_server)
            makeServer();
        m_server->start();
        m_client = makeClient(clientConfig());
    }

    std::unique_ptr<calls::sdk::Client> makeClient(const calls::sdk::Config& config) const
    {
        auto client = std::make_unique<calls::sdk::Client>(config);
        client->start();
        return client;
    }

    void TearDown() override
    {
        m_client.reset();
        m_server.reset();
    }

    test_support::CertificateAuthority m_authority;
    test_support::Identity m_serverIdentity;
    test_support::Identity m_clientIdentity;
    std::unique_ptr<calls::sdk::Server> m_server;
    std::unique_ptr<calls::sdk::Client> m_client;
};

// Sends one request and waits for its answer.
template <class Response, class Send>
Response answerOf(Send send)
{
    auto inbox = Inbox<Response>::make();
    EXPECT_NE(send(inbox->sink()), 0u);
    EXPECT_TRUE(inbox->waitFor(1));
    return inbox->size() ? inbox->at(0) : Response{};
}

} // namespace rudiv::rpc::test
