// Recorded notifications read by the signaling readers and applied to a conversation state owned by
// a real SDK state; the events are taken where the layers above take them, on the external queue.

#include "core/auth/impl_base.h"
#include "core/signaling/message_io.h"
#include "core/state/conversation_state.h"
#include "core/state/sdk_state.h"
#include "state_fixture.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace {

using namespace calls;
using namespace std::chrono_literals;
using common::TaskExecutor;
using common::TaskThread;

constexpr auto kBound = 20s;

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sample(const std::string& name)
{
    const std::string shared = std::string(SIGNALING_SAMPLES) + "/";
    auto text = readFile(shared + "state/" + name);
    return text.empty() ? readFile(shared + name) : text;
}

struct Outlet {
    template <class Command>
    int sendAsync(const Command& command, signaling::CommandCallbacks<Command, void> callbacks,
                  std::optional<std::chrono::nanoseconds>)
    {
        std::lock_guard lock(mutex);
        sent.emplace_back(std::string(Command::kWireName), std::any(callbacks.onResponse));
        (void)command;
        return 0;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::any>> sent;
};

struct Client {
    void setMicrophoneEnabled(bool on) { journal.push_back(on ? "microphone on" : "microphone off"); }
    void setCameraEnabled(bool on) { journal.push_back(on ? "camera on" : "camera off"); }
    void setFastScreencastEnabled(bool) {}
    void setScreencastEnabled(bool) {}
    void requestPeerUpdate(std::nullptr_t, std::uint16_t, const ParticipantKeyInternal& key)
    {
        journal.push_back("peer " + toString(key));
    }
    void eraseParticipant(const ParticipantKeyInternal& key) { journal.push_back("erase " + toString(key)); }
    template <class Callback>
    void subscribe(Callback)
    {
    }
    std::vector<std::string> journal;
};

struct Layout {
    struct Entry {
        VideoStreamKeyInternal key;
        int layout = 0;
    };
    Layout(std::size_t, std::function<void(signaling::UpdateDisplayLayoutCommand)>) {}
    void update(std::vector<Entry>) {}
    void onSendingAllowed() {}
    void eraseParticipant(const ParticipantKeyInternal&) {}
    template <class Size>
    void onStreamSize(const VideoStreamKeyInternal&, const Size&)
    {
    }
};

struct Config {
    std::uint8_t keyKind = 0;
};

struct Env {
    using Owner = ConversationStateOwnerBase;
    using ConversationState = calls::ConversationState;
    using MessageDispatcher = Outlet;
    using WebRTCClient = Client;
    using DisplayLayout = Layout;
    using EventDispatcher = calls::EventDispatcher;
    using MetricsManager = metrics::Manager;
    using ApplicationConfig = Config;
    using FeatureConfig = Config;
    static std::uint8_t commonKeyType(const Config& config) { return config.keyKind; }
    static std::size_t displayLayoutLimit(const Config&) { return 4; }
};

using SDKState = BasicSDKState<Env>;

class ConversationSamplesTest : public ::testing::Test, protected state_test::ExecutorScope {
protected:
    ConversationSamplesTest()
    {
        subscribe<events::ParticipantUpdated>();
        subscribe<events::ParticipantUpdateBatch>();
        subscribe<events::ParticipantLeft>();
        subscribe<events::CallConnected>();
        subscribe<events::ConversationOptionsUpdated>();
        subscribe<events::ConversationMuteStatesUpdated>();
        subscribe<events::FeatureSetChanged>();
        subscribe<events::FeatureRolesChanged>();
        subscribe<events::RoomsUpdated>();
        subscribe<events::RoomsActivated>();
        subscribe<events::RoomsDeleted>();
        subscribe<events::MovieInfoUpdated>();
        subscribe<events::ParticipantPinned>();
        subscribe<events::RecordStarted>();
        subscribe<events::RecordStopped>();
        subscribe<events::MediaDisabled>();
        subscribe<events::AcceptedByOther>();
        state = std::make_shared<SDKState>(dispatcher, outlet, TaskExecutor::getInstanceRef(), std::make_shared<Client>(), hub,
                                           Config{}, Config{});
        state->init();
        onInternal([&] {
            std::unique_lock lock(state->stateMutex());
            state->lockedInitSelf("conv-7f3a", ParticipantKeyInternal(1001, signaling::IdType::USER), 501, std::nullopt, true,
                                  false, false, false);
        });
    }

