#pragma once

// The call session engine: the one object behind the calls core facade that runs a call from its
// start to its end. It owns the REST API client, the signaling client with its dispatcher, the
// WebRTC transport with its data-channel dispatcher, the SDK state with the conversation state, the
// event dispatcher through which every result reaches the application, and the call's metrics.
//
// Threads: the public operations run on the facade's thread. Whatever changes the call's progress
// or the conversation runs on the common executor's internal queue, posted or continued there and
// guarded by the engine's weak self-reference (post, then). The conversation state is reached only
// under the SDK state's lock, never held across a transport call, a command hand-over, a publish of
// the engine's own or endCall.
//
// Built over `Env`, which names the neighbours (tests give fakes):
//   SDKState          BasicSDKState-like, made with std::make_shared(events, signalingDispatcher,
//                     executor, transport, metrics, applicationConfig, features); init(),
//                     lockState(), lockStateShared(), stateMutex(), getCommonKeyType(),
//                     lockedInitSelf(conversationId, selfKey, peerId, externalId, microphone, camera,
//                     screencast, fastScreencast) under the exclusive lock
//   SDKState::ConversationState, under the lock: getTransportStartData() (.selfKey,
//                     .conversationId), participantCount(), isCallOnHold(), makeAcceptMediaSettings()
//                     (the own media settings with the local media state), markSelfAccepted()
//                     (publishes the own update), requestParticipantUpdates(), requestRecordUpdates()
//   CallsAPI          startAsExternal, joinAsExternal, joinAsExternalAnon, handleIncomingCall,
//                     handleConcurrentIncomingCall giving boost::future<api::dozova::ConversationParams>
//   WebRTCClient      runAsync, isRunning, setMaster, setNoiseCancellationState, processRemoteSdp,
//                     processRemoteAnswer, addIceCandidate, removeIceCandidates, stop, suspendSession
//   SignalingClient   connectAsync(signaling::SignalingParams, peerId), stop(), join()
//   ApplicationConfig with externalIdKindEnabled and externalIdKind
//   TransportConfig, SignalingConfig, EncodedConversationParams
//   readConversationParams(std::string_view) -> std::optional<api::dozova::ConversationParams>
//   encodeConversationParams(const api::dozova::ConversationParams&) -> {text, size}
//   toIceCandidate(const signaling::IceCandidate&, std::string_view context) -> the transport's
//                     candidate, empty when it does not parse
//   Part2<Engine>     the engine's other half, static operations over the engine (a friend):
//                     subscribeJsonMessages(Engine&); and, where used, initTransport,
//                     createSignalingClient, prepareToRunTransport, resumeCall, executeDelayedCommand

#include "core/auth/impl_base.h"
#include "core/engine/future_value.h"
#include "core/engine/product_info.h"
#include "core/events/calls_event_dispatcher.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_executor.h"
#include "core/exec/task_queue.h"
#include "core/metrics/eventual_metrics.h"
#include "core/metrics/metrics_manager.h"
#include "core/metrics/sdk_metrics.h"
#include "core/signaling/delayed_commands_queue.h"
#include "core/signaling/message_dispatcher.h"
#include "core/transport/binary_message_dispatcher.h"
#include "core/transport/webrtc_client_config.h"
#include "core/signaling/notifications.h"
#include "core/types/call_auth.h"
#include "core/types/transport_error.h"
#include "core/types/config/feature_config.h"
#include "foundation/assert.h"
#include "foundation/safe_handler.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace circles {
class MainMemoryPool;
}

namespace calls {

// What the facade hands the engine when it creates it.
struct SessionEngineResources {
    std::shared_ptr<circles::MainMemoryPool> memoryPool;
    foundation::execution::ExecutionContextManagerSPtr executionContextManager;
    std::shared_ptr<SdkMetrics> sdkMetrics;
    std::shared_ptr<transport::VideoCodecFactoriesBuilder> codecFactoriesBuilder;
    // The audio filter library is not on this platform; whatever stands for it is kept alive here.
    std::shared_ptr<void> audioFilter;
};

// A remote offer that arrived while the transport did not run.
struct DelayedOffer {
    ParticipantKeyInternal sender;
    std::string sdp;
    transport::WebRtcSdpOptions options;
};

// 0 not sent, 1 send failed, 2 sent.
enum class AcceptState : std::int32_t { notSent = 0, sendFailed = 1, sent = 2 };

namespace engine_detail {

std::shared_ptr<circles::MainMemoryPool> defaultMemoryPool();
// The engine's identity in its log lines.
std::string addressText(const void* engine);
// The "peerId" query parameter when it is one whole decimal 64-bit number.
std::optional<std::int64_t> peerIdOf(const std_utils::URL& endpoint);
// "0[63]" and the 64 bits of the process's CPU affinity mask from bit 0 up; all '0' here.
std::string processMaskText();

// The "capabilities" a participant announces: hexadecimal text of a signed 32-bit number.
inline std::optional<std::int32_t> capabilitiesOf(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value, 16);
    if (error != std::errc{} || at != end)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// How a server error ends the call.
struct EndingError {
    signaling::HangupReason reason;
    transport::errors::server::Ws error;
    bool sendHangup;
    // Ignored once "connection" confirmed the call since the link came up.
    bool unlessConfirmed;
};

template <class ServerError>
constexpr EndingError endingErrorOf()
{
    using signaling::HangupReason;
    using Ws = transport::errors::server::Ws;
    if constexpr (std::is_same_v<ServerError, signaling::ConversationNotFound>)
        return {HangupReason::KILLED, Ws::ConversationNotFound, false, false};
    else if constexpr (std::is_same_v<ServerError, signaling::ParticipantNotFound>)
        return {HangupReason::SOCKET_CLOSED, Ws::ParticipantNotFound, false, true};
    else if constexpr (std::is_same_v<ServerError, signaling::IllegalConversationState>)
        return {HangupReason::SOCKET_CLOSED, Ws::IllegalConversationState, false, false};
    else if constexpr (std::is_same_v<ServerError, signaling::IllegalParticipantState>)
        return {HangupReason::SOCKET_CLOSED, Ws::IllegalParticipantState, false, true};
    else if constexpr (std::is_same_v<ServerError, signaling::InvalidToken>)
        return {HangupReason::FAILED, Ws::InvalidToken, true, false};
    else if constexpr (std::is_same_v<ServerError, signaling::NoCall>)
        return {HangupReason::FAILED, Ws::NoCall, true, false};
    else if constexpr (std::is_same_v<ServerError, signaling::CallUnfeasible>)
        return {HangupReason::FAILED, Ws::CallUnfeasible, true, false};
    else {
        static_assert(std::is_same_v<ServerError, signaling::ServiceUnavailable>, "not a call-ending server error");
        return {HangupReason::FAILED, Ws::ServiceUnavailable, true, false};
    }
}

} // namespace engine_detail

template <class Env>
class SessionEngine final : public ImplBase {
public:
    using SDKState = typename Env::SDKState;
    using ConversationState = typename SDKState::ConversationState;
    using CallsAPI = typename Env::CallsAPI;
    using WebRTCClient = typename Env::WebRTCClient;
    using SignalingClient = typename Env::SignalingClient;
    using ApplicationConfig = typename Env::ApplicationConfig;
    using TransportConfig = typename Env::TransportConfig;
    using SignalingConfig = typename Env::SignalingConfig;
    using EncodedConversationParams = typename Env::EncodedConversationParams;
    using Part2 = typename Env::template Part2<SessionEngine>;
    friend Part2;

