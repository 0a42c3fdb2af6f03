#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_fixture.h"
#include "platform/logger_records.h"

namespace CallsTest {
namespace {

using Calls::Native::ServiceState;
using testing::_;
using testing::ElementsAre;
using testing::SaveArg;

using TokenCallback = std::function<void(Calls::CallsConfiguration)>;
using UsersCallback = std::function<void(std::vector<Calls::UserInfo>)>;
using ProductCallback = std::function<void(std::map<OvTypes::ContactId, std::string>)>;
using CandidatesCallback = std::function<void(std::vector<Calls::CallParticipantCandidate>)>;

bool loggedMessage(const Logger::ScopedRecordCapture& capture, const std::string& message)
{
    const auto records = capture.records();
    return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.message == message; });
}

std::vector<calls::sdk::CasedName> sixCases(const std::string& name)
{
    std::vector<calls::sdk::CasedName> names;
    for (int nameCase = 0; nameCase < 6; ++nameCase) {
        names.push_back({nameCase, name});
    }
    return names;
}

class DataRequestsTest : public DataProviderTest {
protected:
    DataRequestsTest()
    {
        dataProvider->onServerStateChanged(ServiceState::Running);
        dataProvider->addProvider(7, provider);
        dataProvider->attachCallNotificationsObserver(7, observer, 1);
    }

    std::shared_ptr<testing::NiceMock<MockCallNotificationsObserver>> observer =
        std::make_shared<testing::NiceMock<MockCallNotificationsObserver>>();
};

TEST_F(DataRequestsTest, ACallTokenIsAnsweredWithTheHostOfTheEndpoint)
{
    TokenCallback answer;
    EXPECT_CALL(*provider, requestCallToken(true, _)).WillOnce(SaveArg<1>(&answer));
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(client->tokens.empty());
    onRpcThread([&] { answer({"user-token", "https://calls.example.test:8443/api/v1", Calls::SessionInfo{"key", 5}}); });
    ASSERT_EQ(client->tokens.size(), 1u);
    const auto& token = client->tokens.front().args;
    EXPECT_EQ(token.userId, "7");
    EXPECT_EQ(token.host, "calls.example.test");
    EXPECT_EQ(token.userToken, "user-token");
    EXPECT_EQ(token.appKey, "APPKEY");
    EXPECT_EQ(token.sessionInfo, (calls::sdk::SessionInfo{"key", 5}));
}

TEST_F(DataRequestsTest, AnEndpointWithoutHostStillGivesAToken)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_CALL(*provider, requestCallToken).WillOnce([](bool, TokenCallback answer) { answer({"t", "no url at all", {}}); });
    deliver(request(calls::sdk::NeedCallToken{"7", false}));
    ASSERT_EQ(client->tokens.size(), 1u);
    EXPECT_EQ(client->tokens.front().args.host, "");
    EXPECT_FALSE(client->tokens.front().args.sessionInfo);
    EXPECT_TRUE(loggedMessage(capture, "CallsConfiguration with incorrect endpoint!"));
}

TEST_F(DataRequestsTest, AnswersToProvisionsCountAsNotifications)
{
    EXPECT_CALL(*provider, requestCallToken).Times(2).WillRepeatedly([](bool, TokenCallback answer) {
        answer({"t", "https://host", {}});
    });
    deliver(request(calls::sdk::NeedCallToken{"7", false}));
    // The service answers the provision with its next request, then with a failure.
    client->tokens.front().answer(request(calls::sdk::NeedCallToken{"7", true}));
    thread->drain();
    ASSERT_EQ(client->tokens.size(), 2u);
    client->tokens.back().answer(failure(calls::sdk::result::ServiceFailure));
    EXPECT_EQ(timer->starts(), 1);
}

TEST_F(DataRequestsTest, InvalidUsersAreRefusedBeforeAnyProviderIsAsked)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_CALL(*provider, requestCallToken).Times(0);
    EXPECT_CALL(*provider, storeSession).Times(0);
    deliver(request(calls::sdk::NeedCallToken{"abc", false}));
    deliver(request(calls::sdk::StoreSession{"-4", "key", 1}));
    const auto records = capture.withCategory("Calls::RpcDataProvider");
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& record) { return record.message == "Invalid userId from SDK!"; }),
              2);
}

TEST_F(DataRequestsTest, ASessionIsHandedToItsUsersProvider)
{
    EXPECT_CALL(*provider, storeSession(Calls::SessionInfo{"session-key", 99}));
    deliver(request(calls::sdk::StoreSession{"7", "session-key", 99}));
}

