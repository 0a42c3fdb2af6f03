#include "sdk/adaptor/calls_adaptor_impl.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/assert.h"
#include "sdk/adaptor/auth_adapter.h"
#include "sdk/adaptor/call_auth_manager_impl.h"
#include "sdk/adaptor/http_error.h"

namespace qcalls {

namespace {

const QString kNoCore = QStringLiteral("the calls core is not part of this program");

calls::ParticipantIdCommon toParticipantId(const calls::ParticipantKeyCommon& key)
{
    return std::visit(
        [](const auto& held) -> calls::ParticipantIdCommon {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<Held, calls::ParticipantKeyInternal>) {
                return calls::ParticipantIdInternal(held);
            } else if constexpr (std::is_same_v<Held, calls::ParticipantKeyExternal>) {
                return calls::ParticipantIdExternal(held);
            } else {
                return calls::ParticipantIdRurud(held);
            }
        },
        key.asVariant());
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

calls::metrics::CallDirection directionOf(const CallFlow& flow)
{
    using calls::metrics::CallDirection;
    return std::visit(
        [](const auto& alternative) {
            using Flow = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Flow, StartCallFlow> || std::is_same_v<Flow, StartFastCallFlow>) {
                return CallDirection::outgoing;
            } else if constexpr (std::is_same_v<Flow, JoinCallFlow> || std::is_same_v<Flow, JoinFastCallFlow>) {
                return CallDirection::join;
            } else {
                return CallDirection::incoming;
            }
        },
        flow);
}

} // namespace

std::optional<DecodedConversationParams> decodeConversationParams(const QString& encoded)
{
    const QStringList pieces = encoded.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        qWarning() << "decodeConversationParams(): Failed to split conversation params string";
        return std::nullopt;
    }
    bool ok = false;
    const int size = pieces[0].toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return DecodedConversationParams{pieces[1].toStdString(), size};
}

ParticipantUpdated toParticipantUpdated(const calls::events::ParticipantUpdated& update)
{
    using calls::signaling::ParticipantCallState;
    ParticipantUpdated result;
    result.key = update.key;
    result.externalKey = update.decorativeKey;
    calls::ParticipantState& state = result.state;
    const auto callState = static_cast<ParticipantCallState>(update.state);
    state.stateKind = callState == ParticipantCallState::ACCEPTED ? 2 : 0;
    state.callStatus = callState == ParticipantCallState::CALLED ? 1 : 0;
    if (update.rolesKnown) {
        state.roles = calls::ParticipantRoles{update.isAdmin, update.isCreator};
    }
    const calls::MediaSelection& allowed = update.allowedMedia;
    state.adminAuthorizedMedia = {allowed.AUDIO, allowed.VIDEO, allowed.SCREEN_SHARING, allowed.MOVIE_SHARING,
                                  allowed.AUDIO_SHARING};
    if (update.roomIdSet) {
        state.roomId = update.roomId;
    }
    state.restricted = update.restricted;
    state.handUp = update.handUp;
    state.talking = update.talking;
    state.microphoneOn = update.audioEnabled;
    state.cameraOn = update.videoEnabled;
    state.screenSharingOn = update.screenSharingEnabled;
    state.movieKeys.reserve(update.movieKeys.size());
    for (const calls::MovieKeyCommon& key : update.movieKeys) {
        state.movieKeys.push_back(MovieShare{MovieShareSource::MOVIE, key});
    }
    return result;
}

std::shared_ptr<CallsAdaptorImpl> CallsAdaptorImpl::create(std::unique_ptr<CallsCore> core, CallsAdaptorParams params,
                                                           CallsAdaptorCallbacks callbacks)
{
    auto* adaptor = new CallsAdaptorImpl(std::move(core), std::move(params), std::move(callbacks));
    // The last owner may let go on a core thread; the pending-deletion logic runs on the adaptor's.
    auto deleter = [](CallsAdaptorImpl* object) {
        if (QThread::currentThread() == object->thread()) {
            object->deleteLater();
        } else {
            QMetaObject::invokeMethod(
                object, [object] { object->deleteLater(); }, Qt::QueuedConnection);
        }
    };
    try {
        return std::shared_ptr<CallsAdaptorImpl>(adaptor, deleter);
    } catch (...) {
        adaptor->deleteLater();
        throw;
    }
}

