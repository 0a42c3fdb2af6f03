// The call authorisation provider: the calls SDK's call token, application key, API host and
// session come from the messenger by request and answer over the IPC link, with a deadline and
// one retry.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/build_config.h"
#include "contracts/call_auth_provider_impl.h"
#include "contracts_test_support.h"
#include "ipc_link_fixture.h"
#include "message_capture.h"

namespace {

using SDK::ZiredServiceCallAuthProviderImpl;
using AuthResult = std::variant<calls::CallAuthConfig, calls::AuthError>;

struct TokenRequest {
    QString requestId;
    QString userId;
    bool mayUseCached;
};

struct StoredSession {
    QString requestId;
    QString userId;
    SDK::ApiSessionInfo session;
};

// The number of an id "rvct_<n>".
qulonglong numberOf(const QString& requestId)
{
    EXPECT_TRUE(requestId.startsWith(QStringLiteral("rvct_"))) << requestId.toStdString();
    return requestId.mid(5).toULongLong();
}

std::string errorOf(const AuthResult& result)
{
    const auto* error = std::get_if<calls::AuthError>(&result);
    return error ? error->message : std::string("<a configuration>");
}

class AuthResults {
public:
    SDK::CallAuthConfigCallback callback()
    {
        return [this](AuthResult result) { m_results.push_back(std::move(result)); };
    }
    std::size_t size() const { return m_results.size(); }
    const AuthResult& at(std::size_t index) const { return m_results.at(index); }
    const calls::CallAuthConfig* config(std::size_t index) const
    {
        return std::get_if<calls::CallAuthConfig>(&m_results.at(index));
    }

private:
    std::vector<AuthResult> m_results;
};

// Providers over an adapter without a server, with deadlines the test expires.
class CallAuthProviderTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        QObject::connect(&adapter, &IpcServerAdapter::notifyNeedCallToken,
                         [this](const QString& requestId, const QString& userId, bool mayUseCached) {
                             requests.push_back({requestId, userId, mayUseCached});
                         });
        QObject::connect(&adapter, &IpcServerAdapter::notifyStoreSession,
                         [this](const QString& requestId, const QString& userId, const SDK::ApiSessionInfo& session) {
                             sessions.push_back({requestId, userId, session});
                         });
    }

    std::unique_ptr<ZiredServiceCallAuthProviderImpl> makeProvider(const QString& userId = QStringLiteral("42"))
    {
        return std::make_unique<ZiredServiceCallAuthProviderImpl>(userId, sharedView(adapter), kIpcAnswerTimeout,
                                                                  deadlines.deadline());
    }

    // The messenger's token event, delivered as the adapter delivers it: queued to the main thread.
    void pushToken(std::optional<QString> requestId, const QString& userId = QStringLiteral("42"),
                   const QString& token = QStringLiteral("call-token"), std::int32_t kind = 1,
                   std::optional<std::string> appKey = std::string("app-key"),
                   std::optional<SDK::ApiSessionInfo> session = std::nullopt)
    {
        Q_EMIT adapter.gotCallToken(std::move(requestId), userId, QStringLiteral("calls.host"), SDK::ApiUserToken{token, kind},
                                    std::move(appKey), std::move(session));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    SignalOnlyAdapter adapter;
    ManualDeadlines deadlines;
    std::vector<TokenRequest> requests;
    std::vector<StoredSession> sessions;
};

TEST_F(CallAuthProviderTest, ALoadAsksTheMessengerAndDeliversItsAnswer)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].userId, QStringLiteral("42"));
    EXPECT_TRUE(requests[0].mayUseCached);
    numberOf(requests[0].requestId);
    ASSERT_EQ(deadlines.size(), 1u);
    EXPECT_EQ(deadlines.at(0).timeout, std::chrono::milliseconds(4000));
    EXPECT_EQ(results.size(), 0u);

    pushToken(requests[0].requestId, QStringLiteral("42"), QStringLiteral("call-token"), 1, std::string("app-key"),
              SDK::ApiSessionInfo{"session-key", -5});
    ASSERT_EQ(results.size(), 1u);
    const calls::CallAuthConfig* config = results.config(0);
    ASSERT_TRUE(config) << errorOf(results.at(0));
    EXPECT_EQ(config->authToken, "call-token");
    EXPECT_EQ(config->applicationKey, "app-key");
    EXPECT_EQ(config->host, "calls.host");
    ASSERT_TRUE(config->session);
    EXPECT_EQ(config->session->sessionKey, "session-key");
    EXPECT_EQ(config->session->userId, -5);

    // The answer ended the operation: the next one asks again.
    provider->loadAuthConfig(results.callback());
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(CallAuthProviderTest, ARefreshForbidsCachedTokens)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->refreshAuthConfig(results.callback());

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].mayUseCached);
    pushToken(requests[0].requestId);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.config(0));
}

