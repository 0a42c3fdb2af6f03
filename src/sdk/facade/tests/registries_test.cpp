#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;
using rurud_calls_sdk::impl::core::SDKRegistry;

class RegistriesTest : public ::testing::Test {
protected:
    int m_argc = 1;
    char m_name[20] = "sdk_facade_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
};

TEST_F(RegistriesTest, TheFirstRegistryOfAKindStaysPublishedWhileItLives)
{
    {
        SdkEnvironment env;
        Models::ModelsRegistry* first = &Models::ModelsRegistry::instance();
        Controllers::ControllersRegistry* firstControllers = &Controllers::ControllersRegistry::instance();
        Models::ModelsRegistry second(std_utils::makeSingle<SDK::SDKConfig>(), nullptr, std::make_unique<FakeApiAdapter>());
        Controllers::ControllersRegistry secondControllers;
        EXPECT_EQ(&Models::ModelsRegistry::instance(), first);
        EXPECT_EQ(&Controllers::ControllersRegistry::instance(), firstControllers);
        EXPECT_EQ(&SDKRegistry().getModelsRegistry(), first);
        EXPECT_EQ(&std::as_const(second).getModelsRegistry(), first) << "every handle reaches the published one";
    }
    // A destroyed registry is no longer reachable, and the next facade publishes its own.
    EXPECT_FALSE(SDKRegistry::hasModelsRegistry());
    EXPECT_FALSE(SDKRegistry::hasControllersRegistry());
    SdkEnvironment next;
    EXPECT_TRUE(SDKRegistry::hasModelsRegistry());
    EXPECT_EQ(next.facade->getActiveCallId(), QString());
}

TEST_F(RegistriesTest, TheCallStorageGoesWithDeinitAndASecondDeinitDoesNothing)
{
    SdkEnvironment env;
    env.connectOutgoingCall(QStringLiteral("c1"));
    Models::ModelsRegistry& registry = Models::ModelsRegistry::instance();
    registry.deinit();
    EXPECT_FALSE(registry.hasCallStorage());
    registry.deinit();
    EXPECT_FALSE(env.facade->hasCallModel(QStringLiteral("c1")));
    EXPECT_FALSE(env.facade->hasAnyCallModel());
}

TEST_F(RegistriesTest, ASecondInitReplacesTheCallController)
{
    Controllers::ControllersRegistry registry;
    registry.init();
    QPointer<Controllers::CallController> first(registry.getCallController());
    ASSERT_TRUE(first);
    registry.init();
    EXPECT_FALSE(first) << "the old controller is deleted";
    EXPECT_NE(registry.getCallController(), nullptr);
}

TEST_F(RegistriesTest, CallEndedWithOnlyTheCallIdFillsTheDefaults)
{
    SdkEnvironment env;
    QSignalSpy ended(env.facade.get(), &SDK::RurudCallsSDK::gotCallEnded);
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&env.impl(), "gotCallEnded", Qt::DirectConnection, Q_ARG(SDK::CallId, QStringLiteral("c1"))));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_EQ(ended.at(0).at(1).toString(), QString());
    EXPECT_EQ(ended.at(0).at(2).toString(), QString());
    EXPECT_FALSE(ended.at(0).at(3).toBool());
}

TEST_F(RegistriesTest, EachCallAdaptorReadsTheStoredCodecsThroughTheServiceCallback)
{
    int reads = 0;
    SDK::SDKCallbacks callbacks;
    callbacks.loadVideoCodecs = [&reads] {
        ++reads;
        SDK::VideoCodecs codecs;
        codecs.supportedCodecs = QStringList{QStringLiteral("VP8")};
        return codecs;
    };
    SdkEnvironment env(std::move(callbacks));
    env.facade->createCall(env.accountKey, env.contracts, SdkEnvironment::oneToOne(), {});
    ASSERT_TRUE(env.api->lastCallbacks.loadVideoCodecs);
    EXPECT_EQ(reads, 0) << "read when the adaptor needs them, not before";
    EXPECT_EQ(env.api->lastCallbacks.loadVideoCodecs().supportedCodecs, QStringList{QStringLiteral("VP8")});
    EXPECT_EQ(reads, 1);
}

} // namespace
