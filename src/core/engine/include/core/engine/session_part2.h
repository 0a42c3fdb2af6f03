#pragma once

// The session engine's other half over its real neighbours: every signaling subscription (made once,
// before the first message is routed), the connection and promotion notifications, hold and resume
// with the commands held back in the waiting hall, the recording start with its initiator's
// external id, the engine's handlers of the transport's and the signaling link's own events, the
// transport set-up with the codec builder and the signaling client's creation.
//
// Static operations over the engine, its friend; every handler runs on the internal queue.

#include "core/engine/connection_checks.h"
#include "core/engine/session_engine.h"
#include "core/engine/transport_init.h"
#include "core/exec/task_queue.h"
#include "core/signaling/media_capabilities.h"
#include "core/signaling/notifications.h"
#include "core/signaling/responses.h"
#include "core/signaling/websocket_client.h"
#include "core/transport/data_channel_command_sender.h"
#include "core/transport/webrtc_client_config.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <optional>
#include <string>
#include <type_traits>

namespace calls {

// A codec builder that takes its configuration from the transport set-up before it makes factories.
class ConfigurableVideoCodecs : public transport::VideoCodecFactoriesBuilder {
public:
    virtual bool init(codecs::CodecFactoriesConfig&& config, codecs::DecoderFactoriesConfig&& decoders) = 0;
};

namespace engine_detail {

// The signaling client's metrics go to the call's metrics hub.
class SignalingMetricsSink final : public metrics::EventSink {
public:
    explicit SignalingMetricsSink(std::shared_ptr<metrics::Manager> manager)
        : m_manager(std::move(manager))
    {
    }
    void addEvent(std::int32_t kind, std::int64_t value) override
    {
        m_manager->addEvent(static_cast<metrics::FlatEvent>(kind), static_cast<std::uint64_t>(value));
    }
    void addEventWithExtra(std::int32_t kind, std::int64_t value, std::uint64_t extra) override
    {
        m_manager->addEventWithExtra(static_cast<metrics::FlatEvent>(kind),
                                     std::chrono::microseconds(static_cast<std::int64_t>(extra)),
                                     static_cast<std::uint64_t>(value));
    }

private:
    std::shared_ptr<metrics::Manager> m_manager;
};

} // namespace engine_detail

template <class Engine>
struct SessionPart2 {
    using TransportConfig = typename Engine::TransportConfig;
    using SignalingConfig = typename Engine::SignalingConfig;
    using Ws = transport::errors::server::Ws;

    // ---------------------------------------------------------------------------------------------
    // Subscriptions.