TEST_F(CallAuthProviderTest, TokenRequestsAndStoredSessionsShareOneSequenceOfIds)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    provider->storeAuthSession({"session-key", 3});
    pushToken(requests[0].requestId);
    provider->loadAuthConfig(results.callback());

    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(sessions.size(), 1u);
    const qulonglong first = numberOf(requests[0].requestId);
    EXPECT_EQ(numberOf(sessions[0].requestId), first + 1);
    EXPECT_EQ(numberOf(requests[1].requestId), first + 2);
}

TEST_F(CallAuthProviderTest, StoringASessionSendsItAndAwaitsNothing)
{
    auto provider = makeProvider();
    provider->storeAuthSession({"session-key", 77});

    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].userId, QStringLiteral("42"));
    EXPECT_EQ(sessions[0].session.key, "session-key");
    EXPECT_EQ(sessions[0].session.value, 77);
    EXPECT_EQ(deadlines.size(), 0u);
    EXPECT_TRUE(requests.empty());

    // The operation state is untouched: a load goes out as from idle.
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(results.size(), 0u);
}

TEST_F(CallAuthProviderTest, WithoutAnAnswerItAsksOnceMoreThenFails)
{
    struct Case {
        const char* name;
        bool refresh;
    };
    for (const Case& c : {Case{"load", false}, Case{"refresh", true}}) {
        SCOPED_TRACE(c.name);
        requests.clear();
        auto provider = makeProvider();
        QSignalSpy genericErrors(provider.get(), &SDK::CallAuthProvider::gotCallTokenGenericError);
        AuthResults results;
        MessageCapture messages;
        const std::size_t firstDeadline = deadlines.size();
        c.refresh ? provider->refreshAuthConfig(results.callback()) : provider->loadAuthConfig(results.callback());

        deadlines.expire(firstDeadline);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[1].requestId, requests[0].requestId);
        EXPECT_EQ(requests[1].mayUseCached, !c.refresh);
        EXPECT_EQ(results.size(), 0u);
        EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZiredServiceCallAuthProviderImpl[ 42 ]: auth. data request "
                                                        "failed, scheduling another one")));

        ASSERT_EQ(deadlines.size(), firstDeadline + 2);
        deadlines.expire(firstDeadline + 1);
        EXPECT_EQ(requests.size(), 2u);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(errorOf(results.at(0)), "auth. data request timeout");
        ASSERT_EQ(genericErrors.size(), 1);
        EXPECT_EQ(genericErrors.at(0).at(0).toString(), QStringLiteral("auth. data request timeout"));
        EXPECT_TRUE(messages.has(QtWarningMsg,
                                 QStringLiteral("ZiredServiceCallAuthProviderImpl::onTimeout(): expected "
                                                "reqId = %1, received reqId = %1")
                                     .arg(requests[1].requestId)));

        // The failure ended the operation.
        provider->loadAuthConfig(results.callback());
        EXPECT_EQ(requests.size(), 3u);
    }
}

TEST_F(CallAuthProviderTest, DeadlinesOfFinishedOrReplacedRequestsChangeNothing)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    pushToken(requests[0].requestId);
    ASSERT_EQ(results.size(), 1u);

    // Answered, and then idle.
    deadlines.expire(0);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(results.size(), 1u);

    // Replaced by a preempting refresh.
    provider->loadAuthConfig(results.callback());
    provider->refreshAuthConfig(results.callback());
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(results.size(), 2u);
    MessageCapture messages;
    deadlines.expire(1);
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(messages.has(QtWarningMsg,
                             QStringLiteral("ZiredServiceCallAuthProviderImpl::onTimeout(): expected "
                                            "reqId = %1, received reqId = %2")
                                 .arg(requests[2].requestId, requests[1].requestId)));

    pushToken(std::nullopt);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results.config(2));
}

TEST_F(CallAuthProviderTest, ARefreshPreemptsALoad)
{
    auto provider = makeProvider();
    AuthResults loadResults;
    AuthResults refreshResults;
    MessageCapture messages;
    provider->loadAuthConfig(loadResults.callback());
    provider->refreshAuthConfig(refreshResults.callback());

    ASSERT_EQ(loadResults.size(), 1u);
    EXPECT_EQ(errorOf(loadResults.at(0)), "request AuthConfig(): operation preempted");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].mayUseCached);
    EXPECT_TRUE(messages.has(QtWarningMsg,
                             QStringLiteral("ZiredServiceCallAuthProviderImpl::checkState(): drop a "
                                            "cached auth. session request")));

    pushToken(requests[1].requestId);
    EXPECT_EQ(loadResults.size(), 1u);
    ASSERT_EQ(refreshResults.size(), 1u);
    EXPECT_TRUE(refreshResults.config(0));
}