    using SignalingDispatcherPtr = std::unique_ptr<signaling::MessageDispatcher, void (*)(signaling::MessageDispatcher*)>;
    using BinDispatcherPtr = std::unique_ptr<transport::MessageDispatcher, void (*)(transport::MessageDispatcher*)>;

    // Through std::make_shared only; the process-wide task executor must exist.
    explicit SessionEngine(SessionEngineResources resources);
    ~SessionEngine() override;

    // Set-up, in the facade's init order: dispatchers and handlers, features, API, (signaling and
    // transport), state.
    void initDispatchers();
    void setFeatures(const FeatureConfig& features);
    void setAPI(std::shared_ptr<CallsAPI> api);
    void setCallAuthManager(std::shared_ptr<CallAuthManager> manager);
    void initState(const ApplicationConfig& applicationConfig, const FeatureConfig& features);
    void setAnonymToken(const std::string& token) { m_anonymToken = token; }

    EventDispatcher& eventDispatcher() { return *m_eventDispatcher; }
    signaling::MessageDispatcher& signalingDispatcher() { return *m_signalingDispatcher; }
    transport::MessageDispatcher& binMessageDispatcher() { return *m_binMessageDispatcher; }
    const std::shared_ptr<SDKState>& state() const { return m_state; }
    const std::shared_ptr<WebRTCClient>& transport() const { return m_transport; }
    const std::shared_ptr<SignalingClient>& signalingClient() const { return m_signaling; }
    metrics::Manager& metricsManager() { return *m_metricsManager; }
    ProductInfoProvider& productInfo() { return *m_productInfo; }

    // Signaling and transport start.
    void runSignaling(const signaling::SignalingParams& params, std::int64_t peerId);
    bool runTransport(std::string conversationId, ParticipantKeyInternal selfKey,
                      const std::vector<api::dozova::IceServer>& iceServers, bool microphone, bool camera);
    void maybeRunDelayedTransport(bool microphone, bool camera);
    void updateTransportMasterFlag();

    // Call start and join flows. The REST ones continue on the internal queue; every one ends in
    // doInitCall, CallInitFailure or ConcurrentCall.
    void startFast(std::string_view callId, std::optional<std::string_view> joinLink, std::string_view params, bool microphone,
                   bool camera);
    void joinFast(std::string_view callId, std::string_view params, std::string_view joinLink, bool microphone, bool camera);
    void startAsExternal(bool createJoinLink, std::optional<std::string_view> payload,
                         const std::vector<std::string>& externalIds, bool microphone, bool camera, bool onlyAdminCanShareMovie);
    void createAsExternal(std::optional<std::string_view> payload);
    void joinAsExternal(std::string_view joinLink, bool microphone, bool camera);
    void joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera);
    void handleIncomingCall(std::string_view callId, std::optional<EncodedConversationParams> params, bool microphone,
                            bool camera, bool accept);
    void handleConcurrentIncomingCall(std::string_view callId, EncodedConversationParams params, bool microphone, bool camera);
    void doInitCall(const api::dozova::ConversationParams& params, bool microphone, bool camera, bool fullInit,
                    bool transportNow);

    // Accepting an incoming call: the put-off transport start, then "accept-call".
    void acceptIncomingCall(bool microphone, bool camera);
    void doAcceptIncomingCall();
    void onAcceptCallResponse();

    // The one end of every call; acts once. Publishes EndOfCall once.
    void endCall(signaling::HangupReason reason, std::optional<std::string> message, transport::errors::TransportError error,
                 bool sendHangup);
    // Stops the signaling client, then the transport, then waits for the signaling thread. Never on
    // the signaling thread.
    void stopSignalingAndTransport();
    // The transport session goes; its runtime configuration stays for a resume.
    void stopTransport();
    // Hands the transport its session with every engine service; false without a transport configuration.
    bool prepareToRunTransport() { return Part2::prepareToRunTransport(*this); }
    // The core's set-up, before any call: the signaling client, then the transport with its WebRTC
    // threads and the codec builder.
    void createSignalingClient(const SignalingConfig& config) { Part2::createSignalingClient(*this, config); }
    void initTransport(const TransportConfig& config) { Part2::initTransport(*this, config); }
    // The user takes the call back from hold.
    void resumeCall() { Part2::resumeCall(*this); }
    // Sends the oldest command held back in the waiting hall.
    void executeDelayedCommand() { Part2::executeDelayedCommand(*this); }
    // A chat message to everybody, or to one participant.
    void sendChatMessage(signaling::JsonValue message, const std::optional<ParticipantKeyCommon>& recipient)
    {
        Part2::sendChatMessage(*this, std::move(message), recipient);
    }

    // Conversation re-delivery to the application.
    void requestParticipantUpdates();
    void requestRecordUpdates();

