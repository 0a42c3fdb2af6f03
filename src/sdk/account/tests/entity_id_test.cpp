#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sdk/account/cache_paths.h"
#include "sdk/account/entity_id.h"

namespace {

using account::EntityId;
using account::EntityKind;
using calls::ParticipantTypeRurud;

std::size_t textHash(const std::string& text) { return std::hash<std::string>{}(text); }

TEST(EntityIdTest, DecimalTextsCarryTheirNumberButKeepTheirText)
{
    const EntityId plain("42", EntityKind::User);
    for (const char* text : {"+42", "042", " 42"}) {
        const EntityId id(text, EntityKind::User);
        EXPECT_EQ(id, plain) << text;
        EXPECT_EQ(id.getNumericValue(), 42) << text;
        EXPECT_EQ(id.getHash(), 42u) << text;
        EXPECT_EQ(id.getValue(), text);
    }
    EXPECT_EQ(plain.getValue(), "42");
    EXPECT_TRUE(plain.isValid());
}

TEST(EntityIdTest, TextsThatAreNotWholeNumbersStayTexts)
{
    const std::string tooLarge = "9223372036854775808"; // one past the largest signed 64-bit value
    for (const std::string& text :
         {tooLarge, std::string("42a"), std::string("42 "), std::string("abc"), std::string("-"), std::string(" ")}) {
        const EntityId id(text, EntityKind::User);
        EXPECT_FALSE(id.getNumericValue().has_value()) << text;
        EXPECT_EQ(id.getHash(), textHash(text)) << text;
        EXPECT_EQ(id, EntityId(text, EntityKind::User)) << text;
    }
    EXPECT_NE(EntityId(tooLarge, EntityKind::User), EntityId("9223372036854775807", EntityKind::User));
    EXPECT_EQ(EntityId("9223372036854775807", EntityKind::User).getNumericValue(), std::numeric_limits<std::int64_t>::max());
}

TEST(EntityIdTest, NumbersAndTheirDecimalTextsAreTheSameId)
{
    const EntityId fromNumber(-5, EntityKind::Peer);
    const EntityId fromText("-5", EntityKind::Peer);
    EXPECT_EQ(fromNumber.getValue(), "-5");
    EXPECT_EQ(fromText.getNumericValue(), -5);
    EXPECT_EQ(fromNumber, fromText);
    EXPECT_EQ(fromNumber.getHash(), static_cast<std::size_t>(std::int64_t{-5}));
    EXPECT_EQ(EntityId(std::int64_t{0}, EntityKind::User).getValue(), "0");
}

TEST(EntityIdTest, AnEmptyTextLosesItsKindAndEqualsTheDefaultId)
{
    const EntityId empty("", EntityKind::User);
    EXPECT_EQ(empty.getKind(), EntityKind::None);
    EXPECT_EQ(empty.getParticipantType(), ParticipantTypeRurud::None);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty, EntityId());
    EXPECT_EQ(empty.getHash(), EntityId().getHash());
    EXPECT_EQ(EntityId().getHash(), textHash(""));
}

TEST(EntityIdTest, ParticipantTypeFollowsTheKind)
{
    struct Case {
        EntityId id;
        ParticipantTypeRurud type;
    };
    const Case cases[] = {
        {EntityId("-7", EntityKind::User), ParticipantTypeRurud::PositiveId},
        {EntityId("name", EntityKind::User), ParticipantTypeRurud::PositiveId},
        {EntityId("42", EntityKind::Peer), ParticipantTypeRurud::PositiveId},
        {EntityId("-42", EntityKind::Peer), ParticipantTypeRurud::NegativeId},
        {EntityId(std::int64_t{2000000000}, EntityKind::Peer), ParticipantTypeRurud::LargePositiveId},
        {EntityId("name", EntityKind::Peer), ParticipantTypeRurud::TextId},
        {EntityId("42", static_cast<EntityKind>(9)), ParticipantTypeRurud::None},
        {EntityId("42", EntityKind::None), ParticipantTypeRurud::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.getParticipantType(), c.type) << c.id.getValue();
    }
}

TEST(EntityIdTest, EqualityNeedsTheSameKindAndContent)
{
    EXPECT_NE(EntityId("42", EntityKind::User), EntityId("42", EntityKind::Peer));
    EXPECT_NE(EntityId("42", EntityKind::User), EntityId("43", EntityKind::User));
    EXPECT_NE(EntityId("a", EntityKind::User), EntityId("b", EntityKind::User));
    EXPECT_NE(EntityId("42", EntityKind::User), EntityId());
    EXPECT_NE(EntityId(), EntityId("42", EntityKind::User));
    EXPECT_EQ(EntityId("x", static_cast<EntityKind>(9)), EntityId("x", static_cast<EntityKind>(9)));
}

