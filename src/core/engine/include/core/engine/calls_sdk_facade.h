#pragma once

// The calls core's facade over its one session engine: the layers above create it, start the core
// through it, hand it every user action, subscribe to the core's events and stop the core through
// it. It queues nothing itself: each operation runs on the caller's thread and calls the engine at
// once; only initAsync and deinitAsync start threads (detached, one each).
//
// Beyond the engine's own neighbours (see session_engine.h), the engine's other half gives the two
// start steps: Part2::createSignalingClient(Engine&, const SignalingConfig&) and
// Part2::initTransport(Engine&, const TransportConfig&).
//
// Once deinitAsync has been called no other operation may be: the engine reference it clears is
// read without a lock.

#include "core/engine/calls_sdk.h"
#include "core/engine/session_engine.h"
#include "core/events/calls_event_dispatcher.h"
#include "core/metrics/metrics_manager.h"
#include "core/types/call_auth.h"
#include "core/types/config/feature_config.h"
#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace calls {

namespace facade_detail {

// WebRTC's process-wide SSL set-up and its (empty) clean-up.
void initializeSsl();
void cleanupSsl();

std::string_view onOff(bool flag);
// The value's name, "UNKNOWN" past the last one.
std::string_view hangupReasonName(signaling::HangupReason reason);
// "User calls USER #{}" for one id, "User calls {} USERs" otherwise.
std::string addParticipantsLine(const std::vector<std::string>& externalIds);

} // namespace facade_detail

template <class Env>
class BasicCallsSDK : public CallsSDK {
public:
    using Impl = SessionEngine<Env>;
    using CallsAPI = typename Impl::CallsAPI;
    using SignalingConfig = typename Impl::SignalingConfig;
    using TransportConfig = typename Impl::TransportConfig;
    using EncodedConversationParams = typename Impl::EncodedConversationParams;
    using ApplicationConfig = typename Impl::ApplicationConfig;

    // The process-wide executor must exist (createCommonExecutor). The application's settings
    // record is the SDK state's, made when the core starts.
    explicit BasicCallsSDK(SessionEngineResources resources, ApplicationConfig applicationConfig = {})
        : m_impl(std::make_shared<Impl>(std::move(resources)))
        , m_applicationConfig(std::move(applicationConfig))
    {
        facade_detail::initializeSsl();
    }
    BasicCallsSDK(const BasicCallsSDK&) = delete;
    BasicCallsSDK& operator=(const BasicCallsSDK&) = delete;
    // Destroys the engine on this thread when it holds the last reference.
    ~BasicCallsSDK() { facade_detail::cleanupSsl(); }

    // Starts the core on the caller's thread. Without a transport configuration there is no
    // transport and no SDK state: a REST-only core. A signaling configuration alone is ignored.
    void init(std::shared_ptr<CallsAPI> api, const std::optional<SignalingConfig>& signalingConfig,
              const std::optional<TransportConfig>& transportConfig, const FeatureConfig& features);
    // init on a detached thread with both configurations, then `done` there (also after a failed
    // init). The facade must live until `done` has run.
    void initAsync(std::shared_ptr<CallsAPI> api, const SignalingConfig& signalingConfig, const TransportConfig& transportConfig,
                   const FeatureConfig& features, std::function<void()> done);
    // Drops the engine on a detached thread, then runs `done` there; `done` may destroy the facade.
    // Without an engine (a second call) nothing happens and `done` is dropped.
    void deinitAsync(std::function<void()> done);

    void setCallAuthManager(std::shared_ptr<CallAuthManager> manager) { m_impl->setCallAuthManager(std::move(manager)); }
    void handleIncomingCall(std::string_view callId, const std::optional<EncodedConversationParams>& params, bool microphone,
                            bool camera);
    void handleConcurrentIncomingCall(std::string_view callId, EncodedConversationParams params, bool microphone, bool camera);

