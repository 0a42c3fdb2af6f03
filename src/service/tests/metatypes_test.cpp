#include <QBuffer>
#include <QDataStream>
#include <QMetaType>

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

}  // namespace