    static void subscribeJsonMessages(Engine& engine)
    {
        subscribeInternal(engine);

        on<signaling::Connection>(engine, [](Engine& e, const auto& m) { handleConversationNotification(e, m); });
        on<signaling::PromoteParticipant>(engine, [](Engine& e, const auto& m) { handleConversationNotification(e, m); });
        on<signaling::TopologyChanged>(engine, [](Engine& e, const auto& m) { e.onTopologyChanged(m); });
        on<signaling::ReallocCon>(engine, [](Engine& e, const auto& m) { e.onReallocCon(m); });
        on<signaling::ParticipantJoined>(engine, [](Engine& e, const auto& m) { e.onParticipantJoined(m); });
        stateUpdate<signaling::ParticipantAdded>(engine);
        on<signaling::RecoverResponse>(engine, [](Engine& e, const auto& m) { e.onRecover(m); });
        stateUpdate<signaling::MuteParticipant>(engine);
        stateUpdate<signaling::PinParticipant>(engine);
        on<signaling::RecordStarted>(engine, [](Engine& e, const auto& m) { onRecordStarted(e, m); });
        stateUpdate<signaling::RecordStopped>(engine);
        stateUpdate<signaling::RolesChanged>(engine);
        on<signaling::Hungup>(engine, [](Engine& e, const auto& m) { e.onHungup(m); });
        on<signaling::ConsumerAnswered>(engine, [](Engine& e, const auto& m) { e.onConsumerAnswered(m); });
        on<signaling::ProducerUpdated>(engine, [](Engine& e, const auto& m) { e.onProducerUpdated(m); });
        stateRead<signaling::SpeakerChanged>(engine);
        on<signaling::TransmittedData>(engine, [](Engine& e, const auto& m) { e.onTransmittedData(m); });
        on<signaling::SettingsUpdate>(engine, [](Engine& e, const auto& m) { e.onSettingsUpdate(m); });
        on<signaling::ClosedConversation>(engine, [](Engine& e, const auto& m) { e.onClosedConversation(m); });
        endingError<signaling::ConversationNotFound>(engine);
        on<signaling::ConversationEnded>(engine, [](Engine& e, const auto& m) { e.onConversationEnded(m); });
        endingError<signaling::ParticipantNotFound>(engine);
        endingError<signaling::IllegalConversationState>(engine);
        endingError<signaling::IllegalParticipantState>(engine);
        endingError<signaling::InvalidToken>(engine);
        endingError<signaling::NoCall>(engine);
        endingError<signaling::CallUnfeasible>(engine);
        endingError<signaling::ServiceUnavailable>(engine);
        stateUpdate<signaling::MediaSettingsChanged>(engine);
        stateUpdate<signaling::ParticipantStateChanged>(engine);
        stateUpdate<signaling::ParticipantsStateChanged>(engine);
        stateRead<signaling::FeedbackReceived>(engine);
        stateUpdate<signaling::StalledActivity>(engine);
        stateUpdate<signaling::AudioActivity>(engine);
        on<signaling::AcceptedCall>(engine, [](Engine& e, const auto& m) { e.onAcceptedCall(m); });
        on<signaling::JoinLinkChanged>(engine, [](Engine& e, const auto& m) { e.onJoinLinkChanged(m); });
        stateUpdate<signaling::CustomData>(engine);
        stateUpdate<signaling::OptionsChanged>(engine);
        stateUpdate<signaling::ChatRoomUpdated>(engine);
        stateUpdate<signaling::ForceMediaSettingsChange>(engine);
        on<signaling::ObsoleteClient>(engine, [](Engine& e, const auto& m) { e.onObsoleteClient(m); });
        stateUpdate<signaling::MovieShareStarted>(engine);
        stateUpdate<signaling::MovieShareStopped>(engine);
        stateUpdate<signaling::FeatureSetChanged>(engine);
        stateUpdate<signaling::FeaturesPerRoleChanged>(engine);
        stateUpdate<signaling::RoomsUpdated>(engine);
        stateUpdate<signaling::RoomParticipantsUpdated>(engine);
        stateUpdate<signaling::RoomUpdated>(engine);
        stateUpdate<signaling::ASRStarted>(engine);
        stateUpdate<signaling::ASRStopped>(engine);
        stateUpdate<signaling::DecorativeParticipantIdChanged>(engine);
        stateUpdate<signaling::HoldNotification>(engine);
        stateUpdate<signaling::ChatMessage>(engine);
        stateUpdate<signaling::SessionStateChanged>(engine);
        on<signaling::ParticipantsLimitReached>(engine, [](Engine& e, const auto& m) { e.onParticipantsLimitReached(m); });
    }

    // ---------------------------------------------------------------------------------------------
    // "connection" and "promote-participant".

    template <class Message>
    static void handleConversationNotification(Engine& engine, const Message& message)
    {
        if constexpr (std::is_same_v<Message, signaling::Connection>)
            handleConnection(engine, message);
        else
            handlePromotion(engine, message);
    }

