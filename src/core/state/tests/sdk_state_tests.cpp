#include "core/state/sdk_state.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calls::ParticipantKeyCommon;
using calls::ParticipantKeyInternal;
using calls::VideoStreamKeyCommon;
using calls::VideoStreamKeyInternal;
using calls::VideoStreamType;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
using calls::signaling::IdType;

constexpr auto kBound = 10s;

struct Response {
    int value = 0;
};
struct ServerError {
    std::string text;
};

template <class Command, class>
struct Callbacks {
    std::function<void(bool)> onSent;
    std::function<void(const Response&)> onResponse;
    std::function<void(const ServerError&)> onError;
};

using Owner = calls::ConversationStateOwner<Callbacks, calls::signaling::GetRoomsCommand, calls::signaling::GetParticipants,
                                            calls::signaling::ChangeMediaSettingsCommand>;

// Keeps every command with its callbacks, as the signaling dispatcher would file them.
struct Outlet {
    struct Sent {
        std::string name;
        std::any command;
        std::function<void(bool)> onSent;
        std::function<void(const Response&)> onResponse;
        std::function<void(const ServerError&)> onError;
    };

    template <class Command>
    int sendAsync(const Command& command, Callbacks<Command, void> callbacks, std::optional<std::chrono::nanoseconds> timeout)
    {
        EXPECT_FALSE(timeout);
        sent.push_back({std::string(Command::kWireName), command, std::move(callbacks.onSent), std::move(callbacks.onResponse),
                        std::move(callbacks.onError)});
        return 0;
    }

    std::vector<Sent> sent;
};

struct Client {
    using SizeCallback = std::function<void(const VideoStreamKeyInternal&, const int&)>;

    void setMicrophoneEnabled(bool on) { journal.push_back(on ? "microphone on" : "microphone off"); }
    void setCameraEnabled(bool on) { journal.push_back(on ? "camera on" : "camera off"); }
    void setFastScreencastEnabled(bool on) { journal.push_back(on ? "fast screencast on" : "fast screencast off"); }
    void setScreencastEnabled(bool on) { journal.push_back(on ? "screencast on" : "screencast off"); }
    void requestPeerUpdate(std::nullptr_t, std::uint16_t flags, const ParticipantKeyInternal& key)
    {
        journal.push_back("peer update " + std::to_string(key.id) + " flags " + std::to_string(flags));
    }
    void eraseParticipant(const ParticipantKeyInternal& key) { journal.push_back("erase " + std::to_string(key.id)); }
    void subscribe(SizeCallback callback) { sizes = std::move(callback); }

    std::vector<std::string> journal;
    SizeCallback sizes;
};

std::atomic<int> g_sizeReports{0};
std::atomic<bool> g_sizeOnInternalQueue{false};

struct Layout {
    struct Entry {
        VideoStreamKeyInternal key;
        int layout = 0;
    };

    Layout(std::size_t limit_, std::function<void(calls::signaling::UpdateDisplayLayoutCommand)> send_)
        : limit(limit_)
        , send(std::move(send_))
    {
    }
    void update(std::vector<Entry> next) { entries = std::move(next); }
    void onSendingAllowed()
    {
        calls::signaling::UpdateDisplayLayoutCommand command;
        for (const auto& entry : entries)
            command.layouts[calls::toString(entry.key)] = std::to_string(entry.layout);
        send(std::move(command));
    }
    void eraseParticipant(const ParticipantKeyInternal& key) { erased.push_back(key); }
    void onStreamSize(const VideoStreamKeyInternal& key, int size)
    {
        sizes.push_back({key, size});
        g_sizeOnInternalQueue = TaskExecutor::getInstanceRef().getInternalQueue()->IsCurrent();
        ++g_sizeReports;
    }

    std::size_t limit;
    std::function<void(calls::signaling::UpdateDisplayLayoutCommand)> send;
    std::vector<Entry> entries;
    std::vector<ParticipantKeyInternal> erased;
    std::vector<Entry> sizes;
};

struct Events {};
struct Metrics {};
struct AppConfig {
    std::uint8_t commonKeyType = 0;
};
struct Features {
    std::size_t layoutLimit = 0;
};

// Asks its owner as the model does, and notes what reaches it.
struct Conversation {
    Conversation(Owner& owner_, Events&, Metrics&)
        : owner(owner_)
    {
    }