CallsAdaptorImpl::CallsAdaptorImpl(std::unique_ptr<CallsCore> core, CallsAdaptorParams params, CallsAdaptorCallbacks callbacks)
    : m_core(std::move(core))
    , m_params(std::move(params))
    , m_callbacks(std::move(callbacks))
{
    registerParticipantKeyMetaType();
    qRegisterMetaType<calls::events::EndOfCall>("calls::events::EndOfCall");
    qRegisterMetaType<circles::main_mem::Image>("circles::main_mem::Image");
    qRegisterMetaType<ParticipantUpdated>("qcalls::ParticipantUpdated");
    qRegisterMetaType<ParticipantUpdateBatch>("qcalls::ParticipantUpdateBatch");
    qRegisterMetaType<ParticipantLeft>("qcalls::ParticipantLeft");
    qRegisterMetaType<ChatRoomUpdated>("qcalls::ChatRoomUpdated");
    if (m_core) {
        m_core->setCallAuthManager(nullptr);
    }
    qInfo() << this << "created";
}

CallsAdaptorImpl::~CallsAdaptorImpl()
{
    qInfo() << this << "is destroying...";
    if (m_core) {
        // The core ends on its own thread; the completion owns it and deletes it there.
        std::shared_ptr<CallsCore> core(m_core.release());
        CallsCore* raw = core.get();
        raw->deinitAsync([core = std::move(core)]() mutable { core.reset(); });
    }
    qInfo() << this << "destroyed";
}

void CallsAdaptorImpl::deleteLater()
{
    qInfo() << this << "CallsAdaptor::deleteLater; initInProgress:" << m_isInitInProgress;
    if (!m_isInitInProgress) {
        QObject::deleteLater();
        return;
    }
    m_pendingDeletion = [this] { QObject::deleteLater(); };
}

void CallsAdaptorImpl::init(std::shared_ptr<SDK::CallAuthProvider> authProvider)
{
    CALLS_QT_ASSERT_MSG(authProvider, "Auth provider contract must exist");
    if (!authProvider) {
        return;
    }
    m_authProvider = std::move(authProvider);
    // A second initialisation would run the core's twice; the first one completes.
    CALLS_QT_ASSERT(!m_isInitInProgress);
    if (m_isInitInProgress) {
        return;
    }
    if (!m_core) {
        qWarning() << this << "init():" << kNoCore;
        // After the caller's own step, as a core would answer: the connection's owner holds its
        // ticket before the failure reaches it.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT gotCallInitFailure(kNoCore); }, Qt::QueuedConnection);
        return;
    }
    m_isInitInProgress = true;
    // A plain pointer: deletion waits while the initialisation is in progress.
    m_core->initAsync([this] {
        QMetaObject::invokeMethod(
            this, [this] { onSdkInitialized(); }, Qt::QueuedConnection);
    });
}

void CallsAdaptorImpl::onSdkInitialized()
{
    m_isInitInProgress = false;
    if (m_pendingDeletion) {
        const auto deletion = std::exchange(m_pendingDeletion, nullptr);
        deletion();
        return;
    }
    subscribeForEvents();
    m_isSdkInitialized = true;
    static const std::string imgui = "IMGUI";
    m_core->setFeatureState(imgui, true);
    Q_EMIT gotSdkInitialized();
}

void CallsAdaptorImpl::post(const std::weak_ptr<CallsAdaptorImpl>& weak, std::function<void(CallsAdaptorImpl&)> step)
{
    const std::shared_ptr<CallsAdaptorImpl> strong = weak.lock();
    if (!strong) {
        return;
    }
    // Queued to the adaptor's object: steps posted from the one external queue keep its order,
    // and a step that finds the adaptor without owners is dropped.
    QMetaObject::invokeMethod(
        strong.get(),
        [weak, step = std::move(step)] {
            if (const auto adaptor = weak.lock()) {
                step(*adaptor);
            }
        },
        Qt::QueuedConnection);
}