    static void handleConnection(Engine& engine, const signaling::Connection& message)
    {
        if (message.recoverMessages) {
            for (const auto& carried : *message.recoverMessages) {
                if (carried)
                    engine.m_signalingDispatcher->handleSubMessage(carried);
            }
        }
        ParticipantKeyInternal self;
        {
            auto state = engine.lockStateShared();
            self = state->getTransportStartData().selfKey;
        }
        const auto verdict = checkSelfParty(message, self);
        if (verdict.kind == ConnectionVerdict::Kind::Drop) {
            engine.endCall(signaling::HangupReason::FAILED, std::nullopt, verdict.error, true);
            return;
        }
        if (verdict.kind == ConnectionVerdict::Kind::AcceptedByOther) {
            engine.m_eventDispatcher->template publish<events::AcceptedByOther>(
                events::AcceptedByOther{message.conversation.id, false});
            return;
        }
        if (!engine.m_transport) {
            CALLS_ASSERT_MSG(engine.m_transport, "Transport must be initialized");
        } else {
            signaling::Connection copy = message;
            const auto stamp = message.stamp;
            auto& record = copy.conversation.recordInfo;
            if (record && !record->recordExternalOwnerId) {
                handleRecordInfo(engine, stamp, 0, *record);
                record.reset();
            }
            if (copy.rooms) {
                for (auto& room : copy.rooms->rooms) {
                    if (room.id.value_or(0) != 0 && room.recordInfo && !room.recordInfo->recordExternalOwnerId) {
                        handleRecordInfo(engine, stamp, *room.id, *room.recordInfo);
                        room.recordInfo.reset();
                    }
                }
            }
            {
                auto state = engine.lockState();
                state->update(copy);
            }
            refreshConversation(engine, message.conversation.joinLink);
        }

        if (engine.m_acceptSent.load() == AcceptState::notSent)
            return;
        signaling::ParticipantCallState selfState = signaling::ParticipantCallState::UNKNOWN;
        {
            auto state = engine.lockStateShared();
            if (const auto* participant = state->findParticipant(state->selfKey()))
                selfState = participant->participant().state;
        }
        if (selfState == signaling::ParticipantCallState::CALLED) {
            spdlog::info("Retry a command to accept an incoming call as signaling link is re-established");
            engine.doAcceptIncomingCall();
        } else if (selfState == signaling::ParticipantCallState::ACCEPTED) {
            spdlog::info("Previous command to accept an incoming call fortunately has been delivered");
            engine.onAcceptCallResponse();
        }
    }

    static void handlePromotion(Engine& engine, const signaling::PromoteParticipant& message)
    {
        if (!engine.m_transport) {
            CALLS_ASSERT_MSG(engine.m_transport, "Transport must be initialized");
            return;
        }
        {
            auto state = engine.lockState();
            state->update(message);
        }
        if (message.conversation)
            refreshConversation(engine, message.conversation->joinLink);
        else
            spdlog::critical("Received {} without 'conversation' field",
                             fmt::format("'{}' notification", signaling::PromoteParticipant::kWireName));
    }

    // After the state took a conversation record: topology, join link, held-back commands.
    static void refreshConversation(Engine& engine, const std::optional<std::string>& joinLink)
    {
        signaling::Topology topology = signaling::Topology::UNKNOWN;
        {
            auto state = engine.lockStateShared();
            topology = state->getTransportStartData().topology;
        }
        if (topology == signaling::Topology::DIRECT)
            engine.updateTransportMasterFlag();
        engine.m_transport->resetTopology(topology);
        engine.m_eventDispatcher->template publish<events::JoinLinkChanged>(events::JoinLinkChanged{joinLink});
        executeDelayedCommand(engine);
    }

    // ---------------------------------------------------------------------------------------------
    // Hold, resume and the commands held back in the waiting hall.

    static void resumeCall(Engine& engine)
    {
        if (!engine.m_transport) {
            CALLS_ASSERT_MSG(engine.m_transport, "Transport must be initialized");
            return;
        }
        if (!engine.m_state) {
            CALLS_ASSERT_MSG(engine.m_state, "Conversation state must be initialized");
            return;
        }
        const auto runtime = engine.m_transport->getRuntimeConfig();
        signaling::HoldCommand command;
        command.hold = false;
        command.capabilities = signaling::makeMediaCapabilities(engine.m_features, runtime && runtime->simulcastEnabled);
        signaling::CommandCallbacks<signaling::HoldCommand, void> callbacks;
        callbacks.onResponse = [&engine](const signaling::HoldCommandResponse&) { onResumed(engine); };
        callbacks.onError = [&engine](const signaling::Error& error) { onResumeError(engine, error); };
        bool waiting = false;
        {
            auto state = engine.lockStateShared();
            waiting = state->isSelfInWaitingHall();
        }
        if (!waiting) {
            (void)engine.m_signalingDispatcher->sendAsync(std::move(command), std::move(callbacks));
            return;
        }
        engine.post([&engine, command = std::move(command), callbacks = std::move(callbacks)]() mutable {
            bool stillWaiting = false;
            {
                auto state = engine.lockStateShared();
                stillWaiting = state->isSelfInWaitingHall();
            }
            if (!stillWaiting) {
                (void)engine.m_signalingDispatcher->sendAsync(std::move(command), std::move(callbacks));
                return;
            }
            spdlog::info("On resume call: clearing delayed hold command");
            engine.m_delayedCommands->remove("hold");
            onResumed(engine);
        });
    }