    // Signaling handlers, on the internal queue. Most hand the message to the conversation state.
    template <class Notification>
    void applyUpdate(const Notification& message);
    template <class Notification>
    void applySharedUpdate(const Notification& message);
    void onTransmittedData(const signaling::TransmittedData& message);
    void onTopologyChanged(const signaling::TopologyChanged& message);
    void onReallocCon(const signaling::ReallocCon& message);
    void onParticipantJoined(const signaling::ParticipantJoined& message);
    void onAcceptedCall(const signaling::AcceptedCall& message);
    void onHungup(const signaling::Hungup& message);
    void onRecover(const signaling::RecoverResponse& message);
    void onSettingsUpdate(const signaling::SettingsUpdate& message);
    void onConsumerAnswered(const signaling::ConsumerAnswered& message);
    void onProducerUpdated(const signaling::ProducerUpdated& message);
    void onJoinLinkChanged(const signaling::JoinLinkChanged& message);
    void onParticipantsLimitReached(const signaling::ParticipantsLimitReached& message);
    void onClosedConversation(const signaling::ClosedConversation& message);
    void onConversationEnded(const signaling::ConversationEnded& message);
    void onObsoleteClient(const signaling::ObsoleteClient& message);
    // The server errors that end the call with a fixed reason; some only before "connection".
    template <class ServerError>
    void onCallEndingError(const ServerError& message);

    // Deferred steps: run later on the internal queue, only while the engine lives.
    template <class F>
    void post(F&& step);
    template <class T, class F>
    void then(boost::future<T>& future, F&& continuation);
    // A posted step under the exclusive lock; nothing without a state.
    template <class F>
    void changeStateLater(F change);

    // The conversation state under the SDK state's lock; never nest them.
    auto lockState() { return m_state->lockState(); }
    auto lockStateShared() const { return m_state->lockStateShared(); }

    std::string addressText() const { return engine_detail::addressText(this); }

private:
    std::optional<api::dozova::ConversationParams> getInitFuture(boost::future<api::dozova::ConversationParams> future);
    // The REST flows: parameters, then the flow's own step on the internal queue.
    template <class Step>
    void continueInit(boost::future<api::dozova::ConversationParams> future, Step step);
    std::optional<api::dozova::ConversationParams> readFastParams(std::string_view text, const std::string& callId,
                                                                  std::optional<std::string> joinLink);
    void continueJoin(boost::future<api::dozova::ConversationParams> future, bool microphone, bool camera,
                      std::string_view context);
    void handleConcurrentCall(const api::dozova::ConversationParams& params, std::string_view context);
    ParticipantKeyCommon makeCommonSelfKey(const ParticipantKeyInternal& key,
                                           const std::optional<signaling::ExternalId>& externalId);
    void publishEndOfCall(signaling::HangupReason reason, std::optional<std::string> message, bool hangupSent);

    // Declaration order is destruction order reversed: see the destructor.
    foundation::execution::ExecutionContextManagerSPtr m_executionContextManager;
    std::shared_ptr<webrtc::TaskQueueFactory> m_taskQueueFactory;
    std::shared_ptr<circles::MainMemoryPool> m_memoryPool;
    common::TaskExecutor& m_commonExecutor;
    std::unique_ptr<EventDispatcher> m_eventDispatcher;
    SignalingDispatcherPtr m_signalingDispatcher{nullptr, [](signaling::MessageDispatcher* d) { delete d; }};
    BinDispatcherPtr m_binMessageDispatcher{nullptr, [](transport::MessageDispatcher* d) { delete d; }};
    std::shared_ptr<transport::VideoCodecFactoriesBuilder> m_codecFactoriesBuilder;
    std::shared_ptr<void> m_audioFilter;
    FeatureConfig m_features;
    std::optional<TransportConfig> m_transportConfig;
    std::shared_ptr<SDKState> m_state;
    std::shared_ptr<CallsAPI> m_api;
    // What the signaling client reports its metrics through; it outlives the client.
    std::shared_ptr<void> m_signalingMetrics;
    std::shared_ptr<SignalingClient> m_signaling;
    std::shared_ptr<WebRTCClient> m_transport;
    std::shared_ptr<CallAuthManager> m_callAuthManager;
    std::string m_anonymToken;
    std::atomic<transport::NoiseCancellationState> m_noiseCancellationState{transport::NoiseCancellationState::ENABLED};
    std::atomic<bool> m_realtimeAsrRequested{false};
    std::vector<ParticipantKeyInternal> m_pendingPeerUpdates;
    std::minstd_rand0 m_random;
    std::uniform_int_distribution<std::int64_t> m_peerIdDistribution{0, std::numeric_limits<std::int64_t>::max()};
    std::shared_ptr<SdkMetrics> m_sdkMetrics;
    std::unordered_map<std::string, calls::tasks::TaskQueuePtr> m_taskQueues;
    std::shared_ptr<ProductInfoProvider> m_productInfo;
    std::shared_ptr<metrics::Manager> m_metricsManager;
    bool m_externalLogsEnabled = false;
    std::optional<signaling::ExternalType> m_externalIdKind;
    std::atomic<bool> m_callEnded{false};
    std::atomic<AcceptState> m_acceptSent{AcceptState::notSent};
    std::vector<api::dozova::IceServer> m_iceServers;
    std::optional<DelayedOffer> m_delayedOffer;
    std::unique_ptr<signaling::DelayedCommandsQueue> m_delayedCommands;
    // EndOfCall went out; the hang-up's send result and its one-second fallback race for it.
    std::atomic<bool> m_endOfCallPublished{false};
};

// ---------------------------------------------------------------------------------------------
// Construction and set-up.

