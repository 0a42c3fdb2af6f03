#pragma once

// The calls core of one call as the adaptor drives it, over the core's facade and its session
// engine. `Env` names the engine's neighbours (core/engine/calls_sdk_facade.h); tests give fakes.
//
// The core's events reach the adaptor's subscriptions straight from the engine's dispatcher, on the
// common executor's external queue. An operation the engine does not offer is refused with a
// warning that names it: the call goes on without it.

#include "core/engine/calls_sdk_facade.h"
#include "sdk/adaptor/calls_core.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qcalls {

namespace core_detail {

void refuse(std::string_view operation);

} // namespace core_detail

template <class Env>
class EngineCallsCore final : public CallsCore {
public:
    using Facade = calls::BasicCallsSDK<Env>;
    using Impl = typename Facade::Impl;
    using EncodedConversationParams = typename Facade::EncodedConversationParams;

    // What the core starts with.
    struct StartConfig {
        std::shared_ptr<typename Facade::CallsAPI> api;
        typename Facade::SignalingConfig signaling;
        typename Facade::TransportConfig transport;
        calls::FeatureConfig features;
        typename Facade::ApplicationConfig application{};
    };

    EngineCallsCore(calls::SessionEngineResources resources, StartConfig config)
        : m_sdk(std::move(resources), config.application)
        , m_config(std::move(config))
    {
    }

    void initAsync(std::function<void()> completion) override
    {
        m_sdk.initAsync(m_config.api, m_config.signaling, m_config.transport, m_config.features, std::move(completion));
    }

    void deinitAsync(std::function<void()> completion) override
    {
        if (!m_sdk.impl()) {
            // Already stopped: the completion still owns the core, so it must run, away from here.
            std::thread(std::move(completion)).detach();
            return;
        }
        m_sdk.deinitAsync(std::move(completion));
    }

    void setCallAuthManager(std::shared_ptr<calls::CallAuthManager> manager) override
    {
        m_sdk.setCallAuthManager(std::move(manager));
    }

    void setSelfExternalId(std::string id) override { m_sdk.setSelfExternalId(id); }

    void setFeatureState(std::string feature, bool enabled) override
    {
        if constexpr (requires(Impl& engine) { engine.setFeatureState(std::move(feature), enabled); })
            m_sdk.setFeatureState(feature, enabled);
        else
            core_detail::refuse("setFeatureState");
    }

    void reportCallStart(int kind, calls::metrics::CallDirection direction, bool anonymous) override
    {
        m_sdk.reportCallStart(static_cast<calls::metrics::CallDirection>(kind), direction, anonymous);
    }