    // Call flow.
    void acceptIncomingCall(bool microphone, bool camera);
    void declineIncomingCall();
    void rejectIncomingCall();
    void hangup(signaling::HangupReason reason);
    void createAsExternal(std::optional<std::string_view> payload);
    void startAsExternal(bool createJoinLink, std::optional<std::string_view> payload, const std::vector<std::string>& externalIds,
                         bool microphone, bool camera, bool onlyAdminCanShareMovie);
    void joinAsExternal(std::string_view joinLink, bool microphone, bool camera);
    void joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera);
    void startFast(std::string_view callId, std::optional<std::string_view> joinLink, std::string_view params, bool microphone,
                   bool camera);
    void joinFast(std::string_view callId, std::string_view params, std::string_view joinLink, bool microphone, bool camera);
    void holdCall();
    void resumeCall();

    // Own media, devices and hands.
    void setMicrophoneEnabled(bool enabled);
    void setHandState(bool raised);
    void resetMicrophone();
    void resetSpeaker();
    void setParticipantHandState(const ParticipantKeyCommon& key, bool raised);
    void putHandsDown();
    void addParticipants(std::vector<std::string> externalIds);

    // Without a log line.
    void setFeatureState(std::string_view feature, bool enabled) { m_impl->setFeatureState(std::string(feature), enabled); }
    // The own external id that the external create, start and join requests carry.
    void setSelfExternalId(const std::string& id) { m_impl->setAnonymToken(id); }
    void requestParticipantUpdates() { m_impl->requestParticipantUpdates(); }
    void requestRecordUpdates() { m_impl->requestRecordUpdates(); }
    // The call-starting metrics event with its three values.
    void reportCallStart(metrics::CallDirection kind, metrics::CallDirection direction, bool anonymous)
    {
        m_impl->metricsManager().addEventWithExtra(metrics::FlatEvent::CALL_STARTING,
                                                   metrics::CallStartingExtraData{kind, direction, anonymous});
    }

    // Every later event of the type reaches the callback on the external queue while the engine
    // lives. No unsubscription: the subscription lasts as long as the engine.
    template <class Event>
    void subscribe(std::function<void(const Event&)> callback)
    {
        m_impl->eventDispatcher().template subscribe<Event>(common::TaskThread::external, std::move(callback));
    }
    // Video frames, audio levels or subtitles, through the engine's transport.
    template <class MediaCallback>
    void subscribeMedia(MediaCallback callback)
    {
        m_impl->subscribe(std::move(callback));
    }

    EventDispatcher& eventDispatcher() { return m_impl->eventDispatcher(); }
    // The engine; null once deinitAsync has run.
    const std::shared_ptr<Impl>& impl() const { return m_impl; }

private:
    std::shared_ptr<Impl> m_impl;
    const ApplicationConfig m_applicationConfig;
};

template <class Env>
void BasicCallsSDK<Env>::init(std::shared_ptr<CallsAPI> api, const std::optional<SignalingConfig>& signalingConfig,
                              const std::optional<TransportConfig>& transportConfig, const FeatureConfig& features)
{
    if (!api) {
        CALLS_ASSERT_MSG(api, "Initializing Calls SDK Failure: no CallsAPI");
        return;
    }
    spdlog::info("Initializing Calls SDK");
    m_impl->initDispatchers();
    m_impl->setFeatures(features);
    spdlog::info("Current process mask: {}", engine_detail::processMaskText());
    m_impl->setAPI(api);
    using Part2 = typename Impl::Part2;
    if (signalingConfig && transportConfig)
        Part2::createSignalingClient(*m_impl, *signalingConfig);
    if (transportConfig)
        Part2::initTransport(*m_impl, *transportConfig);
    m_impl->initState(m_applicationConfig, features);
}

template <class Env>
void BasicCallsSDK<Env>::initAsync(std::shared_ptr<CallsAPI> api, const SignalingConfig& signalingConfig,
                                   const TransportConfig& transportConfig, const FeatureConfig& features,
                                   std::function<void()> done)
{
    SignalingConfig signaling = signalingConfig;
    // The core always connects as the desktop client, whatever the caller's record says.
    if constexpr (requires { signaling.clientType = std::string("DESKTOP"); })
        signaling.clientType = std::string("DESKTOP");
    std::thread([this, api = std::move(api), signaling = std::move(signaling), transport = transportConfig, features,
                 done = std::move(done)]() mutable {
        init(std::move(api), std::optional<SignalingConfig>(std::move(signaling)),
             std::optional<TransportConfig>(std::move(transport)), features);
        if (done)
            done();
    }).detach();
}

template <class Env>
void BasicCallsSDK<Env>::deinitAsync(std::function<void()> done)
{
    if (!m_impl)
        return;
    std::thread([this, done = std::move(done)] {
        spdlog::info("Deinitializing Calls SDK");
        m_impl.reset();
        if (done)
            done();
    }).detach();
}

template <class Env>
void BasicCallsSDK<Env>::handleIncomingCall(std::string_view callId, const std::optional<EncodedConversationParams>& params,
                                            bool microphone, bool camera)
{
    spdlog::info("Handling the incoming call");
    m_impl->handleIncomingCall(callId, params, microphone, camera, false);
}

