#include <gtest/gtest.h>

#include <QSignalSpy>

#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;

class FacadeTest : public ::testing::Test {
protected:
    int m_argc = 1;
    char m_name[20] = "sdk_facade_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    SdkEnvironment env;
};

TEST_F(FacadeTest, OutgoingCallGoesFromIdleToSucceededAndItsModelLandsInStorage)
{
    ASSERT_FALSE(env.accountKey.getInternalId().isEmpty());
    QSignalSpy ready(env.facade.get(), &SDK::RurudCallsSDK::gotConnectionReady);
    QSignalSpy aboutToStart(env.facade.get(), &SDK::RurudCallsSDK::gotCallAboutToStart);
    QSignalSpy connected(env.facade.get(), &SDK::RurudCallsSDK::gotCallConnected);

    const SDK::CallConnectionTicket ticket =
        env.facade->createCall(env.accountKey, env.contracts, SdkEnvironment::oneToOne(), {true, true});
    ASSERT_TRUE(ticket.isValid());
    FakeCallsAdaptor* adaptor = env.api->last();
    ASSERT_NE(adaptor, nullptr);
    // Started before the ticket came back: the call model exists and the core is asked to start.
    EXPECT_EQ(adaptor->actions, std::vector<std::string>{"init"});
    ASSERT_TRUE(adaptor->authProvider);

    adaptor->initialised();
    ASSERT_TRUE(adaptor->flow);
    const auto* start = std::get_if<qcalls::StartCallFlow>(&*adaptor->flow);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isGroupCall);
    EXPECT_EQ(start->callees, QList<QString>{QStringLiteral("p1")});
    EXPECT_EQ(start->payload, QStringLiteral("{\"is_video\":true,\"with_join_link\":false,\"join_by_link\":true}"));
    EXPECT_TRUE(adaptor->common.microphoneOn);

    adaptor->callStarted(QStringLiteral("c1"));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).value<SDK::CallConnectionTicket>(), ticket);
    EXPECT_FALSE(env.facade->hasCallModel(QStringLiteral("c1")));

    env.facade->runConnection(ticket);
    ASSERT_EQ(aboutToStart.count(), 1);
    EXPECT_EQ(aboutToStart.at(0).at(0).value<SDK::CallConnectionTicket>(), ticket);
    EXPECT_EQ(aboutToStart.at(0).at(1).toString(), QStringLiteral("c1"));
    EXPECT_TRUE(env.facade->hasCallModel(QStringLiteral("c1")));
    EXPECT_EQ(env.facade->getActiveCallId(), QStringLiteral("c1"));
    EXPECT_EQ(env.facade->getInternalCallId(), QStringLiteral("c1"));
    EXPECT_EQ(env.facade->getFirstCallId(), QStringLiteral("c1"));
    EXPECT_EQ(env.impl().getAccountKey(QStringLiteral("c1")), env.accountKey);
    EXPECT_TRUE(env.impl().isRingOnShow(QStringLiteral("c1")));

    Q_EMIT adaptor->gotCallConnected(QStringLiteral("c1"));
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(connected.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_TRUE(env.facade->isConnected(QStringLiteral("c1")));
    EXPECT_FALSE(env.facade->isEnded(QStringLiteral("c1")));
}

TEST_F(FacadeTest, CallEventsReachTheFacadeWithTheCallId)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    FakeCallsAdaptor* adaptor = env.api->last();
    QSignalSpy ended(env.facade.get(), &SDK::RurudCallsSDK::gotCallEnded);
    QSignalSpy held(env.facade.get(), &SDK::RurudCallsSDK::gotCallOnHold);
    QSignalSpy link(env.facade.get(), &SDK::RurudCallsSDK::gotInternalJoinLinkChanged);
    QSignalSpy frames(env.facade.get(), &SDK::RurudCallsSDK::gotVideoFrame);

    Q_EMIT adaptor->gotCallOnHold(true);
    Q_EMIT adaptor->gotInternalJoinLinkChanged(QStringLiteral("https://link"));
    Q_EMIT adaptor->gotVideoFrame(calls::VideoStreamKeyCommon(), sizedFrame(4, 2));
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{calls::signaling::HangupReason::HUNGUP, std::nullopt, true});

    ASSERT_EQ(held.count(), 1);
    EXPECT_EQ(held.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_TRUE(held.at(0).at(1).toBool());
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.at(0).at(1).toString(), QStringLiteral("https://link"));
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.at(0).at(2).value<circles::main_mem::Image>().getOrientedSize().width, 4);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_EQ(ended.at(0).at(1).toString(), QString());
    EXPECT_FALSE(ended.at(0).at(3).toBool());
    EXPECT_TRUE(env.facade->isEnded(QStringLiteral("c1")));
}

