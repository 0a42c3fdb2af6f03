#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "participants_fakes.h"
#include "qt_app_test.h"
#include "sdk/models/participant_list.h"
#include "sdk/models/participants_model.h"
#include "sdk/models/root_participant_list.h"
#include "sdk/models/self_participant_model.h"
#include "sdk_fakes.h"

namespace {

using namespace participants_testing;
using Models::RootParticipantList;

// One call's participant models over a fake core, as the call model wires them.
class ParticipantsFixture : public QtAppTest {
protected:
    ParticipantsFixture()
    {
        core->selfKey = userKey(1);
        participants.setCallsAdaptor(core.get());
        events->setCallsAdaptor(core);
        self.setCallsAdaptor(core);
        root = Ui::Builders::RootParticipantListBuilder().build(events, &self);
    }

    void initParticipants() { participants.init(factory, false); }

    std::shared_ptr<sdk_testing::FakeCallsAdaptor> core = std::make_shared<sdk_testing::FakeCallsAdaptor>();
    FakeInCallFactory factory;
    Models::ParticipantsModel participants{account::AccountKey(QStringLiteral("u1"))};
    Models::SelfParticipantModelImpl self{&participants};
    QSharedPointer<Models::CallsEventsAdapterImpl> events = QSharedPointer<Models::CallsEventsAdapterImpl>::create();
    QSharedPointer<RootParticipantList> root;
};

std::vector<std::string> keyTexts(const std::vector<calls::ParticipantKeyCommon>& keys)
{
    std::vector<std::string> texts;
    for (const calls::ParticipantKeyCommon& key : keys) {
        texts.push_back(calls::toString(key));
    }
    return texts;
}

TEST_F(ParticipantsFixture, UpdatesBeforeInitAreIgnoredButADepartureIsTold)
{
    QSignalSpy updated(&participants, &Models::ParticipantsModel::gotUpdated);
    QSignalSpy left(&participants, &Models::ParticipantsModel::gotLeft);
    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(2)), update(userKey(3), -1)});
    EXPECT_EQ(participants.getParticipantsInCallSize(), 0u);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(left.count(), 0);
    Q_EMIT core->gotParticipantLeft({userKey(3), false});
    EXPECT_EQ(left.count(), 1);
}

TEST_F(ParticipantsFixture, ABatchCostsOneRequestAndDeparturesComeFirst)
{
    initParticipants();
    EXPECT_EQ(core->actions.back(), "requestParticipants");
    std::vector<std::string> order;
    QObject::connect(&participants, &Models::ParticipantsModel::gotLeft, &participants,
                     [&](const calls::ParticipantKeyCommon& key) { order.push_back("left " + calls::toString(key)); });
    QObject::connect(&participants, &Models::ParticipantsModel::gotUpdated, &participants,
                     [&](const std::vector<calls::ParticipantKeyCommon>& keys) {
                         for (const std::string& text : keyTexts(keys)) {
                             order.push_back("updated " + text);
                         }
                     });
    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(2)), update(userKey(3))});
    factory.requests.clear();
    order.clear();

    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(4)), update(userKey(2), -1), update(userKey(3))});
    const std::vector<std::string> expectedOrder{"left " + calls::toString(userKey(2)), "updated " + calls::toString(userKey(4)),
                                                 "updated " + calls::toString(userKey(3))};
    EXPECT_EQ(order, expectedOrder);
    // The known participant costs nothing; the new one and the departure one request each.
    EXPECT_EQ(factory.requests, (std::vector<std::string>{"cancel(2)", "update(4)"}));
    EXPECT_FALSE(participants.contains(userKey(2)));
    EXPECT_EQ(participants.getParticipantsInCallSize(), 2u);
    EXPECT_EQ(participants.getParticipantsInCallMaxSize(), 2u);
}

TEST_F(ParticipantsFixture, AnExternalKeyShowingUpLaterSwapsTheEntityAndKeepsTheOldInfoUntilNewData)
{
    initParticipants();
    Q_EMIT core->gotParticipantUpdated(update(userKey(2)));
    factory.last->deliver({account::EntityId(2, account::EntityKind::User)});
    const SDK::ParticipantInfoPtr before = participants.peekParticipantInfo(userKey(2));
    ASSERT_TRUE(before);
    factory.requests.clear();

    qcalls::ParticipantUpdated withExternal = update(userKey(2));
    withExternal.externalKey = externalKey("abc");
    Q_EMIT core->gotParticipantUpdated(withExternal);
    EXPECT_EQ(factory.requests, (std::vector<std::string>{"cancel(2)", "update(xabc)"}));
    EXPECT_EQ(participants.getEntityId(userKey(2)), account::EntityId("xabc", account::EntityKind::User));
    EXPECT_EQ(participants.peekParticipantInfo(userKey(2)), before);

    factory.last->deliver({account::EntityId("xabc", account::EntityKind::User)});
    EXPECT_NE(participants.peekParticipantInfo(userKey(2)), before);
}