    static void onResumed(Engine& engine)
    {
        {
            auto state = engine.lockState();
            state->setOnHold(false);
        }
        bool held = false;
        {
            auto state = engine.lockStateShared();
            held = state->isCallOnHold();
        }
        if (held) {
            spdlog::info("On resume call: do not run transport because other peer is holding the call");
            return;
        }
        resumeTransport(engine, false);
    }

    static void onResumeError(Engine& engine, const signaling::Error& error)
    {
        spdlog::warn("Failed to resume the call: {}", error.message.value_or(""));
        bool waiting = false;
        {
            auto state = engine.lockStateShared();
            waiting = state->isSelfInWaitingHall();
        }
        if (!waiting)
            engine.endCall(signaling::HangupReason::FAILED, std::nullopt, {}, true);
    }

    static void resumeTransport(Engine& engine, bool clearStopped)
    {
        if (!engine.m_transport) {
            CALLS_ASSERT_MSG(engine.m_transport, "Transport must be initialized");
            return;
        }
        signaling::Topology topology = signaling::Topology::DIRECT;
        transport::ResumeMediaFlags media;
        {
            auto state = engine.lockStateShared();
            const auto conversationTopology = state->topology();
            if (!state->isSelfInWaitingHall() && conversationTopology != signaling::Topology::UNKNOWN)
                topology = conversationTopology;
            const auto& applied = state->appliedMedia();
            media.microphoneEnabled = applied.microphone;
            media.cameraEnabled = applied.camera;
            media.screencastEnabled = applied.screencast;
            media.fastScreencast = applied.fastScreencast;
        }
        spdlog::debug("On resume call: initialize transport for topology {}", transport::topologyText(topology));
        engine.prepareToRunTransport();
        spdlog::debug("On resume call: run transport");
        auto factory = calls::tasks::SharedProxyFactory::create(engine.m_taskQueueFactory);
        if (!engine.m_transport->resume(std::move(factory), media, topology, clearStopped)) {
            spdlog::error("On resume call: transport could not run, hangup");
            engine.endCall(signaling::HangupReason::FAILED, std::nullopt, {}, true);
        }
    }

    static void executeDelayedCommand(Engine& engine)
    {
        auto entry = engine.m_delayedCommands->takeFront();
        if (!entry)
            return;
        std::visit(
            [&engine](auto& delayed) {
                using Command = std::decay_t<decltype(delayed.command)>;
                spdlog::debug("Sending delayed {} command", Command::kWireName);
                auto callbacks = std::move(delayed.callbacks);
                signaling::CommandCallbacks<Command, void> chained;
                if (callbacks.onSent) {
                    chained.onSent = [&engine, sent = std::move(callbacks.onSent)](bool ok) {
                        sent(ok);
                        if (ok)
                            continueDelayed(engine);
                        else
                            clearDelayed(engine);
                    };
                }
                if (callbacks.onResponse) {
                    chained.onResponse = [&engine, response = std::move(callbacks.onResponse)](const auto& answer) {
                        response(answer);
                        continueDelayed(engine);
                    };
                }
                if (callbacks.onError) {
                    chained.onError = [&engine, failed = std::move(callbacks.onError)](const signaling::Error& error) {
                        failed(error);
                        clearDelayed(engine);
                    };
                }
                (void)engine.m_signalingDispatcher->sendAsync(std::move(delayed.command), std::move(chained));
            },
            *entry);
    }

    // ---------------------------------------------------------------------------------------------
    // Recording start.

    static void onRecordStarted(Engine& engine, const signaling::RecordStarted& message)
    {
        if (message.recordInfo.recordExternalOwnerId) {
            auto state = engine.lockState();
            state->applyRecordStarted(message);
            return;
        }
        handleRecordInfo(engine, message.stamp, message.roomId.value_or(0), message.recordInfo);
    }

