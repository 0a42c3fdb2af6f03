#include "engine_fakes.h"

#include "core/engine/product_info.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace calls;
using namespace calls::engine_test;
using calls::common::TaskExecutor;

class SessionEngineTest : public ::testing::Test {
protected:
    SessionEngineTest() { TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager)); }
    ~SessionEngineTest() override
    {
        engine.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    std::shared_ptr<Engine> makeEngine()
    {
        auto made = std::make_shared<Engine>(SessionEngineResources{nullptr, manager, nullptr, nullptr, nullptr});
        made->initDispatchers();
        return made;
    }

    // A set-up engine with a transport and a signaling client.
    void setUpEngine()
    {
        engine = makeEngine();
        FakePart2<Engine>::attach(*engine, transport, signaling);
        engine->initState(ApplicationConfig{}, FeatureConfig{});
    }

    foundation::execution::ExecutionContextManagerSPtr manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeSignalingClient> signaling = std::make_shared<FakeSignalingClient>();
    std::shared_ptr<Engine> engine;
};

TEST_F(SessionEngineTest, SetUpRegistersTheOtherHalfAndWarnsWithoutTransport)
{
    DefaultLogCapture log;
    engine = makeEngine();
    EXPECT_TRUE(part2Journal().contains("subscribeJsonMessages"));
    engine->initState(ApplicationConfig{}, FeatureConfig{});
    ASSERT_TRUE(engine->state());
    EXPECT_TRUE(engine->state()->initialised);
    EXPECT_EQ(log.count("Transport must be initialized to make a call"), 1);
    EXPECT_EQ(log.count("CallsSDK::Impl (" + engine->addressText() + ") created"), 1);
}

TEST_F(SessionEngineTest, ReleaseLogsBothLinesWithoutState)
{
    DefaultLogCapture log;
    engine = makeEngine();
    const auto address = engine->addressText();
    engine.reset();
    EXPECT_EQ(log.count("CallsSDK::Impl (" + address + ") is destroying..."), 1);
    EXPECT_EQ(log.count("CallsSDK::Impl (" + address + ") destroyed"), 1);
}

TEST_F(SessionEngineTest, StepPostedBeforeReleaseDoesNotRun)
{
    engine = makeEngine();
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    TaskExecutor::getInstanceRef().post(common::TaskThread::internal, [opened] { opened.wait(); });
    std::atomic<bool> ran{false};
    engine->post([&ran] { ran = true; });
    engine.reset();
    gate.set_value();
    drainInternalQueue();
    EXPECT_FALSE(ran);
}

TEST_F(SessionEngineTest, ReadyFutureIsContinuedOnTheInternalQueue)
{
    engine = makeEngine();
    auto future = boost::make_ready_future(7);
    std::promise<std::pair<int, bool>> seen;
    engine->then(future, [&seen](boost::future<int> ready) {
        seen.set_value({ready.get(), TaskExecutor::getInstanceRef().getInternalQueue()->IsCurrent()});
    });
    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(result.get(), std::make_pair(7, true));
}

TEST_F(SessionEngineTest, SecondApiAndAuthManagerAreRefused)
{
    DefaultLogCapture log;
    engine = makeEngine();
    auto first = std::make_shared<FakeCallsAPI>();
    engine->setAPI(first);
    engine->setAPI(std::make_shared<FakeCallsAPI>());
    EXPECT_EQ(log.count("API is already initialized"), 1);
    engine->setCallAuthManager(nullptr);
    engine->setCallAuthManager(nullptr);
    EXPECT_EQ(log.count("Auth Manger is already initialized"), 0);
}

TEST_F(SessionEngineTest, TransportRunReappliesNoiseCancellation)
{
    setUpEngine();
    EXPECT_TRUE(engine->runTransport("conv", ParticipantKeyInternal{5, signaling::IdType::USER}, {}, true, false));
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"run conv 5 ice 0 mic 1 cam 0", "noise 1"}));

    transport->hasSession = false;
    EXPECT_FALSE(engine->runTransport("conv", ParticipantKeyInternal{5, signaling::IdType::USER}, {}, true, false));
    EXPECT_EQ(transport->journal.lines().size(), 3u);
}