TEST(EntityIdTest, IdsWithoutKindAreAllEqualButStillSortByContent)
{
    const EntityId a("b", EntityKind::None);
    const EntityId b("a", EntityKind::None);
    const EntityId c(std::int64_t{5}, EntityKind::None);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a, EntityId());
    EXPECT_LT(c, b) << "a number comes before a text";
    EXPECT_LT(b, a);
    EXPECT_FALSE(a < b);
}

TEST(EntityIdTest, OrderingRunsByValidityKindAndContent)
{
    // Each one is less than every later one.
    const std::vector<EntityId> ordered = {
        EntityId(),
        EntityId("z", EntityKind::None),
        EntityId(std::int64_t{-3}, EntityKind::User),
        EntityId(std::int64_t{10}, EntityKind::User),
        EntityId("a", EntityKind::User),
        EntityId("b", EntityKind::User),
        EntityId("bb", EntityKind::User),
        EntityId(std::int64_t{-100}, EntityKind::Peer),
        EntityId("zz", EntityKind::Peer),
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_FALSE(ordered[i] < ordered[i]) << i;
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(ordered[i] < ordered[j]) << i << " < " << j;
            EXPECT_FALSE(ordered[j] < ordered[i]) << j << " < " << i;
        }
    }
    std::set<EntityId> sorted(ordered.rbegin(), ordered.rend());
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), ordered.begin(), [](const EntityId& a, const EntityId& b) {
        return a.getValue() == b.getValue() && a.getKind() == b.getKind();
    }));
}

TEST(EntityIdTest, MovedFromIdsAreReset)
{
    EntityId source("42", EntityKind::Peer);
    const EntityId moved(std::move(source));
    EXPECT_EQ(moved.getNumericValue(), 42);
    EXPECT_EQ(moved.getKind(), EntityKind::Peer);
    EXPECT_EQ(source.getValue(), ""); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(source.getNumericValue().has_value());
    EXPECT_EQ(source.getKind(), EntityKind::None);
    EXPECT_EQ(source.getHash(), textHash(""));

    EntityId target("x", EntityKind::User);
    EntityId other("y", EntityKind::User);
    target = std::move(other);
    EXPECT_EQ(target, EntityId("y", EntityKind::User));
    EXPECT_EQ(other, EntityId()); // NOLINT(bugprone-use-after-move)

    EntityId copy = moved;
    EXPECT_EQ(copy.getHash(), moved.getHash());
    copy.reset();
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.getHash(), textHash(""));
}

TEST(EntityIdTest, SetsHashByTheCachedHash)
{
    account::EntityIdSet ids;
    ids.insert(EntityId("42", EntityKind::User));
    ids.insert(EntityId("+42", EntityKind::User));
    ids.insert(EntityId("name", EntityKind::User));
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids.contains(EntityId(std::int64_t{42}, EntityKind::User)));
    EXPECT_EQ(std::hash<EntityId>{}(EntityId("name", EntityKind::User)), textHash("name"));
}

TEST(EntityIdTest, IdsThatAreNotValidAreOneElementOfASet)
{
    // They compare equal to each other whatever text or number they carry.
    account::EntityIdSet ids;
    ids.insert(EntityId("7", EntityKind::None));
    ids.insert(EntityId("name", EntityKind::None));
    ids.insert(EntityId(std::int64_t{9}, EntityKind::None));
    ids.insert(EntityId());
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids.contains(EntityId("other", EntityKind::None)));
}

TEST(EntityIdTest, UserCacheFolderIsNamedByTheIdText)
{
    using deprecated::Utils::Cache::userDirectoryPath;
    EXPECT_EQ(userDirectoryPath(QStringLiteral("/data/cache"), EntityId("042", EntityKind::User)), u"/data/cache/cache_042");
    EXPECT_EQ(userDirectoryPath(QStringLiteral("/c"), EntityId(std::int64_t{-5}, EntityKind::Peer)), u"/c/cache_-5");
    EXPECT_EQ(userDirectoryPath(QStringLiteral("/c"), EntityId("\xc3\xa9", EntityKind::User)), u"/c/cache_\u00e9");
    EXPECT_EQ(userDirectoryPath(QStringLiteral("/c"), EntityId()), u"/c/cache_");
}

} // namespace
