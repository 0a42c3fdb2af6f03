#include "sdk/models/call_model.h"

#include <QDebug>

#include "foundation/assert.h"
#include "sdk/models/call_end_texts.h"
#include "sdk/models/models_registry.h"
#include "sdk/models/timers.h"
#include "sdk/account/account.h"
#include "sdk/account/account_manager.h"
#include "sdk/account/data_models_registry.h"

namespace Models {

using rurud_calls_sdk::impl::utils::CallTimer;

void ConversationModel::setFeatureSet(bool addParticipant, bool record)
{
    m_addParticipantFeature = addParticipant;
    m_recordFeature = record;
    Q_EMIT gotFeatureSetUpdated(addParticipant, record);
}

CallModel::CallModel(account::AccountKey accountKey, std::shared_ptr<SDK::ContractsFactory> contractsFactory)
    : m_accountKey(std::move(accountKey))
    , m_contractsFactory(std::move(contractsFactory))
    , m_callsEventsAdapter(QSharedPointer<CallsEventsAdapterImpl>::create())
    , m_participantsModel(QSharedPointer<ParticipantsModel>::create(m_accountKey))
    , m_selfParticipantModel(QSharedPointer<SelfParticipantModelImpl>::create(m_participantsModel.data()))
    , m_conversationModel(std::make_unique<ConversationModel>())
{
    setObjectName(QStringLiteral("CallModel"));
    m_rootParticipantList = Ui::Builders::RootParticipantListBuilder().build(m_callsEventsAdapter, m_selfParticipantModel.data());
    m_adminAuthorizedMediaModel = QSharedPointer<AdminAuthorizedMediaModel>::create();
    // Connected before the audio devices model is made: the permissions follow the own state
    // before the microphone reads them.
    connect(m_selfParticipantModel.data(), &SelfParticipantModel::gotSelfStateUpdated, this, &CallModel::onSelfStateUpdated);
    m_selfMediaPermissionsModel =
        QSharedPointer<SelfMediaPermissionsModel>::create(m_selfParticipantModel.data(), m_adminAuthorizedMediaModel.data());
    m_audioDevicesModel = QSharedPointer<AudioDevicesModel>::create(*m_selfMediaPermissionsModel, *m_selfParticipantModel);
    connect(m_audioDevicesModel.data(), &AudioDevicesModel::gotMicrophoneStateChanged, this,
            &CallModel::gotMicrophoneStateChanged);
    connect(&CallTimer::instance(), &CallTimer::callTimeElapsed, this, &CallModel::onCallTimeElapsed);
    setCallTimerAddition();
}

CallModel::~CallModel() = default;

void CallModel::attachCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor)
{
    if (m_adaptor) {
        m_adaptor->disconnect(this);
    }
    m_adaptor = std::move(adaptor);
    if (!m_adaptor) {
        return;
    }
    qcalls::CallsAdaptor* source = m_adaptor.get();
    m_participantsModel->setCallsAdaptor(source);
    m_callsEventsAdapter->setCallsAdaptor(m_adaptor);
    m_selfParticipantModel->setCallsAdaptor(m_adaptor);
    m_audioDevicesModel->setCallsAdaptor(m_adaptor);
    connect(source, &qcalls::CallsAdaptor::gotCallConnected, this, [this](const QString&) {
        m_connected = true;
        Q_EMIT gotCallConnected(getCallId());
    });
    connect(source, &qcalls::CallsAdaptor::gotCallAcceptedByPeer, this,
            [this](bool supportAddParticipant) { Q_EMIT gotCallAcceptedByPeer(getCallId(), supportAddParticipant); });
    connect(source, &qcalls::CallsAdaptor::gotCallOnHold, this,
            [this](bool holdByMe) { Q_EMIT gotCallOnHold(getCallId(), holdByMe); });
    connect(source, &qcalls::CallsAdaptor::gotCallResumed, this, [this] { Q_EMIT gotCallResumed(getCallId()); });
    connect(source, &qcalls::CallsAdaptor::gotCallEnded, this, &CallModel::onCallEnded);
    connect(source, &qcalls::CallsAdaptor::gotInternalJoinLinkChanged, this, &CallModel::gotInternalJoinLinkChanged);
    connect(source, &qcalls::CallsAdaptor::gotVideoFrame, this, &CallModel::gotVideoFrame);
    m_callsSubscribed = true;
    Q_EMIT gotCallsSubscribed();
}

