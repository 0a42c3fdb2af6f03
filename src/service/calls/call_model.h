#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

#include "app/user_activity.h"
#include "calls/call_state.h"

namespace Controllers {
class ICallsSdk;
} // namespace Controllers

namespace Zired::Model {

// What the devices of a call may do, per kind of device (microphone, screen sharing, camera).
class MediaAvailabilityModel : public QObject {
    Q_OBJECT

public:
    // 0 for the kinds the model does not follow.
    MediaAvailabilityFlags getAvailability(MediaDeviceType type) const;
    // Emits gotAvailabilityChanged when the flags of a followed kind change.
    void setAvailability(MediaDeviceType type, MediaAvailabilityFlags flags);

Q_SIGNALS:
    void gotAvailabilityChanged(Zired::MediaDeviceType type);

private:
    static int slotOf(MediaDeviceType type);

    std::array<MediaAvailabilityFlags, 3> m_flags{};
};

// The service's state of one call, from the moment it is about to start until the call manager
// lets it go. Lives on the main thread.
class CallModel : public QObject {
    Q_OBJECT

public:
    // `callsSdk` may be null: the call then cannot be ended through its model.
    CallModel(Controllers::ICallsSdk* callsSdk, QString callId, SDK::CallConnectionTicket ticket, CallConfig config);
    ~CallModel() override;

    const QString& callId() const { return m_callId; }
    const SDK::CallConnectionTicket& ticket() const { return m_ticket; }

    void setCallStartTs(qint64 startTs);
    qint64 callStartTs() const { return m_callStartTs; }
    void setCallAcceptedByPeerFlag(bool accepted);
    bool isCallAcceptedByPeer() const { return m_acceptedByPeer; }
    void setFeatureSet(bool addParticipant, bool record);
    bool canAddParticipant() const { return m_canAddParticipant; }
    bool canRecord() const { return m_canRecord; }
    void setCallExternalLink(const QString& link);
    const QString& callExternalLink() const { return m_externalLink; }
    void setCallDescription(const QString& description);
    const QString& callDescription() const { return m_description; }
    void setChatCallFlag(bool isChatCall);
    bool isChatCall() const { return m_chatCall; }
    // Milliseconds since the epoch when the call was put on hold; -1 while it is not on hold.
    void setHoldStartTs(qint64 holdStartTs);
    qint64 holdStartTs() const { return m_holdStartTs; }
    // Ignored when the application id and the first three flags are those the model has.
    void setCallConfig(const CallConfig& config);
    const CallConfig& callConfig() const { return m_config; }
    // Whether screen sharing runs through the new pipeline; told when it changes.
    void setNewSharingPipelineEnabled(bool enabled);
    bool isNewSharingPipelineEnabled() const { return m_newSharingPipeline; }

    // Lets the calls SDK go; the model keeps its values for the post-call page.
    void deinit();
    bool isActive() const { return m_active; }
    // Hangs the call up through the calls SDK, while the model still has it.
    void endCall();

    MediaAvailabilityModel* getMediaAvailabilityModel() const { return m_mediaAvailability.get(); }
    bool inhibitsSleep() const { return m_userActivity != nullptr; }

Q_SIGNALS:
    void gotCallStartTs(qint64 startTs);
    void gotCallAcceptedByPeerFlag(bool accepted);
    void gotFeatureSetChanged();
    void gotCallExternalLink(QString link);
    void gotCallDescription(QString description);
    void gotChatCallFlag(bool isChatCall);
    void gotHoldStartTs(qint64 holdStartTs);
    void gotCallConfig();
    void gotNewSharingPipelineEnabledChanged(bool enabled);
    void gotDeinitialized();

private:
    QPointer<Controllers::ICallsSdk> m_callsSdk;
    QString m_callId;
    SDK::CallConnectionTicket m_ticket;
    CallConfig m_config;
    qint64 m_callStartTs = 0;
    qint64 m_holdStartTs = -1;
    bool m_acceptedByPeer = false;
    bool m_canAddParticipant = false;
    bool m_canRecord = false;
    bool m_chatCall = false;
    bool m_newSharingPipeline = false;
    bool m_active = true;
    QString m_externalLink;
    QString m_description;
    std::unique_ptr<MediaAvailabilityModel> m_mediaAvailability;
    // Keeps the desktop awake while the call runs; empty when that is not possible.
    std::unique_ptr<PlatformFeatures::Impl::UserActivity> m_userActivity;
};

} // namespace Zired::Model
