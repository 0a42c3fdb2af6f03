#include "core/transport/binary_message_dispatcher.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace calls::transport;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
using namespace std::chrono_literals;

namespace {

std::vector<char> speakerChanged(int speaker)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack(SpeakerChanged::typeId);
    packer.pack(speaker);
    return {buffer.data(), buffer.data() + buffer.size()};
}

class BinaryMessageDispatcherTest : public testing::Test {
protected:
    ~BinaryMessageDispatcherTest() override
    {
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    // Waits until everything posted to the internal queue before now has run.
    static void drainInternal()
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(TaskThread::internal, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    // Before the dispatcher, which keeps the executor.
    const bool m_executorMade = [this] {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        return true;
    }();
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    MessageDispatcher m_dispatcher{m_owner, TaskExecutor::getInstanceRef()};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;

    void record(std::string what)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(what));
    }
};

} // namespace

TEST_F(BinaryMessageDispatcherTest, SubscribersRunInOrderOnTheirThreads)
{
    DefaultLogCapture log;
    const auto* internal = TaskExecutor::getInstanceRef().getInternalQueue();
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::internal, [&](const SpeakerChanged& m) {
        record((internal->IsCurrent() ? "internal " : "elsewhere ") + std::to_string(m.speaker));
    });
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::internal,
                                           [&](const SpeakerChanged& m) { record("second " + std::to_string(m.speaker)); });
    m_dispatcher.subscribe<IDMappings>(TaskThread::immediate, [&](const IDMappings&) { record("immediate"); });

    // Holds the internal queue, so that the immediate subscriber visibly runs first.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    TaskExecutor::getInstanceRef().post(TaskThread::internal, [opened] { opened.wait(); });
    m_dispatcher.handleMessage(speakerChanged(17), true);
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack(IDMappings::typeId);
    packer.pack_map(0);
    m_dispatcher.handleMessage({buffer.data(), buffer.data() + buffer.size()}, true);
    {
        // The immediate subscriber has run inside handleMessage.
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(m_calls, std::vector<std::string>{"immediate"});
    }
    gate.set_value();
    drainInternal();
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"immediate", "internal 17", "second 17"}));
    EXPECT_EQ(log.count("Calling 'SpeakerChanged' binary message receive internal callback"), 2u);
    EXPECT_TRUE(log.contains("Calling 'IDMappings' binary message receive immediate callback"));
}

TEST_F(BinaryMessageDispatcherTest, AThrowingCallbackIsLoggedAndTheNextStillRuns)
{
    DefaultLogCapture log;
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::internal,
                                           [](const SpeakerChanged&) { throw std::runtime_error("no room"); });
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::internal, [&](const SpeakerChanged&) { record("after"); });
    m_dispatcher.handleMessage(speakerChanged(1), false);
    drainInternal();
    drainInternal();
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_calls, std::vector<std::string>{"after"});
    EXPECT_TRUE(log.contains("On 'SpeakerChanged' binary message receive internal callback: no room"));
}

TEST_F(BinaryMessageDispatcherTest, NothingRunsOnceTheOwnerIsGone)
{
    DefaultLogCapture log;
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::internal, [&](const SpeakerChanged&) { record("ran"); });
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    // Holds the queue until the owner is gone, so the receive task runs after it.
    TaskExecutor::getInstanceRef().post(TaskThread::internal, [opened] { opened.wait(); });
    m_dispatcher.handleMessage(speakerChanged(1), true);
    m_owner.reset();
    gate.set_value();
    drainInternal();
    std::lock_guard lock(m_mutex);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(log.contains("Calling 'SpeakerChanged' binary message receive internal callback"));
}

TEST_F(BinaryMessageDispatcherTest, BadBuffersAndUnsubscribedKindsAreDropped)
{
    DefaultLogCapture log;
    m_dispatcher.subscribe<SpeakerChanged>(TaskThread::immediate, [&](const SpeakerChanged&) { record("ran"); });
    auto cut = speakerChanged(100000);
    cut.pop_back();
    m_dispatcher.handleMessage(cut, true);
    m_dispatcher.handleMessage({0x03}, true);
    m_dispatcher.handleMessage({char(0xff), 0x03}, true);
    m_dispatcher.handleMessage({0x09, 0x01}, true);
    m_dispatcher.handleMessage({0x07, char(0x80)}, true);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(log.contains("On binary message parse: insufficient bytes"));
    EXPECT_TRUE(log.contains("On 'SpeakerChanged' binary message deserialization: 'speaker' field not found"));
    EXPECT_TRUE(log.contains("On binary message deserialization: 'type' field is missing or invalid"));
    EXPECT_TRUE(log.contains("Deserialized generic binary message"));
    EXPECT_TRUE(log.contains("Deserialized 'ParticipantSourcesUpdate' binary message\n{\"type\":7,\"sources\":{}}"));
}

TEST_F(BinaryMessageDispatcherTest, AHandlerGivenAnotherKindRunsNothing)
{
    DefaultLogCapture log;
    MessageDispatcher::MessageHandler<SpeakerChanged> handler(m_dispatcher);
    handler.add(TaskThread::immediate, {m_owner, [&](const SpeakerChanged&) { record("ran"); }});
    handler.handleAsync(std::make_shared<AudioActivity>());
    handler.handleAsync(nullptr);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(log.count("(msgCast)"), 2u);
}

TEST_F(BinaryMessageDispatcherTest, DebugOffLeavesOneInfoLineWithoutTheText)
{
    DefaultLogCapture log;
    log.setLevel(spdlog::level::info);
    m_dispatcher.handleMessage(speakerChanged(5), true);
    EXPECT_EQ(log.texts(spdlog::level::info), std::vector<std::string>{"Deserialized 'SpeakerChanged' binary message"});
}