template <class Env>
SessionEngine<Env>::SessionEngine(SessionEngineResources resources)
    : m_executionContextManager(std::move(resources.executionContextManager))
    , m_taskQueueFactory(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_executionContextManager))
    , m_memoryPool(resources.memoryPool ? std::move(resources.memoryPool) : engine_detail::defaultMemoryPool())
    , m_commonExecutor(common::TaskExecutor::getInstanceRef())
    , m_codecFactoriesBuilder(std::move(resources.codecFactoriesBuilder))
    , m_audioFilter(std::move(resources.audioFilter))
    , m_sdkMetrics(std::move(resources.sdkMetrics))
    , m_productInfo(std::make_shared<ProductInfoProvider>())
    , m_metricsManager(std::make_shared<metrics::Manager>())
    , m_delayedCommands(std::make_unique<signaling::DelayedCommandsQueue>())
{
    spdlog::info("CallsSDK::Impl ({}) created", addressText());
    std::random_device device("default");
    const auto seed = device() % 2147483647u;
    m_random.seed(seed == 0 ? 1 : seed);
    std::weak_ptr<SdkMetrics> metrics = m_sdkMetrics;
    m_metricsManager->addMetricConsumer(std::make_unique<CallInitMetric>(metrics));
    m_metricsManager->addMetricConsumer(std::make_unique<FirstMediaReceivedMetric>(metrics));
    m_metricsManager->addMetricConsumer(std::make_unique<FirstMediaSentMetric>(metrics));
    m_metricsManager->addMetricConsumer(std::make_unique<VideoEncoderChangedMetric>(metrics));
    m_metricsManager->addMetricConsumer(std::make_unique<SwitchP2pRelayMetric>(metrics));
    m_metricsManager->addEvent(metrics::FlatEvent::SESSION_CREATED, 0);
}

template <class Env>
SessionEngine<Env>::~SessionEngine()
{
    spdlog::info("CallsSDK::Impl ({}) is destroying...", addressText());
    m_taskQueues.clear();
    spdlog::info("CallsSDK::Impl ({}) destroyed", addressText());
    // The members go in reverse order: the delayed commands first, the transport before the
    // signaling client before the API, the data-channel dispatcher before the signaling one before
    // the event dispatcher.
}

template <class Env>
void SessionEngine<Env>::initDispatchers()
{
    m_eventDispatcher = std::make_unique<EventDispatcher>(weak_from_this(), m_commonExecutor);
    m_signalingDispatcher.reset(new signaling::MessageDispatcher(weak_from_this(), m_commonExecutor));
    m_binMessageDispatcher.reset(new transport::MessageDispatcher(std::weak_ptr<const void>(weak_from_this()), m_commonExecutor));
    Part2::subscribeJsonMessages(*this);
}

template <class Env>
void SessionEngine<Env>::setFeatures(const FeatureConfig& features)
{
    m_features = features;
}

template <class Env>
void SessionEngine<Env>::initState(const ApplicationConfig& applicationConfig, const FeatureConfig& features)
{
    if (!m_transport)
        spdlog::warn("Transport must be initialized to make a call");
    if (applicationConfig.externalIdKindEnabled)
        m_externalIdKind = applicationConfig.externalIdKind;
    m_state = std::make_shared<SDKState>(*m_eventDispatcher, *m_signalingDispatcher, m_commonExecutor, m_transport,
                                         *m_metricsManager, applicationConfig, features);
    m_state->init();
}

template <class Env>
void SessionEngine<Env>::setAPI(std::shared_ptr<CallsAPI> api)
{
    if (m_api) {
        CALLS_ASSERT_MSG(!m_api, "API is already initialized");
        return;
    }
    m_api = std::move(api);
}

template <class Env>
void SessionEngine<Env>::setCallAuthManager(std::shared_ptr<CallAuthManager> manager)
{
    if (m_callAuthManager) {
        CALLS_ASSERT_MSG(!m_callAuthManager, "Auth Manger is already initialized");
        return;
    }
    m_callAuthManager = manager;
    if (m_sdkMetrics && m_callAuthManager)
        m_sdkMetrics->setCallAuthManager(std::move(manager));
}

// ---------------------------------------------------------------------------------------------
// Deferred steps.

template <class Env>
template <class F>
void SessionEngine<Env>::post(F&& step)
{
    m_commonExecutor.post(common::TaskThread::internal, [weak = weak_from_this(), step = std::forward<F>(step)]() mutable {
        if (const auto self = weak.lock())
            step();
    });
}

template <class Env>
template <class T, class F>
void SessionEngine<Env>::then(boost::future<T>& future, F&& continuation)
{
    m_commonExecutor.then(
        future, common::TaskThread::internal,
        [weak = weak_from_this(), continuation = std::forward<F>(continuation)](boost::future<T> ready) mutable {
            if (const auto self = weak.lock())
                continuation(std::move(ready));
        });
}

// ---------------------------------------------------------------------------------------------
// Signaling and transport start.

template <class Env>
void SessionEngine<Env>::runSignaling(const signaling::SignalingParams& params, std::int64_t peerId)
{
    if (!m_signaling) {
        CALLS_ASSERT_MSG(m_signaling, "Signaling must be initialized");
        return;
    }
    m_signaling->connectAsync(params, peerId);
}

template <class Env>
bool SessionEngine<Env>::runTransport(std::string conversationId, ParticipantKeyInternal selfKey,
                                      const std::vector<api::dozova::IceServer>& iceServers, bool microphone, bool camera)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return false;
    }
    auto factory = std::make_unique<calls::tasks::SharedProxyFactory>(m_taskQueueFactory);
    const bool run =
        m_transport->runAsync(std::move(conversationId), selfKey, iceServers, std::move(factory), microphone, camera);
    if (run)
        m_transport->setNoiseCancellationState(m_noiseCancellationState.load());
    return run;
}

template <class Env>
void SessionEngine<Env>::maybeRunDelayedTransport(bool microphone, bool camera)
{
    post([this, microphone, camera] {
        if (!m_transport || m_transport->isRunning())
            return;
        ParticipantKeyInternal selfKey;
        std::string conversationId;
        {
            auto state = lockState();
            auto start = state->getTransportStartData();
            selfKey = start.selfKey;
            conversationId = std::move(start.conversationId);
        }
        auto iceServers = std::exchange(m_iceServers, {});
        const bool runTransportResult = runTransport(std::move(conversationId), selfKey, iceServers, microphone, camera);
        CALLS_ASSERT(runTransportResult);
        if (m_delayedOffer) {
            spdlog::info("Applying the delayed offer.");
            auto offer = std::move(*m_delayedOffer);
            m_delayedOffer.reset();
            m_transport->processRemoteSdp(offer.sender, std::move(offer.sdp), offer.options);
        }
    });
}

