// The service's data requests reach the messenger, and the answers come back paired with them.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class DataTest : public LinkTest {
protected:
    void SetUp() override
    {
        makeServer();
        tokens = listen<CallTokenDataEvent>();
        users = listen<UsersInfoDataEvent>();
        avatars = listen<UsersAvatarsDataEvent>();
        pages = listen<ContactListPageDataEvent>();
        pageErrors = listen<ContactListPageErrorDataEvent>();
        closed = listen<ContactListClosedDataEvent>();
        startLink();
    }

    std::shared_ptr<Inbox<DataNotification>> openChannel()
    {
        auto inbox = Inbox<DataNotification>::make();
        EXPECT_NE(m_client->setupDataChannel(inbox->sink()), 0u);
        return inbox;
    }

    template <class Data>
    DataNotification provide(Data data)
    {
        return answerOf<DataNotification>([&](auto sink) { return m_client->provide(std::move(data), sink); });
    }

    std::shared_ptr<Inbox<CallTokenDataEvent>> tokens;
    std::shared_ptr<Inbox<UsersInfoDataEvent>> users;
    std::shared_ptr<Inbox<UsersAvatarsDataEvent>> avatars;
    std::shared_ptr<Inbox<ContactListPageDataEvent>> pages;
    std::shared_ptr<Inbox<ContactListPageErrorDataEvent>> pageErrors;
    std::shared_ptr<Inbox<ContactListClosedDataEvent>> closed;
};

TEST_F(DataTest, EveryRequestReachesTheMessengerInOrder)
{
    // The first two are asked while no messenger listens yet.
    m_server->setNeedCallToken("r0", "42", true);
    m_server->setNeedPartiesInfo("r1", "42", {"7", "8"});
    auto requests = openChannel();
    ASSERT_TRUE(requests->waitFor(2));
    m_server->setNeedContactList("r2", "42", "s1", 20, std::string("bo"));
    m_server->setNeedContactListPage("r3", "s1", 5, Direction::Backward);
    m_server->setNeedAddPartiesToCall("r4", "call-1", {"u7", "c9"}, "https://join/1");
    m_server->setNetworkQualityInfo("r5", "call-1", {NetworkQuality::Good, std::nullopt});
    m_server->setNeedCreateCallLink("r6", "call-1");
    m_server->signalOpenChatOutOfCall("r7", "55");
    m_server->setStoreSession("r8", "42", {"session-key", 9});
    m_server->setNeedPartiesAvatars("r9", 128, {"7"});
    m_server->setStartRecording("r10", "call-1", std::string("standup"));
    m_server->setFastHangup("r11", "call-1", "busy", "params");
    ASSERT_TRUE(requests->waitFor(12));

    const std::vector<DataNotification> all = requests->items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].error, result::Success);
        EXPECT_EQ(all[i].requestId, "r" + std::to_string(i));
        ASSERT_TRUE(all[i].request);
        // The kinds sit in the variant in the order they were asked.
        EXPECT_EQ(all[i].request->index(), i);
    }
    const auto& token = std::get<NeedCallToken>(*all[0].request);
    EXPECT_EQ(token.userId, "42");
    EXPECT_TRUE(token.mayUseCached);
    EXPECT_EQ(std::get<NeedUsersInfo>(*all[1].request).userIds, (std::vector<std::string>{"7", "8"}));
    const auto& list = std::get<NeedContactList>(*all[2].request);
    EXPECT_EQ(list.sessionId, "s1");
    EXPECT_EQ(list.pageSize, 20u);
    EXPECT_EQ(list.searchFilter, "bo");
    EXPECT_EQ(std::get<NeedContactListPage>(*all[3].request).direction, Direction::Backward);
    const auto& add = std::get<AddPartiesToCall>(*all[4].request);
    EXPECT_EQ(add.partyIds, (std::vector<std::string>{"u7", "c9"}));
    EXPECT_EQ(add.contextText, "https://join/1");
    const auto& quality = std::get<NetworkQualityInfo>(*all[5].request);
    EXPECT_EQ(quality.networkQuality, 1);
    EXPECT_FALSE(quality.linkStatus);
    EXPECT_EQ(std::get<CreateCallLink>(*all[6].request).callId, "call-1");
    EXPECT_EQ(std::get<std::string>(*all[7].request), "55");
    const auto& store = std::get<StoreSession>(*all[8].request);
    EXPECT_EQ(store.sessionKey, "session-key");
    EXPECT_EQ(store.sessionNumber, 9);
    EXPECT_EQ(std::get<NeedUsersAvatars>(*all[9].request).avatarSize, 128u);
    EXPECT_EQ(std::get<StartRecording>(*all[10].request).recordName, "standup");
    EXPECT_EQ(std::get<FastHangup>(*all[11].request).reason, "busy");
}

