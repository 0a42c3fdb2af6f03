#pragma once

// The per-call state of the calls core: it owns the conversation state and the lock that guards it,
// and it is the conversation state's only way out of the model. Everything it does runs on the
// common executor's internal queue; its request callbacks come back there under the exclusive lock.
//
// Built over `Env`, which names the neighbours:
//   Owner               ConversationStateOwner<...> over the request commands
//   ConversationState   (Owner&, EventDispatcher&, MetricsManager&); init(...) with the
//                       arguments of lockedInitSelf; toInternalKey for participant and movie keys
//   MessageDispatcher   sendAsync(command, callbacks, std::optional<std::chrono::nanoseconds>)
//   WebRTCClient        set{Microphone,Camera,FastScreencast,Screencast}Enabled(bool),
//                       requestPeerUpdate(std::nullptr_t, std::uint16_t, key), eraseParticipant(key),
//                       subscribe(callback of (const VideoStreamKeyInternal&, const Size&))
//   DisplayLayout       (limit, std::function<void(signaling::UpdateDisplayLayoutCommand)>);
//                       update(std::vector<Entry>), onSendingAllowed(), eraseParticipant(key),
//                       onStreamSize(key, size); Entry is {VideoStreamKeyInternal, Layout}
//   EventDispatcher, MetricsManager, ApplicationConfig, FeatureConfig
//   commonKeyType(const ApplicationConfig&), displayLayoutLimit(const FeatureConfig&)

#include "core/exec/task_executor.h"
#include "core/signaling/commands.h"
#include "core/state/conversation_state_owner.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "foundation/assert.h"
#include "foundation/bind_front_weak.h"
#include "foundation/lock_proxy.h"

#include <boost/assert/source_location.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace calls {

namespace detail {

// The Owner's sendAsync overloads, each handed to the state's doSendAsync.
template <class Derived, class Base, class Commands>
class SendOverrides;

template <class Derived, class Base>
class SendOverrides<Derived, Base, std::tuple<>> : public Base {
public:
    using Base::sendAsync;
};

template <class Derived, class Base, class Command, class... Rest>
class SendOverrides<Derived, Base, std::tuple<Command, Rest...>> : public SendOverrides<Derived, Base, std::tuple<Rest...>> {
public:
    using SendOverrides<Derived, Base, std::tuple<Rest...>>::sendAsync;
    void sendAsync(const Command& command, typename Base::template Callbacks<Command> callbacks) override
    {
        static_cast<Derived&>(*this).doSendAsync(command, std::move(callbacks));
    }
};

// Reports, and lets the caller go on, when the internal queue is not the current one.
inline void checkInternalQueue(common::TaskExecutor& executor, const char* expression, const boost::source_location& where)
{
    const auto* queue = executor.getInternalQueue();
    if (!queue || !queue->IsCurrent())
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, expression, where, std_utils::defaultAssertHandler, nullptr);
}

} // namespace detail

