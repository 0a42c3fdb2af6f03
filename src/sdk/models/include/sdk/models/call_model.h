#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "sdk/account/account_key.h"
#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/contracts/contracts_factory.h"
#include "foundation/single_ptr.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/models/audio_devices_model.h"
#include "sdk/models/media_permissions.h"
#include "sdk/models/participant_list_events_adapter.h"
#include "sdk/models/participants_model.h"
#include "sdk/models/root_participant_list.h"
#include "sdk/models/sdk_registry.h"
#include "sdk/models/self_participant_model.h"
#include "sdk/models/timers.h"
#include "sdk/types/call_types.h"

// The least of the per-call models that the facade and the call builders drive: the call's flags,
// its adaptor and its conversation model. The media, participant and room models come with the
// models of their own.
namespace Models {

class ConversationModel : public QObject, public ModelBase {
    Q_OBJECT

public:
    using QObject::QObject;

    const SDK::ConversationOptions& getConversationBuildOptions() const { return m_buildOptions; }
    void setConversationBuildOptions(SDK::ConversationOptions options) { m_buildOptions = std::move(options); }
    void setChatCall(bool chatCall) { m_chatCall = chatCall; }
    bool isChatCall() const { return m_chatCall; }
    bool isP2PCall() const { return !m_chatCall; }
    bool hasAddParticipantFeature() const { return m_addParticipantFeature; }
    bool hasRecordFeature() const { return m_recordFeature; }
    // The call's features as the server announced them.
    void setFeatureSet(bool addParticipant, bool record);

Q_SIGNALS:
    void gotFeatureSetUpdated(bool addParty, bool record);

private:
    SDK::ConversationOptions m_buildOptions;
    bool m_chatCall = false;
    bool m_addParticipantFeature = false;
    bool m_recordFeature = false;
};

class CallModel : public QObject, public Controllers::ControllerBase {
    Q_OBJECT

public:
    CallModel(account::AccountKey accountKey, std::shared_ptr<SDK::ContractsFactory> contractsFactory);
    ~CallModel() override;

    // Keeps the adaptor of the call and follows its events.
    void attachCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor);
    const std::shared_ptr<qcalls::CallsAdaptor>& getCallsAdaptor() const { return m_adaptor; }
    SDK::CallId getCallId() const;
    const account::AccountKey& getAccountKey() const { return m_accountKey; }

    ParticipantsModel* getParticipantsModel() { return m_participantsModel.data(); }
    const ParticipantsModel* getParticipantsModel() const { return m_participantsModel.data(); }
    SelfParticipantModel* getSelfParticipantModel() { return m_selfParticipantModel.data(); }
    const SelfParticipantModel* getSelfParticipantModel() const { return m_selfParticipantModel.data(); }
    AudioDevicesModel& getDevicesModelRef() { return *m_audioDevicesModel; }
    const AudioDevicesModel& getDevicesModelRef() const { return *m_audioDevicesModel; }
    SelfMediaPermissionsModel* getSelfMediaPermissionsModel() { return m_selfMediaPermissionsModel.data(); }
    RootParticipantList* getRootParticipantList() { return m_rootParticipantList.data(); }
    const RootParticipantList* getRootParticipantList() const { return m_rootParticipantList.data(); }
    // The list of the room the user is in: the main room until the call moves to another.
    ParticipantList* getCurrentRoomParticipantList();
    RootParticipantList::RoomId getCurrentRoomId() const { return m_currentRoomId; }
    std::size_t getParticipantsSize();
    std::size_t getParticipantsInCallMaxSize() const;

    ConversationModel& getConversationModelRef() { return *m_conversationModel; }
    const ConversationModel& getConversationModelRef() const { return *m_conversationModel; }

    bool isConnected() const { return m_connected; }
    bool isEnded() const { return m_ended; }
    bool isDeinitialized() const { return m_deinitialized; }
    bool isHangupSent() const { return m_hangupSent; }
    bool isCallsSubscribed() const { return m_callsSubscribed; }
    bool isSelfHangup() const { return m_selfHangup; }
    void setSelfHangup(bool selfHangup) { m_selfHangup = selfHangup; }
    bool isForceFinished() const { return m_forceFinish; }
    void setForceFinishFlag(bool forceFinish) { m_forceFinish = forceFinish; }
    bool isRingOnShow() const { return m_ringOnShow; }
    void setRingSoundOnShow(bool ring) { m_ringOnShow = ring; }
    // Also stops the call timer.
    void setHangupSent(bool sent);
    void setCallParticipants(SDK::EntityIdSet&& participants);
    const SDK::EntityIdSet& getCallParticipants() const { return m_participants; }
    int getEndMessageKind() const { return m_endMessageKind; }
    bool isWaitingHall() const { return m_waitingHall; }
    void setIsWaitingHall(bool waitingHall);
    std::chrono::seconds getCallTimeElapsed() const { return m_callTimeElapsed; }