template <class Event, class Handler>
void CallsAdaptorImpl::subscribePosting(Handler handler)
{
    m_core->subscribe<Event>(
        [weak = weak_from_this(), handler = std::move(handler)](const Event& event) { post(weak, handler(event)); });
}

void CallsAdaptorImpl::subscribeForEvents()
{
    using namespace calls::events;
    using Step = std::function<void(CallsAdaptorImpl&)>;

    subscribePosting<CallInitFailure>([](const CallInitFailure& event) -> Step {
        return [text = QString::fromLocal8Bit(event.text.c_str())](CallsAdaptorImpl& self) {
            self.m_isCallInitialized = false;
            const auto error = rurud_calls_sdk::impl::utils::parseHttpError(text);
            if (error && error->status == 401) {
                Q_EMIT self.gotCallTokenRejectedError(text);
            } else {
                Q_EMIT self.gotCallInitFailure(text);
            }
        };
    });
    subscribePosting<ConcurrentCall>([](const ConcurrentCall& event) -> Step {
        QString callId = QString::fromLocal8Bit(event.concurrentCallId.c_str());
        QString params =
            QString::fromLocal8Bit((std::to_string(event.conversationParamsSize) + ":" + event.conversationParams).c_str());
        return [callId = std::move(callId), params = std::move(params)](CallsAdaptorImpl& self) {
            Q_EMIT self.gotConcurrentCall(callId, params);
        };
    });
    subscribePosting<EndOfCall>([](const EndOfCall& event) -> Step {
        return [event](CallsAdaptorImpl& self) {
            self.m_isCallInitialized = false;
            Q_EMIT self.gotCallEnded(event);
        };
    });
    subscribePosting<CallParamsSuccess>([](const CallParamsSuccess& event) -> Step {
        return [callId = fromUtf8(event.conversationId)](CallsAdaptorImpl& self) { Q_EMIT self.gotCallParamsSuccess(callId); };
    });
    subscribePosting<CallInitSuccess>([](const CallInitSuccess& event) -> Step {
        return [callId = fromUtf8(event.conversationId), key = event.selfKey](CallsAdaptorImpl& self) {
            self.m_isCallInitialized = true;
            self.m_callId = callId;
            self.m_selfParticipantKey = key;
            Q_EMIT self.gotCallInitSuccess(self.m_callId);
        };
    });
    subscribePosting<CallConnected>([](const CallConnected& event) -> Step {
        return [callId = fromUtf8(event.conversationId)](CallsAdaptorImpl& self) {
            CALLS_QT_ASSERT(!callId.isEmpty());
            Q_EMIT self.gotCallConnected(callId);
        };
    });
    subscribePosting<CallOnHold>([](const CallOnHold& event) -> Step {
        return [holdByMe = event.holdByMe](CallsAdaptorImpl& self) { Q_EMIT self.gotCallOnHold(holdByMe); };
    });
    subscribePosting<CallResumed>(
        [](const CallResumed&) -> Step { return [](CallsAdaptorImpl& self) { Q_EMIT self.gotCallResumed(); }; });
    subscribePosting<AcceptedByOther>([](const AcceptedByOther& event) -> Step {
        return [callId = fromUtf8(event.conversationId), support = event.supportAddParticipant](CallsAdaptorImpl& self) {
            CALLS_QT_ASSERT(!callId.isEmpty());
            Q_EMIT self.gotAcceptedByOther(callId, support);
        };
    });
    subscribePosting<IncomingAccepted>(
        [](const IncomingAccepted&) -> Step { return [](CallsAdaptorImpl& self) { Q_EMIT self.gotIncomingAccepted(); }; });
    subscribePosting<JoinLinkChanged>([](const JoinLinkChanged& event) -> Step {
        return [link = event.link ? fromUtf8(*event.link) : QString()](CallsAdaptorImpl& self) {
            Q_EMIT self.gotInternalJoinLinkChanged(link);
        };
    });
    subscribePosting<calls::events::ParticipantUpdated>([](const calls::events::ParticipantUpdated& event) -> Step {
        return [update = toParticipantUpdated(event)](CallsAdaptorImpl& self) { Q_EMIT self.gotParticipantUpdated(update); };
    });
    subscribePosting<calls::events::ParticipantUpdateBatch>([](const calls::events::ParticipantUpdateBatch& event) -> Step {
        qcalls::ParticipantUpdateBatch batch;
        batch.reserve(event.size());
        for (std::size_t i = 0; i < event.size(); ++i) {
            batch.push_back(toParticipantUpdated(event[i]));
        }
        return [batch = std::move(batch)](CallsAdaptorImpl& self) { Q_EMIT self.gotParticipantUpdateBatch(batch); };
    });
    subscribePosting<calls::events::ParticipantLeft>([](const calls::events::ParticipantLeft& event) -> Step {
        return
            [left = qcalls::ParticipantLeft{event.key, false}](CallsAdaptorImpl& self) { Q_EMIT self.gotParticipantLeft(left); };
    });
    subscribePosting<calls::events::ChatRoomUpdated>([](const calls::events::ChatRoomUpdated& event) -> Step {
        return
            [room = qcalls::ChatRoomUpdated{event.totalCount}](CallsAdaptorImpl& self) { Q_EMIT self.gotChatRoomUpdated(room); };
    });

    const std::weak_ptr<CallsAdaptorImpl> weak = weak_from_this();
    m_core->subscribeAudioLevels([weak](const calls::AudioStreamKeyCommon& key, std::uint8_t level) {
        // Only the microphones' levels tell who speaks.
        if (key.streamType != calls::AudioStreamType::MICROPHONE) {
            return;
        }
        post(weak, [participant = key.participantKey, level](CallsAdaptorImpl& self) {
            Q_EMIT self.gotParticipantAudioLevel(participant, level);
        });
    });
    m_core->subscribeVideoFrames([weak](const calls::VideoStreamKeyCommon& key, const circles::Image& image) {
        const auto* frame = std::get_if<circles::main_mem::Image>(&image.variant());
        if (!frame) {
            CALLS_ASSERT_MSG(!std::holds_alternative<circles::video_mem::Image>(image.variant()),
                             "Video memory container is not supported yet");
            return;
        }
        post(weak, [key, frame = *frame](CallsAdaptorImpl& self) { Q_EMIT self.gotVideoFrame(key, frame); });
    });
}