SDK::CallId CallModel::getCallId() const { return m_adaptor ? m_adaptor->getCallId() : SDK::CallId(); }

void CallModel::onCallEnded(const calls::events::EndOfCall& event)
{
    qInfo() << "CallModel::onCallEnded()";
    CALLS_ASSERT(!m_deinitialized);
    if (m_ended) {
        qWarning() << "CallModel::onCallEnded(): already signalled, ignore";
        return;
    }
    m_ended = true;
    QString errorText;
    QString errorCaption;
    // After our own hang-up the ending needs no explanation.
    if (!m_selfHangup) {
        const bool chatCall = m_conversationModel->isChatCall();
        errorText = SDK::CallEndTexts::errorText(event.reason, m_waitingHall, chatCall);
        errorCaption = SDK::CallEndTexts::errorCaption(event.reason, m_waitingHall, chatCall);
    }
    switch (m_endMessageKind) {
    case keepEndTexts:
        break;
    case anonymousJoinFailed:
        errorText = QObject::tr("Couldn't join anonymously");
        errorCaption = QObject::tr("Please try again");
        break;
    default:
        errorText.clear();
        errorCaption.clear();
        break;
    }
    Q_EMIT gotCallEnded(getCallId(), errorText, errorCaption, m_forceFinish, event);
}

void CallModel::setCallParticipants(SDK::EntityIdSet&& participants)
{
    m_participants = std::move(participants);
    participants.clear();
}

void CallModel::setIsWaitingHall(bool waitingHall)
{
    if (m_waitingHall == waitingHall) {
        return;
    }
    m_waitingHall = waitingHall;
    if (!waitingHall) {
        // Admitted: the call's time counts from now.
        CallTimer& timer = CallTimer::instance();
        timer.stop();
        timer.start();
        m_callTimeElapsed = std::chrono::seconds(0);
    }
    Q_EMIT gotWaitingHallStateChanged();
}

void CallModel::hangup(SDK::HangupReason reason, int endMessageKind)
{
    m_endMessageKind = endMessageKind;
    if (!m_adaptor) {
        qWarning() << "CallModel::hangup(): no calls adaptor, reason" << static_cast<int>(reason);
        return;
    }
    m_adaptor->onHangupSend(reason);
}

void CallModel::holdCall()
{
    if (m_adaptor) {
        m_adaptor->onHoldCall();
    }
}

void CallModel::resumeCall()
{
    if (m_adaptor) {
        m_adaptor->onResumeCall();
    }
}

void CallModel::forceFinishCall()
{
    m_forceFinish = true;
    m_selfHangup = true;
    requestForceFinishCall();
}

void CallModel::requestForceFinishCall()
{
    // The service's accounts offer no call-data model, so the request has nowhere to go.
    CALLS_ASSERT(false && "m_callDataModel is not initialized");
}

void CallModel::call(const SDK::EntityIdSet& entities)
{
    QList<QString> externalIds;
    for (const account::EntityId& entity : entities) {
        if (entity.isValid()) {
            externalIds.push_back(QString::fromStdString(entity.toString()));
        }
    }
    if (!externalIds.isEmpty() && m_adaptor) {
        m_adaptor->onAddParticipants(std::move(externalIds));
    }
}

void CallModel::toggleMicrophoneIfPossible()
{
    if (m_audioDevicesModel->isMicrophoneToggleAllowed()) {
        m_audioDevicesModel->toggleMicrophone();
    } else {
        qInfo() << "CallModel::toggleMicrophoneIfPossible(): not possible";
    }
}

void CallModel::toggleMicrophoneIfNeeded(bool on)
{
    if (m_audioDevicesModel->isMicrophoneOn() == on) {
        qInfo() << "CallModel::toggleMicrophoneIfNeeded(): not needed";
        return;
    }
    toggleMicrophoneIfPossible();
}