    void requestRooms(std::shared_mutex* lockToCheck)
    {
        Callbacks<calls::signaling::GetRoomsCommand, void> callbacks;
        callbacks.onResponse = [this, lockToCheck](const Response& response) {
            responses.push_back(response.value);
            if (lockToCheck) {
                // Held exclusively by this thread: another thread cannot read.
                lockedWhileCalled = !std::async(std::launch::async, [lockToCheck] {
                                         const bool got = lockToCheck->try_lock_shared();
                                         if (got)
                                             lockToCheck->unlock_shared();
                                         return got;
                                     }).get();
            }
            if (response.value == 1)
                requestRooms(nullptr);
        };
        owner.sendAsync(calls::signaling::GetRoomsCommand{}, std::move(callbacks));
    }

    void init(std::string conversationId, const ParticipantKeyInternal& key)
    {
        self = conversationId + " " + std::to_string(key.id);
    }

    ParticipantKeyInternal toInternalKey(const ParticipantKeyCommon& key) const
    {
        return key.isInternal() ? std::get<ParticipantKeyInternal>(key) : ParticipantKeyInternal{};
    }
    calls::MovieKeyInternal toInternalKey(const calls::MovieKeyCommon& key) const
    {
        return key.isInternal() ? std::get<calls::MovieKeyInternal>(key) : calls::MovieKeyInternal{};
    }

    Owner& owner;
    std::vector<int> responses;
    bool lockedWhileCalled = false;
    std::string self;
};

struct Env {
    using Owner = ::Owner;
    using ConversationState = Conversation;
    using MessageDispatcher = Outlet;
    using WebRTCClient = Client;
    using DisplayLayout = Layout;
    using EventDispatcher = Events;
    using MetricsManager = Metrics;
    using ApplicationConfig = AppConfig;
    using FeatureConfig = Features;
    static std::uint8_t commonKeyType(const AppConfig& config) { return config.commonKeyType; }
    static std::size_t displayLayoutLimit(const Features& features) { return features.layoutLimit; }
};

using SDKState = calls::BasicSDKState<Env>;