TEST_F(CallAuthProviderTest, APreemptedCallerFindsTheRefreshRunning)
{
    auto provider = makeProvider();
    AuthResults refreshResults;
    AuthResults retried;
    std::vector<AuthResult> preempted;
    provider->loadAuthConfig([&](AuthResult result) {
        preempted.push_back(std::move(result));
        // Trying again at once must neither replace the refresh nor be lost.
        provider->loadAuthConfig(retried.callback());
    });
    provider->refreshAuthConfig(refreshResults.callback());

    ASSERT_EQ(preempted.size(), 1u);
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(errorOf(retried.at(0)), "request AuthConfig(): Operation already in progress");
    ASSERT_EQ(requests.size(), 2u);

    pushToken(requests[1].requestId);
    ASSERT_EQ(refreshResults.size(), 1u);
    EXPECT_TRUE(refreshResults.config(0));
}

TEST_F(CallAuthProviderTest, AnOperationDuringAnotherIsRefusedToItsCallerOnly)
{
    struct Case {
        const char* name;
        bool runningIsRefresh;
        bool newIsRefresh;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"load during load", false, false, "failed, operation in progress"},
        {"load during refresh", true, false, "failed, high-priority operation in progress"},
        {"refresh during refresh", true, true, "failed, high-priority operation in progress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        auto provider = makeProvider();
        AuthResults running;
        AuthResults refused;
        c.runningIsRefresh ? provider->refreshAuthConfig(running.callback()) : provider->loadAuthConfig(running.callback());
        MessageCapture messages;
        c.newIsRefresh ? provider->refreshAuthConfig(refused.callback()) : provider->loadAuthConfig(refused.callback());

        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(errorOf(refused.at(0)), "request AuthConfig(): Operation already in progress");
        EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZiredServiceCallAuthProviderImpl::updateState(): ") + c.log));
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(running.size(), 0u);

        pushToken(requests[0].requestId);
        ASSERT_EQ(running.size(), 1u);
        EXPECT_TRUE(running.config(0));
        EXPECT_EQ(refused.size(), 1u);
    }
}

TEST_F(CallAuthProviderTest, AnEmptyCallbackIsRefusedWithoutARequest)
{
    auto provider = makeProvider();
    MessageCapture messages;
    provider->loadAuthConfig(nullptr);
    provider->refreshAuthConfig(nullptr);

    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZiredServiceCallAuthProviderImpl::updateState(): failed, bad "
                                                    "callback")));
    // Still idle.
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(CallAuthProviderTest, AnyTokenOfTheUserAnswersAlsoWithoutARequestId)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    pushToken(std::nullopt);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.config(0));
}

TEST_F(CallAuthProviderTest, TokensOfOtherUsersOrKindsAreDroppedAndTheOperationWaits)
{
    struct Case {
        const char* name;
        QString userId;
        std::int32_t kind;
        QtMsgType logType;
        QString log;
    };
    const std::vector<Case> cases = {
        {"other user", QStringLiteral("420"), 1, QtInfoMsg,
         QStringLiteral("ZiredServiceCallAuthProviderImpl[ 42 ]: unexpected user ID 420, ignore this call token update")},
        {"user token", QStringLiteral("42"), 0, QtCriticalMsg,
         QStringLiteral("ZiredServiceCallAuthProviderImpl[ 42 ]: unexpected token type")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        auto provider = makeProvider();
        AuthResults results;
        provider->loadAuthConfig(results.callback());
        MessageCapture messages;
        pushToken(requests[0].requestId, c.userId, QStringLiteral("call-token"), c.kind);

        EXPECT_EQ(results.size(), 0u);
        EXPECT_TRUE(messages.has(c.logType, c.log)) << messages.all(c.logType).join('\n').toStdString();

        pushToken(requests[0].requestId);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results.config(0));
    }
}

TEST_F(CallAuthProviderTest, ATokenWhileIdleOnlyWarns)
{
    auto provider = makeProvider();
    MessageCapture messages;
    pushToken(QStringLiteral("rvct_999"));

    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("ZiredServiceCallAuthProviderImpl::onDataReady(): no callback")));
    EXPECT_TRUE(requests.empty());
}