template <class Env>
void SessionEngine<Env>::updateTransportMasterFlag()
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    std::size_t count = 0;
    {
        auto state = lockStateShared();
        count = state->participantCount();
    }
    if (count == 1)
        m_transport->setMaster();
}

// ---------------------------------------------------------------------------------------------
// Call start and join flows.

template <class Env>
std::optional<api::dozova::ConversationParams>
SessionEngine<Env>::getInitFuture(boost::future<api::dozova::ConversationParams> future)
{
    return getFutureValue<api::dozova::ConversationParams>(std::move(future), [this](const std::string& text) {
        m_eventDispatcher->template publish<events::CallInitFailure>(events::CallInitFailure{text});
    });
}

template <class Env>
template <class Step>
void SessionEngine<Env>::continueInit(boost::future<api::dozova::ConversationParams> future, Step step)
{
    then(future, [this, step = std::move(step)](boost::future<api::dozova::ConversationParams> ready) mutable {
        if (auto params = getInitFuture(std::move(ready)))
            step(std::move(*params));
    });
}

template <class Env>
void SessionEngine<Env>::continueJoin(boost::future<api::dozova::ConversationParams> future, bool microphone, bool camera,
                                      std::string_view context)
{
    continueInit(std::move(future), [this, microphone, camera, context](api::dozova::ConversationParams params) {
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        m_metricsManager->addEventWithExtra(metrics::FlatEvent::CALL_STARTED, metrics::CallDirection::join);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of {}()", addressText(), context);
        doInitCall(params, microphone, camera, true, true);
    });
}

// Parameters that do not read end the flow as a failed start.
template <class Env>
std::optional<api::dozova::ConversationParams>
SessionEngine<Env>::readFastParams(std::string_view text, const std::string& callId, std::optional<std::string> joinLink)
{
    auto read = Env::readConversationParams(text);
    if (!read) {
        m_eventDispatcher->template publish<events::CallInitFailure>(events::CallInitFailure{"Invalid conversation parameters"});
        return std::nullopt;
    }
    read->conversationId = callId;
    read->joinLink = std::move(joinLink);
    return read;
}

template <class Env>
void SessionEngine<Env>::startFast(std::string_view callId, std::optional<std::string_view> joinLink, std::string_view params,
                                   bool microphone, bool camera)
{
    if (spdlog::should_log(spdlog::level::debug))
        spdlog::debug("CallsSDK::Impl::startFast() callId: {}, Params : {}", callId, params);
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    m_transport->setMaster();
    post([this, callId = std::string(callId), joinLink = joinLink ? std::optional<std::string>(*joinLink) : std::nullopt,
          text = std::string(params), microphone, camera] {
        auto read = readFastParams(text, callId, joinLink);
        if (!read)
            return;
        if (read->isConcurrent.value_or(false)) {
            handleConcurrentCall(*read, "startFast");
            return;
        }
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of startFast()", addressText());
        doInitCall(*read, microphone, camera, true, true);
    });
}

template <class Env>
void SessionEngine<Env>::joinFast(std::string_view callId, std::string_view params, std::string_view joinLink, bool microphone,
                                  bool camera)
{
    if (spdlog::should_log(spdlog::level::debug))
        spdlog::debug("CallsSDK::Impl::joinFast() callId: {}, Params : {}", callId, params);
    post([this, callId = std::string(callId), joinLink = std::string(joinLink), text = std::string(params), microphone, camera] {
        auto read = readFastParams(text, callId, joinLink);
        if (!read)
            return;
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        m_metricsManager->addEventWithExtra(metrics::FlatEvent::CALL_STARTED, metrics::CallDirection::join);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of joinFast()", addressText());
        doInitCall(*read, microphone, camera, true, true);
    });
}

template <class Env>
void SessionEngine<Env>::startAsExternal(bool createJoinLink, std::optional<std::string_view> payload,
                                         const std::vector<std::string>& externalIds, bool microphone, bool camera,
                                         bool onlyAdminCanShareMovie)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    auto future = m_api->startAsExternal(m_callAuthManager, m_anonymToken, camera, createJoinLink, onlyAdminCanShareMovie,
                                         payload ? std::optional<std::string>(*payload) : std::nullopt,
                                         externalIds.empty() ? std::nullopt : std::optional(externalIds));
    m_transport->setMaster();
    continueInit(std::move(future), [this, microphone, camera](api::dozova::ConversationParams params) {
        if (params.isConcurrent.value_or(false)) {
            handleConcurrentCall(params, "startAsExternal");
            return;
        }
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of startAsExternal()", addressText());
        doInitCall(params, microphone, camera, true, true);
    });
}

template <class Env>
void SessionEngine<Env>::createAsExternal(std::optional<std::string_view> payload)
{
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    auto future = m_api->startAsExternal(m_callAuthManager, m_anonymToken, false, true, false,
                                         payload ? std::optional<std::string>(*payload) : std::nullopt, std::nullopt);
    continueInit(std::move(future), [this](api::dozova::ConversationParams params) {
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of createAsExternal()", addressText());
        doInitCall(params, false, false, false, true);
    });
}

template <class Env>
void SessionEngine<Env>::joinAsExternal(std::string_view joinLink, bool microphone, bool camera)
{
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    continueJoin(m_api->joinAsExternal(m_callAuthManager, std::string(joinLink), m_anonymToken, m_features, camera), microphone,
                 camera, "joinAsExternal");
}

template <class Env>
void SessionEngine<Env>::joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera)
{
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    continueJoin(m_api->joinAsExternalAnon(m_callAuthManager, std::string(joinLink), m_anonymToken, m_features, camera),
                 microphone, camera, "joinAsExternalAnonym");
}