    // Sends the hang-up over signaling.
    void hangup(SDK::HangupReason reason, int endMessageKind);
    void holdCall();
    void resumeCall();
    void forceFinishCall();
    void requestForceFinishCall();
    // Invites the entities that have a kind and a value.
    void call(const SDK::EntityIdSet& entities);
    void toggleMicrophoneIfPossible();
    void toggleMicrophoneIfNeeded(bool on);

    bool isHandUp() const { return m_handUp; }
    void setHandUpState(bool raised);
    void toggleHandUp();
    void handDown();
    void sendHandUpStateForParticipant(const calls::ParticipantKeyCommon& key, bool raised);
    void putAllHandsDown();

    // The core's end of the call, taken once: gotCallEnded carries the texts the end screen shows.
    void onCallEnded(const calls::events::EndOfCall& event);

    // The rest of the set-up once the connection succeeded: the in-call data models are made, the
    // participants asked for and the call timer starts.
    void onConnected();
    void switchRoom(std::optional<std::int64_t> roomId);
    void deinit();

Q_SIGNALS:
    void gotCallEnded(SDK::CallId callId, QString errorText, QString errorCaption, bool isForAll, calls::events::EndOfCall event);
    void gotCallConnected(SDK::CallId callId);
    void gotCallAcceptedByPeer(SDK::CallId callId, bool supportAddParticipant);
    void gotCallOnHold(SDK::CallId callId, bool holdByMe);
    void gotCallResumed(SDK::CallId callId);
    void gotCallsSubscribed();
    void gotInternalJoinLinkChanged(QString link);
    void gotSwitchRoom(SDK::CallId callId, std::optional<std::int64_t> roomId);
    void gotWaitingHallStateChanged();
    void gotCallTimeElapsed(SDK::CallId callId, std::chrono::seconds duration);
    void gotForceFinishCall(SDK::CallId callId);
    void gotHandUpStateChanged(bool isUp);
    void gotVideoFrame(calls::VideoStreamKeyCommon key, circles::main_mem::Image frame);
    void gotMicrophoneStateChanged();

private:
    // Gives the process-wide call timer the configured offset.
    void setCallTimerAddition();
    void onCallTimeElapsed(std::chrono::seconds duration);
    void onSelfStateUpdated();

    // What the end-of-message kind given to hangup does to the end texts.
    static constexpr int anonymousJoinFailed = 0;
    static constexpr int keepEndTexts = 1;

    account::AccountKey m_accountKey;
    std::shared_ptr<SDK::ContractsFactory> m_contractsFactory;
    std::shared_ptr<qcalls::CallsAdaptor> m_adaptor;
    std_utils::SinglePtr<account::InCallDataModelsFactory> m_inCallDataModelsFactory;
    QSharedPointer<CallsEventsAdapterImpl> m_callsEventsAdapter;
    QSharedPointer<ParticipantsModel> m_participantsModel;
    QSharedPointer<SelfParticipantModelImpl> m_selfParticipantModel;
    QSharedPointer<RootParticipantList> m_rootParticipantList;
    QSharedPointer<AdminAuthorizedMediaModel> m_adminAuthorizedMediaModel;
    QSharedPointer<SelfMediaPermissionsModel> m_selfMediaPermissionsModel;
    QSharedPointer<AudioDevicesModel> m_audioDevicesModel;
    RootParticipantList::RoomId m_currentRoomId = RootParticipantList::MAIN_ROOM;
    std::unique_ptr<ConversationModel> m_conversationModel;
    SDK::EntityIdSet m_participants;
    std::chrono::seconds m_callTimeElapsed{0};
    int m_endMessageKind = 1;
    bool m_connected = false;
    bool m_ended = false;
    bool m_deinitialized = false;
    bool m_hangupSent = false;
    bool m_callsSubscribed = false;
    bool m_selfHangup = false;
    bool m_forceFinish = false;
    bool m_ringOnShow = false;
    bool m_waitingHall = false;
    bool m_handUp = false;
};

} // namespace Models
