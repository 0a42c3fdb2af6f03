#include <gtest/gtest.h>

#include <QSignalSpy>

#include "controller/calls_sdk_adapter.h"
#include "message_capture.h"
#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;

// The application controller's port over the real calls SDK facade and a simulated core.
class CallsSdkAdapterTest : public ::testing::Test {
protected:
    // The adapter takes the environment's facade over; the environment keeps the rest.
    CallsSdkAdapterTest()
        : adapter(std::make_unique<Controllers::CallsSdkAdapter>(std::move(env.facade), env.contracts))
    {
    }

    int m_argc = 1;
    char m_name[20] = "service_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    SdkEnvironment env;
    std::unique_ptr<Controllers::CallsSdkAdapter> adapter;
};

TEST_F(CallsSdkAdapterTest, ANewCallReachesTheCoreAndItsFailureArrivesAsTheSdkErrorCode)
{
    Controllers::CallsSdkAdapter* port = adapter.get();
    QSignalSpy errors(port, &Controllers::ICallsSdk::gotConnectionError);
    QSignalSpy ready(port, &Controllers::ICallsSdk::gotConnectionReady);

    Controllers::CreateRegular request;
    request.participants = {Controllers::UserEntityId::fromString(QStringLiteral("99"))};
    const SDK::CallConnectionTicket ticket = port->createCall(env.accountKey.getInternalId(), request, {true, false});
    ASSERT_TRUE(ticket.isValid()) << "the call is no longer refused at the port";
    FakeCallsAdaptor* core = env.api->last();
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->authProvider) << "the service's contracts authorise the call";
    core->initialised();
    const auto* flow = std::get_if<qcalls::StartCallFlow>(&*core->flow);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->callees, QList<QString>{QStringLiteral("99")});
    EXPECT_TRUE(core->common.microphoneOn);

    Q_EMIT core->gotCallInitFailure(QStringLiteral("the calls core is not part of this program"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<SDK::CallConnectionTicket>(), ticket);
    EXPECT_EQ(errors.at(0).at(1).value<Controllers::CallError>().code,
              static_cast<std::int32_t>(SDK::ErrorType::CALL_INIT_FAILURE));
    EXPECT_EQ(ready.count(), 0);
}

TEST_F(CallsSdkAdapterTest, LaterFamiliesAnswerTheirDefaultsAndSaySo)
{
    MessageCapture messages;
    const QString call = QStringLiteral("c1");
    EXPECT_FALSE(adapter->isMicrophoneOn(call));
    EXPECT_FALSE(adapter->isInCallCameraOn(call));
    EXPECT_EQ(adapter->getParticipantsInCallSize(call), 0u);
    EXPECT_EQ(adapter->getCameraStreamId(call), -1);
    EXPECT_FALSE(adapter->otherParticipantStatusInRoom(call, 0));
    EXPECT_TRUE(adapter->getAvailableCamerasList().empty());
    EXPECT_TRUE(adapter->getSelfParticipantState(call).linkUp);
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("CallsSdkAdapter::isInCallCameraOn(): not available yet")));
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("CallsSdkAdapter::getCameraStreamId(): not available yet")));
}

TEST_F(CallsSdkAdapterTest, CapabilitiesAndCallAuthorisationGoToTheFacade)
{
    EXPECT_EQ(adapter->getCapabilities(), QStringLiteral("403F"));
    Controllers::CapabilityFlags flags;
    flags.base = true;
    flags.hold = true;
    EXPECT_EQ(adapter->getCapabilities(flags), QStringLiteral("4403F"));
    QSignalSpy changed(adapter.get(), &Controllers::ICallsSdk::gotCapabilitiesChanged);
    adapter->allowP2PRelay(true);
    EXPECT_EQ(changed.count(), 1);
    adapter->resetCallAuthManager(env.contracts);
    EXPECT_EQ(env.api->metricsFactory, env.contracts) << "the metrics authorise through the new account's contracts";
    EXPECT_TRUE(adapter->isEnded(QStringLiteral("c1"))) << "a call without a model counts as ended";
}

} // namespace