TEST_F(DataRequestsTest, UsersInfoCarriesNamesInEveryCaseAndTheProductData)
{
    EXPECT_CALL(*provider, requestProductSpecificData(ElementsAre(OvTypes::ContactId{11}, OvTypes::ContactId{0}), _))
        .WillOnce([](const auto&, ProductCallback answer) {
            answer({{OvTypes::ContactId{11}, "vip"}});
        });
    EXPECT_CALL(*provider, requestUsersInfo(ElementsAre(OvTypes::ContactId{11}, OvTypes::ContactId{0}), _))
        .WillOnce([](const auto&, UsersCallback answer) {
            answer({{11, 2, "https://avatar/11", "Ann", "Lee"}, {12, 7, "", "Bob", ""}});
        });
    deliver(request(calls::sdk::NeedUsersInfo{"", {"11", "nope"}}));

    ASSERT_EQ(client->usersInfos.size(), 1u);
    const auto& info = client->usersInfos.front().args;
    EXPECT_EQ(info.ownerId, "");
    ASSERT_EQ(info.users.size(), 2u);
    const auto& ann = info.users[0];
    EXPECT_EQ(ann.userId, "11");
    EXPECT_EQ(ann.firstNames, sixCases("Ann"));
    EXPECT_EQ(ann.lastNames, sixCases("Lee"));
    EXPECT_EQ(ann.gender, 2);
    EXPECT_FALSE(ann.flag);
    EXPECT_THAT(ann.avatars, ElementsAre(calls::sdk::AvatarInfo{0, "https://avatar/11", std::nullopt}));
    EXPECT_EQ(ann.productSpecificData, "vip");
    EXPECT_FALSE(ann.extraValue || ann.extraFlag1 || ann.extraFlag2 || ann.chatValue);
    const auto& bob = info.users[1];
    EXPECT_EQ(bob.gender, 0);
    EXPECT_THAT(bob.avatars, ElementsAre(calls::sdk::AvatarInfo{0, std::string(), std::nullopt}));
    EXPECT_FALSE(bob.productSpecificData);
}

TEST_F(DataRequestsTest, UsersInfoNeedsIdsAndAValidOwner)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_CALL(*provider, requestProductSpecificData).Times(0);
    deliver(request(calls::sdk::NeedUsersInfo{"7", {}}));
    deliver(request(calls::sdk::NeedUsersInfo{"owner", {"1"}}));
    EXPECT_TRUE(loggedMessage(capture, "Invalid ownerId from SDK!"));
}

TEST_F(DataRequestsTest, AnEmptyUsersAnswerIsStillSent)
{
    EXPECT_CALL(*provider, requestProductSpecificData).WillOnce([](const auto&, ProductCallback answer) { answer({}); });
    EXPECT_CALL(*provider, requestUsersInfo).WillOnce([](const auto&, UsersCallback answer) { answer({}); });
    deliver(request(calls::sdk::NeedUsersInfo{"7", {"1"}}));
    ASSERT_EQ(client->usersInfos.size(), 1u);
    EXPECT_EQ(client->usersInfos.front().args.ownerId, "7");
    EXPECT_TRUE(client->usersInfos.front().args.users.empty());
}

TEST_F(DataRequestsTest, AContactListOfChatsAloneIsSentWithoutProductData)
{
    EXPECT_CALL(*provider, requestProductSpecificData).Times(0);
    EXPECT_CALL(*provider, requestCallCandidates).WillOnce([](CandidatesCallback answer) {
        Calls::CallParticipantCandidate chat;
        chat.isChat = true;
        chat.chatId = -5;
        chat.chatTitle = "Team";
        chat.chatAvatarUrl = "https://chat";
        chat.chatValue = 12;
        chat.flag = true;
        answer({chat});
    });
    deliver(request(calls::sdk::NeedContactList{"7", "session-1", 50, std::nullopt}));
    ASSERT_EQ(client->contactPages.size(), 1u);
    const auto& page = client->contactPages.front().args;
    EXPECT_EQ(page.sessionId, "session-1");
    EXPECT_EQ(page.pageToken, 0u);
    EXPECT_FALSE(page.lastPage);
    ASSERT_EQ(page.contacts.size(), 1u);
    EXPECT_EQ(page.contacts[0].userId, "c-5");
    EXPECT_EQ(page.contacts[0].firstNames, (std::vector<calls::sdk::CasedName>{{0, "Team"}}));
    EXPECT_TRUE(page.contacts[0].lastNames.empty());
    EXPECT_FALSE(page.contacts[0].gender);
    EXPECT_EQ(page.contacts[0].chatValue, 12);
    EXPECT_TRUE(page.contacts[0].flag);
    EXPECT_THAT(page.contacts[0].avatars, ElementsAre(calls::sdk::AvatarInfo{0, "https://chat", std::nullopt}));
}

