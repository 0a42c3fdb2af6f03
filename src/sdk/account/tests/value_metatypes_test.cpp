#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QMetaType>
#include <QSequentialIterable>
#include <QVariant>

#include <memory>
#include <unordered_set>
#include <vector>

#include "sdk/account/account_key.h"
#include "sdk/account/chat_message_id.h"
#include "sdk/account/conversation_key.h"
#include "sdk/account/participant_info.h"
#include "sdk/account/rurud_api_types.h"

namespace {

struct Operations {
    bool equality;
    bool lessThan;
    bool debug;
    bool dataStream;
};

void expectRegistered(QMetaType type, const char* name, Operations operations)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(QMetaType::fromName(name), type);
    EXPECT_EQ(type.isEqualityComparable(), operations.equality);
    EXPECT_EQ(type.isOrdered(), operations.lessThan);
    EXPECT_EQ(type.hasRegisteredDebugStreamOperator(), operations.debug);
    EXPECT_EQ(type.hasRegisteredDataStreamOperators(), operations.dataStream);
}

template <class T>
void expectRegistered(const char* name, Operations operations)
{
    // Registration happens on the first request for the id.
    qMetaTypeId<T>();
    expectRegistered(QMetaType::fromType<T>(), name, operations);
}

TEST(AccountValueMetatypesTest, ValueTypesAreKnownUnderTheirQualifiedNames)
{
    expectRegistered<account::AccountKey>("account::AccountKey", {true, true, true, false});
    expectRegistered<account::EntityId>("account::EntityId", {true, true, false, false});
    expectRegistered<std::vector<account::EntityId>>("std::vector<account::EntityId>", {true, true, false, false});
    expectRegistered<account::EntityIdSet>("std::unordered_set<account::EntityId>", {true, false, false, false});
    expectRegistered<account::GroupInfo>("account::GroupInfo", {true, false, false, false});
    expectRegistered<std::vector<account::GroupInfo>>("std::vector<account::GroupInfo>", {true, false, false, false});
    expectRegistered<account::UserInfo>("account::UserInfo", {true, true, false, false});
    expectRegistered<std::vector<account::UserInfo>>("std::vector<account::UserInfo>", {true, true, false, false});
    expectRegistered<account::ParticipantEntity>("account::ParticipantEntity", {true, false, false, false});
    expectRegistered<SDK::ParticipantEntityVec>("std::vector<account::ParticipantEntity>", {true, false, false, false});
    expectRegistered<account::ParticipantInfo>("account::ParticipantInfo", {true, false, false, false});
    expectRegistered<account::ParticipantInfoPtr>("std::shared_ptr<account::ParticipantInfo>", {true, true, false, false});
    expectRegistered<account::ParticipantInfoPtr>("account::ParticipantInfoPtr", {true, true, false, false});
    expectRegistered<SDK::ParticipantInfoPtrV>("std::vector<std::shared_ptr<account::ParticipantInfo>>",
                                               {true, true, false, false});
    expectRegistered<account::ChatMessageId>("account::ChatMessageId", {true, true, true, false});
    expectRegistered<account::ConversationKey>("account::ConversationKey", {true, false, true, false});
    EXPECT_EQ(QMetaType::fromType<account::ConversationKey>().iface()->defaultCtr, nullptr);
    EXPECT_NE(QMetaType::fromType<account::ChatMessageId>().iface()->defaultCtr, nullptr);
}

