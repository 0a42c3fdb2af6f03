#pragma once

// The one event dispatcher of the calls core: every event type in its fixed order, subscriptions
// bound to the engine.

#include "core/events/event_dispatcher.h"
#include "core/events/sdk_events.h"

namespace calls {

// The engine's base, whose weak self-reference guards every subscription.
class ImplBase;

template <class Owner>
using CoreEventDispatcher = common::EventDispatcher<
    Owner, events::CallInitSuccess, events::CallParamsSuccess, events::CallInitFailure, events::ConcurrentCall,
    events::ParticipantsLimitReached, events::CallConnected, events::CallOnHold, events::CallResumed, events::EndOfCall,
    events::ParticipantUpdated, events::ReactionsReceived, events::ChatRoomUpdated, events::RoomsUpdated, events::RoomsActivated,
    events::RoomsDeactivated, events::RoomsDeleted, events::RoomsTimedout, events::ParticipantUpdateBatch,
    events::VideoStreamStatsUpdated, events::VideoStreamStatsUpdateBatch, events::AudioStreamStatsUpdated,
    events::RtpMediaStatsUpdated, events::MediaAllowed, events::MediaDisabled, events::HandLowered, events::ParticipantPinned,
    events::ParticipantLeft, events::RecordStarted, events::RecordStopped, events::RecordStartFailure, events::RecordStopFailure,
    events::MovieInfoUpdated, events::MovieStateUpdated, events::MovieStopped, events::SpeakerChanged, events::JoinLinkChanged,
    events::ConversationOptionsUpdated, events::ConversationMuteStatesUpdated, events::FeatureSetChanged,
    events::FeatureRolesChanged, events::ChatMessage, events::CallHistoryRecordRemoveSuccess,
    events::CallHistoryRecordRemoveFailure, events::AcceptedByOther, events::IncomingAccepted, events::OfflineASRStarted,
    events::OfflineASRStopped, events::RealtimeASRStarted, events::RealtimeASRStopped,
    events::RawExternalLogItemTransmissionResult, events::VuradadEventTransmissionResult, events::DataChannelReset,
    events::ParticipantAudioActivity, events::SignalingConnection, events::ServerTransportReconnect,
    events::DirectTransportReconnect, events::ParticipantUnstalled, events::ParticipantNetworkStatus,
    events::AudioDeviceRestartRequest, events::KeyFrameRequest, events::RTCAggregatedStatsReady, events::CodecUsageStatsReady,
    events::IceTransportReconnectStats, events::IceCandidatesChangedStats, events::DirectTransportConnectionStateChanged,
    events::ServerTransportConnectionStateChanged, events::TargetTopologyChanged, events::MicrophoneStateChanged,
    events::CameraStateChanged, events::ScreencastStateChanged, events::CallOnHoldStateChanged>;

using EventDispatcher = CoreEventDispatcher<ImplBase>;

} // namespace calls
