#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>

#include <vector>

#include "sdk/account/toggle_name.h"
#include "sdk/account/toggle_value.h"
#include "sdk/account/toggles_json.h"
#include "store_log_capture.h"

namespace {

using account::ToggleName;
using account::TogglesMap;
using account::ToggleValue;

QJsonArray jsonArray(const char* text) { return QJsonDocument::fromJson(text).array(); }

TEST(ToggleNameTest, NamesConvertToTheirWireTexts)
{
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "UNKNOWN"},
        {1, "call_chats"},
        {16, "call_rooms_native_TV_manager"},
        {24, "call_webrtc_audiodelay_desktop"},
        {25, "call_webrtc_audio_delay_rooms"},
        {41, "call_webrtc_aec3_disbl_desktop"},
        {72, "call_dozova_ssl_config"},
        {75, "call_ice_renomination"},
        {77, "call_inbound_nisqa"},
        {79, "call_nisqa_use_rms"},
        {80, "UNKNOWN"},
        {-1, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::toggleNameToString(static_cast<ToggleName>(c.value)), QString::fromLatin1(c.text)) << c.value;
    }
    EXPECT_EQ(account::toggleNameToString(ToggleName::call_bgfx), QStringLiteral("call_bgfx"));
}

TEST(ToggleNameTest, EveryKnownNameRoundTripsThroughAUniqueText)
{
    QSet<QString> texts;
    for (int value = 1; value <= account::kToggleNameCount; ++value) {
        const auto name = static_cast<ToggleName>(value);
        const QString text = account::toggleNameToString(name);
        EXPECT_TRUE(text.startsWith(QStringLiteral("call_"))) << value;
        EXPECT_EQ(account::toggleNameFromString(text), name) << text.toStdString();
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), account::kToggleNameCount);
}

