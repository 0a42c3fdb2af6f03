#pragma once

// What the tests of the messenger link share: an application for the main thread's event loop,
// an adapter without a server, recorders of queued signals and the TLS block as the messenger
// writes it.

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QApplication>
#include <QIODevice>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rpc/tls_block.h"
#include "ipc/ipc_server_adapter.h"

// Bounds every wait for an event; loopback answers in milliseconds.
inline constexpr int kEventWaitMs = 10000;

// Gives each test its own application (offscreen, the service's class), so that queued signals
// reach the main thread and windows can exist.
class QtAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "service_tests";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    void TearDown() override { m_app.reset(); }

    template <class Predicate>
    static bool waitFor(Predicate predicate)
    {
        return QTest::qWaitFor(predicate, kEventWaitMs);
    }

private:
    std::unique_ptr<QApplication> m_app;
};

// The adapter's signals without any server behind them.
class SignalOnlyAdapter final : public IpcServerAdapter {
public:
    void start() override {}
    void stop() override {}
};

// What a receiver on the main thread got from one signal, as the application controller would
// receive it: over a queued connection.
template <class... Args>
struct Received {
    std::vector<std::tuple<std::decay_t<Args>...>> calls;
    std::vector<std::thread::id> threads;

    std::size_t size() const { return calls.size(); }
    const auto& at(std::size_t index) const { return calls.at(index); }
};

template <class... Args>
std::shared_ptr<Received<Args...>> receive(IpcServerAdapter& adapter, void (IpcServerAdapter::*signal)(Args...),
                                           QObject& receiver, Qt::ConnectionType type = Qt::QueuedConnection)
{
    auto received = std::make_shared<Received<Args...>>();
    QObject::connect(
        &adapter, signal, &receiver,
        [received](Args... args) {
            received->calls.emplace_back(std::move(args)...);
            received->threads.push_back(std::this_thread::get_id());
        },
        type);
    return received;
}

// A TLS block as the messenger writes it, or damaged: any tag, a stated length other than the
// value's size, another marker.
struct TlsItem {
    qint64 tag;
    QByteArray value;
    qint64 length = -1; // the value's size unless set
};

inline QByteArray tlsBlock(const std::vector<TlsItem>& items, qint64 marker = calls::sdk::kTlsBlockMarker)
{
    calls::sdk::TlsBlockWriter writer(marker);
    for (const TlsItem& item : items) {
        writer.rawItem(item.tag, item.length >= 0 ? item.length : static_cast<qint64>(item.value.size()),
                       std::string_view(item.value.constData(), static_cast<std::size_t>(item.value.size())));
    }
    return QByteArray::fromStdString(writer.bytes());
}