bool CallsAdaptorImpl::hasCore(const char* action) const
{
    if (m_core && m_isSdkInitialized) {
        return true;
    }
    qWarning().nospace() << this << " " << action << "(): the calls core is not initialised";
    return false;
}

void CallsAdaptorImpl::runCallChain(CallFlow flow, CommonCallInfo info)
{
    if (!hasCore("runCallChain") || !m_authProvider) {
        return;
    }
    const std::shared_ptr<SDK::CallAuthProvider> provider = m_authProvider;
    auto authAdapter = SDK::Adapters::AuthAdapter::create(provider);
    connect(provider.get(), &SDK::CallAuthProvider::gotCallTokenEmptyError, this, &CallsAdaptor::gotCallTokenEmptyError);
    connect(provider.get(), &SDK::CallAuthProvider::gotCallTokenGenericError, this, &CallsAdaptor::gotCallTokenGenericError);
    auto manager = std::make_shared<calls::CallAuthManagerImpl>(std::move(authAdapter));
    m_authManager.store(manager);
    m_core->setCallAuthManager(std::move(manager));

    m_core->setSelfExternalId(calls::util::idVariantToString(toParticipantId(provider->getSelfExternalId())));
    const bool anonymous = provider->isAnonym();
    m_core->reportCallStart(2, directionOf(flow), anonymous);

    const bool mic = info.microphoneOn;
    const bool cam = info.cameraOn;
    std::visit(
        [&](const auto& alternative) {
            using Flow = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Flow, StartCallFlow>) {
                std::vector<std::string> externalIds;
                externalIds.reserve(static_cast<std::size_t>(alternative.callees.size()));
                for (const QString& callee : alternative.callees) {
                    externalIds.push_back(callee.toStdString());
                }
                const std::string payload = alternative.payload.toStdString();
                m_core->startAsExternal(externalIds.empty(), std::string_view(payload), externalIds, mic, cam, false);
            } else if constexpr (std::is_same_v<Flow, StartFastCallFlow>) {
                const std::string callId = alternative.conversationId.toStdString();
                const std::optional<std::string> link =
                    alternative.joinLink ? std::optional<std::string>(alternative.joinLink->toStdString()) : std::nullopt;
                const std::string params = alternative.internalCallerParams.toStdString();
                m_core->startFast(callId, link ? std::optional<std::string_view>(*link) : std::nullopt, params, mic, cam);
            } else if constexpr (std::is_same_v<Flow, JoinCallFlow>) {
                const std::string link = alternative.joinLink.toStdString();
                if (provider->isAnonym()) {
                    m_core->joinAsExternalAnonym(link, mic, cam);
                } else {
                    m_core->joinAsExternal(link, mic, cam);
                }
            } else if constexpr (std::is_same_v<Flow, JoinFastCallFlow>) {
                m_core->joinFast(alternative.conversationId.toStdString(), alternative.internalCallerParams.toStdString(), mic,
                                 alternative.joinLink.toStdString(), cam);
            } else if constexpr (std::is_same_v<Flow, HandleIncomingCallFlow>) {
                const std::optional<DecodedConversationParams> params =
                    alternative.conversationParams ? decodeConversationParams(*alternative.conversationParams) : std::nullopt;
                m_core->handleIncomingCall(alternative.callId.toStdString(), params, mic, cam);
            } else {
                const std::optional<DecodedConversationParams> params = decodeConversationParams(alternative.conversationParams);
                CALLS_QT_ASSERT_MSG(params, "expected encoded conversation params to have value");
                if (params) {
                    m_core->handleConcurrentIncomingCall(alternative.concurrentCallId.toStdString(), *params, mic, cam);
                }
            }
        },
        flow);
}