TEST_F(FacadeTest, ACallWithoutModelAnswersTheDefaultsAndReportsOnce)
{
    AssertCapture reports;
    const QString unknown = QStringLiteral("nobody");
    struct Case {
        const char* name;
        std::function<bool()> answersDefault;
    };
    const std::vector<Case> cases = {
        {"isEnded", [&] { return env.facade->isEnded(unknown) == true; }},
        {"isDeinitialized", [&] { return env.impl().isDeinitialized(unknown) == true; }},
        {"isConnected", [&] { return env.facade->isConnected(unknown) == false; }},
        {"isSelfHangup", [&] { return env.facade->isSelfHangup(unknown) == false; }},
        {"isHangupSent", [&] { return env.impl().isHangupSent(unknown) == false; }},
        {"hasAddParticipantFeature", [&] { return env.facade->hasAddParticipantFeature(unknown) == false; }},
        {"hasRecordFeature", [&] { return env.facade->hasRecordFeature(unknown) == false; }},
        {"getAccountKey", [&] { return env.impl().getAccountKey(unknown).getInternalId().isEmpty(); }},
        {"getCallTimeElapsed", [&] { return env.impl().getCallTimeElapsed(unknown).count() == 0; }},
        {"toggleHandUp",
         [&] {
             env.facade->toggleHandUp(unknown);
             return true;
         }},
    };
    for (const Case& c : cases) {
        const int before = reports.count("Expected existing CallModel");
        EXPECT_TRUE(c.answersDefault()) << c.name;
        EXPECT_EQ(reports.count("Expected existing CallModel"), before + 1) << c.name;
    }
    // The lookups without the frame report nothing.
    const int before = reports.count("Expected existing CallModel");
    EXPECT_FALSE(env.facade->hasCallModel(unknown));
    EXPECT_FALSE(env.facade->hasAnyCallModel());
    EXPECT_EQ(env.facade->getFirstCallId(), QString());
    EXPECT_EQ(env.facade->getActiveCallId(), QString());
    EXPECT_EQ(env.facade->getInternalStateValue(), 0);
    env.facade->removeCallModel(unknown);
    EXPECT_EQ(reports.count("Expected existing CallModel"), before);
}

TEST_F(FacadeTest, DeinitializedAndRemovedCallModels)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    env.impl().deinitCallModel(QStringLiteral("c1"));
    EXPECT_TRUE(env.facade->hasCallModel(QStringLiteral("c1")));
    EXPECT_TRUE(env.impl().isDeinitialized(QStringLiteral("c1")));
    EXPECT_TRUE(env.facade->isEnded(QStringLiteral("c1"))) << "deinitialised counts as ended";
    env.facade->removeCallModel(QStringLiteral("c1"));
    EXPECT_FALSE(env.facade->hasCallModel(QStringLiteral("c1")));
}

TEST_F(FacadeTest, HangupHoldAndResumeGoByTicket)
{
    const SDK::CallConnectionTicket ticket = env.connectOutgoingCall(QStringLiteral("c1"));
    FakeCallsAdaptor* adaptor = env.api->last();
    adaptor->actions.clear();
    env.facade->holdCall(ticket);
    env.facade->resumeCall(ticket);
    env.facade->hangup(true, calls::signaling::HangupReason::HUNGUP, 1, ticket);
    EXPECT_EQ(adaptor->actions, (std::vector<std::string>{"hold", "resume", "hangup(3)"}));
    EXPECT_TRUE(env.facade->isSelfHangup(QStringLiteral("c1")));
}

