#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <functional>

#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;
using Builders::CallConnectorImpl;
using calls::signaling::HangupReason;

class CallConnectorTest : public ::testing::Test {
protected:
    // A creator of a one-to-one call, driven to `state` through the fake core.
    std::shared_ptr<Builders::CallConnector> creatorIn(CallConnectorImpl::State state)
    {
        auto connector =
            m_factory.createCallCreator(env.accountKey, {}, env.contracts, SdkEnvironment::oneToOne(), {true, false});
        adaptor = env.api->last();
        if (state == CallConnectorImpl::Idle) {
            return connector;
        }
        connector->start();
        if (state == CallConnectorImpl::Initialized) {
            return connector;
        }
        adaptor->initialised();
        if (state == CallConnectorImpl::ChainRunning) {
            return connector;
        }
        adaptor->callStarted(QStringLiteral("c1"));
        if (state == CallConnectorImpl::Ready) {
            return connector;
        }
        connector->run();
        if (state == CallConnectorImpl::Succeeded) {
            return connector;
        }
        connector->cancel();
        return connector;
    }

    static CallConnectorImpl::State stateOf(const std::shared_ptr<Builders::CallConnector>& connector)
    {
        return dynamic_cast<CallConnectorImpl&>(*connector).getState();
    }

    int m_argc = 1;
    char m_name[20] = "sdk_facade_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    SdkEnvironment env;
    Builders::CallConnectorFactoryImpl m_factory;
    FakeCallsAdaptor* adaptor = nullptr;
};

TEST_F(CallConnectorTest, TicketsFollowCreationOrder)
{
    auto first = m_factory.createCallCreator(env.accountKey, {}, env.contracts, SdkEnvironment::oneToOne(), {});
    auto second = m_factory.createCallCreator(env.accountKey, {}, env.contracts, SdkEnvironment::oneToOne(), {});
    EXPECT_EQ(second->getTicket().value(), first->getTicket().value() + 1);
}

TEST_F(CallConnectorTest, TheNormalPathEmitsReadyOnceAndSuccessOnce)
{
    auto connector = creatorIn(CallConnectorImpl::Initialized);
    QSignalSpy ready(connector.get(), &Builders::CallConnector::gotReady);
    QSignalSpy success(connector.get(), &Builders::CallConnector::gotSuccess);
    connector->run(); // before readiness: only the bad-state line
    EXPECT_EQ(success.count(), 0);
    adaptor->initialised();
    adaptor->callStarted(QStringLiteral("c1"));
    Q_EMIT adaptor->gotCallParamsSuccess(QStringLiteral("c1")); // a second readiness changes nothing
    ASSERT_EQ(ready.count(), 1);
    EXPECT_FALSE(ready.at(0).at(1).toBool());
    connector->run();
    EXPECT_EQ(success.count(), 1);
    EXPECT_EQ(stateOf(connector), CallConnectorImpl::Succeeded);
    EXPECT_EQ(connector->getCallId(), std::make_optional(QStringLiteral("c1")));
}

struct StateCase {
    const char* name;
    CallConnectorImpl::State state;
    bool cancelTakesEffect;
    bool hangsUpAtOnce;
};