void CallModel::onSelfStateUpdated()
{
    m_adminAuthorizedMediaModel->setPermissions(m_selfParticipantModel->getSelfParticipantStateRef().adminAuthorizedMedia);
}

void CallModel::setHandUpState(bool raised)
{
    m_handUp = raised;
    if (m_adaptor) {
        m_adaptor->onHandStateSend(raised);
    }
}

void CallModel::toggleHandUp() { setHandUpState(!m_handUp); }

void CallModel::handDown()
{
    if (m_handUp) {
        setHandUpState(false);
    }
}

void CallModel::sendHandUpStateForParticipant(const calls::ParticipantKeyCommon& key, bool raised)
{
    if (m_adaptor && key == m_adaptor->getSelfParticipantKey()) {
        setHandUpState(raised);
        return;
    }
    if (m_adaptor) {
        m_adaptor->onHandStateSend(key, raised);
    }
}

void CallModel::putAllHandsDown()
{
    if (m_adaptor) {
        m_adaptor->sendPutHandsDown();
    }
}

void CallModel::onConnected()
{
    const SDK::CallId callId = getCallId();
    qInfo() << "CallModel::onConnected():" << callId;
    using rurud_calls_sdk::impl::core::SDKRegistry;
    account::AccountManager* accounts = SDKRegistry::hasModelsRegistry() ? getModelsRegistryRef().getAccountManager() : nullptr;
    account::DataModelsRegistry* dataModels = accounts ? accounts->getDataModelsRegistryByKey(m_accountKey) : nullptr;
    if (dataModels) {
        m_inCallDataModelsFactory = dataModels->createDataModelsFactory(callId);
        const account::Account* account = accounts->getAccountByKey(m_accountKey);
        if (m_inCallDataModelsFactory) {
            m_participantsModel->init(*m_inCallDataModelsFactory, account && account->isAnonym());
        }
    } else {
        qWarning() << "CallModel::onConnected(): no data models for the account";
    }
    CallTimer::instance().start();
}

ParticipantList* CallModel::getCurrentRoomParticipantList()
{
    return m_rootParticipantList->getOrCreateRoomList(m_currentRoomId);
}

std::size_t CallModel::getParticipantsSize() { return getCurrentRoomParticipantList()->getInCallCount(); }

std::size_t CallModel::getParticipantsInCallMaxSize() const
{
    return m_participantsModel ? m_participantsModel->getParticipantsInCallMaxSize() : 0;
}

void CallModel::setHangupSent(bool sent)
{
    m_hangupSent = sent;
    CallTimer::instance().stop();
}

void CallModel::setCallTimerAddition()
{
    using rurud_calls_sdk::impl::core::SDKRegistry;
    SDK::SDKConfig* config = nullptr;
    std_utils::WeakPtr<SDK::SDKConfig> sdkConfigWeak;
    if (SDKRegistry::hasModelsRegistry()) {
        sdkConfigWeak = getModelsRegistryRef().getSDKConfig();
        config = sdkConfigWeak.get();
    }
    if (!config) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "sdkConfigWeak", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, "No SDK config");
        return;
    }
    if (config->debug.callTimerAddition) {
        CallTimer::instance().setAddition(std::chrono::seconds(*config->debug.callTimerAddition));
    }
}

void CallModel::onCallTimeElapsed(std::chrono::seconds duration)
{
    m_callTimeElapsed = duration;
    Q_EMIT gotCallTimeElapsed(getCallId(), duration);
}

void CallModel::switchRoom(std::optional<std::int64_t> roomId)
{
    m_currentRoomId = roomId.value_or(RootParticipantList::MAIN_ROOM);
    Q_EMIT gotSwitchRoom(getCallId(), roomId);
}

void CallModel::deinit()
{
    qInfo() << "CallModel::deinit()";
    if (m_deinitialized) {
        return;
    }
    m_deinitialized = true;
    if (m_adaptor) {
        m_adaptor->disconnect(this);
    }
}

} // namespace Models