TEST_F(ParticipantsFixture, TwoDevicesOfOnePersonMakeOneEntry)
{
    initParticipants();
    factory.requests.clear();
    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(2, 0)), update(userKey(2, 1))});
    EXPECT_EQ(participants.getParticipantsInCallSize(), 1u);
    EXPECT_EQ(factory.requests, (std::vector<std::string>{"update(2,2)"}));
    EXPECT_EQ(participants.getEntityId(userKey(2, 1)), account::EntityId(2, account::EntityKind::User));
}

TEST_F(ParticipantsFixture, InfoQueriesAskOnlyForWhatIsMissingUnlessForced)
{
    initParticipants();
    Q_EMIT core->gotParticipantUpdateBatch({update(userKey(2)), update(userKey(3))});
    factory.last->deliver({account::EntityId(2, account::EntityKind::User)});
    factory.requests.clear();

    const std::vector<calls::ParticipantKeyCommon> keys{userKey(2), userKey(3), calls::ParticipantKeyCommon(), userKey(9)};
    struct Case {
        bool force;
        std::size_t count;
        std::string request;
    };
    for (const Case& c : {Case{false, 4, "update!(3,9)"}, Case{true, 4, "update!(2,3,9)"}, Case{true, 0, ""}}) {
        factory.requests.clear();
        auto it = keys.begin();
        participants.queryParticipantsInfo([&]() -> const calls::ParticipantKeyCommon& { return *it++; }, c.count, c.force);
        EXPECT_EQ(factory.requests, c.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.request})
            << "force " << c.force << " count " << c.count;
    }
    factory.requests.clear();
    EXPECT_FALSE(participants.getParticipantInfo(userKey(3)));
    EXPECT_EQ(factory.requests, (std::vector<std::string>{"update!(3)"}));
}

TEST_F(ParticipantsFixture, ADataModelThatAlwaysFailsIsNotAskedForever)
{
    initParticipants();
    factory.last->failEverything = true;
    // The failing data model answers inside its own update: without a bound this would recurse.
    Q_EMIT core->gotParticipantUpdated(update(userKey(2)));
    // The first request and three retries.
    EXPECT_EQ(factory.requests.size(), 4u);
    EXPECT_TRUE(participants.contains(userKey(2)));
}

// Roles as the core reports them, and the signals each change gives.
TEST_F(ParticipantsFixture, RoleChangesGiveTheirSignalsInOrder)
{
    struct Case {
        std::optional<calls::ParticipantRoles> before;
        calls::ParticipantRoles after;
        std::vector<std::string> signals;
    };
    const std::vector<Case> cases{
        {std::nullopt, {true, false}, {"role"}},
        {calls::ParticipantRoles{false, false}, {false, true}, {"role", "adminRights"}},
        {calls::ParticipantRoles{true, false}, {false, true}, {"role"}},
        {calls::ParticipantRoles{true, true}, {false, false}, {"role", "demoted"}},
        {calls::ParticipantRoles{true, false}, {true, false}, {}},
    };
    for (const Case& c : cases) {
        self.resetState();
        qcalls::ParticipantUpdated event = update(userKey(1));
        if (c.before) {
            event.state.roles = c.before;
            Q_EMIT core->gotParticipantUpdated(event);
        }
        std::vector<std::string> signals;
        QObject context;
        QObject::connect(&self, &Models::SelfParticipantModel::gotRoleChanged, &context, [&] { signals.push_back("role"); });
        QObject::connect(&self, &Models::SelfParticipantModel::gotAdminRights, &context,
                         [&] { signals.push_back("adminRights"); });
        QObject::connect(&self, &Models::SelfParticipantModel::gotDemotedFromAdmins, &context,
                         [&] { signals.push_back("demoted"); });
        event.state.roles = c.after;
        event.state.talking = !event.state.talking;
        Q_EMIT core->gotParticipantUpdated(event);
        EXPECT_EQ(signals, c.signals) << "before " << (c.before ? c.before->admin : -1) << (c.before ? c.before->creator : -1);
    }
}

