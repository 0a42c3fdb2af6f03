#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circles/image.h"
#include "core/events/calls_event_dispatcher.h"
#include "core/metrics/metrics_manager.h"
#include "core/types/call_auth.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

namespace qcalls {

// Conversation parameters of an incoming call as the core takes them: the text and its size
// before compression.
struct DecodedConversationParams {
    std::string params;
    std::int32_t size = 0;

    friend bool operator==(const DecodedConversationParams&, const DecodedConversationParams&) = default;
};

// The calls core of one call connection, as the adaptor drives it. Operations return at once and
// run on the core's threads; their outcome comes back as events. Every event handler and media
// callback runs on the core's external queue, one at a time, in the order the core delivers them.
class CallsCore {
public:
    using VideoFrameHandler = std::function<void(const calls::VideoStreamKeyCommon&, const circles::Image&)>;
    // Levels 0-255.
    using AudioLevelHandler = std::function<void(const calls::AudioStreamKeyCommon&, std::uint8_t)>;

    virtual ~CallsCore();

    // Initialises on a thread of its own and then calls the completion there.
    virtual void initAsync(std::function<void()> completion) = 0;
    // De-initialises on a detached thread and then calls the completion there. The completion
    // owns the core: the core must not touch itself once it has called it.
    virtual void deinitAsync(std::function<void()> completion) = 0;

    virtual void setCallAuthManager(std::shared_ptr<calls::CallAuthManager> manager) = 0;
    virtual void setSelfExternalId(std::string id) = 0;
    virtual void setFeatureState(std::string feature, bool enabled) = 0;
    virtual void reportCallStart(int kind, calls::metrics::CallDirection direction, bool anonymous) = 0;

    // The call flows.
    virtual void startAsExternal(bool withoutCallee, std::optional<std::string_view> payload,
                                 const std::vector<std::string>& externalIds, bool microphone, bool camera, bool fast) = 0;
    virtual void startFast(std::string_view callId, std::optional<std::string_view> extra, std::string_view conversationParams,
                           bool microphone, bool camera) = 0;
    virtual void joinAsExternal(std::string_view joinLink, bool microphone, bool camera) = 0;
    virtual void joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera) = 0;
    virtual void joinFast(std::string_view callId, std::string_view conversationParams, bool microphone,
                          std::string_view joinLink, bool camera) = 0;
    virtual void handleIncomingCall(std::string_view callId, const std::optional<DecodedConversationParams>& params,
                                    bool microphone, bool camera) = 0;
    virtual void handleConcurrentIncomingCall(std::string_view callId, const DecodedConversationParams& params, bool microphone,
                                              bool camera) = 0;

    // User actions of the running call.
    virtual void acceptCall(bool microphone, bool camera) = 0;
    virtual void holdCall() = 0;
    virtual void resumeCall() = 0;
    virtual void hangup(calls::signaling::HangupReason reason) = 0;
    virtual void setHandState(bool raised) = 0;
    virtual void sendParticipantHandState(const calls::ParticipantKeyCommon& key, bool raised) = 0;
    virtual void putHandsDown() = 0;
    virtual void addParticipants(std::vector<std::string> externalIds) = 0;
    virtual void requestParticipantUpdates() = 0;
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void resetMicrophone() = 0;
    virtual void resetSpeaker() = 0;

    // The core's event dispatcher; a subscription lasts as long as the core.
    virtual calls::EventDispatcher& eventDispatcher() = 0;
    virtual void subscribeVideoFrames(VideoFrameHandler handler) = 0;
    virtual void subscribeAudioLevels(AudioLevelHandler handler) = 0;

    template <class Event>
    void subscribe(std::function<void(const Event&)> handler)
    {
        eventDispatcher().subscribe<Event>(calls::common::TaskThread::external, std::move(handler));
    }
};

// Makes the core of one call; null when this program has none.
using CallsCoreFactory = std::function<std::unique_ptr<CallsCore>()>;

} // namespace qcalls