template <class Env>
class BasicSDKState final
    : public detail::SendOverrides<BasicSDKState<Env>, typename Env::Owner, typename Env::Owner::RequestCommands>,
      public std::enable_shared_from_this<BasicSDKState<Env>> {
public:
    using ConversationState = typename Env::ConversationState;
    using MessageDispatcher = typename Env::MessageDispatcher;
    using WebRTCClient = typename Env::WebRTCClient;
    using DisplayLayout = typename Env::DisplayLayout;
    using DisplayLayoutEntry = typename DisplayLayout::Entry;

    // Through std::make_shared only, then init().
    BasicSDKState(typename Env::EventDispatcher& events, MessageDispatcher& messageDispatcher, common::TaskExecutor& taskExecutor,
                  std::shared_ptr<WebRTCClient> webRTCClient, typename Env::MetricsManager& metrics,
                  const typename Env::ApplicationConfig& applicationConfig, const typename Env::FeatureConfig& featureConfig)
        : m_featureConfig(featureConfig)
        , m_messageDispatcher(messageDispatcher)
        , m_taskExecutor(taskExecutor)
        , m_webRTCClient(std::move(webRTCClient))
        , m_conversationState(*this, events, metrics)
        , m_commonKeyType(Env::commonKeyType(applicationConfig))
        , m_keyFactory(m_commonKeyType)
        , m_displayLayout(Env::displayLayoutLimit(m_featureConfig),
                          [this](signaling::UpdateDisplayLayoutCommand command) { sendDisplayLayout(std::move(command)); })
    {
    }

    BasicSDKState(const BasicSDKState&) = delete;
    BasicSDKState& operator=(const BasicSDKState&) = delete;

    // The client reports received stream sizes from its own threads; they are handled on the
    // internal queue, only while this state lives.
    void init()
    {
        if (!m_webRTCClient)
            return;
        m_webRTCClient->subscribe([weak = this->weak_from_this()](const VideoStreamKeyInternal& key, const auto& size) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_taskExecutor.post(common::TaskThread::internal, [self, key, size] {
                detail::checkInternalQueue(self->m_taskExecutor, "(self->m_taskExecutor.getInternalQueue())->IsCurrent()",
                                           BOOST_CURRENT_LOCATION);
                self->m_displayLayout.onStreamSize(key, size);
            });
        });
    }

    // Owner operations. They never lock: the conversation state calls them under the caller's lock.
    const std::uint8_t& getCommonKeyType() const override { return m_commonKeyType; }
    const KeyFactory& getKeyFactory() const override { return m_keyFactory; }

    void setMicrophoneEnabled(bool enabled) override
    {
        if (m_webRTCClient)
            m_webRTCClient->setMicrophoneEnabled(enabled);
    }

    void setCameraEnabled(bool enabled) override
    {
        if (m_webRTCClient)
            m_webRTCClient->setCameraEnabled(enabled);
    }

    void setFastScreencastEnabled(bool enabled) override
    {
        if (m_webRTCClient)
            m_webRTCClient->setFastScreencastEnabled(enabled);
    }

    void setScreencastEnabled(bool enabled) override
    {
        if (m_webRTCClient)
            m_webRTCClient->setScreencastEnabled(enabled);
    }

    void requestPeerUpdate(ParticipantKeyInternal key) override
    {
        if (m_webRTCClient)
            m_webRTCClient->requestPeerUpdate(nullptr, std::uint16_t{0}, key);
    }

    void eraseParticipant(const ParticipantKeyInternal& key) override
    {
        checkInternalQueue(BOOST_CURRENT_LOCATION);
        m_displayLayout.eraseParticipant(key);
        if (m_webRTCClient)
            m_webRTCClient->eraseParticipant(key);
    }

    // The engine holds m_stateMutex exclusively around this.
    template <class... Args>
    void lockedInitSelf(Args&&... args)
    {
        checkInternalQueue(BOOST_CURRENT_LOCATION);
        m_conversationState.init(std::forward<Args>(args)...);
        // The layout skips the local participant's own streams.
        if constexpr (requires { m_displayLayout.setSelfParticipant(m_conversationState.selfKey()); })
            m_displayLayout.setSelfParticipant(m_conversationState.selfKey());
    }

    // Elements whose key does not convert to a complete internal key are dropped.
    template <class VideoStreamLayouts>
    void updateDisplayLayout(VideoStreamLayouts layouts)
    {
        std::vector<DisplayLayoutEntry> entries;
        {
            std::shared_lock lock(m_stateMutex);
            entries.reserve(layouts.size());
            for (auto& [key, layout] : layouts) {
                if (auto internal = toInternalStreamKey(key))
                    entries.push_back(DisplayLayoutEntry{std::move(*internal), std::move(layout)});
            }
        }
        checkInternalQueue(BOOST_CURRENT_LOCATION);
        m_displayLayout.update(std::move(entries));
    }

    void onSendingLayoutsUpdateAllowed()
    {
        checkInternalQueue(BOOST_CURRENT_LOCATION);
        m_displayLayout.onSendingAllowed();
    }

    // Writers of the conversation state take the lock exclusively, readers shared.
    std_utils::UniqueLockProxy<ConversationState> lockState() { return {m_conversationState, m_stateMutex}; }
    std_utils::SharedLockProxy<ConversationState> lockStateShared() const { return {m_conversationState, m_stateMutex}; }
    std::shared_mutex& stateMutex() const { return m_stateMutex; }

    // Only non-empty callbacks are wrapped: each then runs only while this state lives, under the
    // exclusive lock. The dispatcher runs it later, in a task of its own, so a request made under
    // the lock is safe.
    template <class Command, class Callbacks>
    void doSendAsync(const Command& command, Callbacks callbacks)
    {
        guard(callbacks.onSent);
        guard(callbacks.onResponse);
        guard(callbacks.onError);
        // Nothing waits for the outcome: the callbacks carry it.
        (void)m_messageDispatcher.sendAsync(command, std::move(callbacks), std::nullopt);
    }

private:
    void checkInternalQueue(const boost::source_location& where)
    {
        detail::checkInternalQueue(m_taskExecutor, "(m_taskExecutor.getInternalQueue())->IsCurrent()", where);
    }

    template <class... Args>
    void guard(std::function<void(Args...)>& callback)
    {
        if (!callback)
            return;
        // Only a live state is reached, so the plain pointer is safe inside the weak guard.
        std::function<void(Args...)> locked = [this, callback = std::move(callback)](Args... args) {
            std::unique_lock lock(m_stateMutex);
            callback(std::forward<Args>(args)...);
        };
        callback = std_utils::bindFrontWeak(this->weak_from_this(), std::move(locked));
    }

    std::optional<VideoStreamKeyInternal> toInternalStreamKey(const VideoStreamKeyCommon& key) const
    {
        return visitHeld<std::optional<VideoStreamKeyInternal>>(key, std::nullopt, [&](const auto& held) {
            VideoStreamKeyInternal internal;
            internal.streamType = held.streamType;
            internal.participantKey = m_conversationState.toInternalKey(ParticipantKeyCommon(held.participantKey));
            if (held.isMovieOrStream())
                internal.movieKey = m_conversationState.toInternalKey(MovieKeyCommon(held.movieKey));
            const bool complete = internal.streamType != VideoStreamType::UNKNOWN && static_cast<bool>(internal.participantKey) &&
                (!internal.isMovieOrStream() || static_cast<bool>(internal.movieKey));
            return complete ? std::optional(internal) : std::nullopt;
        });
    }

    // A send of its own with no callbacks: the answer is matched and dropped.
    void sendDisplayLayout(signaling::UpdateDisplayLayoutCommand command)
    {
        (void)m_messageDispatcher.sendAsync(
            command, typename Env::Owner::template Callbacks<signaling::UpdateDisplayLayoutCommand>{}, std::nullopt);
    }

    typename Env::FeatureConfig m_featureConfig;
    MessageDispatcher& m_messageDispatcher;
    common::TaskExecutor& m_taskExecutor;
    std::shared_ptr<WebRTCClient> m_webRTCClient;
    mutable std::shared_mutex m_stateMutex;
    ConversationState m_conversationState;
    std::uint8_t m_commonKeyType;
    KeyFactory m_keyFactory;
    DisplayLayout m_displayLayout;
};

} // namespace calls