class ConnectorStateTest : public CallConnectorTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ConnectorStateTest, CancelScheduleCancelAndDeinitInEveryState)
{
    const StateCase& c = GetParam();
    {
        auto connector = creatorIn(c.state);
        QSignalSpy errors(connector.get(), &Builders::CallConnector::gotError);
        connector->cancel();
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(1).value<SDK::Error>().type, SDK::ErrorType::CANCELED);
        EXPECT_EQ(stateOf(connector), CallConnectorImpl::Failed);
    }
    {
        auto connector = creatorIn(c.state);
        adaptor->actions.clear();
        QSignalSpy errors(connector.get(), &Builders::CallConnector::gotError);
        EXPECT_EQ(connector->scheduleCancel(HangupReason::BUSY), c.cancelTakesEffect);
        EXPECT_EQ(adaptor->actions, c.hangsUpAtOnce ? std::vector<std::string>{"hangup(6)"} : std::vector<std::string>{});
        EXPECT_EQ(stateOf(connector), c.state) << "the state stays";
        EXPECT_EQ(errors.count(), 0);
    }
    {
        auto connector = creatorIn(c.state);
        QSignalSpy ready(connector.get(), &Builders::CallConnector::gotReady);
        QSignalSpy errors(connector.get(), &Builders::CallConnector::gotError);
        connector->deinit();
        EXPECT_FALSE(connector->getCallModel());
        EXPECT_EQ(connector->getCallId(), std::nullopt);
        // Nothing is built on a released adaptor.
        connector->start();
        EXPECT_FALSE(connector->getCallModel());
        EXPECT_EQ(ready.count() + errors.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(States, ConnectorStateTest,
                         ::testing::Values(StateCase{"idle", CallConnectorImpl::Idle, false, false},
                                           StateCase{"initialized", CallConnectorImpl::Initialized, true, false},
                                           StateCase{"chain_running", CallConnectorImpl::ChainRunning, true, false},
                                           StateCase{"ready", CallConnectorImpl::Ready, true, true},
                                           StateCase{"succeeded", CallConnectorImpl::Succeeded, true, true},
                                           StateCase{"failed", CallConnectorImpl::Failed, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallConnectorTest, AStartedJoinerWaitingForItsResolverHasNoSignalingYet)
{
    env.contracts->holdResolution = true;
    auto started = [&] {
        auto joiner = m_factory.createCallJoiner(env.accountKey, {}, env.contracts,
                                                 SDK::JoinCallLinkConnectionInfo{QStringLiteral("L")}, {});
        joiner->start();
        EXPECT_EQ(stateOf(joiner), CallConnectorImpl::Started);
        return joiner;
    };
    {
        auto joiner = started();
        EXPECT_FALSE(joiner->scheduleCancel(HangupReason::HUNGUP));
        EXPECT_EQ(stateOf(joiner), CallConnectorImpl::Started);
    }
    {
        auto joiner = started();
        QSignalSpy errors(joiner.get(), &Builders::CallConnector::gotError);
        joiner->cancel();
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(1).value<SDK::Error>().type, SDK::ErrorType::CANCELED);
    }
    {
        auto joiner = started();
        joiner->deinit();
        EXPECT_FALSE(joiner->getCallModel());
    }
}

TEST_F(CallConnectorTest, AScheduledHangupGoesOutAtReadinessWithTheLastReason)
{
    auto connector = creatorIn(CallConnectorImpl::Initialized);
    EXPECT_TRUE(connector->scheduleCancel(HangupReason::BUSY));
    EXPECT_TRUE(connector->scheduleCancel(HangupReason::REJECTED));
    QSignalSpy ready(connector.get(), &Builders::CallConnector::gotReady);
    adaptor->initialised();
    adaptor->actions.clear();
    adaptor->callStarted(QStringLiteral("c1"));
    EXPECT_EQ(adaptor->actions, std::vector<std::string>{"hangup(2)"});
    ASSERT_EQ(ready.count(), 1);
    EXPECT_TRUE(ready.at(0).at(1).toBool());
    EXPECT_TRUE(connector->getCallModel()->isForceFinished());
}

using Reaction = std::function<void(Builders::CallConnector&)>;

class ReadinessReactionTest : public CallConnectorTest, public ::testing::WithParamInterface<std::pair<const char*, Reaction>> {};

TEST_P(ReadinessReactionTest, TheOwnerMayDropTheConnectorInsideGotReady)
{
    auto connector = creatorIn(CallConnectorImpl::ChainRunning);
    QPointer<QObject> watch(connector.get());
    Builders::CallConnector* raw = connector.get();
    QObject::connect(raw, &Builders::CallConnector::gotReady, raw, [&](const SDK::CallConnectionTicket&, bool) {
        GetParam().second(*raw);
        connector.reset(); // the last owner lets go inside the emission
    });
    adaptor->callStarted(QStringLiteral("c1"));
    EXPECT_FALSE(connector);
    EXPECT_TRUE(watch) << "deletion waits for the event loop";
    SdkEnvironment::deliverDeferredDeletes();
    EXPECT_FALSE(watch);
}

INSTANTIATE_TEST_SUITE_P(Reactions, ReadinessReactionTest,
                         ::testing::Values(std::make_pair("cancel", Reaction([](Builders::CallConnector& c) { c.cancel(); })),
                                           std::make_pair("schedule_cancel", Reaction([](Builders::CallConnector& c) {
                                                              EXPECT_TRUE(c.scheduleCancel(HangupReason::HUNGUP));
                                                          })),
                                           std::make_pair("deinit", Reaction([](Builders::CallConnector& c) { c.deinit(); }))),
                         [](const auto& info) { return std::string(info.param.first); });

struct InitFailureCase {
    const char* name;
    const char* text;
    SDK::ErrorType type;
};

class InitFailureTest : public CallConnectorTest, public ::testing::WithParamInterface<InitFailureCase> {};

TEST_P(InitFailureTest, TheCoreFailureTextGivesTheErrorType)
{
    auto connector = creatorIn(CallConnectorImpl::ChainRunning);
    QSignalSpy errors(connector.get(), &Builders::CallConnector::gotError);
    Q_EMIT adaptor->gotCallInitFailure(QString::fromUtf8(GetParam().text));
    ASSERT_EQ(errors.count(), 1);
    const auto error = errors.at(0).at(1).value<SDK::Error>();
    EXPECT_EQ(error.type, GetParam().type);
    EXPECT_EQ(error.message, std::make_optional(QString::fromUtf8(GetParam().text)));
    EXPECT_EQ(connector->getCallModel()->isHangupSent(), GetParam().type == SDK::ErrorType::CALL_ALREADY_STARTED);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InitFailureTest,
    ::testing::Values(
        InitFailureCase{"already_started", "HTTP 1104 Conflict: 948", SDK::ErrorType::CALL_ALREADY_STARTED},
        InitFailureCase{"not_participant", "HTTP 1114 Forbidden: user not.chat.participant here",
                        SDK::ErrorType::CALL_NOT_CHAT_PARTICIPANT},
        InitFailureCase{"wait_for_admin", "HTTP 1114 Forbidden: wait.for.admin", SDK::ErrorType::CALL_WAIT_FOR_ADMIN},
        InitFailureCase{"marker_case_sensitive", "HTTP 1114 Forbidden: WAIT.FOR.ADMIN", SDK::ErrorType::CALL_INIT_FAILURE},
        InitFailureCase{"limit", "HTTP 4 Limit: participants.limit.exceeded", SDK::ErrorType::CALL_PARTICIPANTS_LIMIT_EXCEEDED},
        InitFailureCase{"number_elsewhere", "HTTP 4 Limit: 948", SDK::ErrorType::CALL_INIT_FAILURE},
        InitFailureCase{"other_form", "the calls core is not part of this program", SDK::ErrorType::CALL_INIT_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    HangupReason reason;
    bool sentViaSignaling;
    SDK::ErrorType type;
    bool hangupFailed;
};

class CallEndTest : public CallConnectorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CallEndTest, AnEndBeforeSuccessGivesItsErrorType)
{
    const EndCase& c = GetParam();
    auto connector = creatorIn(CallConnectorImpl::ChainRunning);
    std::vector<std::string> order;
    QObject::connect(connector.get(), &Builders::CallConnector::gotHangupFailed, connector.get(),
                     [&](const SDK::CallConnectionTicket&, HangupReason) { order.push_back("hangupFailed"); });
    QObject::connect(
        connector.get(), &Builders::CallConnector::gotError, connector.get(),
        [&](const SDK::CallConnectionTicket&, const SDK::Error& error) { order.push_back(SDK::errorTypeName(error.type)); });
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{c.reason, std::nullopt, c.sentViaSignaling});
    std::vector<std::string> expected;
    if (c.hangupFailed) {
        expected.push_back("hangupFailed");
    }
    expected.push_back(SDK::errorTypeName(c.type));
    EXPECT_EQ(order, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, CallEndTest,
    ::testing::Values(EndCase{"busy_sent", HangupReason::BUSY, true, SDK::ErrorType::CANCELED, false},
                      EndCase{"busy_not_sent", HangupReason::BUSY, false, SDK::ErrorType::CANCELED, true},
                      EndCase{"rejected_not_sent", HangupReason::REJECTED, false, SDK::ErrorType::CANCELED, true},
                      EndCase{"hungup", HangupReason::HUNGUP, true, SDK::ErrorType::HUNGUP, false},
                      EndCase{"killed_without_delete", HangupReason::KILLED_WITHOUT_DELETE, true,
                              SDK::ErrorType::CALL_ALREADY_ENDED, false},
                      EndCase{"obsolete", HangupReason::OBSOLETE_CLIENT, true, SDK::ErrorType::OBSOLETE_CLIENT, false},
                      EndCase{"missed", HangupReason::MISSED, true, SDK::ErrorType::CALL_ENDED, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallConnectorTest, TokenFailuresAreCallTokenErrorsWithTheirTexts)
{
    auto connector = creatorIn(CallConnectorImpl::Initialized);
    QSignalSpy errors(connector.get(), &Builders::CallConnector::gotError);
    Q_EMIT adaptor->gotCallTokenRejectedError(QStringLiteral("expired"));
    Q_EMIT adaptor->gotCallTokenEmptyError();
    Q_EMIT adaptor->gotCallTokenGenericError(QStringLiteral("io"));
    ASSERT_EQ(errors.count(), 3);
    const QStringList texts{QStringLiteral("Token rejected: expired"), QStringLiteral("Auth token is empty"),
                            QStringLiteral("Token generic error: io")};
    for (int i = 0; i < 3; ++i) {
        const auto error = errors.at(i).at(1).value<SDK::Error>();
        EXPECT_EQ(error.type, SDK::ErrorType::CALL_TOKEN);
        EXPECT_EQ(error.message, std::make_optional(texts[i]));
    }
}

TEST_F(CallConnectorTest, WithoutAnAuthProviderTheConnectionWaitsInitialized)
{
    env.contracts->withAuthProvider = false;
    auto connector = creatorIn(CallConnectorImpl::Initialized);
    EXPECT_TRUE(adaptor->actions.empty()) << "the core is not started";
    EXPECT_EQ(stateOf(connector), CallConnectorImpl::Initialized);
}

struct PayloadCase {
    const char* name;
    std::size_t participants;
    bool camera;
    const char* creationPayload;
    bool group;
    const char* payload;
};

class CreatorFlowTest : public CallConnectorTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(CreatorFlowTest, TheStartFlowFollowsTheParticipantCount)
{
    const PayloadCase& c = GetParam();
    SDK::CreateCallRegularConnectionInfo info;
    for (std::size_t i = 0; i < c.participants; ++i) {
        info.participants.insert(account::EntityId("p" + std::to_string(i + 1), account::EntityKind::User));
    }
    info.payload = QString::fromUtf8(c.creationPayload);
    auto connector = m_factory.createCallCreator(env.accountKey, {}, env.contracts, info, {false, c.camera});
    FakeCallsAdaptor* core = env.api->last();
    connector->start();
    core->initialised();
    const auto* flow = std::get_if<qcalls::StartCallFlow>(&*core->flow);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->isGroupCall, c.group);
    EXPECT_EQ(flow->payload, QString::fromUtf8(c.payload));
    EXPECT_EQ(flow->callees.size(), c.group ? 0 : 1);
    const auto model = connector->getCallModel();
    EXPECT_EQ(model->getConversationModelRef().isChatCall(), c.group);
    EXPECT_EQ(model->isRingOnShow(), !c.group);
    EXPECT_EQ(model->getCallParticipants().size(), c.group ? c.participants : 0u);
    EXPECT_FALSE(core->common.microphoneOn) << "the microphone goes only as common call information";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CreatorFlowTest,
    ::testing::Values(
        PayloadCase{"one_to_one", 1, true, "", false, R"({"is_video":true,"with_join_link":false,"join_by_link":true})"},
        PayloadCase{"group", 3, false, "", true, R"({"is_video":false,"with_join_link":true,"join_by_link":true})"},
        PayloadCase{"nobody", 0, false, "", true, R"({"is_video":false,"with_join_link":true,"join_by_link":true})"},
        PayloadCase{"extra_payload", 1, false, R"("topic":"x")", false,
                    R"({"is_video":false,"with_join_link":false,"join_by_link":true,"topic":"x"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallConnectorTest, AFastCallKnowsItsIdBeforeTheModel)
{
    SDK::CreateCallFastConnectionInfo info{{}, {}, QStringLiteral("conv"), std::nullopt, QStringLiteral("params")};
    auto connector = m_factory.createCallCreator(env.accountKey, {}, env.contracts, info, {});
    EXPECT_EQ(connector->getCallId(), std::make_optional(QStringLiteral("conv")));
    FakeCallsAdaptor* core = env.api->last();
    connector->start();
    core->initialised();
    const auto* flow = std::get_if<qcalls::StartFastCallFlow>(&*core->flow);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->conversationId, QStringLiteral("conv"));
    EXPECT_FALSE(flow->joinLink);
}

TEST_F(CallConnectorTest, AJoinerResolvesItsInformationFirst)
{
    AssertCapture reports;
    {
        auto joiner = m_factory.createCallJoiner(env.accountKey, {}, env.contracts,
                                                 SDK::JoinCallLinkConnectionInfo{QStringLiteral("L")}, {});
        FakeCallsAdaptor* core = env.api->last();
        joiner->start();
        core->initialised();
        const auto* flow = std::get_if<qcalls::JoinCallFlow>(&*core->flow);
        ASSERT_NE(flow, nullptr);
        EXPECT_EQ(flow->joinLink, QStringLiteral("L"));
        EXPECT_TRUE(joiner->getCallModel()->getConversationModelRef().isChatCall());
    }
    {
        auto joiner = m_factory.createCallJoiner(
            env.accountKey, {}, env.contracts,
            SDK::JoinCallFastConnectionInfo{QStringLiteral("C"), QStringLiteral("P"), std::nullopt}, {});
        EXPECT_EQ(joiner->getCallId(), std::make_optional(QStringLiteral("C")));
        FakeCallsAdaptor* core = env.api->last();
        joiner->start();
        core->initialised();
        const auto* flow = std::get_if<qcalls::JoinFastCallFlow>(&*core->flow);
        ASSERT_NE(flow, nullptr);
        EXPECT_EQ(flow->joinLink, QStringLiteral("unknown"));
        EXPECT_EQ(reports.count("m_internalJoinLink"), 1);
    }
    {
        auto joiner = m_factory.createCallJoiner(env.accountKey, {}, env.contracts,
                                                 rurud_calls_sdk_types::JoinCallShortLinkConnectionInfo{QStringLiteral("s")}, {});
        QSignalSpy errors(joiner.get(), &Builders::CallConnector::gotError);
        joiner->start();
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(1).value<SDK::Error>().type, SDK::ErrorType::INVALID_INPUT_ARGUMENTS);
        EXPECT_FALSE(joiner->getCallModel());
    }
}

TEST_F(CallConnectorTest, AnIncomingHandlerIsReadyWhenConnectedAndSucceedsWhenAccepted)
{
    auto handler = m_factory.createIncomingHandler(env.accountKey, {}, env.contracts,
                                                   SDK::IncomingConnectionInfo{QStringLiteral("c7"), std::nullopt}, {true, true});
    FakeCallsAdaptor* core = env.api->last();
    EXPECT_TRUE(handler->isIncoming());
    EXPECT_EQ(handler->getCallId(), std::make_optional(QStringLiteral("c7")));
    QSignalSpy ready(handler.get(), &Builders::CallConnector::gotReady);
    QSignalSpy success(handler.get(), &Builders::CallConnector::gotSuccess);
    QSignalSpy errors(handler.get(), &Builders::CallConnector::gotError);
    handler->start();
    core->initialised();
    const auto* flow = std::get_if<qcalls::HandleIncomingCallFlow>(&*core->flow);
    ASSERT_NE(flow, nullptr);
    EXPECT_FALSE(flow->conversationParams);
    EXPECT_FALSE(handler->getCallModel()->getConversationModelRef().isChatCall());
    Q_EMIT core->gotIncomingAccepted(); // before readiness: nothing
    EXPECT_EQ(success.count(), 0);
    Q_EMIT core->gotCallConnected(QStringLiteral("c7"));
    EXPECT_EQ(ready.count(), 1);
    core->actions.clear();
    handler->run();
    EXPECT_EQ(core->actions, std::vector<std::string>{"accept"});
    Q_EMIT core->gotIncomingAccepted();
    EXPECT_EQ(success.count(), 1);
    Q_EMIT core->gotAcceptedByOther(QStringLiteral("c7"), false);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).value<SDK::Error>().type, SDK::ErrorType::CALL_ACCEPTED_BY_OTHER);

    auto concurrent = m_factory.createConcurrentIncomingHandler(env.accountKey, {}, env.contracts,
                                                                SDK::ConcurrentIncomingConnectionInfo{QString(), QString()}, {});
    EXPECT_EQ(concurrent->getCallId(), std::nullopt);
    EXPECT_EQ(concurrent->objectName(), QStringLiteral("IncomingHandler"));
}

} // namespace