    // The recording is announced once its initiator's external id is known.
    static void handleRecordInfo(Engine& engine, std::optional<std::int64_t> stamp, RoomId roomId,
                                 const signaling::ConversationRecordInfo& info)
    {
        signaling::RecordStarted message;
        message.stamp = stamp;
        message.recordInfo = info;
        message.roomId = roomId;
        {
            auto state = engine.lockState();
            state->setPendingRecordStart(roomId, message);
        }
        if (!engine.m_api)
            return;
        const auto id = parseParticipantKeyInternal(info.initiator).value_or(ParticipantKeyInternal{}).id;
        auto future = engine.m_api->getExternalIDs(engine.m_callAuthManager, {id});
        engine.then(future, [&engine, roomId, message = std::move(message),
                             idText = std::to_string(id)](auto ready) mutable {
            std::optional<api::dozova::VOvivGetExternalIdsByDozovaIdsResponse> answer;
            try {
                answer = ready.get();
            } catch (const std::exception& e) {
                spdlog::warn("On the recording initiator's external id: {}", e.what());
            } catch (...) {
                spdlog::error("unexpected error");
            }
            if (!answer)
                return;
            const auto found = answer->external_ids.find(idText);
            if (found == answer->external_ids.end())
                return;
            message.recordInfo.recordExternalOwnerId = found->second;
            auto state = engine.lockState();
            state->confirmRecordStart(roomId, message);
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Chat messages and key frames.

    static void sendChatMessage(Engine& engine, signaling::JsonValue message, const std::optional<ParticipantKeyCommon>& recipient)
    {
        signaling::ChatMessageCommand command;
        command.message = std::move(message);
        if (recipient) {
            ParticipantKeyInternal key;
            {
                auto state = engine.lockStateShared();
                key = state->toInternalKey(*recipient);
            }
            if (key.id == 0 && key.type == signaling::IdType::UNKNOWN) {
                spdlog::error("On sending message: incorrect key [{}]", toString(*recipient));
                return;
            }
            command.participantId = key.id;
            command.participantType = key.type;
        }
        (void)engine.m_signalingDispatcher->sendAsync(std::move(command));
    }

    // A fresh key frame of one remote video stream, asked over the command data channel.
    static void requestKeyFrame(Engine& engine, const events::KeyFrameRequest& request)
    {
        signaling::UpdateDisplayLayoutCommand command;
        command.layouts.emplace(toString(request.streamKey), "kf");
        (void)engine.m_signalingDispatcher->sendAsync(std::move(command));
    }

    // ---------------------------------------------------------------------------------------------
    // The engine's handlers of the transport's and the signaling link's events.

    static void subscribeInternal(Engine& engine)
    {
        internal<events::DataChannelReset>(engine, [](Engine& e, const events::DataChannelReset& event) {
            if (event.channelType == transport::DataChannelType::producerCommand && e.m_state)
                e.m_state->onSendingLayoutsUpdateAllowed();
        });
        internal<events::KeyFrameRequest>(engine, [](Engine& e, const events::KeyFrameRequest& event) { requestKeyFrame(e, event); });
        internal<events::AudioDeviceRestartRequest>(engine, [](Engine& e, const events::AudioDeviceRestartRequest&) {
            if (!e.m_transport) {
                CALLS_ASSERT_MSG(e.m_transport, "Transport must be initialized");
                return;
            }
            spdlog::warn("An audio device runs far from its nominal rate; the transport keeps its devices");
        });
        internal<events::SignalingConnection>(engine, [](Engine& e, const events::SignalingConnection& event) {
            if (event.reconnectionTimedOut) {
                e.endCall(signaling::HangupReason::FAILED, std::nullopt, Ws::Timeout, true);
                return;
            }
            if (!e.m_state)
                return;
            auto state = e.lockState();
            state->setSignalingLinkState(event);
        });
        internal<events::ServerTransportReconnect>(engine, [](Engine& e, const events::ServerTransportReconnect& event) {
            if (!e.m_state)
                return;
            auto state = e.lockState();
            state->setServerTransportReconnect(event);
        });
        internal<events::DirectTransportReconnect>(engine, [](Engine& e, const events::DirectTransportReconnect& event) {
            if (!e.m_state)
                return;
            auto state = e.lockState();
            state->setDirectTransportReconnect(event);
        });
        internal<events::TargetTopologyChanged>(engine, [](Engine& e, const events::TargetTopologyChanged& event) {
            if (!e.m_transport) {
                CALLS_ASSERT_MSG(e.m_transport, "Transport must be initialized");
                return;
            }
            if (event.topology != signaling::Topology::DIRECT)
                return;
            e.updateTransportMasterFlag();
            for (const auto& key : std::exchange(e.m_pendingPeerUpdates, {}))
                e.m_transport->requestPeerUpdate(std::nullopt, transport::WebRtcSdpOfferOptions{}, key);
        });
        const auto connectionState = [](const char* name) {
            return [name](Engine& e, const auto& event) {
                if (!e.m_transport) {
                    CALLS_ASSERT_MSG(e.m_transport, "Transport must be initialized");
                    return;
                }
                if (!event.desired)
                    return;
                if (event.state == transport::TopologyState::CONNECTED) {
                    e.m_transport->setNoiseCancellationState(e.m_noiseCancellationState.load());
                } else if (event.state == transport::TopologyState::TIMED_OUT) {
                    spdlog::error("Ending the call because {} connection timeout", name);
                    e.endCall(signaling::HangupReason::FAILED, std::nullopt, transport::errors::network::Rtc::ConnectionTimeout,
                              true);
                }
            };
        };
        internal<events::ServerTransportConnectionStateChanged>(engine, connectionState("SERVER"));
        internal<events::DirectTransportConnectionStateChanged>(engine, connectionState("DIRECT"));
        internal<events::MicrophoneStateChanged>(engine, [](Engine& e, const events::MicrophoneStateChanged& event) {
            changeState(e, [&](auto& state) { state->onMicrophoneApplied(event.enabled); });
        });
        internal<events::CameraStateChanged>(engine, [](Engine& e, const events::CameraStateChanged& event) {
            changeState(e, [&](auto& state) { state->onVideoApplied(event.enabled); });
        });
        internal<events::ScreencastStateChanged>(engine, [](Engine& e, const events::ScreencastStateChanged& event) {
            changeState(e, [&](auto& state) { state->onScreenSharingApplied(event.enabled, event.fast); });
        });
        internal<events::CallOnHoldStateChanged>(engine, [](Engine& e, const events::CallOnHoldStateChanged& event) {
            if (!e.m_transport) {
                CALLS_ASSERT_MSG(e.m_transport, "Transport must be initialized");
                return;
            }
            if (event.onHold) {
                if (event.onHoldChanged)
                    e.stopTransport();
                e.m_eventDispatcher->template publish<events::CallOnHold>(events::CallOnHold{event.holdByMe});
                return;
            }
            if (event.onHoldChanged)
                resumeTransport(e, false);
            e.m_eventDispatcher->template publish<events::CallResumed>(events::CallResumed{});
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Transport and signaling set-up.

    static void initTransport(Engine& engine, const TransportConfig& config)
    {
        if (!engine.m_codecFactoriesBuilder) {
            CALLS_ASSERT_MSG(engine.m_codecFactoriesBuilder, "CallsSDK needs CodecFactoriesBuilder to work with video");
            return;
        }
        if (auto configurable = std::dynamic_pointer_cast<ConfigurableVideoCodecs>(engine.m_codecFactoriesBuilder)) {
            if (!initCodecFactoriesBuilder(*configurable, config, engine.m_features))
                return;
        }
        engine.m_transportConfig = config;
        if (!engine.m_eventDispatcher) {
            CALLS_ASSERT_MSG(engine.m_eventDispatcher, "Has no event dispatcher");
            return;
        }
        auto client = std::make_shared<typename Engine::WebRTCClient>(*engine.m_eventDispatcher);
        engine.m_signalingDispatcher->setTransportClient(std::make_shared<transport::DataChannelCommandSender>(*client));
        engine.m_transport = std::move(client);
        engine.prepareToRunTransport();
    }

    static bool prepareToRunTransport(Engine& engine)
    {
        if (!engine.m_transportConfig.has_value()) {
            CALLS_ASSERT_MSG(engine.m_transportConfig.has_value(), "Has no transport configuration");
            return false;
        }
        const auto& stored = *engine.m_transportConfig;
        const auto& features = engine.m_features;
        transport::WebRTCClientConfig config;
        config.owner = std::weak_ptr<const void>(engine.weak_from_this());
        config.eventDispatcher = &engine.m_transport->transportEvents();
        config.binaryMessageDispatcher = engine.m_binMessageDispatcher.get();
        config.signalingDispatcher = engine.m_signalingDispatcher.get();
        config.audioDeviceFactory = stored.audioDevices;
        config.taskQueueFactory = calls::tasks::SharedProxyFactory::create(engine.m_taskQueueFactory);
        config.features.enableSimulcastSW = features.enableSimulcastSW;
        config.features.enableSimulcastHW = features.enableSimulcastHW;
        config.features.enableAudioShare = features.enableAudioShare;
        config.features.enableFastScreencastOverRtp = features.enableFastScreencastOverRtp;
        config.features.maxVideoTrackSlotCount = features.maxVideoTrackSlotCount;
        config.features.transparentAudioEnabled = features.transparentAudioEnabled;
        config.features.fastScreenShareQualityOnDemand = features.fastScreenShareQualityOnDemand;
        config.transport = stored.settings;
        config.codecFactoriesBuilder = engine.m_codecFactoriesBuilder;
        config.renderWatchdog = stored.renderWatchdog;
        config.captureWatchdog = stored.captureWatchdog;
        config.fieldTrials = stored.fieldTrials;
        engine.m_transport->createSession(std::move(config));
        return true;
    }

    static void createSignalingClient(Engine& engine, const SignalingConfig& config)
    {
        auto metrics = std::make_shared<engine_detail::SignalingMetricsSink>(engine.m_metricsManager);
        auto settings = signaling::WebSocketClient::makeConfig(config.websocket, config.tls);
        if (config.tls)
            settings.ocspStatusCache = config.ocspStatusCache;
        auto client = std::make_shared<signaling::WebSocketClient>(
            config.appVersion, config.locale, config.description,
            [weak = engine.weak_from_this(), dispatcher = engine.m_eventDispatcher.get()](
                std::shared_ptr<events::SignalingConnection> event) {
                if (const auto self = weak.lock())
                    dispatcher->publish(std::move(event));
            },
            *engine.m_signalingDispatcher, *metrics, engine.m_features, config.proxyPort, config.proxyHost,
            std::move(settings));
        engine.m_signalingMetrics = std::move(metrics);
        engine.m_signaling = std::make_shared<typename Engine::SignalingClient>(std::move(client), *engine.m_signalingDispatcher);
    }

private:
    template <class Message, class Handler>
    static void on(Engine& engine, Handler handler)
    {
        engine.m_signalingDispatcher->template subscribe<Message>(
            [engine = &engine, handler](const Message& message) { handler(*engine, message); }, common::TaskThread::internal);
    }

    // Messages the conversation state keeps; one it has no record of yet is only logged.
    template <class Message>
    static void stateUpdate(Engine& engine)
    {
        on<Message>(engine, [](Engine& e, const Message& message) {
            if constexpr (requires(typename Engine::ConversationState& state) { state.update(message); }) {
                e.applyUpdate(message);
            } else {
                spdlog::debug("'{}' notification is not kept by the conversation state", Message::kWireName);
            }
        });
    }

    template <class Message>
    static void stateRead(Engine& engine)
    {
        on<Message>(engine, [](Engine& e, const Message& message) {
            if constexpr (requires(const typename Engine::ConversationState& state) { state.update(message); }) {
                e.applySharedUpdate(message);
            } else {
                spdlog::debug("'{}' notification is not kept by the conversation state", Message::kWireName);
            }
        });
    }

    template <class Error>
    static void endingError(Engine& engine)
    {
        on<Error>(engine, [](Engine& e, const Error& error) { e.onCallEndingError(error); });
    }

    template <class Event, class Handler>
    static void internal(Engine& engine, Handler handler)
    {
        engine.m_eventDispatcher->template subscribe<Event>(
            common::TaskThread::internal,
            std::function<void(const Event&)>([engine = &engine, handler](const Event& event) { handler(*engine, event); }));
    }

    template <class Change>
    static void changeState(Engine& engine, Change change)
    {
        if (!engine.m_state)
            return;
        auto state = engine.lockState();
        change(state);
    }

    static void continueDelayed(Engine& engine)
    {
        spdlog::info("On delayed command continuation: execute next");
        executeDelayedCommand(engine);
    }

    static void clearDelayed(Engine& engine)
    {
        spdlog::error("On delayed command continuation: clear all the delayed commands because of error");
        spdlog::debug("Clear all the delayed commands");
        engine.m_delayedCommands->clear();
    }
};

} // namespace calls