TEST_F(DataRequestsTest, ContactsOfTheListGetTheirProductData)
{
    EXPECT_CALL(*provider, requestCallCandidates).WillOnce([](CandidatesCallback answer) {
        Calls::CallParticipantCandidate contact;
        contact.contactId = 42;
        contact.name = "Zoe";
        contact.avatarUrl = "https://zoe";
        contact.extraValue = 3;
        Calls::CallParticipantCandidate chat;
        chat.isChat = true;
        chat.chatId = 9;
        Calls::CallParticipantCandidate other;
        other.contactId = 43;
        answer({contact, chat, other});
    });
    EXPECT_CALL(*provider, requestProductSpecificData(ElementsAre(OvTypes::ContactId{42}, OvTypes::ContactId{43}), _))
        .WillOnce([](const auto&, ProductCallback answer) {
            answer({{OvTypes::ContactId{43}, "b"}, {OvTypes::ContactId{42}, "a"}, {OvTypes::ContactId{99}, "x"}});
        });
    deliver(request(calls::sdk::NeedContactList{"", "s", 10, std::nullopt}));
    ASSERT_EQ(client->contactPages.size(), 1u);
    const auto& contacts = client->contactPages.front().args.contacts;
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].userId, "u42");
    EXPECT_EQ(contacts[0].extraValue, 3);
    EXPECT_EQ(contacts[0].productSpecificData, "a");
    EXPECT_EQ(contacts[1].userId, "c9");
    EXPECT_FALSE(contacts[1].productSpecificData);
    EXPECT_EQ(contacts[2].productSpecificData, "b");
}

TEST_F(DataRequestsTest, AnswersAfterTheDataProviderIsGoneAreDropped)
{
    TokenCallback answer;
    EXPECT_CALL(*provider, requestCallToken).WillOnce(SaveArg<1>(&answer));
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
    dataProvider.reset();
    answer({"t", "https://host", {}});
    EXPECT_TRUE(client->tokens.empty());
}

struct PartiesCase {
    std::string contextText;
    std::vector<std::string> partyIds;
    Calls::CallCandidatesData expected;
};

class AddPartiesTest : public DataRequestsTest, public testing::WithParamInterface<PartiesCase> {};

TEST_P(AddPartiesTest, PartiesAreSortedIntoContactsAndChatsOnlyWithALink)
{
    EXPECT_CALL(*observer, onAddParticipants("call-1", GetParam().expected));
    deliver(request(calls::sdk::AddPartiesToCall{"call-1", GetParam().partyIds, GetParam().contextText}));
}

INSTANTIATE_TEST_SUITE_P(Links, AddPartiesTest,
                         testing::Values(PartiesCase{"", {"u7", "c9"}, {{}, {}, ""}},
                                         PartiesCase{"https://link", {"u7", "c9", "x1", "u-2", "u0"}, {{7}, {9}, "https://link"}},
                                         PartiesCase{"https://link", {"c-3", "cz"}, {{}, {-3}, "https://link"}}));

TEST_F(DataRequestsTest, CallRequestsGoToTheObserversOfTheCallsUserOnTheCallsThread)
{
    testing::InSequence order;
    EXPECT_CALL(*observer, onNeedCreateCallLink("call-1"));
    EXPECT_CALL(*observer, onNetworkQualityChanged("call-1", 0));
    EXPECT_CALL(*observer, onLinkStatusChanged("call-1", 1));
    client->dataChannels.back().answer(request(calls::sdk::CreateCallLink{"call-1"}));
    client->dataChannels.back().answer(request(calls::sdk::NetworkQualityInfo{2, 1, "call-1"}));
    EXPECT_EQ(thread->pending(), 2u);
    thread->drain();
}

TEST_F(DataRequestsTest, CallRequestsForUnknownCallsReachNobody)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_CALL(*observer, onNeedCreateCallLink).Times(0);
    EXPECT_CALL(*observer, onAddParticipants).Times(0);
    EXPECT_CALL(*observer, onNetworkQualityChanged).Times(0);
    deliver(request(calls::sdk::CreateCallLink{"call-9"}));
    deliver(request(calls::sdk::AddPartiesToCall{"call-9", {"u1"}, "l"}));
    deliver(request(calls::sdk::NetworkQualityInfo{1, std::nullopt, "call-9"}));
    EXPECT_TRUE(loggedMessage(capture, "CreateCallLink request failed cause userId for callId: 'call-9' not found!"));
    EXPECT_TRUE(loggedMessage(capture, "AddPartiesToCall request failed cause userId for callId: 'call-9' not found!"));
    EXPECT_TRUE(loggedMessage(capture, "NetworkQualityInfo notification failed cause userId for callId: 'call-9' not found!"));
}

TEST_F(DataRequestsTest, OpeningADialogTellsEveryRegisteredUser)
{
    auto secondObserver = std::make_shared<testing::StrictMock<MockCallNotificationsObserver>>();
    dataProvider->removeProvider(7);
    dataProvider->addProvider(3, provider);
    dataProvider->addProvider(5, provider);
    dataProvider->attachCallNotificationsObserver(3, observer, 2);
    dataProvider->attachCallNotificationsObserver(5, secondObserver, 3);
    EXPECT_CALL(*observer, onOpenChat(OvTypes::ContactId{5}));
    EXPECT_CALL(*secondObserver, onOpenChat(OvTypes::ContactId{3}));
    deliver(request(std::string("6")));
    EXPECT_CALL(*observer, onOpenChat(OvTypes::ContactId{3}));
    EXPECT_CALL(*secondObserver, onOpenChat(OvTypes::ContactId{5}));
    deliver(request(std::string("not a contact")));
}

} // namespace
} // namespace CallsTest