TEST(ToggleNameTest, TextsMatchExactly)
{
    struct Case {
        const char* text;
        ToggleName expected;
    };
    const Case cases[] = {
        {"call_chats", ToggleName::call_chats},
        {"CALL_CHATS", ToggleName::UNKNOWN},
        {"call_chats ", ToggleName::UNKNOWN},
        {"UNKNOWN", ToggleName::UNKNOWN},
        {"", ToggleName::UNKNOWN},
        {"call_rooms_native_tv_manager", ToggleName::UNKNOWN},
        {"call_webrtc_audio_delay_desktop", ToggleName::UNKNOWN},
        {"call_webrtc_audiodelay_rooms", ToggleName::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::toggleNameFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

TEST(ToggleValueTest, DisabledValuesAreEqualWhateverTheirText)
{
    struct Case {
        ToggleValue a;
        ToggleValue b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {ToggleValue(false, QStringLiteral("x")), ToggleValue(false, QStringLiteral("y")), true},
        {ToggleValue(false, QStringLiteral("x")), ToggleValue(), true},
        {ToggleValue(true, QStringLiteral("x")), ToggleValue(false, QStringLiteral("x")), false},
        {ToggleValue(true, QStringLiteral("x")), ToggleValue(true, QStringLiteral("x")), true},
        {ToggleValue(true, QStringLiteral("x")), ToggleValue(true, QStringLiteral("X")), false},
        {ToggleValue(true, QString()), ToggleValue(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // The metatype compares with the same rule.
        EXPECT_EQ(QVariant::fromValue(c.a) == QVariant::fromValue(c.b), c.equal);
    }
    EXPECT_FALSE(ToggleValue::disabled().isEnabled());
    EXPECT_EQ(&ToggleValue::disabled(), &ToggleValue::disabled());
}

TEST(ToggleValueTest, ReadingADisabledValueIsReportedButAnswered)
{
    StoreLogCapture logs;
    EXPECT_EQ(ToggleValue(true, QStringLiteral("800")).get(), QStringLiteral("800"));
    EXPECT_TRUE(logs.asserts().empty());

    EXPECT_EQ(ToggleValue(false, QStringLiteral("left")).get(), QStringLiteral("left"));
    ASSERT_EQ(logs.asserts().size(), 1u);
    EXPECT_NE(logs.asserts().front().find("m_enabled"), std::string::npos);
}

TEST(ToggleValueTest, MetatypesCarryTheQualifiedNames)
{
    EXPECT_STREQ(QMetaType::fromType<ToggleValue>().name(), "account::ToggleValue");
    EXPECT_STREQ(QMetaType::fromType<TogglesMap>().name(), "account::TogglesMap");
    EXPECT_STREQ(QMetaType::fromType<ToggleName>().name(), "account::ToggleName");
}

TEST(TogglesMapTest, MapsCompareByTheirValuesEquality)
{
    TogglesMap a;
    a.set(ToggleName::call_chats, ToggleValue(false, QStringLiteral("x")));
    a.set(ToggleName::call_bgfx, ToggleValue(true, QStringLiteral("1")));
    TogglesMap b;
    b.set(ToggleName::call_bgfx, ToggleValue(true, QStringLiteral("1")));
    b.set(ToggleName::call_chats, ToggleValue(false, QStringLiteral("y")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(b));

    b.set(ToggleName::call_bgfx, ToggleValue(true, QStringLiteral("2")));
    EXPECT_NE(a, b);
    b.erase(ToggleName::call_bgfx);
    EXPECT_NE(a, b);
    b.set(ToggleName::call_groups, ToggleValue(true, QStringLiteral("1")));
    EXPECT_NE(a, b);

    EXPECT_EQ(a.get(ToggleName::call_bgfx), ToggleValue(true, QStringLiteral("1")));
    EXPECT_FALSE(a.get(ToggleName::call_groups).has_value());
    EXPECT_EQ(a.sortedNames(), (std::vector<ToggleName>{ToggleName::call_chats, ToggleName::call_bgfx}));
}

TEST(TogglesJsonTest, WritesSortedObjectsWithoutTheTextOfDisabledToggles)
{
    TogglesMap map;
    map.set(ToggleName::call_inbound_nisqa, ToggleValue(true, QStringLiteral("1")));
    map.set(ToggleName::call_chats, ToggleValue(false, QStringLiteral("z")));

    const QJsonArray expected{
        QJsonObject{{QStringLiteral("enabled"), false},
                    {QStringLiteral("name"), QStringLiteral("call_chats")},
                    {QStringLiteral("value"), QString()}},
        QJsonObject{{QStringLiteral("enabled"), true},
                    {QStringLiteral("name"), QStringLiteral("call_inbound_nisqa")},
                    {QStringLiteral("value"), QStringLiteral("1")}},
    };
    StoreLogCapture logs;
    EXPECT_EQ(account::togglesToJson(map), expected);
    EXPECT_TRUE(logs.asserts().empty());
    EXPECT_EQ(account::togglesFromJson(expected), map);
}

TEST(TogglesJsonTest, ReadsToleratingDamagedElements)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<std::pair<ToggleName, ToggleValue>> expected;
        QStringList warnings;
    };
    const std::vector<Case> cases = {
        {"no value", R"([{"enabled": true, "name": "call_bgfx"}])", {{ToggleName::call_bgfx, ToggleValue(true, {})}}, {}},
        {"no enabled", R"([{"name": "call_bgfx", "value": "1"}])", {}, {}},
        {"enabled as text", R"([{"enabled": "true", "name": "call_bgfx"}])", {}, {}},
        {"name as number", R"([{"enabled": true, "name": 71}])", {}, {}},
        {"value as number",
         R"([{"enabled": true, "name": "call_bgfx", "value": 5}])",
         {{ToggleName::call_bgfx, ToggleValue(true, {})}},
         {}},
        {"not objects", R"([1, "call_bgfx", null, [true]])", {}, {}},
        {"later wins",
         R"([{"enabled": true, "name": "call_groups", "value": "a"},
                          {"enabled": true, "name": "call_groups", "value": "b"}])",
         {{ToggleName::call_groups, ToggleValue(true, QStringLiteral("b"))}},
         {}},
        {"unknown name",
         R"([{"enabled": true, "name": "call_future", "value": "1"},
                            {"enabled": false, "name": "call_invite"}])",
         {{ToggleName::call_invite, ToggleValue()}},
         {QStringLiteral("Read unknown toggle name from json: call_future")}},
        {"UNKNOWN is no name",
         R"([{"enabled": true, "name": "UNKNOWN"}])",
         {},
         {QStringLiteral("Read unknown toggle name from json: UNKNOWN")}},
    };
    for (const Case& c : cases) {
        TogglesMap expected;
        for (const auto& [name, value] : c.expected) {
            expected.set(name, value);
        }
        StoreLogCapture logs;
        const TogglesMap read = account::togglesFromJson(jsonArray(c.json));
        EXPECT_EQ(read, expected) << c.name;
        EXPECT_EQ(logs.warnings(), c.warnings) << c.name;
        for (const auto& [name, value] : c.expected) {
            // Equality ignores disabled texts; the text read must match too.
            if (value.isEnabled()) {
                EXPECT_EQ(read.get(name)->get(), value.get()) << c.name;
            }
        }
    }
}