    template <class Event>
    void subscribe()
    {
        dispatcher.subscribe<Event>(TaskThread::external, [this](const Event& event) {
            auto name = EventDispatcher::typeName<Event>();
            std::lock_guard lock(mutex);
            delivered.emplace_back(name.substr(name.rfind(':') + 1), std::any(event));
        });
    }

    static void onInternal(const std::function<void()>& work)
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(TaskThread::internal, [&] {
            work();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }

    // Reads the text as the receiving side does and applies what it reads under the exclusive lock.
    template <class Message>
    bool apply(const std::string& name)
    {
        const auto message = signaling::readMessage(sample(name));
        const auto typed = std::dynamic_pointer_cast<const Message>(message);
        if (!typed)
            return false;
        onInternal([&] { state->lockState()->update(*typed); });
        return true;
    }

    // Every delivery so far, once the external queue has run what was published before.
    std::vector<std::string> deliveredNames()
    {
        std::promise<void> drained;
        TaskExecutor::getInstanceRef().post(TaskThread::external, [&] { drained.set_value(); });
        EXPECT_EQ(drained.get_future().wait_for(kBound), std::future_status::ready);
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto& [name, event] : delivered)
            names.push_back(name);
        return names;
    }
    template <class Event>
    std::vector<Event> deliveredOf()
    {
        deliveredNames();
        std::lock_guard lock(mutex);
        std::vector<Event> result;
        for (const auto& [name, event] : delivered) {
            if (const auto* typed = std::any_cast<Event>(&event))
                result.push_back(*typed);
        }
        return result;
    }
    void clearDelivered()
    {
        deliveredNames();
        std::lock_guard lock(mutex);
        delivered.clear();
    }

    DefaultLogCapture logs;
    std::shared_ptr<ImplBase> engine = std::make_shared<ImplBase>();
    EventDispatcher dispatcher{engine, TaskExecutor::getInstanceRef()};
    metrics::Manager hub;
    Outlet outlet;
    std::shared_ptr<SDKState> state;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::any>> delivered;
};

ParticipantKeyInternal user(std::int64_t id) { return {id, signaling::IdType::USER}; }

TEST_F(ConversationSamplesTest, TheTwoPartyConnectionLoadsTheConversation)
{
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.json"));
    const auto names = deliveredNames();
    EXPECT_EQ(names.front(), "ConversationOptionsUpdated");
    EXPECT_NE(std::find(names.begin(), names.end(), "CallConnected"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "FeatureRolesChanged"), names.end());

    const auto view = state->lockStateShared();
    EXPECT_TRUE(view->isConnected());
    EXPECT_EQ(view->participantCount(), 2u);
    EXPECT_EQ(view->topology(), signaling::Topology::DIRECT);
    EXPECT_EQ(view->options().size(), 2u);
    // The record lists features per role; the table holds roles per feature.
    EXPECT_EQ(view->featuresPerRole().at(signaling::Feature::RECORD).size(), 2u);
    const auto* remote = view->findParticipant(user(2002));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->participant().muteStates->AUDIO, signaling::MuteState::MUTE);
    // The sample puts the local participant into room 3.
    EXPECT_EQ(view->getSelfData().roomAssignment().id, 3);
    EXPECT_TRUE(view->getSelfData().roomAssignment().inRoom);
    EXPECT_TRUE(view->rooms().contains(3));
}

TEST_F(ConversationSamplesTest, JoinsLeavesRolesAndABrokenSampleInTurn)
{
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.json"));
    clearDelivered();

    ASSERT_TRUE(apply<signaling::ParticipantJoined>("notification.participant-joined.json"));
    ASSERT_TRUE(apply<signaling::RolesChanged>("notification.roles-changed.json"));
    ASSERT_TRUE(apply<signaling::Hungup>("notification.hungup.json"));
    EXPECT_FALSE(apply<signaling::ParticipantJoined>("invalid.participant-joined.nested-missing-state.json"));
    EXPECT_FALSE(apply<signaling::RolesChanged>("invalid.roles-changed.missing-participant.json"));

    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"ParticipantUpdated", "ParticipantUpdated", "ParticipantLeft"}));
    const auto joined = deliveredOf<events::ParticipantUpdated>();
    EXPECT_TRUE(joined.back().isAdmin);
    const auto left = deliveredOf<events::ParticipantLeft>();
    EXPECT_EQ(left.back().key, ParticipantKeyCommon(user(2002)));
    EXPECT_EQ(left.back().reason, signaling::HangupReason::HUNGUP);

    const auto view = state->lockStateShared();
    EXPECT_EQ(view->participantCount(), 2u);
    EXPECT_NE(view->findParticipant(user(3003)), nullptr);
    EXPECT_EQ(view->toInternalKey(ParticipantKeyCommon(ParticipantKeyExternal("ext-1", signaling::ExternalType::ANONYM))),
              user(3003));
}