TEST_F(CallAuthProviderTest, OneTokenAnswersEveryWaitingProviderOfTheUser)
{
    auto first = makeProvider();
    auto second = makeProvider();
    AuthResults firstResults;
    AuthResults secondResults;
    first->loadAuthConfig(firstResults.callback());
    second->refreshAuthConfig(secondResults.callback());
    ASSERT_EQ(requests.size(), 2u);

    pushToken(requests[0].requestId);
    ASSERT_EQ(firstResults.size(), 1u);
    ASSERT_EQ(secondResults.size(), 1u);
    EXPECT_TRUE(firstResults.config(0));
    EXPECT_TRUE(secondResults.config(0));
}

TEST_F(CallAuthProviderTest, AnAnswerWithoutApplicationKeyCarriesTheServicesOwn)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    pushToken(requests[0].requestId, QStringLiteral("42"), QStringLiteral("call-token"), 1, std::nullopt);

    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results.config(0));
    EXPECT_EQ(results.config(0)->applicationKey, Config::DozovaApi::appKey().toUtf8().toStdString());
    EXPECT_FALSE(results.config(0)->session);
}

TEST_F(CallAuthProviderTest, AnEmptyTokenIsDeliveredAndReported)
{
    auto provider = makeProvider();
    QSignalSpy emptyErrors(provider.get(), &SDK::CallAuthProvider::gotCallTokenEmptyError);
    AuthResults results;
    MessageCapture messages;
    provider->loadAuthConfig(results.callback());
    pushToken(requests[0].requestId, QStringLiteral("42"), QString());

    EXPECT_EQ(emptyErrors.size(), 1);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZiredServiceCallAuthProviderImpl::onDataReady(): got empty call "
                                                    "token")));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results.config(0));
    EXPECT_TRUE(results.config(0)->authToken.empty());
}

TEST_F(CallAuthProviderTest, TheCallbackMayStartTheNextOperation)
{
    auto provider = makeProvider();
    AuthResults nested;
    std::vector<AuthResult> outer;
    provider->loadAuthConfig([&](AuthResult result) {
        outer.push_back(std::move(result));
        provider->refreshAuthConfig(nested.callback());
    });
    pushToken(requests[0].requestId);

    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(nested.size(), 0u) << "admitted, not refused";
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].mayUseCached);
}

TEST_F(CallAuthProviderTest, ADestroyedProviderDropsItsCallbackAndHearsNothingMore)
{
    auto provider = makeProvider();
    AuthResults results;
    provider->loadAuthConfig(results.callback());
    provider.reset();

    deadlines.expire(0);
    pushToken(requests[0].requestId);
    EXPECT_EQ(results.size(), 0u);
    EXPECT_EQ(requests.size(), 1u);
}

// Another implementation of the contract, for the credentials comparison.
class OtherProvider final : public SDK::CallAuthProvider {
public:
    void loadAuthConfig(SDK::CallAuthConfigCallback) override {}
    void refreshAuthConfig(SDK::CallAuthConfigCallback) override {}
    void storeAuthSession(const calls::AuthSession&) override {}
    bool hasSameAuthCredentials(const CallAuthProvider&) const override { return true; }
    bool isAnonym() const override { return false; }
    calls::ParticipantKeyCommon getSelfExternalId() const override
    {
        return calls::ParticipantKeyExternal("42", calls::signaling::ExternalType::ANONYM);
    }
};

TEST_F(CallAuthProviderTest, SameCredentialsMeanThisKindOfProviderForTheSameUser)
{
    auto provider = makeProvider(QStringLiteral("42"));
    auto sameUser = makeProvider(QStringLiteral("42"));
    auto otherUser = makeProvider(QStringLiteral("43"));
    auto longerUser = makeProvider(QStringLiteral("421"));
    OtherProvider otherKind;

    EXPECT_TRUE(provider->hasSameAuthCredentials(*sameUser));
    EXPECT_TRUE(provider->hasSameAuthCredentials(*provider));
    EXPECT_FALSE(provider->hasSameAuthCredentials(*otherUser));
    EXPECT_FALSE(provider->hasSameAuthCredentials(*longerUser));
    EXPECT_FALSE(provider->hasSameAuthCredentials(otherKind));
    EXPECT_FALSE(provider->isAnonym());
}