TEST_F(SessionEngineTest, DelayedStartRunsTheTransportThenAppliesTheOffer)
{
    setUpEngine();
    {
        auto state = engine->lockState();
        state->conversationId = "conv-1";
        state->selfKey = ParticipantKeyInternal{11, signaling::IdType::USER};
    }
    FakePart2<Engine>::keepIceServers(*engine, std::vector<api::dozova::IceServer>(2));
    FakePart2<Engine>::keepOffer(*engine, DelayedOffer{ParticipantKeyInternal{22, signaling::IdType::USER}, "v=0", {}});
    DefaultLogCapture log;
    engine->maybeRunDelayedTransport(true, true);
    drainInternalQueue();
    EXPECT_EQ(transport->journal.lines(),
              (std::vector<std::string>{"run conv-1 11 ice 2 mic 1 cam 1", "noise 1", "offer 22 v=0"}));
    EXPECT_EQ(log.count("Applying the delayed offer."), 1);
    EXPECT_FALSE(FakePart2<Engine>::hasDelayedOffer(*engine));

    // Running already: nothing changes.
    FakePart2<Engine>::keepOffer(*engine, DelayedOffer{ParticipantKeyInternal{22, signaling::IdType::USER}, "v=1", {}});
    engine->maybeRunDelayedTransport(true, true);
    drainInternalQueue();
    EXPECT_EQ(transport->journal.lines().size(), 3u);
    EXPECT_TRUE(FakePart2<Engine>::hasDelayedOffer(*engine));
}

TEST_F(SessionEngineTest, MasterOnlyWithExactlyOneParticipant)
{
    setUpEngine();
    for (const auto& [count, master] : std::vector<std::pair<std::size_t, bool>>{{0, false}, {2, false}, {1, true}}) {
        engine->lockState()->participants = count;
        engine->updateTransportMasterFlag();
        EXPECT_EQ(transport->master, master) << count;
    }
}

TEST_F(SessionEngineTest, SignalingRunNeedsAClient)
{
    DefaultLogCapture log;
    engine = makeEngine();
    engine->runSignaling(signaling::SignalingParams{"", "wss://127.0.0.1:1/ws", std::nullopt}, 3);
    EXPECT_EQ(log.count("Signaling must be initialized"), 1);
    FakePart2<Engine>::attach(*engine, transport, signaling);
    engine->runSignaling(signaling::SignalingParams{"", "wss://127.0.0.1:1/ws", std::nullopt}, 3);
    EXPECT_EQ(signaling->journal.lines(), std::vector<std::string>{"connect wss://127.0.0.1:1/ws peer 3"});
}

TEST(PeerIdTest, OnlyAWholeDecimalNumberIsTaken)
{
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{{"wss://h/ws?peerId=42", 42},
                                                                                 {"wss://h/ws?peerId=12ab", std::nullopt},
                                                                                 {"wss://h/ws?peerId=-", std::nullopt},
                                                                                 {"wss://h/ws", std::nullopt},
                                                                                 {"wss://h/ws?peerId=", std::nullopt}};
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(engine_detail::peerIdOf(std_utils::URL(url)), expected) << url;
}

TEST(FutureValueTest, FailuresBecomeOneErrorText)
{
    std::vector<std::string> texts;
    auto collect = [&texts](const std::string& text) { texts.push_back(text); };

    EXPECT_EQ(getFutureValue<int>(boost::make_ready_future(3), collect), 3);
    EXPECT_FALSE(getFutureValue<int>(boost::make_exceptional_future<int>(std::runtime_error("boom")), collect));
    const boost::system::system_error refused(boost::system::errc::make_error_code(boost::system::errc::connection_refused));
    EXPECT_FALSE(getFutureValue<int>(boost::make_exceptional_future<int>(boost::copy_exception(std::make_exception_ptr(refused))),
                                     collect));
    EXPECT_FALSE(getFutureValue<int>(boost::make_exceptional_future<int>(refused), collect));
    boost::future<int> empty;
    EXPECT_FALSE(getFutureValue<int>(std::move(empty), collect));
    struct NotAnException {};
    EXPECT_FALSE(getFutureValue<int>(boost::make_exceptional_future<int>(NotAnException{}), {}));

    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "boom");
    EXPECT_EQ(texts[1], refused.code().message());
    EXPECT_EQ(texts[2], refused.what());
    EXPECT_FALSE(texts[3].empty());
}

TEST(ProductInfoTest, FeaturesThenMediaInOrder)
{
    ProductInfoProvider provider;
    EXPECT_TRUE(provider.getProducts().empty());
    provider.setFeatureState("IMGUI", true);
    provider.setFeatureState("IMGUI", true);
    provider.setFeatureState("OTHER", false);
    provider.setMediaProducts({"SCREEN", "CAMERA"});
    EXPECT_EQ(provider.getProducts(), (std::vector<std::string>{"IMGUI", "CAMERA", "SCREEN"}));
    provider.setMediaProducts({"CAMERA", "SCREEN"});
    EXPECT_EQ(provider.getProducts(), (std::vector<std::string>{"IMGUI", "CAMERA", "SCREEN"}));
    provider.setFeatureState("IMGUI", false);
    provider.setMediaProducts({"CAMERA", "MICROPHONE"});
    EXPECT_EQ(provider.getProducts(), (std::vector<std::string>{"CAMERA", "MICROPHONE"}));
}

} // namespace