template <class Env>
void SessionEngine<Env>::handleIncomingCall(std::string_view callId, std::optional<EncodedConversationParams> params,
                                            bool microphone, bool camera, bool accept)
{
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    auto future = m_api->handleIncomingCall(m_callAuthManager, std::string(callId), m_anonymToken, std::move(params));
    continueInit(std::move(future), [this, microphone, camera, accept](api::dozova::ConversationParams read) {
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of handleIncomingCall()", addressText());
        doInitCall(read, microphone, camera, true, accept);
        if (accept)
            acceptIncomingCall(microphone, camera);
    });
}

template <class Env>
void SessionEngine<Env>::handleConcurrentIncomingCall(std::string_view callId, EncodedConversationParams params, bool microphone,
                                                      bool camera)
{
    if (!m_api) {
        CALLS_ASSERT_MSG(m_api, "API must be initialized");
        return;
    }
    auto future = m_api->handleConcurrentIncomingCall(m_callAuthManager, std::string(callId), m_anonymToken, std::move(params));
    continueInit(std::move(future), [this, microphone, camera](api::dozova::ConversationParams read) {
        m_metricsManager->addEvent(metrics::FlatEvent::CALL_INIT, 0);
        spdlog::info("CallsSDK::Impl ({}) is going to doInitCall() in context of handleConcurrentIncomingCall()", addressText());
        doInitCall(read, microphone, camera, true, true);
        acceptIncomingCall(microphone, camera);
    });
}

template <class Env>
void SessionEngine<Env>::handleConcurrentCall(const api::dozova::ConversationParams& params, std::string_view context)
{
    spdlog::info("CallsSDK::Impl ({}) is going to handle concurrent call in context of {}()", addressText(), context);
    if (!params.externalId) {
        CALLS_ASSERT_MSG(params.externalId, "expected ConversationParams::externalId to be non-empty");
        return;
    }
    auto encoded = Env::encodeConversationParams(params);
    m_eventDispatcher->template publish<events::ConcurrentCall>(
        events::ConcurrentCall{params.conversationId, std::move(encoded.text), encoded.size});
}

template <class Env>
ParticipantKeyCommon SessionEngine<Env>::makeCommonSelfKey(const ParticipantKeyInternal& key,
                                                           const std::optional<signaling::ExternalId>& externalId)
{
    const auto kind = m_state->getCommonKeyType();
    ParticipantKeyExternal external(externalId ? externalId->id : std::string(),
                                    externalId ? externalId->type : signaling::ExternalType::UNKNOWN, key.deviceIdx);
    switch (kind) {
    case 0:
        return ParticipantKeyCommon(key);
    case 1:
        return ParticipantKeyCommon(std::move(external));
    case 2:
        return ParticipantKeyCommon(parseParticipantIdText(external));
    default:
        return ParticipantKeyCommon();
    }
}

template <class Env>
void SessionEngine<Env>::doInitCall(const api::dozova::ConversationParams& params, bool microphone, bool camera, bool fullInit,
                                    bool transportNow)
{
    const ParticipantKeyInternal selfKey(params.userId, signaling::IdType::USER, params.deviceIdx);
    std::optional<signaling::ExternalId> externalId;
    if (params.externalId)
        externalId = signaling::ExternalId{*params.externalId, m_externalIdKind.value_or(signaling::ExternalType::UNKNOWN)};
    const auto commonKey = makeCommonSelfKey(selfKey, externalId);
    // A user id of 0 names nobody, whatever the key kind says.
    if (fullInit && (!isValid(commonKey) || params.userId == 0)) {
        m_eventDispatcher->template publish<events::CallInitFailure>(events::CallInitFailure{"Invalid ID"});
        return;
    }
    const auto peerId = engine_detail::peerIdOf(params.endpoint).value_or(m_peerIdDistribution(m_random));
    {
        std::unique_lock lock(m_state->stateMutex());
        if (fullInit)
            m_state->lockedInitSelf(params.conversationId, selfKey, peerId, externalId, microphone, camera, false, false);
        else
            m_state->lockedInitSelf(params.conversationId, selfKey, peerId, externalId, false, false, false, false);
    }
    const signaling::SignalingParams signalingParams{params.clientType, params.endpoint.text(), params.extraTexts};
    if (!fullInit) {
        runSignaling(signalingParams, peerId);
        m_eventDispatcher->template publish<events::CallParamsSuccess>(events::CallParamsSuccess{params.conversationId});
        return;
    }
    if (transportNow) {
        const bool runTransportResult = runTransport(params.conversationId, selfKey, params.iceServers, microphone, camera);
        CALLS_ASSERT(runTransportResult);
    } else {
        m_iceServers = params.iceServers;
    }
    runSignaling(signalingParams, peerId);
    m_eventDispatcher->template publish<events::CallInitSuccess>(events::CallInitSuccess{commonKey, params.conversationId});
    m_eventDispatcher->template publish<events::JoinLinkChanged>(events::JoinLinkChanged{params.joinLink});
}

// ---------------------------------------------------------------------------------------------
// Accepting an incoming call.

template <class Env>
void SessionEngine<Env>::acceptIncomingCall(bool microphone, bool camera)
{
    if (m_acceptSent.load() != AcceptState::notSent) {
        spdlog::warn("Command to accept an incoming call has being sent, ignore");
        return;
    }
    maybeRunDelayedTransport(microphone, camera);
    m_metricsManager->addEventWithExtra(metrics::FlatEvent::CALL_STARTED, metrics::CallDirection::incoming);
    doAcceptIncomingCall();
    requestParticipantUpdates();
    requestRecordUpdates();
}

template <class Env>
void SessionEngine<Env>::doAcceptIncomingCall()
{
    signaling::AcceptCallCommand command;
    {
        auto state = lockStateShared();
        command.mediaSettings = state->makeAcceptMediaSettings();
    }
    signaling::CommandCallbacks<signaling::AcceptCallCommand, void> callbacks;
    callbacks.onSent = [this](bool sent) {
        if (sent)
            return;
        spdlog::warn("Failed to send a command to accept an incoming call");
        m_acceptSent = AcceptState::sendFailed;
    };
    callbacks.onResponse = [this](const signaling::AcceptCallResponse&) { onAcceptCallResponse(); };
    callbacks.onError = [this](const signaling::Error& error) {
        spdlog::warn("Failed to accept an incoming call: {}", error.message.value_or(""));
        m_acceptSent = AcceptState::notSent;
        endCall(signaling::HangupReason::FAILED, std::nullopt, transport::errors::server::Ws::InvalidRequest, true);
    };
    m_acceptSent = AcceptState::sent;
    (void)m_signalingDispatcher->sendAsync(std::move(command), std::move(callbacks));
}

