#include <gtest/gtest.h>

#include <QMetaEnum>

#include "settings/enums.h"

namespace {

struct EnumCase {
    const char* enumName;
    const char* key;
    int value;
};

class SettingsEnumsTest : public ::testing::TestWithParam<EnumCase> {};

TEST_P(SettingsEnumsTest, KeyTextsMapToValuesThroughTheNamespaceMetaObject)
{
    const auto& param = GetParam();
    const int index = Settings::staticMetaObject.indexOfEnumerator(param.enumName);
    ASSERT_GE(index, 0) << param.enumName;
    const QMetaEnum metaEnum = Settings::staticMetaObject.enumerator(index);
    bool ok = false;
    EXPECT_EQ(metaEnum.keyToValue(param.key, &ok), param.value);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(metaEnum.valueToKey(param.value), param.key);
}

INSTANTIATE_TEST_SUITE_P(All, SettingsEnumsTest,
                         ::testing::Values(EnumCase{"Antialiasing", "LCD", 2}, EnumCase{"PixelFormat", "BGR", 1},
                                           EnumCase{"AutoUpdate", "BYTOGGLE", 0}, EnumCase{"AutoUpdate", "OFF", 2},
                                           EnumCase{"PictureInPictureSizeType", "LARGE", 2},
                                           EnumCase{"PictureInPictureLocationType", "BOTTOM_LEFT", 3},
                                           EnumCase{"RpcSecurityMode", "AUTO", 0}, EnumCase{"RpcSecurityMode", "PLAINTEXT", 2}));

TEST(SettingsEnums, UnknownOrDifferentlyCasedKeyIsNotAnEnumerator)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Settings::RpcSecurityMode>();
    bool ok = true;
    metaEnum.keyToValue("plaintext", &ok);
    EXPECT_FALSE(ok);
    EXPECT_STREQ(QMetaType::fromType<Settings::RpcSecurityMode>().name(), "Settings::RpcSecurityMode");
}

} // namespace
