#include "calls/call_model.h"

#include <QDebug>

#include "controller/calls_sdk_port.h"

namespace Zired::Model {

int MediaAvailabilityModel::slotOf(MediaDeviceType type)
{
    switch (type) {
    case MediaDeviceType::MICROPHONE:
        return 0;
    case MediaDeviceType::SCREENCAST:
        return 1;
    case MediaDeviceType::CAMERA:
        return 2;
    default:
        return -1;
    }
}

MediaAvailabilityFlags MediaAvailabilityModel::getAvailability(MediaDeviceType type) const
{
    const int slot = slotOf(type);
    return slot < 0 ? MediaAvailabilityFlags{0} : m_flags[static_cast<std::size_t>(slot)];
}

void MediaAvailabilityModel::setAvailability(MediaDeviceType type, MediaAvailabilityFlags flags)
{
    const int slot = slotOf(type);
    if (slot < 0 || m_flags[static_cast<std::size_t>(slot)] == flags) {
        return;
    }
    m_flags[static_cast<std::size_t>(slot)] = flags;
    Q_EMIT gotAvailabilityChanged(type);
}

CallModel::CallModel(Controllers::ICallsSdk* callsSdk, QString callId, SDK::CallConnectionTicket ticket, CallConfig config)
    : m_callsSdk(callsSdk)
    , m_callId(std::move(callId))
    , m_ticket(ticket)
    , m_config(std::move(config))
    , m_mediaAvailability(std::make_unique<MediaAvailabilityModel>())
    , m_userActivity(PlatformFeatures::Impl::UserActivity::create(m_config.appId.c_str()))
{
}

CallModel::~CallModel() = default;

void CallModel::setCallStartTs(qint64 startTs)
{
    m_callStartTs = startTs;
    Q_EMIT gotCallStartTs(startTs);
}

void CallModel::setCallAcceptedByPeerFlag(bool accepted)
{
    m_acceptedByPeer = accepted;
    Q_EMIT gotCallAcceptedByPeerFlag(accepted);
}

void CallModel::setFeatureSet(bool addParticipant, bool record)
{
    m_canAddParticipant = addParticipant;
    m_canRecord = record;
    Q_EMIT gotFeatureSetChanged();
}

void CallModel::setCallExternalLink(const QString& link)
{
    m_externalLink = link;
    Q_EMIT gotCallExternalLink(link);
}

void CallModel::setCallDescription(const QString& description)
{
    m_description = description;
    Q_EMIT gotCallDescription(description);
}

void CallModel::setChatCallFlag(bool isChatCall)
{
    m_chatCall = isChatCall;
    Q_EMIT gotChatCallFlag(isChatCall);
}

void CallModel::setNewSharingPipelineEnabled(bool enabled)
{
    if (m_newSharingPipeline == enabled) {
        return;
    }
    m_newSharingPipeline = enabled;
    Q_EMIT gotNewSharingPipelineEnabledChanged(enabled);
}

void CallModel::setHoldStartTs(qint64 holdStartTs)
{
    m_holdStartTs = holdStartTs;
    Q_EMIT gotHoldStartTs(holdStartTs);
}

void CallModel::setCallConfig(const CallConfig& config)
{
    if (config.appId == m_config.appId && config.gpuYuvToBgr == m_config.gpuYuvToBgr && config.flag2 == m_config.flag2 &&
        config.flag3 == m_config.flag3) {
        return;
    }
    m_config = config;
    Q_EMIT gotCallConfig();
}

void CallModel::deinit()
{
    qInfo() << "CallModel::deinit():" << m_callId;
    m_callsSdk.clear();
    m_userActivity.reset();
    m_active = false;
    Q_EMIT gotDeinitialized();
}

void CallModel::endCall()
{
    if (!m_callsSdk) {
        return;
    }
    qDebug() << "CallModel::endCall()";
    // The same force-finish flag and local reason as the messenger's end-call request.
    m_callsSdk->hangup(m_ticket, true, Controllers::HangupReason::HUNGUP, 1);
}

} // namespace Zired::Model