template <class Env>
void SessionEngine<Env>::onAcceptCallResponse()
{
    if (m_acceptSent.load() == AcceptState::notSent) {
        spdlog::warn("Duplicate notification, incoming call is already accepted, ignore");
        return;
    }
    spdlog::info("Notify app. layer that incoming call has been accepted");
    m_acceptSent = AcceptState::notSent;
    {
        auto state = lockState();
        state->markSelfAccepted();
    }
    m_eventDispatcher->template publish<events::IncomingAccepted>(events::IncomingAccepted{});
}

template <class Env>
template <class F>
void SessionEngine<Env>::changeStateLater(F change)
{
    post([this, change = std::move(change)]() mutable {
        if (!m_state)
            return;
        auto state = lockState();
        change(state);
    });
}

template <class Env>
void SessionEngine<Env>::requestParticipantUpdates()
{
    changeStateLater([](auto& state) { state->requestParticipantUpdates(); });
}

template <class Env>
void SessionEngine<Env>::requestRecordUpdates()
{
    changeStateLater([](auto& state) { state->requestRecordUpdates(); });
}

// ---------------------------------------------------------------------------------------------
// Ending the call.

template <class Env>
void SessionEngine<Env>::publishEndOfCall(signaling::HangupReason reason, std::optional<std::string> message, bool hangupSent)
{
    if (m_endOfCallPublished.exchange(true))
        return;
    m_eventDispatcher->template publish<events::EndOfCall>(events::EndOfCall{reason, std::move(message), hangupSent});
}

template <class Env>
void SessionEngine<Env>::endCall(signaling::HangupReason reason, std::optional<std::string> message,
                                 transport::errors::TransportError error, bool sendHangup)
{
    if (!m_signaling) {
        CALLS_ASSERT_MSG(m_signaling, "Signaling must be initialized");
        return;
    }
    bool expected = false;
    if (!m_callEnded.compare_exchange_strong(expected, true))
        return;
    if (auto context = m_metricsManager->getCallContext(); context && m_sdkMetrics)
        m_sdkMetrics->onCallFinish(*context, reason, transport::errors::toString(error));
    const std::weak_ptr<ImplBase> weak = weak_from_this();
    if (!sendHangup) {
        if (weak.expired()) {
            spdlog::warn("CallsSDK was not properly deinitialized (stopEverythingSync() is not called)");
            return;
        }
        stopSignalingAndTransport();
        publishEndOfCall(reason, std::move(message), false);
        return;
    }
    // The send result ends the call. Waiting for it here would block the internal queue, which
    // is the one that delivers it; the fallback a second later lets the application know in time
    // when the result is late.
    signaling::CommandCallbacks<signaling::HangupCommand, void> callbacks;
    callbacks.onSent = [this, weak, reason, message](bool sent) {
        if (weak.expired()) {
            spdlog::warn("CallsSDK was not properly deinitialized (stopEverythingSync() is not called)");
            return;
        }
        stopSignalingAndTransport();
        publishEndOfCall(reason, message, sent);
    };
    signaling::HangupCommand command;
    command.reason = reason;
    (void)m_signalingDispatcher->sendAsync(std::move(command), std::move(callbacks), std::chrono::seconds(1));
    m_commonExecutor.post(
        common::TaskThread::internal,
        [weak, this, reason, message]() mutable {
            if (const auto self = weak.lock())
                publishEndOfCall(reason, std::move(message), false);
        },
        boost::posix_time::seconds(1));
}

template <class Env>
void SessionEngine<Env>::stopSignalingAndTransport()
{
    if (m_signaling)
        m_signaling->stop();
    if (m_transport)
        m_transport->stop();
    if (m_signaling)
        m_signaling->join();
}

template <class Env>
void SessionEngine<Env>::stopTransport()
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    m_transport->suspendSession();
}

// ---------------------------------------------------------------------------------------------
// Transmitted data of direct calls.

template <class Env>
void SessionEngine<Env>::onTransmittedData(const signaling::TransmittedData& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    const ParticipantKeyInternal sender(message.participantId, message.participantType, message.deviceIdx.value_or(0));
    const auto& payload = message.data;
    if (payload.sdp) {
        const auto& body = *payload.sdp;
        transport::WebRtcSdpOptions options{body.p2pRelay};
        if (body.type != "offer" && body.type != "answer") {
            CALLS_ASSERT(body.type == "offer" || body.type == "answer");
            return;
        }
        if (body.type == "answer") {
            m_transport->processRemoteAnswer(sender, body.sdp, options);
            return;
        }
        if (m_transport->isRunning()) {
            m_transport->processRemoteSdp(sender, body.sdp, options);
            return;
        }
        bool onHold = false;
        {
            auto state = lockStateShared();
            onHold = state->isCallOnHold();
        }
        if (onHold)
            return;
        spdlog::info("The offer was received while transport is not running. Handling is delayed.");
        m_delayedOffer = DelayedOffer{sender, body.sdp, options};
        return;
    }
    if (payload.candidate) {
        if (auto candidate = Env::toIceCandidate(*payload.candidate, "transmitted-data"))
            m_transport->addIceCandidate(sender, std::move(candidate));
    }
    if (payload.candidatesRemoved) {
        std::vector<decltype(Env::toIceCandidate(std::declval<const signaling::IceCandidate&>(), ""))> removed;
        for (const auto& record : *payload.candidatesRemoved) {
            if (auto candidate = Env::toIceCandidate(record, "transmitted-data"))
                removed.push_back(std::move(candidate));
        }
        if (!removed.empty())
            m_transport->removeIceCandidates(std::move(removed), sender);
    }
}

// ---------------------------------------------------------------------------------------------
// Signaling message handlers.

template <class Env>
template <class Notification>
void SessionEngine<Env>::applyUpdate(const Notification& message)
{
    auto state = lockState();
    state->update(message);
}