TEST_F(FacadeTest, HandsFollowTheUserAndOtherParticipants)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    FakeCallsAdaptor* adaptor = env.api->last();
    adaptor->selfKey = calls::ParticipantKeyInternal(7, calls::signaling::IdType::USER);
    adaptor->actions.clear();
    const QString call = QStringLiteral("c1");

    env.impl().handDown(call); // lowered already: nothing is sent
    env.impl().setHandUpState(call, false);
    env.facade->toggleHandUp(call);
    EXPECT_TRUE(env.impl().isHandUp(call));
    env.facade->sendHandUpStateForParticipant(call, calls::ParticipantKeyInternal(9, calls::signaling::IdType::USER), true);
    EXPECT_TRUE(env.impl().isHandUp(call)) << "another participant's hand leaves the user's alone";
    env.facade->sendHandUpStateForParticipant(call, calls::ParticipantKeyInternal(7, calls::signaling::IdType::USER), false);
    EXPECT_FALSE(env.impl().isHandUp(call));
    env.facade->putAllHandsDown(call);
    ASSERT_EQ(adaptor->actions.size(), 5u);
    EXPECT_EQ(adaptor->actions[0], "hand(down)");
    EXPECT_EQ(adaptor->actions[1], "hand(up)");
    EXPECT_EQ(adaptor->actions[2].rfind("hand(", 0), 0u);
    EXPECT_NE(adaptor->actions[2].find(",up)"), std::string::npos);
    EXPECT_EQ(adaptor->actions[3], "hand(down)");
    EXPECT_EQ(adaptor->actions[4], "handsDown");
}

TEST_F(FacadeTest, ForcedFinishKeepsTheSelfHangupFlagAndReportsTheMissingCallDataModel)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    AssertCapture reports;
    env.impl().forceFinishCall(QStringLiteral("c1"), false);
    EXPECT_TRUE(env.facade->isSelfHangup(QStringLiteral("c1")));
    env.impl().requestForceFinishCall(QStringLiteral("c1"), false);
    EXPECT_FALSE(env.facade->isSelfHangup(QStringLiteral("c1")));
    EXPECT_EQ(reports.count("m_callDataModel is not initialized"), 2);
}

TEST_F(FacadeTest, WaitingHallInviteAndRing)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    const QString call = QStringLiteral("c1");
    QSignalSpy hall(&env.impl(), &SDK::RurudCallsSDK::Impl::gotWaitingHallStateChanged);
    env.impl().setIsWaitingHall(call, true);
    env.impl().setIsWaitingHall(call, true);
    EXPECT_EQ(hall.count(), 1);
    env.impl().setIsWaitingHall(call, false);
    EXPECT_EQ(env.impl().getCallTimeElapsed(call).count(), 0);

    FakeCallsAdaptor* adaptor = env.api->last();
    adaptor->actions.clear();
    env.impl().call(call, {account::EntityId(), account::EntityId("", account::EntityKind::User)});
    EXPECT_TRUE(adaptor->actions.empty()) << "no entity has a kind and a value";
    env.impl().call(call, {account::EntityId("p2", account::EntityKind::User)});
    EXPECT_EQ(adaptor->actions, std::vector<std::string>{"add(p2)"});
}

TEST_F(FacadeTest, ExternalCallDropGoesThroughTheHostOrTheRestApi)
{
    env.contracts->withHanguper = true;
    env.facade->dropExternalCall(QStringLiteral("x1"), calls::signaling::HangupReason::BUSY, env.contracts);
    EXPECT_EQ(env.contracts->journal.rips, std::vector<std::string>{"x1:6"});
    EXPECT_EQ(env.contracts->journal.hangupersDestroyed, 1);
    EXPECT_TRUE(env.api->restHangups.empty());

    env.contracts->withHanguper = false;
    struct Case {
        calls::signaling::HangupReason reason;
        calls::api::dozova::HangupIncomingReason sent;
    };
    using R = calls::signaling::HangupReason;
    using S = calls::api::dozova::HangupIncomingReason;
    for (const Case& c : {Case{R::CALL_TIMEOUT, S::TIMEOUT}, Case{R::SOCKET_CLOSED, S::REJECTED}, Case{R::KILLED, S::REJECTED},
                          Case{R::CANCELED, S::CANCELLED}, Case{R::REJECTED, S::REJECTED}}) {
        env.api->restHangups.clear();
        env.facade->dropExternalCall(QStringLiteral("x2"), c.reason, env.contracts);
        EXPECT_EQ(env.api->restHangups, std::vector<std::string>{"x2:" + std::to_string(static_cast<int>(c.sent))})
            << static_cast<int>(c.reason);
    }

    AssertCapture reports;
    env.api->restHangups.clear();
    env.facade->dropExternalCall(QStringLiteral("x3"), R::BUSY, nullptr);
    EXPECT_TRUE(env.api->restHangups.empty());
    EXPECT_EQ(reports.count("(factory)"), 1);
}