TEST_F(ParticipantsFixture, SelfTellsDevicesApartAndTheFirstStateReportsRestriction)
{
    EXPECT_TRUE(self.isMyself(userKey(1)));
    EXPECT_FALSE(self.isMyself(userKey(1, 1)));
    EXPECT_TRUE(self.isMyselfById(userKey(1, 1)));
    EXPECT_TRUE(self.isMeFromAnotherDevice(userKey(1, 1)));
    EXPECT_FALSE(self.isMyselfCreator().has_value());

    QSignalSpy restricted(&self, &Models::SelfParticipantModel::gotRestrictedChanged);
    QSignalSpy stateUpdated(&self, &Models::SelfParticipantModel::gotSelfStateUpdated);
    Q_EMIT core->gotParticipantUpdated(update(userKey(1, 1)));
    EXPECT_EQ(stateUpdated.count(), 0);
    Q_EMIT core->gotParticipantUpdated(update(userKey(1)));
    Q_EMIT core->gotParticipantUpdated(update(userKey(1)));
    EXPECT_EQ(stateUpdated.count(), 1);
    EXPECT_EQ(restricted.count(), 1);
}

TEST_F(ParticipantsFixture, ARoomListTellsWhatChangedInOrder)
{
    Models::ParticipantList* main = root->getOrCreateRoomList(RootParticipantList::MAIN_ROOM);
    std::vector<std::string> signals;
    QObject::connect(main, &Models::ParticipantList::gotParticipantStateCreated, main, [&] { signals.push_back("created"); });
    QObject::connect(main, &Models::ParticipantList::gotInCallCountUpdated, main,
                     [&](size_t count) { signals.push_back("count " + std::to_string(count)); });
    QObject::connect(main, &Models::ParticipantList::gotOthersHandsUpCountUpdated, main,
                     [&](size_t count) { signals.push_back("hands " + std::to_string(count)); });
    QObject::connect(main, &Models::ParticipantList::gotTalkingParticipantsUpdated, main, [&] { signals.push_back("talking"); });
    QObject::connect(main, &Models::ParticipantList::gotParticipantUpdated, main, [&] { signals.push_back("updated"); });
    QObject::connect(main, &Models::ParticipantList::gotParticipantLeft, main, [&] { signals.push_back("left"); });

    qcalls::ParticipantUpdated talking = update(userKey(2));
    talking.state.talking = true;
    Q_EMIT core->gotParticipantUpdated(talking);
    EXPECT_EQ(signals, (std::vector<std::string>{"created", "count 1", "talking", "updated"}));

    signals.clear();
    const SDK::ParticipantStatePtr state = main->getParticipantState(userKey(2));
    ASSERT_TRUE(state);
    QSignalSpy stateChanged(state.get(), &Ui::Gl::ParticipantStateObject::gotUpdated);
    Q_EMIT core->gotParticipantUpdated(talking);
    EXPECT_EQ(signals, (std::vector<std::string>{"updated"}));
    EXPECT_EQ(stateChanged.count(), 0);

    // The own raised hand is not counted, another's is.
    signals.clear();
    qcalls::ParticipantUpdated selfHand = update(userKey(1));
    selfHand.state.handUp = true;
    Q_EMIT core->gotParticipantUpdated(selfHand);
    qcalls::ParticipantUpdated otherHand = talking;
    otherHand.state.handUp = true;
    Q_EMIT core->gotParticipantUpdated(otherHand);
    EXPECT_EQ(signals, (std::vector<std::string>{"created", "count 2", "updated", "hands 1", "updated"}));
    EXPECT_EQ(stateChanged.count(), 1);

    signals.clear();
    Q_EMIT core->gotParticipantLeft({userKey(2), false});
    EXPECT_EQ(signals, (std::vector<std::string>{"count 1", "hands 0", "talking", "left"}));
    // Holders keep the state object after the participant left.
    EXPECT_TRUE(state->handUp);
    EXPECT_EQ(main->findNotMe(), calls::ParticipantKeyCommon());
}

