#include <gtest/gtest.h>

#include <boost/container_hash/hash.hpp>

#include <QHashFunctions>
#include <QString>

#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sdk/account/chat_message_id.h"
#include "sdk/account/conversation_key.h"

namespace {

using account::AccountKey;
using account::ChatMessageId;
using account::ConversationKey;
using RurudApi::RequestId;

RequestId request(std::int64_t ticket, const char* key) { return RequestId{ticket, AccountKey(QString(key))}; }

TEST(ChatMessageIdTest, HoldsNothingAMessageIdOrARequestId)
{
    const ChatMessageId nothing;
    EXPECT_TRUE(nothing.isNull());
    EXPECT_FALSE(nothing.getMessageId());
    EXPECT_FALSE(nothing.getRequestId());

    const ChatMessageId message(RurudApi::MessageId{15});
    EXPECT_FALSE(message.isNull());
    EXPECT_EQ(message.getMessageId(), 15);
    EXPECT_FALSE(message.getRequestId());

    const ChatMessageId sent(request(3, "{k}"));
    EXPECT_EQ(sent.getRequestId(), request(3, "{k}"));
    EXPECT_FALSE(sent.getMessageId());
}

TEST(ChatMessageIdTest, OrdersNothingThenMessageIdsThenRequestIds)
{
    const std::vector<ChatMessageId> ordered = [] {
        std::vector<ChatMessageId> ids;
        ids.emplace_back();
        ids.emplace_back(RurudApi::MessageId{-1});
        ids.emplace_back(RurudApi::MessageId{100});
        ids.emplace_back(request(1, "{b}"));
        ids.emplace_back(request(2, "{a}"));
        ids.emplace_back(request(2, "{b}"));
        return ids;
    }();
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(ordered[i], ChatMessageId(ordered[i])) << i;
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(ordered[i] < ordered[j]) << i << " < " << j;
            EXPECT_FALSE(ordered[j] < ordered[i]) << j << " < " << i;
            EXPECT_NE(ordered[i], ordered[j]) << i << " != " << j;
        }
    }
    EXPECT_EQ(ChatMessageId(), ChatMessageId());
    EXPECT_NE(ChatMessageId(RurudApi::MessageId{0}), ChatMessageId());
}

TEST(ChatMessageIdTest, CopiesAreIndependentAndMovesTakeTheRecord)
{
    ChatMessageId original(request(7, "{key}"));
    ChatMessageId copy = original;
    original = ChatMessageId(RurudApi::MessageId{9});
    EXPECT_EQ(copy.getRequestId(), request(7, "{key}"));

    ChatMessageId moved(std::move(copy));
    EXPECT_EQ(moved.getRequestId(), request(7, "{key}"));
    copy = original; // a moved-from id takes a new value
    EXPECT_EQ(copy.getMessageId(), 9);

    ChatMessageId assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getRequestId(), request(7, "{key}"));
}

TEST(ChatMessageIdTest, HashesFollowTheHeldAlternative)
{
    EXPECT_EQ(ChatMessageId().hash(), static_cast<std::size_t>(-7777));
    EXPECT_EQ(ChatMessageId(RurudApi::MessageId{41}).hash(), 42u);

    // A request id mixes its ticket and then its account key the way Boost combines hashes.
    const RequestId id = request(12345, "{2c1f3c5e-0000-4000-8000-000000000001}");
    std::size_t seed = 0;
    boost::hash_combine(seed, static_cast<std::size_t>(id.m_ticket));
    boost::hash_combine(seed, static_cast<std::size_t>(qHash(id.m_accountKey.getInternalId(), 0)));
    EXPECT_EQ(ChatMessageId(id).hash(), seed + 2);

    std::unordered_set<ChatMessageId> ids;
    ids.insert(ChatMessageId(id));
    ids.insert(ChatMessageId(RequestId(id)));
    ids.insert(ChatMessageId(request(12345, "{other}")));
    EXPECT_EQ(ids.size(), 2u);
}

TEST(ChatMessageIdTest, TextForms)
{
    EXPECT_EQ(ChatMessageId().toString(), "ChatMessageId: null");
    EXPECT_EQ(ChatMessageId(RurudApi::MessageId{-8}).toString(), "ChatMessageId: -8");
    EXPECT_EQ(ChatMessageId(request(5, "{ключ}")).toString(),
              "ChatMessageId: RurudApi::RequestId{ticket ID: 5, account::AccountKey{internal ID: {ключ}}}");
    std::ostringstream stream;
    stream << ChatMessageId(RurudApi::MessageId{3});
    EXPECT_EQ(stream.str(), "ChatMessageId: 3");
}

TEST(ConversationKeyTest, PeersAndCallRoomsCompareByTheirFields)
{
    const ConversationKey peer(42);
    const ConversationKey room(QStringLiteral("call-1"), 3);
    EXPECT_EQ(peer, ConversationKey(42));
    EXPECT_NE(peer, ConversationKey(43));
    EXPECT_EQ(room, ConversationKey(QStringLiteral("call-1"), 3));
    EXPECT_NE(room, ConversationKey(QStringLiteral("call-1"), 4));
    EXPECT_NE(room, ConversationKey(QStringLiteral("Call-1"), 3));
    EXPECT_NE(ConversationKey(0), ConversationKey(QString(), 0));

    EXPECT_EQ(peer.toString(), "ConversationKey peerId=42");
    EXPECT_EQ(room.toString(), "ConversationKey callId=call-1 roomId=3");
    EXPECT_NE(room.toString(), ConversationKey(QStringLiteral("call-1"), 4).toString());
    std::ostringstream stream;
    stream << ConversationKey(-1);
    EXPECT_EQ(stream.str(), "ConversationKey peerId=-1");
}

TEST(ConversationKeyTest, Hashes)
{
    EXPECT_EQ(ConversationKey(42).hash(), 42u);
    EXPECT_EQ(ConversationKey(QStringLiteral("c"), 3).hash(), std::hash<std::string>{}("c") ^ 6u);
    std::unordered_set<ConversationKey> keys{ConversationKey(1), ConversationKey(1), ConversationKey("c", 1)};
    EXPECT_EQ(keys.size(), 2u);
}

} // namespace
