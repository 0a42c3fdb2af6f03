#include <QBuffer>
#include <QDataStream>
#include <QMetaType>
#include <QSequentialIterable>

#include <gtest/gtest.h>

#include "controller_fakes.h"

namespace {

using namespace ControllerFakes;

class MetatypesTest : public ControllerTest {};

TEST_F(MetatypesTest, RequestTypeNamesAreKnownBeforeTheFirstRequest)
{
    run({"--rpc-plaintext"}, [] { finish(); });

    const QMetaType string = QMetaType::fromType<QString>();
    for (const char* alias : {"SDK::ApiReqId", "SDK::ApiUserId", "SDK::ApiHost"}) {
        EXPECT_EQ(QMetaType::fromName(alias), string) << alias;
    }
    EXPECT_EQ(QMetaType::fromName("SDK::CameraStreamId"), QMetaType::fromType<std::int64_t>());
    EXPECT_EQ(QMetaType::fromName("std::optional<SDK::ApiReqId>"), QMetaType::fromName("std::optional<QString>"));
    EXPECT_EQ(QMetaType::fromName("std::optional<QString>"), QMetaType::fromType<std::optional<QString>>());
    EXPECT_EQ(QMetaType::fromName("SDK::ApiUserIdVec"), QMetaType::fromType<std::vector<std::string>>());
    EXPECT_EQ(QMetaType::fromName("SDK::WindowAction"), QMetaType::fromType<SDK::WindowAction>());
    EXPECT_EQ(QMetaType::fromName("std::optional<SDK::CollectorSpecs>"),
              QMetaType::fromType<std::optional<SDK::CollectorSpecs>>());
    EXPECT_EQ(QMetaType::fromName("Zired::SessionId"), QMetaType::fromType<Zired::SessionId>());
    EXPECT_TRUE(QMetaType::fromName("std_utils::OptionalBool").isValid());
    EXPECT_EQ(QMetaType::fromName("SDK::ParticipantEntityVec"), QMetaType::fromType<SDK::ParticipantEntityVec>());
    EXPECT_EQ(QMetaType::fromName("SDK::DisplayMode"), QMetaType::fromType<SDK::DisplayMode>());
    EXPECT_EQ(QMetaType::fromName("SDK::MediaDeviceType"), QMetaType::fromType<SDK::MediaDeviceType>());
    EXPECT_EQ(QMetaType::fromName("SDK::CaptureState"), QMetaType::fromType<SDK::CaptureState>());
    EXPECT_EQ(QMetaType::fromName("SDK::PartyState"), QMetaType::fromType<SDK::PartyState>());
    EXPECT_EQ(QMetaType::fromName("SDK::PartyStateVec"), QMetaType::fromType<SDK::PartyStateVec>());
}

TEST(MetatypeOperations, PartyStatesInAVariantAreWalkedAndChangedOneByOne)
{
    QVariant states = QVariant::fromValue(SDK::PartyStateVec{SDK::PartyState{0}, SDK::PartyState{1}});
    ASSERT_TRUE(states.canConvert<QSequentialIterable>());
    QSequentialIterable iterable = states.value<QSequentialIterable>();
    EXPECT_EQ(iterable.size(), 2);
    const QMetaSequence sequence = iterable.metaContainer();
    const SDK::PartyState changed{7};
    sequence.setValueAtIndex(states.data(), 0, &changed);
    EXPECT_EQ(states.value<SDK::PartyStateVec>().front(), changed);
}

TEST(MetatypeOperations, EnumsTravelAsFourBytesAndSessionIdsCompare)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << SDK::WindowAction::FULLSCREENIZE;
    EXPECT_EQ(bytes.size(), 4);

    const Zired::SessionId first = Zired::SessionId::next();
    const Zired::SessionId second = Zired::SessionId::next();
    const QMetaType type = QMetaType::fromType<Zired::SessionId>();
    EXPECT_TRUE(type.isEqualityComparable());
    EXPECT_TRUE(type.isOrdered());
    EXPECT_TRUE(type.hasRegisteredDebugStreamOperator());
    EXPECT_EQ(QVariant::compare(QVariant::fromValue(first), QVariant::fromValue(second)), QPartialOrdering::Less);
    EXPECT_GT(second.value(), first.value());
}

} // namespace