template <class Env>
void BasicCallsSDK<Env>::handleConcurrentIncomingCall(std::string_view callId, EncodedConversationParams params, bool microphone,
                                                      bool camera)
{
    spdlog::info("Handling the concurrent incoming call");
    m_impl->handleConcurrentIncomingCall(callId, std::move(params), microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::acceptIncomingCall(bool microphone, bool camera)
{
    spdlog::info("User accepts the incoming call");
    m_impl->acceptIncomingCall(microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::declineIncomingCall()
{
    spdlog::info("User declines the incoming call");
    m_impl->endCall(signaling::HangupReason::BUSY, std::nullopt, {}, true);
}

template <class Env>
void BasicCallsSDK<Env>::rejectIncomingCall()
{
    spdlog::info("User rejects the incoming call");
    m_impl->endCall(signaling::HangupReason::REJECTED, std::nullopt, {}, true);
}

template <class Env>
void BasicCallsSDK<Env>::hangup(signaling::HangupReason reason)
{
    spdlog::info("User hangs up; reason={}", facade_detail::hangupReasonName(reason));
    m_impl->endCall(reason, std::nullopt, {}, true);
}

template <class Env>
void BasicCallsSDK<Env>::createAsExternal(std::optional<std::string_view> payload)
{
    spdlog::info("User creates the call as external user");
    m_impl->createAsExternal(payload);
}

template <class Env>
void BasicCallsSDK<Env>::startAsExternal(bool createJoinLink, std::optional<std::string_view> payload,
                                         const std::vector<std::string>& externalIds, bool microphone, bool camera,
                                         bool onlyAdminCanShareMovie)
{
    spdlog::info("User starts the call as external user; microphone={}, camera={}", facade_detail::onOff(microphone),
                 facade_detail::onOff(camera));
    m_impl->startAsExternal(createJoinLink, payload, externalIds, microphone, camera, onlyAdminCanShareMovie);
}

template <class Env>
void BasicCallsSDK<Env>::joinAsExternal(std::string_view joinLink, bool microphone, bool camera)
{
    spdlog::info("User joins the call as external user; microphone={}, camera={}", facade_detail::onOff(microphone),
                 facade_detail::onOff(camera));
    m_impl->joinAsExternal(joinLink, microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera)
{
    spdlog::info("User joins the call as external anonym; microphone={}, camera={}", facade_detail::onOff(microphone),
                 facade_detail::onOff(camera));
    m_impl->joinAsExternalAnonym(joinLink, microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::startFast(std::string_view callId, std::optional<std::string_view> joinLink, std::string_view params,
                                   bool microphone, bool camera)
{
    spdlog::info("User starts the call via the fast flow; microphone={}, camera={}", facade_detail::onOff(microphone),
                 facade_detail::onOff(camera));
    m_impl->startFast(callId, joinLink, params, microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::joinFast(std::string_view callId, std::string_view params, std::string_view joinLink, bool microphone,
                                  bool camera)
{
    spdlog::info("User joins the call via the fast flow; microphone={}, camera={}", facade_detail::onOff(microphone),
                 facade_detail::onOff(camera));
    m_impl->joinFast(callId, params, joinLink, microphone, camera);
}

template <class Env>
void BasicCallsSDK<Env>::holdCall()
{
    spdlog::info("User turns call to be hold");
    m_impl->holdCall();
}

template <class Env>
void BasicCallsSDK<Env>::resumeCall()
{
    spdlog::info("User turns call back from the hold state");
    m_impl->resumeCall();
}

template <class Env>
void BasicCallsSDK<Env>::setMicrophoneEnabled(bool enabled)
{
    spdlog::info("User sets microphone state to {}", facade_detail::onOff(enabled));
    m_impl->setMicrophoneEnabled(enabled);
}

template <class Env>
void BasicCallsSDK<Env>::setHandState(bool raised)
{
    spdlog::info("User sets 'raise hand' state to {}", facade_detail::onOff(raised));
    m_impl->setHandState(raised);
}

template <class Env>
void BasicCallsSDK<Env>::resetMicrophone()
{
    spdlog::info("User resets microphone");
    m_impl->resetMicrophone();
}

template <class Env>
void BasicCallsSDK<Env>::resetSpeaker()
{
    spdlog::info("User resets speaker");
    m_impl->resetSpeaker();
}

template <class Env>
void BasicCallsSDK<Env>::setParticipantHandState(const ParticipantKeyCommon& key, bool raised)
{
    spdlog::info("User sets 'raise hand' state of {} to {}", toDescription(key), facade_detail::onOff(raised));
    m_impl->sendParticipantHandState(key, raised);
}

template <class Env>
void BasicCallsSDK<Env>::putHandsDown()
{
    spdlog::info("User puts all hands down");
    m_impl->sendPutHandsDown();
}

template <class Env>
void BasicCallsSDK<Env>::addParticipants(std::vector<std::string> externalIds)
{
    spdlog::info("{}", facade_detail::addParticipantsLine(externalIds));
    m_impl->sendParticipantsAdd(std::move(externalIds));
}

} // namespace calls