template <class Env>
template <class Notification>
void SessionEngine<Env>::applySharedUpdate(const Notification& message)
{
    auto state = lockStateShared();
    state->update(message);
}

template <class Env>
void SessionEngine<Env>::onTopologyChanged(const signaling::TopologyChanged& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    applyUpdate(message);
    signaling::Topology requested = signaling::Topology::UNKNOWN;
    {
        auto state = lockStateShared();
        if (!state->isSelfInWaitingHall())
            requested = state->getTransportStartData().topology;
    }
    if (requested == signaling::Topology::DIRECT && message.offerTo && message.offerToTypes) {
        m_pendingPeerUpdates.clear();
        const auto count = std::min(message.offerTo->size(), message.offerToTypes->size());
        for (std::size_t i = 0; i < count; ++i)
            m_pendingPeerUpdates.emplace_back((*message.offerTo)[i], (*message.offerToTypes)[i], 0);
    }
    m_transport->resetTopology(requested);
}

template <class Env>
void SessionEngine<Env>::onReallocCon(const signaling::ReallocCon& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    const auto target = message.target.value_or(signaling::ReallocTarget::PRODUCER);
    if (target == signaling::ReallocTarget::PRODUCER) {
        m_transport->resetPeer(transport::PeerConnectionType::PRODUCER);
    } else if (target == signaling::ReallocTarget::CONSUMER) {
        m_transport->resetPeer(transport::PeerConnectionType::CONSUMER);
        m_transport->createConsumerOffer();
    }
}

template <class Env>
void SessionEngine<Env>::onParticipantJoined(const signaling::ParticipantJoined& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    applyUpdate(message);
    const auto& participant = message.participant;
    const ParticipantKeyInternal key(participant.id.value_or(0), participant.idType.value_or(signaling::IdType::USER),
                                     participant.deviceIdx.value_or(0));
    m_transport->requestPeerUpdate(engine_detail::capabilitiesOf(message.capabilities), transport::WebRtcSdpOfferOptions{}, key);
}

template <class Env>
void SessionEngine<Env>::onAcceptedCall(const signaling::AcceptedCall& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    if (m_transport->isMaster())
        m_metricsManager->addEventWithExtra(metrics::FlatEvent::CALL_STARTED, metrics::CallDirection::outgoing);
    const auto capabilities = engine_detail::capabilitiesOf(message.capabilities);
    const bool addParticipant = capabilities && (*capabilities & 0x8000) != 0;
    std::string conversationId;
    {
        auto state = lockStateShared();
        conversationId = state->getTransportStartData().conversationId;
    }
    m_eventDispatcher->template publish<events::AcceptedByOther>(
        events::AcceptedByOther{std::move(conversationId), addParticipant});
    applyUpdate(message);
    const ParticipantKeyInternal key(message.participantId, message.participantType, message.deviceIdx.value_or(0));
    m_transport->requestPeerUpdate(capabilities, transport::WebRtcSdpOfferOptions{}, key);
}

template <class Env>
void SessionEngine<Env>::onHungup(const signaling::Hungup& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    const ParticipantKeyInternal key(message.participantId, message.participantType, message.deviceIdx.value_or(0));
    bool self = false;
    {
        auto state = lockStateShared();
        self = state->getTransportStartData().selfKey == key;
    }
    if (self) {
        endCall(message.reason, message.explanationHtml, {}, true);
        return;
    }
    applyUpdate(message);
    updateTransportMasterFlag();
    m_transport->resetPeer(key);
}

template <class Env>
void SessionEngine<Env>::onRecover(const signaling::RecoverResponse& message)
{
    if (!message.messages)
        return;
    for (const auto& carried : *message.messages) {
        if (carried)
            m_signalingDispatcher->handleSubMessage(carried);
    }
}

template <class Env>
void SessionEngine<Env>::onSettingsUpdate(const signaling::SettingsUpdate& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    m_transport->applySettingsUpdate(message);
}

template <class Env>
void SessionEngine<Env>::onConsumerAnswered(const signaling::ConsumerAnswered& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    m_transport->setConsumerAnswer(message.description);
}

template <class Env>
void SessionEngine<Env>::onProducerUpdated(const signaling::ProducerUpdated& message)
{
    if (!m_transport) {
        CALLS_ASSERT_MSG(m_transport, "Transport must be initialized");
        return;
    }
    m_transport->setProducerOffer(message.description, message.sessionId);
}

template <class Env>
void SessionEngine<Env>::onJoinLinkChanged(const signaling::JoinLinkChanged& message)
{
    m_eventDispatcher->template publish<events::JoinLinkChanged>(events::JoinLinkChanged{message.joinLink});
}

template <class Env>
void SessionEngine<Env>::onParticipantsLimitReached(const signaling::ParticipantsLimitReached& message)
{
    m_eventDispatcher->template publish<events::ParticipantsLimitReached>(events::ParticipantsLimitReached{message.limit});
}

template <class Env>
void SessionEngine<Env>::onClosedConversation(const signaling::ClosedConversation& message)
{
    endCall(message.reason, std::nullopt, {}, true);
}

template <class Env>
void SessionEngine<Env>::onConversationEnded(const signaling::ConversationEnded& message)
{
    endCall(message.reason.value_or(signaling::HangupReason::KILLED_WITHOUT_DELETE), std::nullopt,
            transport::errors::server::Ws::ConversationEnded, true);
}

template <class Env>
void SessionEngine<Env>::onObsoleteClient(const signaling::ObsoleteClient& message)
{
    endCall(signaling::HangupReason::OBSOLETE_CLIENT, message.message, transport::errors::server::Ws::ObsoleteClient, true);
}

template <class Env>
template <class ServerError>
void SessionEngine<Env>::onCallEndingError(const ServerError&)
{
    constexpr auto ending = engine_detail::endingErrorOf<ServerError>();
    if constexpr (ending.unlessConfirmed) {
        auto state = lockStateShared();
        if (state->isConnectionConfirmed())
            return;
    }
    endCall(ending.reason, std::nullopt, ending.error, ending.sendHangup);
}

} // namespace calls