TEST(TogglesJsonTest, ServerRecordsSkipUnknownNamesAndDropDisabledTexts)
{
    StoreLogCapture logs;
    const TogglesMap map = account::togglesFromServer({
        {true, QStringLiteral("call_screen_share_base_bitrate"), QStringLiteral("800")},
        {false, QStringLiteral("call_push_to_talk"), QStringLiteral("ignored")},
        {true, QStringLiteral("Call_Bgfx"), QStringLiteral("1")},
        {true, QStringLiteral("call_push_to_talk"), QStringLiteral("on")},
        {false, QStringLiteral("call_groups"), QStringLiteral("x")},
    });
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.get(ToggleName::call_screen_share_base_bitrate), ToggleValue(true, QStringLiteral("800")));
    EXPECT_EQ(map.get(ToggleName::call_push_to_talk), ToggleValue(true, QStringLiteral("on")));
    ASSERT_TRUE(map.get(ToggleName::call_groups).has_value());
    EXPECT_FALSE(map.get(ToggleName::call_groups)->isEnabled());
    EXPECT_EQ(account::togglesToJson(map)[0][QStringLiteral("value")].toString(), QString());
    EXPECT_EQ(logs.warnings(), QStringList{QStringLiteral("Received unknown toggle name from the server: Call_Bgfx")});
}

class TogglesFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("toggles.json")); }
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(TogglesFileTest, SavedTogglesReadBack)
{
    TogglesMap map;
    map.set(ToggleName::call_simulcast_config, ToggleValue(true, QStringLiteral(R"({"layers": [1, 2]})")));
    map.set(ToggleName::call_debug_menu, ToggleValue(false, {}));
    account::saveTogglesToFile(map, path());

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(document, (QJsonObject{{QStringLiteral("toggles"), account::togglesToJson(map)}}));

    const TogglesMap read = account::loadTogglesFromFile(path());
    EXPECT_EQ(read, map);
    EXPECT_EQ(read.get(ToggleName::call_simulcast_config)->get(), QStringLiteral(R"({"layers": [1, 2]})"));
}

TEST_F(TogglesFileTest, UnusableFilesGiveNoToggles)
{
    const std::vector<std::optional<QByteArray>> contents = {
        std::nullopt,
        QByteArray(),
        QByteArray(R"({"toggles": [{"enabled": true, "name": "call_bgfx")"),
        QByteArray(R"({"toggles": {"enabled": true, "name": "call_bgfx"}})"),
        QByteArray(R"([{"enabled": true, "name": "call_bgfx"}])"),
        QByteArray(R"({"other": []})"),
    };
    for (const auto& content : contents) {
        QFile::remove(path());
        if (content) {
            write(*content);
        }
        EXPECT_TRUE(account::loadTogglesFromFile(path()).empty()) << content.value_or("no file").constData();
    }
}

TEST_F(TogglesFileTest, FailedWriteIsLoggedAndKeepsThePreviousFile)
{
    TogglesMap first;
    first.set(ToggleName::call_chats, ToggleValue(true, QStringLiteral("1")));
    account::saveTogglesToFile(first, path());

    StoreLogCapture logs;
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    account::saveTogglesToFile(first, m_dir.filePath(QStringLiteral("folder")));
    EXPECT_EQ(logs.warnings(), QStringList{QStringLiteral("Couldn't save Toggles to file")});
    EXPECT_EQ(account::loadTogglesFromFile(path()), first);
}

} // namespace