TEST_F(CallAuthProviderTest, TheSelfExternalIdIsTheUserIdOfTheAnonymType)
{
    for (const QString& userId : {QStringLiteral("42"), QString(), QStringLiteral("Юля")}) {
        SCOPED_TRACE(userId.toStdString());
        const calls::ParticipantKeyCommon key = makeProvider(userId)->getSelfExternalId();
        ASSERT_TRUE(key.isExternal());
        const auto& external = std::get<calls::ParticipantKeyExternal>(key);
        EXPECT_EQ(external.id, userId.toStdString());
        EXPECT_EQ(external.type, calls::signaling::ExternalType::ANONYM);
    }
}

// The provider and the messenger's client at the two ends of the real link.
class CallAuthProviderLinkTest : public IpcLinkTest {
protected:
    std::shared_ptr<Inbox<calls::sdk::DataNotification>> openDataChannel()
    {
        auto inbox = makeInbox<calls::sdk::DataNotification>();
        EXPECT_NE(m_client->setupDataChannel(inbox->sink()), 0u);
        return inbox;
    }

    static const calls::sdk::NeedCallToken* tokenRequest(const calls::sdk::DataNotification& notification)
    {
        return notification.request ? std::get_if<calls::sdk::NeedCallToken>(&*notification.request) : nullptr;
    }
};

TEST_F(CallAuthProviderLinkTest, TheMessengersAnswerReachesTheCallback)
{
    startLink();
    auto channel = openDataChannel();
    ZiredServiceCallAuthProviderImpl provider(QStringLiteral("42"), sharedView(*m_adapter));
    AuthResults results;
    provider.loadAuthConfig(results.callback());

    ASSERT_TRUE(waitFor([&] { return channel->size() >= 1; }));
    const calls::sdk::DataNotification request = channel->at(0);
    ASSERT_TRUE(tokenRequest(request));
    EXPECT_EQ(tokenRequest(request)->userId, "42");
    EXPECT_TRUE(tokenRequest(request)->mayUseCached);
    ASSERT_TRUE(request.requestId);
    numberOf(QString::fromStdString(*request.requestId));

    auto accepted = makeInbox<calls::sdk::DataNotification>();
    ASSERT_NE(m_client->provide(calls::sdk::DataCallToken{"42", "calls.host", "call-token", std::string("app-key"),
                                                          calls::sdk::SessionInfo{"session-key", 9}},
                                accepted->sink()),
              0u);
    ASSERT_TRUE(waitFor([&] { return results.size() >= 1; }));
    const calls::CallAuthConfig* config = results.config(0);
    ASSERT_TRUE(config) << errorOf(results.at(0));
    EXPECT_EQ(config->authToken, "call-token");
    EXPECT_EQ(config->applicationKey, "app-key");
    EXPECT_EQ(config->host, "calls.host");
    ASSERT_TRUE(config->session);
    EXPECT_EQ(config->session->sessionKey, "session-key");
    EXPECT_EQ(config->session->userId, 9);
}

TEST_F(CallAuthProviderLinkTest, UnansweredRequestsGoOutTwiceThenTheOperationFails)
{
    startLink();
    auto channel = openDataChannel();
    // A short deadline on the service's own timers.
    ZiredServiceCallAuthProviderImpl provider(QStringLiteral("42"), sharedView(*m_adapter), std::chrono::milliseconds(1));
    AuthResults results;
    provider.refreshAuthConfig(results.callback());

    ASSERT_TRUE(waitFor([&] { return results.size() >= 1 && channel->size() >= 2; }));
    EXPECT_EQ(errorOf(results.at(0)), "auth. data request timeout");
    const auto sent = channel->items();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& notification : sent) {
        ASSERT_TRUE(tokenRequest(notification));
        EXPECT_FALSE(tokenRequest(notification)->mayUseCached);
    }
    EXPECT_NE(sent[0].requestId, sent[1].requestId);
}

TEST_F(CallAuthProviderLinkTest, AStoredSessionReachesTheMessenger)
{
    startLink();
    auto channel = openDataChannel();
    ZiredServiceCallAuthProviderImpl provider(QStringLiteral("42"), sharedView(*m_adapter));
    provider.storeAuthSession({"session-key", 12});

    ASSERT_TRUE(waitFor([&] { return channel->size() >= 1; }));
    const calls::sdk::DataNotification stored = channel->at(0);
    ASSERT_TRUE(stored.request);
    const auto* session = std::get_if<calls::sdk::StoreSession>(&*stored.request);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->userId, "42");
    EXPECT_EQ(session->sessionKey, "session-key");
    EXPECT_EQ(session->sessionNumber, 12);
    ASSERT_TRUE(stored.requestId);
    numberOf(QString::fromStdString(*stored.requestId));
}

} // namespace
