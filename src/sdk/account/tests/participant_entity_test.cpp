#include <gtest/gtest.h>

#include <QString>

#include <utility>

#include "sdk/account/participant_info.h"

namespace {

using account::EntityId;
using account::EntityKind;
using account::GroupInfo;
using account::NameCase;
using account::NameTable;
using account::OtherEntityInfo;
using account::ParticipantEntity;
using account::ParticipantInfo;
using account::UserInfo;

UserInfo user(NameTable first, NameTable last, std::int32_t gender = 0, bool flagA = false, bool flagB = false)
{
    return UserInfo(EntityId("7", EntityKind::User), std::move(first), std::move(last), gender, flagA, flagB);
}

TEST(UserInfoTest, NamesFallBackToTheBaseFormThenToThePlaceholder)
{
    const UserInfo info = user({{NameCase::Nominative, "Анна"}, {NameCase::Genitive, "Анны"}, {NameCase::Dative, ""}},
                               {{NameCase::Genitive, "Ивановой"}});
    struct Case {
        NameCase nameCase;
        bool initial;
        QString first;
        QString last;
    };
    const Case cases[] = {
        {NameCase::Genitive, false, "Анны", "Ивановой"},
        {NameCase::Dative, false, "Анна", "..."}, // an empty name counts as missing
        {NameCase::Prepositional, false, "Анна", "..."},
        {NameCase::Nominative, true, "А.", "..."},
        {NameCase::Genitive, true, "А.", "И."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(info.getFirstName(c.nameCase, c.initial), c.first) << static_cast<int>(c.nameCase);
        EXPECT_EQ(info.getLastName(c.nameCase, c.initial), c.last) << static_cast<int>(c.nameCase);
    }
    EXPECT_EQ(info.displayName(NameCase::Genitive, false, true), "Анны И.");
    EXPECT_EQ(info.displayName(NameCase::Nominative, false, false), "Анна");
}

TEST(UserInfoTest, InitialsUpperCaseLongNamesOnly)
{
    const UserInfo info = user({{NameCase::Nominative, "x"}}, {{NameCase::Nominative, "émile"}});
    EXPECT_EQ(info.getFirstName(NameCase::Nominative, true), "x") << "a one-letter name stays as it is";
    EXPECT_EQ(info.getLastName(NameCase::Nominative, true), "É.");
    EXPECT_EQ(info.displayName(NameCase::Nominative, true, true), "x É.");
}

TEST(UserInfoTest, AUserWithoutNamesHasAnEmptyDisplayName)
{
    const UserInfo info = user({}, {});
    EXPECT_EQ(info.getFirstName(NameCase::Nominative, false), "...");
    EXPECT_EQ(info.getLastName(NameCase::Genitive, true), "...") << "the placeholder is never shortened";
    EXPECT_EQ(info.displayName(NameCase::Nominative, true, true), "");
    EXPECT_EQ(user({}, {{NameCase::Nominative, "Last"}}).displayName(NameCase::Nominative, false, false), "Last");
}

TEST(UserInfoTest, TheSecondFlagTakesNoPartInEquality)
{
    const UserInfo base = user({{NameCase::Nominative, "A"}}, {}, 1, true, false);
    EXPECT_EQ(base, user({{NameCase::Nominative, "A"}}, {}, 1, true, true));
    EXPECT_NE(base, user({{NameCase::Nominative, "A"}}, {}, 1, false, false));
    EXPECT_NE(base, user({{NameCase::Nominative, "A"}}, {}, 2, true, false));
    EXPECT_NE(base, user({{NameCase::Genitive, "A"}}, {}, 1, true, false));
    EXPECT_NE(base, user({{NameCase::Nominative, "A"}}, {{NameCase::Nominative, "B"}}, 1, true, false));

    UserInfo otherId = base;
    otherId.m_id = EntityId("8", EntityKind::User);
    EXPECT_NE(base, otherId);
    // Users order by id alone.
    EXPECT_LT(base, otherId);
    EXPECT_FALSE(base < user({{NameCase::Nominative, "Z"}}, {}));
    EXPECT_FALSE(user({{NameCase::Nominative, "Z"}}, {}) < base);
}

TEST(ParticipantEntityTest, GroupsAndOtherEntitiesUseTheirNameAsFirstName)
{
    const ParticipantEntity group(GroupInfo(EntityId("-20", EntityKind::Peer), "Team", 3));
    EXPECT_EQ(group.getFirstName(NameCase::Genitive, true), "Team");
    EXPECT_EQ(group.getLastName(NameCase::Nominative, false), "...");
    EXPECT_EQ(group.displayName(NameCase::Nominative, true, true), "Team");
    EXPECT_EQ(group.getGender(), 0);
    EXPECT_FALSE(group.getFlagA());
    EXPECT_EQ(group.getAvatarUrl(), "");
    EXPECT_EQ(group.getEntityId(), EntityId(std::int64_t{-20}, EntityKind::Peer));
    EXPECT_EQ(group.getParticipantType(), calls::ParticipantTypeRurud::NegativeId);

    const ParticipantEntity other(OtherEntityInfo(EntityId("bot", EntityKind::Peer), "Bot"));
    EXPECT_EQ(other.displayName(NameCase::Nominative, false, false), "Bot");
    EXPECT_EQ(other.getParticipantType(), calls::ParticipantTypeRurud::TextId);
    EXPECT_EQ(
        ParticipantEntity(OtherEntityInfo(EntityId("bot", EntityKind::Peer), "")).displayName(NameCase::Nominative, false, false),
        "");
}

TEST(ParticipantEntityTest, UsersAnswerWithTheirNamesGenderAndFlag)
{
    const ParticipantEntity entity(user({{NameCase::Nominative, "Ann"}}, {{NameCase::Nominative, "Lee"}}, 2, true), "avatar://7");
    EXPECT_EQ(entity.displayName(NameCase::Genitive, false, true), "Ann L.");
    EXPECT_EQ(entity.getGender(), 2);
    EXPECT_TRUE(entity.getFlagA());
    EXPECT_EQ(entity.getAvatarUrl(), "avatar://7");
    EXPECT_EQ(entity.getParticipantType(), calls::ParticipantTypeRurud::PositiveId);
}

TEST(ParticipantEntityTest, EqualityIgnoresTheAvatarButNotTheAlternative)
{
    const UserInfo info = user({{NameCase::Nominative, "Ann"}}, {});
    EXPECT_EQ(ParticipantEntity(info, "a"), ParticipantEntity(info, "b"));
    EXPECT_NE(ParticipantEntity(info, "a"), ParticipantEntity(user({{NameCase::Nominative, "Bob"}}, {}), "a"));

    const EntityId id("7", EntityKind::User);
    EXPECT_NE(ParticipantEntity(GroupInfo(id, "N", 0)), ParticipantEntity(OtherEntityInfo(id, "N")));
    EXPECT_NE(ParticipantEntity(GroupInfo(id, "N", 0)), ParticipantEntity(GroupInfo(id, "N", 1)));
    EXPECT_EQ(ParticipantEntity(GroupInfo(id, "N", 0)), ParticipantEntity(GroupInfo(id, "N", 0)));

    ParticipantEntity target(info, "a");
    target = ParticipantEntity(GroupInfo(id, "N", 0));
    EXPECT_EQ(target.m_entity.index(), 1u);
    EXPECT_EQ(target.getAvatarUrl(), "");
}

TEST(ParticipantInfoTest, ACustomNameReplacesTheEntityNames)
{
    const ParticipantEntity entity(user({{NameCase::Nominative, "Ann"}}, {{NameCase::Nominative, "Lee"}}), "");
    ParticipantInfo info(calls::ParticipantKeyInternal(7, calls::signaling::IdType::USER), entity);
    EXPECT_EQ(info.displayName(NameCase::Nominative, false, false), "Ann Lee");

    info.setCustomName("Boss");
    EXPECT_EQ(info.getFirstName(NameCase::Nominative, true), "Boss");
    EXPECT_EQ(info.getLastName(NameCase::Nominative, false), "");
    EXPECT_EQ(info.displayName(NameCase::Nominative, true, true), "Boss");

    info.setCustomName("...");
    EXPECT_EQ(info.displayName(NameCase::Nominative, false, false), "");

    EXPECT_EQ(info.getEntityId(), EntityId("7", EntityKind::User));
    EXPECT_EQ(info.getParticipantType(), calls::ParticipantTypeRurud::PositiveId);
    EXPECT_TRUE(info.getKey().isInternal());
}

TEST(ParticipantInfoTest, EqualityComparesKeyCustomNameAndEntity)
{
    const ParticipantEntity entity(user({{NameCase::Nominative, "Ann"}}, {}), "");
    const calls::ParticipantKeyCommon key = calls::ParticipantKeyInternal(7, calls::signaling::IdType::USER);
    const ParticipantInfo base(key, entity);
    EXPECT_EQ(base, ParticipantInfo(key, ParticipantEntity(user({{NameCase::Nominative, "Ann"}}, {}), "other")));
    EXPECT_NE(base, ParticipantInfo(calls::ParticipantKeyInternal(7, calls::signaling::IdType::USER, 1), entity));
    EXPECT_NE(base, ParticipantInfo(calls::ParticipantKeyCommon(), entity));
    ParticipantInfo renamed = base;
    renamed.setCustomName("Boss");
    EXPECT_NE(base, renamed);

    const ParticipantInfo empty;
    EXPECT_TRUE(empty.getKey().isEmpty());
    EXPECT_EQ(empty.getEntity().m_entity.index(), 0u);
    EXPECT_FALSE(empty.getEntityId().isValid());
}

} // namespace