TEST(AccountValueMetatypesTest, AccountApiTypesAreKnownUnderTheirQualifiedNames)
{
    expectRegistered<RurudApi::ApiErrorKind>("RurudApi::ApiErrorKind", {true, true, true, true});
    expectRegistered<RurudApi::Lang>("RurudApi::Lang", {true, true, true, true});
    expectRegistered<RurudApi::RecurrenceRule>("RurudApi::RecurrenceRule", {true, true, true, true});
    expectRegistered<RurudApi::Mute>("RurudApi::Mute", {true, true, true, true});
    expectRegistered<RurudApi::UserInfoInternal>("RurudApi::UserInfoInternal", {true, false, false, false});
    expectRegistered<std::vector<RurudApi::UserInfoInternal>>("std::vector<RurudApi::UserInfoInternal>",
                                                              {true, false, false, false});
    expectRegistered<RurudApi::UserEditedNamesV>("std::vector<RurudApi::UserEditedNames>", {false, false, false, false});
    expectRegistered<RurudApi::UserEditedNamesV>("RurudApi::UserEditedNamesV", {false, false, false, false});

    qMetaTypeId<RurudApi::VideoPrivacy>();
    const QMetaType privacy = QMetaType::fromType<RurudApi::VideoPrivacy>();
    EXPECT_EQ(QMetaType::fromName("RurudApi::VideoPrivacy"), privacy);
    EXPECT_TRUE(privacy.isEqualityComparable());
    EXPECT_TRUE(privacy.isOrdered());
    EXPECT_TRUE(privacy.hasRegisteredDataStreamOperators());
}

TEST(AccountValueMetatypesTest, VariantsCompareThroughTheTypesOwnOperations)
{
    const account::EntityId plus("+42", account::EntityKind::User);
    const account::EntityId plain("42", account::EntityKind::User);
    EXPECT_EQ(QVariant::fromValue(plus), QVariant::fromValue(plain));
    EXPECT_EQ(QVariant::compare(QVariant::fromValue(account::EntityId("1", account::EntityKind::User)),
                                QVariant::fromValue(account::EntityId("a", account::EntityKind::User))),
              QPartialOrdering::Less);

    // Pointers compare by address, not by the records they share.
    const auto first = std::make_shared<account::ParticipantInfo>();
    const auto second = std::make_shared<account::ParticipantInfo>();
    EXPECT_EQ(*first, *second);
    EXPECT_NE(QVariant::fromValue(first), QVariant::fromValue(second));
    EXPECT_EQ(QVariant::fromValue(first), QVariant::fromValue(account::ParticipantInfoPtr(first)));
}

TEST(AccountValueMetatypesTest, VectorsAreSequentialIterables)
{
    const QVariant users = QVariant::fromValue(std::vector<account::UserInfo>(2));
    ASSERT_TRUE(users.canConvert<QSequentialIterable>());
    EXPECT_EQ(users.value<QSequentialIterable>().size(), 2);
    const QVariant api = QVariant::fromValue(std::vector<RurudApi::UserInfoInternal>(3));
    ASSERT_TRUE(api.canConvert<QSequentialIterable>());
    EXPECT_EQ(api.value<QSequentialIterable>().size(), 3);
}

TEST(AccountValueMetatypesTest, DebugOutputWritesTheTextForms)
{
    QString text;
    QDebug(&text) << account::ChatMessageId(RurudApi::MessageId{4}) << account::ConversationKey(9);
    EXPECT_EQ(text, "\"ChatMessageId: 4\" \"ConversationKey peerId=9\" ");
    text.clear();
    QDebug(&text).noquote() << account::ConversationKey(QStringLiteral("c"), 1);
    EXPECT_EQ(text, "ConversationKey callId=c roomId=1 ");
    text.clear();
    QDebug(&text) << RurudApi::Lang::de;
    EXPECT_TRUE(text.contains("de")) << text.toStdString();
}

TEST(AccountValueMetatypesTest, EnumsTravelAsTheir32BitValue)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << RurudApi::RecurrenceRule::Weekend << RurudApi::All;
    }
    EXPECT_EQ(bytes.size(), 8);
    QDataStream in(bytes);
    RurudApi::RecurrenceRule rule{};
    RurudApi::VideoPrivacy privacy{};
    in >> rule >> privacy;
    EXPECT_EQ(rule, RurudApi::RecurrenceRule::Weekend);
    EXPECT_EQ(privacy, RurudApi::All);
}

} // namespace