TEST_F(DataTest, UsersInfoAnswersArePairedFirstInFirstOutPerOwner)
{
    m_server->setNeedPartiesInfo("a1", "1", {"7"});
    m_server->setNeedPartiesInfo("a2", "1", {"8"});
    m_server->setNeedPartiesInfo("b1", "2", {"9"});

    for (const char* owner : {"2", "1", "1", "1"})
        ASSERT_EQ(provide(DataUsersInfo{owner, {}}).error, result::Success);
    ASSERT_TRUE(users->waitFor(4));

    EXPECT_EQ(users->at(0).reqId, "b1");
    EXPECT_EQ(users->at(1).reqId, "a1");
    EXPECT_EQ(users->at(2).reqId, "a2");
    // An answer nothing asked for carries no request id.
    EXPECT_FALSE(users->at(3).reqId);
}

TEST_F(DataTest, AnswersCarryEveryField)
{
    m_server->setNeedCallToken("t1", "42", false);
    m_server->setNeedContactList("c1", "42", "s1", 20, std::nullopt);

    UserInfo user;
    user.userId = "7";
    user.firstNames = {{0, "Ann"}, {3, "Anny"}};
    user.lastNames = {{0, "Lee"}};
    user.gender = 2;
    user.flag = true;
    user.avatars = {{0, std::string("https://a/7"), std::nullopt},
                    {64, std::nullopt, std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0}}};
    user.extraValue = 1700000000;
    user.extraFlag1 = true;
    user.chatValue = 12;
    user.productSpecificData = "{}";

    ASSERT_EQ(provide(DataCallToken{"42", "calls.example", "secret", std::string("app"), SessionInfo{"key", 3}}).error,
              result::Success);
    ASSERT_EQ(provide(DataContactListPage{"s1", 0, false, {user}}).error, result::Success);
    ASSERT_EQ(provide(DataContactListPageError{"s1", 4, -3}).error, result::Success);
    ASSERT_EQ(provide(DataContactListClosed{"s1", 0}).error, result::Success);
    ASSERT_EQ(provide(DataUsersAvatars{{{"7", {64, std::nullopt, std::vector<std::uint8_t>{}}}}}).error, result::Success);

    const CallTokenDataEvent token = tokens->at(0);
    EXPECT_EQ(token.reqId, "t1");
    EXPECT_EQ(token.userId, "42");
    EXPECT_EQ(token.host, "calls.example");
    EXPECT_EQ(token.token, "secret");
    EXPECT_EQ(token.appKey, "app");
    EXPECT_EQ(token.sessionInfo, (SessionInfo{"key", 3}));
    const ContactListPageDataEvent page = pages->at(0);
    EXPECT_EQ(page.reqId, "c1");
    EXPECT_EQ(page.sessionId, "s1");
    EXPECT_FALSE(page.lastPage);
    EXPECT_EQ(page.contacts, std::vector<UserInfo>{user});
    EXPECT_FALSE(pageErrors->at(0).reqId);
    EXPECT_EQ(pageErrors->at(0).pageToken, 4u);
    EXPECT_EQ(pageErrors->at(0).errorCode, -3);
    EXPECT_EQ(closed->at(0).sessionId, "s1");
    // An empty image is still an image.
    ASSERT_EQ(avatars->at(0).items.size(), 1u);
    EXPECT_EQ(avatars->at(0).items[0].avatar.image, std::vector<std::uint8_t>{});
}

} // namespace
} // namespace rudiv::rpc::test
