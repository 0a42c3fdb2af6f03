#include "qt_app_test.h"

#include <QSignalSpy>

#include "participants_fakes.h"
#include "sdk_fakes.h"

namespace {

using namespace participants_testing;

// A connected call of the facade whose core reports participants.
class FacadeParticipantsTest : public QtAppTest {
protected:
    FacadeParticipantsTest()
    {
        ticket = env.connectOutgoingCall(callId);
        core = env.api->last();
        core->selfKey = userKey(1);
    }

    sdk_testing::SdkEnvironment env;
    const QString callId = QStringLiteral("call-1");
    SDK::CallConnectionTicket ticket;
    sdk_testing::FakeCallsAdaptor* core = nullptr;
};

TEST_F(FacadeParticipantsTest, TheCurrentRoomAnswersForEveryRoomIdAndTellsThePeersState)
{
    QSignalSpy counts(env.facade.get(), &SDK::RurudCallsSDK::gotRoomParticipantsCountUpdated);
    qcalls::ParticipantUpdated peer = update(userKey(2));
    peer.state.stateKind = 2;
    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(1)), peer, update(userKey(3), 4)});

    SDK::RurudCallsSDK& facade = *env.facade;
    for (SDK::RoomId room : {0, 4, 99}) {
        EXPECT_EQ(facade.getRoomParticipantsCount(callId, room), 2u) << room;
        EXPECT_EQ(facade.findNotMeInRoom(callId, room), userKey(2)) << room;
    }
    const SDK::ParticipantStatePtr state = facade.getRoomParticipantState(callId, 4, userKey(2));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->stateKind, 2);
    EXPECT_FALSE(facade.getRoomParticipantState(callId, 0, userKey(3)));
    EXPECT_TRUE(facade.getParticipantState(callId, userKey(3)));
    EXPECT_EQ(facade.getRoomParticipants(callId, 4).size(), 1u);
    EXPECT_TRUE(facade.getRoomParticipants(callId, 12).empty());
    ASSERT_GE(counts.count(), 1);
    EXPECT_EQ(counts.last().at(0).toString(), callId);

    Q_EMIT core->gotParticipantLeft({userKey(2), false});
    EXPECT_EQ(facade.findNotMeInRoom(callId, 0), calls::ParticipantKeyCommon());
}

TEST_F(FacadeParticipantsTest, AnUnknownCallAnswersDefaultsAndOnlyTheReportingOperationsReport)
{
    sdk_testing::AssertCapture reports;
    SDK::RurudCallsSDK& facade = *env.facade;
    const QString unknown = QStringLiteral("nope");
    EXPECT_FALSE(facade.peekParticipantInfoByKey(unknown, userKey(2)));
    const std::vector<calls::ParticipantKeyCommon> keys{userKey(2)};
    facade.queryParticipantsInfo(unknown, keys, false);
    EXPECT_EQ(reports.count("Expected existing CallModel"), 0);
    EXPECT_EQ(facade.getParticipantsInCallSize(unknown), 0u);
    EXPECT_EQ(facade.getRoomParticipantsCount(unknown, 0), 0u);
    EXPECT_EQ(reports.count("Expected existing CallModel"), 2);
}

} // namespace