TEST_F(FacadeTest, CapabilitySwitchesAnnounceOnlyChanges)
{
    QSignalSpy changed(env.facade.get(), &SDK::RurudCallsSDK::gotCapabilitiesChanged);
    EXPECT_EQ(env.facade->getCapabilities(), QStringLiteral("403F"));
    env.facade->setHoldFeatureEnabled(true);
    env.facade->setHoldFeatureEnabled(true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("4403F"));
    env.facade->setWaitForAdminEnabled(false);
    EXPECT_EQ(changed.count(), 1) << "already off";
    env.facade->allowP2PRelay(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(env.facade->getCapabilitiesOf({true, true, false, false, false}), QStringLiteral("C03F"));
    EXPECT_EQ(env.facade->getCapabilitiesOf({}), QStringLiteral("403B"));
}

TEST_F(FacadeTest, ConfigurationSwitchesReadBackWithTheirFallbacks)
{
    EXPECT_TRUE(env.facade->getAecEnabled()) << "unset means on";
    env.facade->setAecEnabled(false);
    EXPECT_FALSE(env.facade->getAecEnabled());
    env.facade->setAudioUnitMacConfig(calls::AudioUnitMacConfig(true, false));
    env.facade->setAudioUnitMacConfig(std::nullopt);
    EXPECT_FALSE(env.impl().getAudioUnitMacConfig().has_value());
    EXPECT_FALSE(env.facade->isNewSharingPipelineEnabled());
    env.facade->setNewSharingPipelineEnabled(true);
    EXPECT_TRUE(env.facade->isNewSharingPipelineEnabled());
    env.facade->setApiProxy("proxy.local", 3128);
    EXPECT_EQ(env.facade->getApiProxy(), std::make_optional(std::make_pair(std::string("proxy.local"), std::uint16_t(3128))));
    env.facade->resetApiProxy();
    EXPECT_FALSE(env.facade->getApiProxy());
    env.facade->setContractsFactory(env.contracts);
    EXPECT_EQ(env.api->metricsFactory, env.contracts);
}

TEST_F(FacadeTest, TheDereverberationModeIsKeptByName)
{
    using Mode = admgr::DereverberationModeConf;
    EXPECT_EQ(env.impl().getDereverberationMode(), Mode::AUTO) << "nothing stored";
    env.facade->setDereverberationMode(Mode::KF_48);
    EXPECT_EQ(env.configView->audio.dereverberationMode.toString(), QStringLiteral("KF_48"));
    EXPECT_EQ(env.impl().getDereverberationMode(), Mode::KF_48);
    env.facade->setDereverberationMode(static_cast<Mode>(17));
    EXPECT_EQ(env.impl().getDereverberationMode(), Mode::KF_48) << "a value without a name changes nothing";
    env.configView->audio.dereverberationMode = QStringLiteral("LOUD");
    EXPECT_EQ(env.impl().getDereverberationMode(), Mode::AUTO);
}

TEST_F(FacadeTest, DeinitTearsDownTheBuilderAndEveryCallModel)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    env.facade->createCall(env.accountKey, env.contracts, SdkEnvironment::oneToOne("p2"), {});
    env.impl().deinit();
    EXPECT_FALSE(env.facade->hasAnyCallModel());
    EXPECT_FALSE(env.facade->hasCallModel(QStringLiteral("c1")));
}

} // namespace
