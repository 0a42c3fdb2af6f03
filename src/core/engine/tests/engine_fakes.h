#pragma once

// Neighbours of the session engine for its tests: a transport and a signaling client that keep a
// journal, a conversation state with only what the engine reads, and the engine's other half
// recording what it was asked.

#include "core/engine/session_engine.h"
#include "foundation/lock_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace calls::engine_test {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;

// A thread-safe list of what happened, in order.
class Journal {
public:
    void add(std::string line)
    {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(std::move(line));
        }
        m_added.notify_all();
    }
    // The lines once there are at least `count` of them, or what there is when the bound passed.
    std::vector<std::string> waitForLines(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(m_mutex);
        m_added.wait_for(lock, bound, [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(const std::string& line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::vector<std::string> m_lines;
};

struct FakeTransport {
    bool hasSession = true;
    bool running = false;
    bool master = false;
    Journal journal;

    bool runAsync(std::string name, ParticipantKeyInternal key, const std::vector<api::dozova::IceServer>& iceServers,
                  std::unique_ptr<webrtc::TaskQueueFactory> factory, bool microphone, bool camera)
    {
        journal.add("run " + name + " " + std::to_string(key.id) + " ice " + std::to_string(iceServers.size()) + " mic " +
                    std::to_string(microphone) + " cam " + std::to_string(camera) + (factory ? "" : " no factory"));
        running = hasSession;
        return hasSession;
    }
    bool isRunning() const { return running; }
    void setMaster()
    {
        master = true;
        journal.add("master");
    }
    bool isMaster() const { return master; }
    void setNoiseCancellationState(transport::NoiseCancellationState state)
    {
        journal.add("noise " + std::to_string(static_cast<int>(state)));
    }
    void processRemoteSdp(const ParticipantKeyInternal& key, std::string sdp, const transport::WebRtcSdpOptions&)
    {
        journal.add("offer " + std::to_string(key.id) + " " + sdp);
    }
    void processRemoteAnswer(const ParticipantKeyInternal& key, std::string sdp, const transport::WebRtcSdpOptions&)
    {
        journal.add("answer " + std::to_string(key.id) + " " + sdp);
    }
    void addIceCandidate(const ParticipantKeyInternal& key, std::optional<signaling::IceCandidate> candidate)
    {
        journal.add("candidate " + std::to_string(key.id) + " " + candidate->candidate);
    }
    void removeIceCandidates(std::vector<std::optional<signaling::IceCandidate>> candidates, const ParticipantKeyInternal& key)
    {
        journal.add("remove " + std::to_string(key.id) + " " + std::to_string(candidates.size()));
    }
    void stop()
    {
        running = false;
        journal.add("transport stop");
    }
    void suspendSession() { journal.add("suspend"); }
    void resetTopology(signaling::Topology topology) { journal.add("topology " + std::to_string(static_cast<int>(topology))); }
    void resetPeer(transport::PeerConnectionType type) { journal.add("reset " + std::string(transport::toString(type))); }
    void resetPeer(const ParticipantKeyInternal& key) { journal.add("reset peer " + std::to_string(key.id)); }
    void createConsumerOffer() { journal.add("consumer offer"); }
    void setConsumerAnswer(const std::string& sdp) { journal.add("consumer answer " + sdp); }
    void setProducerOffer(const std::string& sdp, const std::optional<std::string>& session)
    {
        journal.add("producer offer " + sdp + " " + session.value_or("-"));
    }
    void applySettingsUpdate(const signaling::SettingsUpdate&) { journal.add("settings"); }
    void requestPeerUpdate(std::optional<std::int32_t> peerId, const transport::WebRtcSdpOfferOptions&,
                           const ParticipantKeyInternal& key)
    {
        journal.add("peer update " + std::to_string(key.id) + " " + (peerId ? std::to_string(*peerId) : "-"));
    }
};

struct FakeSignalingClient {
    Journal journal;
    bool connectAsync(const signaling::SignalingParams& params, std::int64_t peerId)
    {
        journal.add("connect " + params.endpoint + " peer " + std::to_string(peerId));
        return true;
    }
    void stop() { journal.add("stop"); }
    void join() { journal.add("join"); }
};

struct TransportStartData {
    signaling::Topology topology = signaling::Topology::UNKNOWN;
    ParticipantKeyInternal selfKey;
    std::string conversationId;
};

struct FakeConversationState {
    std::string conversationId;
    ParticipantKeyInternal selfKey;
    std::size_t participants = 0;
    std::int64_t peerId = 0;
    bool microphone = false;
    bool camera = false;

    bool onHold = false;
    bool selfAccepted = false;
    int participantRequests = 0;
    int recordRequests = 0;
    std::optional<signaling::ExternalId> externalId;

    signaling::Topology topology = signaling::Topology::UNKNOWN;
    bool inWaitingHall = false;
    bool connectionConfirmed = false;
    // The wire names of the notifications applied, in order.
    std::vector<std::string> updates;

    TransportStartData getTransportStartData() const { return {topology, selfKey, conversationId}; }
    bool isSelfInWaitingHall() const { return inWaitingHall; }
    bool isConnectionConfirmed() const { return connectionConfirmed; }
    template <class Notification>
    void update(const Notification&)
    {
        updates.emplace_back(Notification::kWireName);
    }
    void update(const signaling::TopologyChanged& message)
    {
        topology = message.topology;
        updates.emplace_back("topology-changed");
    }
    // Shared-lock updates change nothing.
    void update(const signaling::SpeakerChanged&) const {}
    std::size_t participantCount() const { return participants; }
    bool isCallOnHold() const { return onHold; }
    signaling::MediaSettings makeAcceptMediaSettings() const
    {
        signaling::MediaSettings settings;
        settings.isAudioEnabled = microphone;
        settings.isVideoEnabled = camera;
        return settings;
    }
    void markSelfAccepted() { selfAccepted = true; }
    void requestParticipantUpdates() { ++participantRequests; }
    void requestRecordUpdates() { ++recordRequests; }
    void initSelf(const std::string& id, const ParticipantKeyInternal& key, std::int64_t peer,
                  const std::optional<signaling::ExternalId>& external, bool mic, bool cam)
    {
        conversationId = id;
        selfKey = key;
        peerId = peer;
        externalId = external;
        microphone = mic;
        camera = cam;
    }
};

struct ApplicationConfig {
    bool externalIdKindEnabled = false;
    std::optional<signaling::ExternalType> externalIdKind;
};

template <class Transport>
class FakeSDKState {
public:
    using ConversationState = FakeConversationState;

    FakeSDKState(EventDispatcher&, signaling::MessageDispatcher&, common::TaskExecutor&, std::shared_ptr<Transport> transport,
                 metrics::Manager&, const ApplicationConfig&, const FeatureConfig&)
        : transport(std::move(transport))
    {
    }

    void init() { initialised = true; }
    std::shared_mutex& stateMutex() const { return mutex; }
    const std::uint8_t& getCommonKeyType() const { return commonKeyType; }
    void lockedInitSelf(const std::string& id, const ParticipantKeyInternal& key, std::int64_t peer,
                        const std::optional<signaling::ExternalId>& external, bool mic, bool cam, bool, bool)
    {
        conversation.initSelf(id, key, peer, external, mic, cam);
    }
    std_utils::UniqueLockProxy<ConversationState> lockState() { return {conversation, mutex}; }
    std_utils::SharedLockProxy<ConversationState> lockStateShared() const { return {conversation, mutex}; }

    std::shared_ptr<Transport> transport;
    std::uint8_t commonKeyType = 0;
    bool initialised = false;
    mutable std::shared_mutex mutex;
    ConversationState conversation;
};

// What the engine asked of its other half.
inline Journal& part2Journal()
{
    static Journal journal;
    return journal;
}

template <class Engine>
struct FakePart2 {
    static void subscribeJsonMessages(Engine&) { part2Journal().add("subscribeJsonMessages"); }

    // What transport and signaling set-up would leave behind.
    static void attach(Engine& engine, std::shared_ptr<FakeTransport> transport, std::shared_ptr<FakeSignalingClient> signaling)
    {
        engine.m_transport = std::move(transport);
        engine.m_signaling = std::move(signaling);
    }
    static void keepOffer(Engine& engine, DelayedOffer offer) { engine.m_delayedOffer = std::move(offer); }
    static const std::vector<ParticipantKeyInternal>& pendingPeerUpdates(Engine& engine) { return engine.m_pendingPeerUpdates; }
    static bool hasDelayedOffer(Engine& engine) { return engine.m_delayedOffer.has_value(); }
    static void keepIceServers(Engine& engine, std::vector<api::dozova::IceServer> servers)
    {
        engine.m_iceServers = std::move(servers);
    }
};

// The REST flows' parameters come from promises the test fulfils.
struct FakeCallsAPI {
    using Params = api::dozova::ConversationParams;

    boost::future<Params> next(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        promises.emplace_back();
        return promises.back().get_future();
    }
    boost::future<Params> startAsExternal(std::shared_ptr<CallAuthManager>, const std::string& token, bool video,
                                          bool createJoinLink, bool onlyAdmin, std::optional<std::string>,
                                          std::optional<std::vector<std::string>> ids)
    {
        return next("start " + token + " video " + std::to_string(video) + " link " + std::to_string(createJoinLink) + " admin " +
                    std::to_string(onlyAdmin) + " ids " + std::to_string(ids ? ids->size() : 0));
    }
    boost::future<Params> joinAsExternal(std::shared_ptr<CallAuthManager>, const std::string& link, const std::string&,
                                         const FeatureConfig&, bool video)
    {
        return next("join " + link + " video " + std::to_string(video));
    }
    boost::future<Params> joinAsExternalAnon(std::shared_ptr<CallAuthManager>, const std::string& link, const std::string&,
                                             const FeatureConfig&, bool video)
    {
        return next("anon " + link + " video " + std::to_string(video));
    }
    boost::future<Params> handleIncomingCall(std::shared_ptr<CallAuthManager>, const std::string& id, const std::string&,
                                             std::optional<std::string>)
    {
        return next("incoming " + id);
    }
    boost::future<Params> handleConcurrentIncomingCall(std::shared_ptr<CallAuthManager>, const std::string& id,
                                                       const std::string&, std::string)
    {
        return next("concurrent " + id);
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::deque<boost::promise<Params>> promises;
};

struct EncodedParams {
    std::string text;
    std::int32_t size = 0;
};

struct FakeEnv {
    using WebRTCClient = FakeTransport;
    using SignalingClient = FakeSignalingClient;
    using SDKState = FakeSDKState<FakeTransport>;
    using CallsAPI = FakeCallsAPI;
    using ApplicationConfig = engine_test::ApplicationConfig;
    using TransportConfig = int;
    using SignalingConfig = int;
    using EncodedConversationParams = std::string;
    template <class Engine>
    using Part2 = FakePart2<Engine>;

    // A test's parameters text is the conversation's endpoint.
    static std::optional<api::dozova::ConversationParams> readConversationParams(std::string_view text)
    {
        if (text.empty())
            return std::nullopt;
        api::dozova::ConversationParams params;
        params.userId = 1001;
        params.endpoint = std_utils::URL(std::string(text));
        params.isConcurrent = text.find("concurrent") != std::string_view::npos;
        if (text.find("external") != std::string_view::npos)
            params.externalId = "ext-1";
        return params;
    }
    static EncodedParams encodeConversationParams(const api::dozova::ConversationParams& params)
    {
        return {"encoded " + params.endpoint.text(), 7};
    }
    static std::optional<signaling::IceCandidate> toIceCandidate(const signaling::IceCandidate& record, std::string_view)
    {
        if (record.candidate.empty())
            return std::nullopt;
        return record;
    }
};

using Engine = SessionEngine<FakeEnv>;

// Every task posted to the internal queue before this call has run when it returns.
inline void drainInternalQueue()
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    common::TaskExecutor::getInstanceRef().post(common::TaskThread::internal, [done] { done->set_value(); });
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
}

} // namespace calls::engine_test