class SDKStateTest : public testing::Test {
protected:
    SDKStateTest() { TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager)); }
    ~SDKStateTest() override
    {
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    std::shared_ptr<SDKState> make(std::shared_ptr<Client> withClient)
    {
        auto state = std::make_shared<SDKState>(events, outlet, TaskExecutor::getInstanceRef(), std::move(withClient), metrics,
                                                AppConfig{3}, Features{12});
        state->init();
        return state;
    }

    // Runs `work` as a task of the internal queue and waits for it.
    static void onInternal(std::function<void()> work)
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(TaskThread::internal, [&] {
            work();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    Events events;
    Metrics metrics;
    Outlet outlet;
    std::shared_ptr<Client> client = std::make_shared<Client>();
};

TEST_F(SDKStateTest, OwnerOperationsReachTheClientWhenThereIsOne)
{
    auto state = make(client);
    Owner& owner = *state;
    EXPECT_EQ(owner.getCommonKeyType(), 3);
    EXPECT_EQ(state->lockStateShared()->owner.getCommonKeyType(), 3);
    owner.setMicrophoneEnabled(true);
    owner.setCameraEnabled(false);
    owner.setFastScreencastEnabled(true);
    owner.setScreencastEnabled(false);
    owner.requestPeerUpdate(ParticipantKeyInternal(7, IdType::USER));
    onInternal([&] { owner.eraseParticipant(ParticipantKeyInternal(8, IdType::USER)); });
    const std::vector<std::string> expected{"microphone on",         "camera off", "fast screencast on", "screencast off",
                                            "peer update 7 flags 0", "erase 8"};
    EXPECT_EQ(client->journal, expected);
    EXPECT_TRUE(client->sizes);
}

TEST_F(SDKStateTest, WithoutAClientOnlyTheLayoutForgetsAnErasedParticipant)
{
    DefaultLogCapture log;
    auto state = make(nullptr);
    state->setMicrophoneEnabled(true);
    state->requestPeerUpdate(ParticipantKeyInternal(7, IdType::USER));
    onInternal([&] { state->eraseParticipant(ParticipantKeyInternal(8, IdType::USER)); });
    EXPECT_TRUE(client->journal.empty());
    EXPECT_FALSE(client->sizes);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SDKStateTest, OffTheInternalQueueTheCheckReportsAndTheOperationStillRuns)
{
    DefaultLogCapture log;
    auto state = make(client);
    state->eraseParticipant(ParticipantKeyInternal(8, IdType::USER));
    EXPECT_EQ(client->journal, std::vector<std::string>{"erase 8"});
    EXPECT_EQ(log.count("(m_taskExecutor.getInternalQueue())->IsCurrent()"), 1u);
    EXPECT_TRUE(log.contains("eraseParticipant"));
}

TEST_F(SDKStateTest, RequestCallbacksRunUnderTheExclusiveLockAndMayRequestAgain)
{
    auto state = make(client);
    state->lockState()->requestRooms(&state->stateMutex());
    ASSERT_EQ(outlet.sent.size(), 1u);
    EXPECT_EQ(outlet.sent[0].name, "get-rooms");
    // Only what the model gave is wrapped.
    EXPECT_FALSE(outlet.sent[0].onSent);
    EXPECT_FALSE(outlet.sent[0].onError);
    ASSERT_TRUE(outlet.sent[0].onResponse);

    outlet.sent[0].onResponse(Response{1});
    EXPECT_TRUE(state->lockStateShared()->lockedWhileCalled);
    // The follow-up made under the lock is accepted at once.
    ASSERT_EQ(outlet.sent.size(), 2u);
    outlet.sent[1].onResponse(Response{2});
    EXPECT_EQ(state->lockStateShared()->responses, (std::vector<int>{1, 2}));
}

TEST_F(SDKStateTest, CallbacksThatArriveAfterTheStateIsGoneDoNothing)
{
    DefaultLogCapture log;
    auto state = make(client);
    bool sentCalled = false;
    Callbacks<calls::signaling::ChangeMediaSettingsCommand, void> callbacks;
    callbacks.onSent = [&](bool) { sentCalled = true; };
    callbacks.onError = [&](const ServerError&) { sentCalled = true; };
    static_cast<Owner&>(*state).sendAsync(calls::signaling::ChangeMediaSettingsCommand{}, std::move(callbacks));
    ASSERT_EQ(outlet.sent.size(), 1u);
    EXPECT_EQ(outlet.sent[0].name, "change-media-settings");
    state.reset();
    outlet.sent[0].onSent(true);
    outlet.sent[0].onError(ServerError{"late"});
    EXPECT_FALSE(sentCalled);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SDKStateTest, StreamSizesAreHandledOnTheInternalQueueOnlyWhileTheStateLives)
{
    g_sizeReports = 0;
    auto state = make(client);
    const VideoStreamKeyInternal key(ParticipantKeyInternal(5, IdType::USER), VideoStreamType::CAMERA);
    std::thread([&] { client->sizes(key, 640); }).join();
    onInternal([] {});
    EXPECT_EQ(g_sizeReports, 1);
    EXPECT_TRUE(g_sizeOnInternalQueue);
    state.reset();
    // The subscription outlives the state and posts nothing.
    client->sizes(key, 320);
    onInternal([] {});
    EXPECT_EQ(g_sizeReports, 1);
}

TEST_F(SDKStateTest, LayoutsKeepOnlyCompleteKeysAndAreSentWithoutCallbacks)
{
    auto state = make(client);
    const ParticipantKeyInternal five(5, IdType::USER);
    const std::vector<std::pair<VideoStreamKeyCommon, int>> layouts{
        {VideoStreamKeyCommon(VideoStreamKeyInternal(five, VideoStreamType::CAMERA)), 1},
        // A movie stream whose movie converts to id 0.
        {VideoStreamKeyCommon(VideoStreamKeyInternal(five, VideoStreamType::MOVIE)), 2},
        {VideoStreamKeyCommon(VideoStreamKeyInternal(five, VideoStreamType::MOVIE, calls::MovieKeyInternal{9})), 3},
        // A participant that converts to id 0 and kind 0.
        {VideoStreamKeyCommon(VideoStreamKeyInternal(ParticipantKeyInternal{}, VideoStreamType::SCREEN)), 4},
        {VideoStreamKeyCommon{}, 5},
        {VideoStreamKeyCommon(VideoStreamKeyInternal(five, VideoStreamType::CAMERA)), 6},
    };
    onInternal([&] {
        state->updateDisplayLayout(layouts);
        state->onSendingLayoutsUpdateAllowed();
    });
    ASSERT_EQ(outlet.sent.size(), 1u);
    EXPECT_EQ(outlet.sent[0].name, "update-display-layout");
    EXPECT_FALSE(outlet.sent[0].onSent || outlet.sent[0].onResponse || outlet.sent[0].onError);
    const auto command = std::any_cast<calls::signaling::UpdateDisplayLayoutCommand>(outlet.sent[0].command);
    std::vector<std::string> values;
    for (const auto& [key, value] : command.layouts)
        values.push_back(value);
    std::sort(values.begin(), values.end());
    // The two camera entries share one key; merging them is the layout's own business.
    EXPECT_EQ(values, (std::vector<std::string>{"3", "6"}));
}

TEST_F(SDKStateTest, InitialisingTheSelfParticipantReachesTheModel)
{
    auto state = make(client);
    onInternal([&] {
        std::unique_lock lock(state->stateMutex());
        state->lockedInitSelf(std::string("conv"), ParticipantKeyInternal(11, IdType::USER));
    });
    EXPECT_EQ(state->lockStateShared()->self, "conv 11");
}

} // namespace