void CallsAdaptorImpl::onAcceptCall(CommonCallInfo info)
{
    if (hasCore("onAcceptCall")) {
        m_core->acceptCall(info.microphoneOn, info.cameraOn);
    }
}

void CallsAdaptorImpl::onHangupSend(calls::signaling::HangupReason reason)
{
    if (hasCore("onHangupSend")) {
        m_core->hangup(reason);
    }
}

void CallsAdaptorImpl::onHoldCall()
{
    if (hasCore("onHoldCall")) {
        m_core->holdCall();
    }
}

void CallsAdaptorImpl::onResumeCall()
{
    if (hasCore("onResumeCall")) {
        m_core->resumeCall();
    }
}

void CallsAdaptorImpl::onHandStateSend(bool raised)
{
    if (hasCore("onHandStateSend")) {
        m_core->setHandState(raised);
    }
}

void CallsAdaptorImpl::onHandStateSend(const calls::ParticipantKeyCommon& key, bool raised)
{
    if (hasCore("onHandStateSend")) {
        m_core->sendParticipantHandState(key, raised);
    }
}

void CallsAdaptorImpl::sendPutHandsDown()
{
    if (hasCore("sendPutHandsDown")) {
        m_core->putHandsDown();
    }
}

void CallsAdaptorImpl::onAddParticipants(QList<QString> externalIds)
{
    if (!hasCore("onAddParticipants")) {
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(externalIds.size()));
    for (const QString& id : externalIds) {
        ids.push_back(id.toStdString());
    }
    m_core->addParticipants(std::move(ids));
}

void CallsAdaptorImpl::requestParticipantsUpdates()
{
    if (hasCore("requestParticipantsUpdates")) {
        m_core->requestParticipantUpdates();
    }
}

void CallsAdaptorImpl::onMicrophoneEnable(bool enable)
{
    if (hasCore("onMicrophoneEnable")) {
        m_core->setMicrophoneEnabled(enable);
    }
}

void CallsAdaptorImpl::onAudioDeviceReset(bool isMicrophone)
{
    if (!hasCore("onAudioDeviceReset")) {
        return;
    }
    if (isMicrophone) {
        m_core->resetMicrophone();
    } else {
        m_core->resetSpeaker();
    }
}

} // namespace qcalls
