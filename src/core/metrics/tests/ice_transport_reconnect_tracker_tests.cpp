#include "core/metrics/ice_transport_reconnect_tracker.h"

#include "core/auth/impl_base.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using calls::transport::IceTransportReconnectTracker;
using State = webrtc::PeerConnectionInterface::IceConnectionState;

namespace {

class IceTransportReconnectTrackerTest : public testing::Test {
protected:
    IceTransportReconnectTrackerTest()
    {
        m_dispatcher.subscribe<calls::events::IceTransportReconnectStats>(
            calls::common::TaskThread::immediate, [this](const calls::events::IceTransportReconnectStats& event) {
                std::lock_guard lock(m_mutex);
                m_kinds.push_back(event.kind);
            });
    }
    ~IceTransportReconnectTrackerTest() override
    {
        calls::common::TaskExecutor::closeInstance();
        calls::common::TaskExecutor::resetInstance();
    }

    std::vector<std::int32_t> emitted(std::initializer_list<State> states)
    {
        for (const auto state : states) {
            m_tracker.onIceConnectionChange(state);
        }
        std::lock_guard lock(m_mutex);
        return std::exchange(m_kinds, {});
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(1);
    bool m_executorCreated = [this] {
        calls::common::TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        return true;
    }();
    std::shared_ptr<calls::ImplBase> m_engine = std::make_shared<calls::ImplBase>();
    calls::EventDispatcher m_dispatcher{m_engine, calls::common::TaskExecutor::getInstanceRef()};
    IceTransportReconnectTracker m_tracker{m_dispatcher};
    std::mutex m_mutex;
    std::vector<std::int32_t> m_kinds;
};

} // namespace

TEST_F(IceTransportReconnectTrackerTest, LossAndRecoveryOfTheTransport)
{
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(emitted({State::kIceConnectionNew, State::kIceConnectionChecking, State::kIceConnectionConnected}), V{});
    EXPECT_EQ(emitted({State::kIceConnectionDisconnected, State::kIceConnectionCompleted, State::kIceConnectionConnected}),
              (V{2, 1}));
    EXPECT_EQ(emitted({State::kIceConnectionDisconnected, State::kIceConnectionDisconnected, State::kIceConnectionFailed,
                       State::kIceConnectionClosed, State::kIceConnectionConnected}),
              (V{2, 2, 1}));
    EXPECT_EQ(emitted({State::kIceConnectionConnected}), V{});
}

TEST_F(IceTransportReconnectTrackerTest, SuspendedChangesAreIgnored)
{
    using V = std::vector<std::int32_t>;
    {
        IceTransportReconnectTracker::Suspension suspended(m_tracker);
        EXPECT_EQ(emitted({State::kIceConnectionDisconnected}), V{});
    }
    EXPECT_EQ(emitted({State::kIceConnectionConnected}), V{}) << "the suspended loss did not count";

    EXPECT_EQ(emitted({State::kIceConnectionDisconnected}), V{2});
    {
        IceTransportReconnectTracker::Suspension suspended(m_tracker);
        EXPECT_EQ(emitted({State::kIceConnectionConnected}), V{});
    }
    EXPECT_EQ(emitted({State::kIceConnectionConnected}), V{1}) << "still reconnecting after the suspension";
}