TEST_F(ConversationSamplesTest, FiveHundredParticipantsArriveInOneBatch)
{
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.500-participants.json"));
    const auto batches = deliveredOf<events::ParticipantUpdateBatch>();
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.front().size(), 499u);
    const auto view = state->lockStateShared();
    EXPECT_EQ(view->participantCount(), 500u);
    EXPECT_EQ(view->muteStates().VIDEO, signaling::MuteState::MUTE_PERMANENT);
    // Movie sharing is kept for admins and creators; the camera is muted for everybody.
    const auto* regular = view->findParticipant(user(5001));
    ASSERT_NE(regular, nullptr);
    EXPECT_FALSE(view->isMediaAllowed(*regular, signaling::MediaOption::MOVIE_SHARING));
    EXPECT_FALSE(view->isMediaAllowed(*regular, signaling::MediaOption::VIDEO));
    EXPECT_TRUE(view->isMediaAllowed(*view->findParticipant(user(5050)), signaling::MediaOption::MOVIE_SHARING));
    EXPECT_EQ(view->toInternalKey(ParticipantKeyCommon(ParticipantKeyExternal("ext-11", signaling::ExternalType::RURUD))),
              user(5011));
}

TEST_F(ConversationSamplesTest, ALaterRecordRemovesWhoItNoLongerLists)
{
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.500-participants.json"));
    clearDelivered();
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.rooms.json"));
    const auto left = deliveredOf<events::ParticipantLeft>();
    EXPECT_EQ(left.size(), 499u);
    const auto names = deliveredNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "ParticipantPinned"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "RecordStarted"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "MovieInfoUpdated"), names.end());

    const auto view = state->lockStateShared();
    EXPECT_EQ(view->participantCount(), 3u);
    EXPECT_EQ(view->pinnedParticipant(), user(2002));
    EXPECT_EQ(view->rooms().size(), 2u);
    EXPECT_EQ(view->movies().size(), 1u);
    EXPECT_EQ(view->rooms().at(3).muteStates.VIDEO, signaling::MuteState::MUTE);
    const auto* member = view->findParticipant(user(3003));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->roomAssignment().id, 3);
    EXPECT_TRUE(view->rooms().at(3).participants.contains(user(3003)));
}

TEST_F(ConversationSamplesTest, RoomsMutesAndRecordsFollowTheirNotifications)
{
    ASSERT_TRUE(apply<signaling::Connection>("notification.connection.rooms.json"));
    clearDelivered();
    ASSERT_TRUE(apply<signaling::RoomUpdated>("notification.room-updated.json"));
    ASSERT_TRUE(apply<signaling::MuteParticipant>("notification.mute-participant.all.json"));
    ASSERT_TRUE(apply<signaling::RecordStopped>("notification.record-stopped.json"));
    EXPECT_FALSE(apply<signaling::PinParticipant>("invalid.pin-participant.missing-participant.json"));

    const auto rooms = deliveredOf<events::RoomsUpdated>();
    ASSERT_FALSE(rooms.empty());
    EXPECT_EQ(rooms.front().rooms.front().name, "Room three");
    const auto stopped = deliveredOf<events::RecordStopped>();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped.front().movieId, 4040);
    EXPECT_EQ(stopped.front().stopInitiator, std::optional(ParticipantKeyCommon(user(1001))));

    const auto view = state->lockStateShared();
    EXPECT_EQ(view->muteStates().AUDIO, signaling::MuteState::MUTE_PERMANENT);
    EXPECT_EQ(view->findParticipant(user(2002))->roomAssignment().id, 3);
    EXPECT_FALSE(view->recordInfo());
    // Listed media are judged without the role exemption: the local creator's microphone goes off.
    EXPECT_FALSE(view->localMedia().requested[0]);
    const auto disabled = deliveredOf<events::MediaDisabled>();
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled.front().muteStates.AUDIO, signaling::MuteState::MUTE_PERMANENT);
    EXPECT_EQ(disabled.front().adminKey, std::optional(ParticipantKeyCommon(user(2002))));
}

} // namespace
