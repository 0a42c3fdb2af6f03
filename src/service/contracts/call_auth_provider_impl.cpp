#include "contracts/call_auth_provider_impl.h"

#include <QDebug>

#include <utility>

#include "app/build_config.h"
#include "foundation/assert.h"

namespace SDK {

namespace {

// Call-token requests and session storage share one sequence of ids.
IpcRequestIds g_requestIds(QStringLiteral("rvct"));

constexpr std::int32_t kCallTokenKind = 1;

const char* const kInProgress = "request AuthConfig(): Operation already in progress";

QString orAbsent(const std::optional<QString>& value) { return value ? *value : QStringLiteral("N/A"); }

// Detached first, so that the callback may start a new operation on the same provider.
void deliver(CallAuthConfigCallback& pending, std::variant<calls::CallAuthConfig, calls::AuthError> result)
{
    CallAuthConfigCallback callback = std::exchange(pending, nullptr);
    callback(std::move(result));
}

// The service's own application key, for answers that carry none.
std::string builtInAppKey() { return Config::DozovaApi::appKey().toUtf8().toStdString(); }

} // namespace

ZiredServiceCallAuthProviderImpl::ZiredServiceCallAuthProviderImpl(QString userId,
                                                                   std::shared_ptr<IpcServerAdapter> ipcServerAdapter,
                                                                   std::chrono::milliseconds answerTimeout,
                                                                   IpcAnswerDeadline deadline)
    : m_userId(std::move(userId))
    , m_ipcServerAdapter(std::move(ipcServerAdapter))
    , m_answerTimeout(answerTimeout)
    , m_deadline(std::move(deadline))
{
    // Tokens come from the RPC threads; they are handled here, in arrival order. The handler keeps
    // its own copy of the user id.
    connect(
        m_ipcServerAdapter.get(), &IpcServerAdapter::gotCallToken, this,
        [this, userId = m_userId](const std::optional<SDK::ApiReqId>& requestId, const SDK::ApiUserId& tokenUserId,
                                  const SDK::ApiHost& host, const SDK::ApiUserToken& token,
                                  const std::optional<SDK::ApiAppKey>& appKey,
                                  const std::optional<SDK::ApiSessionInfo>& sessionInfo) {
            if (tokenUserId != userId) {
                qInfo().noquote().nospace() << "ZiredServiceCallAuthProviderImpl[ " << userId << " ]: unexpected user ID "
                                            << tokenUserId << ", ignore this call token update";
                return;
            }
            if (token.kind != kCallTokenKind) {
                qCritical().noquote().nospace() << "ZiredServiceCallAuthProviderImpl[ " << userId << " ]: unexpected token type";
                return;
            }
            std::optional<calls::AuthSession> session;
            if (sessionInfo) {
                session = calls::AuthSession{sessionInfo->key, sessionInfo->value};
            }
            onResponse(requestId, token.token, host, appKey, std::move(session));
        },
        Qt::QueuedConnection);
}

// A pending callback goes uncalled; the timers and the connection end with the object.
ZiredServiceCallAuthProviderImpl::~ZiredServiceCallAuthProviderImpl() = default;

void ZiredServiceCallAuthProviderImpl::loadAuthConfig(CallAuthConfigCallback callback)
{
    qInfo() << "ZiredServiceCallAuthProviderImpl::loadAuthConfig(): async. auth. data request (may use cached one)";
    if (updateState(callback, false)) {
        requestData();
    }
}

void ZiredServiceCallAuthProviderImpl::refreshAuthConfig(CallAuthConfigCallback callback)
{
    qInfo() << "ZiredServiceCallAuthProviderImpl::refreshAuthConfig(): async. auth. data request (shall NOT use "
               "cached ones)";
    if (updateState(callback, true)) {
        requestData();
    }
}

bool ZiredServiceCallAuthProviderImpl::updateState(CallAuthConfigCallback& callback, bool highPriority)
{
    if (!callback) {
        qCritical() << "ZiredServiceCallAuthProviderImpl::updateState(): failed, bad callback";
        return false;
    }
    switch (m_state) {
    case OperationState::Idle:
        CALLS_ASSERT(!m_requestId.has_value());
        m_requestId.reset();
        m_state = highPriority ? OperationState::Refreshing : OperationState::Loading;
        startOperation(std::move(callback));
        return true;
    case OperationState::Loading:
        if (highPriority) {
            qWarning() << "ZiredServiceCallAuthProviderImpl::checkState(): drop a cached auth. session request, "
                          "initiate a new call token request";
            // The refresh takes over before the preempted caller hears of it, so that caller finds the
            // provider busy with the refresh.
            CallAuthConfigCallback preempted = std::exchange(m_pendingCallback, nullptr);
            m_state = OperationState::Refreshing;
            m_requestId.reset();
            startOperation(std::move(callback));
            if (preempted) {
                preempted(calls::AuthError{"request AuthConfig(): operation preempted"});
            }
            return true;
        }
        qCritical() << "ZiredServiceCallAuthProviderImpl::updateState(): failed, operation in progress";
        callback(calls::AuthError{kInProgress});
        return false;
    case OperationState::Refreshing:
        qCritical() << "ZiredServiceCallAuthProviderImpl::updateState(): failed, high-priority operation in progress";
        callback(calls::AuthError{kInProgress});
        return false;
    }
    return false;
}

void ZiredServiceCallAuthProviderImpl::startOperation(CallAuthConfigCallback callback)
{
    m_retriesLeft = 1;
    m_pendingCallback = std::move(callback);
}

void ZiredServiceCallAuthProviderImpl::requestData()
{
    if (m_requestId) {
        return;
    }
    const QString requestId = g_requestIds.next();
    m_requestId = requestId;
    Q_EMIT m_ipcServerAdapter->notifyNeedCallToken(requestId, m_userId, m_state == OperationState::Loading);
    m_deadline(*this, m_answerTimeout, [this, requestId] { onTimeout(requestId); });
}

void ZiredServiceCallAuthProviderImpl::onTimeout(const QString& requestId)
{
    if (m_state == OperationState::Idle) {
        return;
    }
    qWarning().noquote().nospace() << "ZiredServiceCallAuthProviderImpl::onTimeout():"
                                   << " expected reqId = " << orAbsent(m_requestId) << ", received reqId = " << requestId;
    if (m_requestId != requestId) {
        return;
    }
    m_requestId.reset();
    const int retriesLeft = m_retriesLeft--;
    qCritical().noquote().nospace() << "ZiredServiceCallAuthProviderImpl[ " << m_userId << " ]: auth. data request failed"
                                    << (retriesLeft >= 1 ? ", scheduling another one" : "");
    if (retriesLeft >= 1) {
        requestData();
        return;
    }
    m_state = OperationState::Idle;
    onDataFailure(QStringLiteral("auth. data request timeout"));
}

void ZiredServiceCallAuthProviderImpl::onResponse(const std::optional<SDK::ApiReqId>& requestId, const QString& token,
                                                  const QString& host, const std::optional<SDK::ApiAppKey>& appKey,
                                                  std::optional<calls::AuthSession> session)
{
    qInfo().noquote().nospace() << "ZiredServiceCallAuthProviderImpl::onResponse():"
                                << " expected reqId = " << orAbsent(m_requestId) << ", received reqId = " << orAbsent(requestId);
    // Any token of this user answers the running operation, also one the messenger pushes unasked.
    m_requestId.reset();
    m_state = OperationState::Idle;
    qInfo().noquote().nospace() << "ZiredServiceCallAuthProviderImpl[ " << m_userId << " ]: auth. data request succeeded";
    calls::CallAuthConfig config;
    config.authToken = token.toStdString();
    config.applicationKey = appKey ? *appKey : builtInAppKey();
    config.host = host.toStdString();
    config.session = std::move(session);
    onDataReady(std::move(config));
}

void ZiredServiceCallAuthProviderImpl::onDataReady(calls::CallAuthConfig config)
{
    qInfo() << "ZiredServiceCallAuthProviderImpl::onDataReady()";
    if (config.authToken.empty()) {
        qCritical() << "ZiredServiceCallAuthProviderImpl::onDataReady(): got empty call token";
        Q_EMIT gotCallTokenEmptyError();
    }
    if (!m_pendingCallback) {
        qWarning() << "ZiredServiceCallAuthProviderImpl::onDataReady(): no callback";
        return;
    }
    deliver(m_pendingCallback, std::move(config));
}

void ZiredServiceCallAuthProviderImpl::onDataFailure(const QString& message)
{
    Q_EMIT gotCallTokenGenericError(message);
    if (!m_pendingCallback) {
        qWarning() << "ZiredServiceCallAuthProviderImpl::onDataFailure(): no callback";
        return;
    }
    deliver(m_pendingCallback, calls::AuthError{message.toStdString()});
}

void ZiredServiceCallAuthProviderImpl::storeAuthSession(const calls::AuthSession& session)
{
    qInfo() << "ZiredServiceCallAuthProviderImpl::storeAuthSession()";
    Q_EMIT m_ipcServerAdapter->notifyStoreSession(g_requestIds.next(), m_userId,
                                                  SDK::ApiSessionInfo{session.sessionKey, session.userId});
}

bool ZiredServiceCallAuthProviderImpl::hasSameAuthCredentials(const CallAuthProvider& other) const
{
    const auto* same = dynamic_cast<const ZiredServiceCallAuthProviderImpl*>(&other);
    return same && same->m_userId == m_userId;
}

bool ZiredServiceCallAuthProviderImpl::isAnonym() const { return false; }

calls::ParticipantKeyCommon ZiredServiceCallAuthProviderImpl::getSelfExternalId() const
{
    return calls::ParticipantKeyExternal(m_userId.toStdString(), calls::signaling::ExternalType::ANONYM);
}

} // namespace SDK