    void startAsExternal(bool withoutCallee, std::optional<std::string_view> payload, const std::vector<std::string>& externalIds,
                         bool microphone, bool camera, bool fast) override
    {
        m_sdk.startAsExternal(withoutCallee, payload, externalIds, microphone, camera, fast);
    }
    void startFast(std::string_view callId, std::optional<std::string_view> extra, std::string_view conversationParams,
                   bool microphone, bool camera) override
    {
        m_sdk.startFast(callId, extra, conversationParams, microphone, camera);
    }
    void joinAsExternal(std::string_view joinLink, bool microphone, bool camera) override
    {
        m_sdk.joinAsExternal(joinLink, microphone, camera);
    }
    void joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera) override
    {
        m_sdk.joinAsExternalAnonym(joinLink, microphone, camera);
    }
    void joinFast(std::string_view callId, std::string_view conversationParams, bool microphone, std::string_view joinLink,
                  bool camera) override
    {
        m_sdk.joinFast(callId, conversationParams, joinLink, microphone, camera);
    }
    void handleIncomingCall(std::string_view callId, const std::optional<DecodedConversationParams>& params, bool microphone,
                            bool camera) override
    {
        std::optional<EncodedConversationParams> encoded;
        if (params)
            encoded = encode(*params);
        m_sdk.handleIncomingCall(callId, encoded, microphone, camera);
    }
    void handleConcurrentIncomingCall(std::string_view callId, const DecodedConversationParams& params, bool microphone,
                                      bool camera) override
    {
        m_sdk.handleConcurrentIncomingCall(callId, encode(params), microphone, camera);
    }

    void acceptCall(bool microphone, bool camera) override { m_sdk.acceptIncomingCall(microphone, camera); }
    void hangup(calls::signaling::HangupReason reason) override { m_sdk.hangup(reason); }
    void requestParticipantUpdates() override { m_sdk.requestParticipantUpdates(); }

    void holdCall() override
    {
        if constexpr (requires(Impl& engine) { engine.holdCall(); })
            m_sdk.holdCall();
        else
            core_detail::refuse("holdCall");
    }
    void resumeCall() override
    {
        if constexpr (requires(Impl& engine) { engine.resumeCall(); })
            m_sdk.resumeCall();
        else
            core_detail::refuse("resumeCall");
    }
    void setHandState(bool raised) override
    {
        if constexpr (requires(Impl& engine) { engine.setHandState(raised); })
            m_sdk.setHandState(raised);
        else
            core_detail::refuse("setHandState");
    }
    void sendParticipantHandState(const calls::ParticipantKeyCommon& key, bool raised) override
    {
        if constexpr (requires(Impl& engine) { engine.sendParticipantHandState(key, raised); })
            m_sdk.setParticipantHandState(key, raised);
        else
            core_detail::refuse("sendParticipantHandState");
    }
    void putHandsDown() override
    {
        if constexpr (requires(Impl& engine) { engine.sendPutHandsDown(); })
            m_sdk.putHandsDown();
        else
            core_detail::refuse("putHandsDown");
    }
    void addParticipants(std::vector<std::string> externalIds) override
    {
        if constexpr (requires(Impl& engine) { engine.sendParticipantsAdd(std::move(externalIds)); })
            m_sdk.addParticipants(std::move(externalIds));
        else
            core_detail::refuse("addParticipants");
    }
    void setMicrophoneEnabled(bool enabled) override
    {
        if constexpr (requires(Impl& engine) { engine.setMicrophoneEnabled(enabled); })
            m_sdk.setMicrophoneEnabled(enabled);
        else
            core_detail::refuse("setMicrophoneEnabled");
    }
    void resetMicrophone() override
    {
        if constexpr (requires(Impl& engine) { engine.resetMicrophone(); })
            m_sdk.resetMicrophone();
        else
            core_detail::refuse("resetMicrophone");
    }
    void resetSpeaker() override
    {
        if constexpr (requires(Impl& engine) { engine.resetSpeaker(); })
            m_sdk.resetSpeaker();
        else
            core_detail::refuse("resetSpeaker");
    }

    calls::EventDispatcher& eventDispatcher() override { return m_sdk.eventDispatcher(); }

    void subscribeVideoFrames(VideoFrameHandler handler) override
    {
        if constexpr (requires(Impl& engine) { engine.subscribe(std::move(handler)); })
            m_sdk.subscribeMedia(std::move(handler));
        else
            core_detail::refuse("subscribeVideoFrames");
    }
    void subscribeAudioLevels(AudioLevelHandler handler) override
    {
        if constexpr (requires(Impl& engine) { engine.subscribe(std::move(handler)); })
            m_sdk.subscribeMedia(std::move(handler));
        else
            core_detail::refuse("subscribeAudioLevels");
    }

    Facade& facade() { return m_sdk; }

private:
    static EncodedConversationParams encode(const DecodedConversationParams& params)
    {
        if constexpr (std::is_same_v<EncodedConversationParams, std::string>)
            return params.params;
        else
            return EncodedConversationParams{params.params, params.size};
    }

    Facade m_sdk;
    StartConfig m_config;
};

} // namespace qcalls