TEST_F(ParticipantsFixture, AdmissionFromTheWaitingHallMovesTheParticipantAndLowersTheCount)
{
    QSignalSpy waiting(root.data(), &RootParticipantList::gotTotalWaitingCountUpdated);
    QSignalSpy leftCall(root.data(), &RootParticipantList::gotParticipantLeftCall);
    Q_EMIT core->gotChatRoomUpdated({1});
    Q_EMIT core->gotParticipantUpdated(update(userKey(2), 5, true));
    EXPECT_EQ(root->findParticipantRoom(userKey(2)), RootParticipantList::WAITING_HALL);
    Q_EMIT core->gotParticipantUpdated(update(userKey(2)));
    EXPECT_EQ(root->findParticipantRoom(userKey(2)), RootParticipantList::MAIN_ROOM);
    EXPECT_TRUE(root->getRoomParticipants(RootParticipantList::WAITING_HALL).empty());
    EXPECT_EQ(root->getTotalWaitingCount(), 0u);
    EXPECT_EQ(waiting.count(), 2);
    EXPECT_EQ(leftCall.count(), 0);
    // A negative count from the server is no count.
    Q_EMIT core->gotChatRoomUpdated({-3});
    EXPECT_EQ(root->getTotalWaitingCount(), 0u);
}

TEST_F(ParticipantsFixture, AnUpdateEmittedOnAnotherThreadArrivesQueuedWithItsState)
{
    qcalls::ParticipantUpdated event = update(userKey(5), 3);
    event.state.talking = true;
    std::thread([&] { Q_EMIT core->gotParticipantUpdated(event); }).join();
    EXPECT_FALSE(root->findParticipantRoom(userKey(5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(root->findParticipantRoom(userKey(5)), 3);
    EXPECT_TRUE(root->getOrCreateRoomList(3)->isTalking(userKey(5)));
}

TEST_F(ParticipantsFixture, ALeaveWithoutAKnownRoomIsIgnored)
{
    sdk_testing::AssertCapture reports;
    QSignalSpy leftCall(root.data(), &RootParticipantList::gotParticipantLeftCall);
    Q_EMIT core->gotParticipantLeft({userKey(7), false});
    EXPECT_EQ(leftCall.count(), 0);
    EXPECT_EQ(reports.count("optional.has_value()"), 1);
    EXPECT_EQ(root->getTotalInCallCount(), 0u);
}

// Every participant is in exactly the room the root list names for it, and nowhere else.
void expectRoomsAgree(const RootParticipantList& root, const std::vector<calls::RoomId>& rooms, std::size_t expectedTotal)
{
    std::size_t total = 0;
    for (calls::RoomId room : rooms) {
        const SDK::ParticipantKeySet keys = root.getRoomParticipants(room);
        total += keys.size();
        for (const calls::ParticipantKeyCommon& key : keys) {
            EXPECT_EQ(root.findParticipantRoom(key), room) << calls::toString(key);
        }
    }
    EXPECT_EQ(total, expectedTotal);
    EXPECT_EQ(root.getTotalInCallCount(), expectedTotal);
}

TEST_F(ParticipantsFixture, FiveHundredParticipantsMoveBetweenRoomsAndLeave)
{
    initParticipants();
    qcalls::ParticipantUpdateBatch batch;
    for (std::int64_t id = 2; id < 502; ++id) {
        batch.push_back(update(userKey(id), id % 5 == 0 ? std::optional<calls::RoomId>(7) : std::nullopt, id % 7 == 0));
    }
    QSignalSpy requests(&participants, &Models::ParticipantsModel::gotUpdated);
    Q_EMIT core->gotParticipantUpdateBatch(batch);
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(factory.requests.size(), 1u);
    const std::vector<calls::RoomId> rooms{RootParticipantList::MAIN_ROOM, RootParticipantList::WAITING_HALL, 7, 9};
    expectRoomsAgree(*root, rooms, 500);
    EXPECT_EQ(participants.getParticipantsInCallSize(), 500u);

    // Everyone in room 7 goes to room 9, the waiting hall is admitted, every third leaves.
    qcalls::ParticipantUpdateBatch moves;
    for (std::int64_t id = 2; id < 502; ++id) {
        if (id % 5 == 0) {
            moves.push_back(update(userKey(id), 9));
        } else if (id % 7 == 0) {
            moves.push_back(update(userKey(id)));
        }
    }
    Q_EMIT core->gotParticipantUpdateBatch(moves);
    std::size_t leaving = 0;
    for (std::int64_t id = 2; id < 502; id += 3) {
        Q_EMIT core->gotParticipantLeft({userKey(id), false});
        ++leaving;
    }
    expectRoomsAgree(*root, rooms, 500 - leaving);
    EXPECT_TRUE(root->getRoomParticipants(7).empty());
    EXPECT_TRUE(root->getRoomParticipants(RootParticipantList::WAITING_HALL).empty());
    EXPECT_EQ(participants.getParticipantsInCallSize(), 500 - leaving);
    EXPECT_EQ(participants.getParticipantsInCallMaxSize(), 500u);
}

} // namespace
