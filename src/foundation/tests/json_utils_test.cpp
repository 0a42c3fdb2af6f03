#include "foundation/json_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "foundation/text_utils.h"

namespace {

QJsonObject parseObject(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(JsonUtilsTest, OptionalIntReadsNumbersOnly)
{
    const auto object = parseObject(R"({"whole": 7, "fraction": 7.5, "text": "7", "big": 1e12})");
    EXPECT_EQ(JsonUtils::optionalInt(object, "whole"), 7);
    EXPECT_EQ(JsonUtils::optionalInt(object, "fraction"), 0);
    EXPECT_EQ(JsonUtils::optionalInt(object, "big"), 0);
    EXPECT_EQ(JsonUtils::optionalInt(object, "text"), std::nullopt);
    EXPECT_EQ(JsonUtils::optionalInt(object, "missing"), std::nullopt);
    // An explicit length takes only part of the name.
    EXPECT_EQ(JsonUtils::optionalInt(object, "wholesale", 5), 7);
}

TEST(JsonUtilsTest, Int64FromStringsAndNumbers)
{
    const auto object = parseObject(
        R"({"text": "123", "word": "abc", "positive": 2.9, "negative": -2.5, "flag": true,
          "large": "9007199254740993"})");
    EXPECT_EQ(JsonUtils::optionalInt64(object, "text"), 123);
    EXPECT_EQ(JsonUtils::optionalInt64(object, "word"), 0);
    EXPECT_EQ(JsonUtils::optionalInt64(object, "positive"), 2);
    EXPECT_EQ(JsonUtils::optionalInt64(object, "negative"), -3);
    EXPECT_EQ(JsonUtils::optionalInt64(object, "flag"), std::nullopt);
    EXPECT_EQ(JsonUtils::optionalInt64(object, "missing"), std::nullopt);
    // Strings keep precision that a double would lose.
    EXPECT_EQ(JsonUtils::optionalInt64(object, "large"), 9007199254740993LL);
}

TEST(JsonUtilsTest, Int64FromNumbersBeyondRangeSaturates)
{
    EXPECT_EQ(JsonUtils::int64FromValue(QJsonValue(1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(JsonUtils::int64FromValue(QJsonValue(-1e300)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(JsonUtils::int64FromValue(QJsonValue()), std::nullopt);
}

TEST(JsonUtilsTest, TypedReadersNeedTheirType)
{
    const auto object = parseObject(R"({"flag": true, "one": 1, "pi": 3.5, "name": "x", "list": [1], "obj": {"a": 1}})");
    EXPECT_EQ(JsonUtils::optionalBool(object, "flag"), true);
    EXPECT_EQ(JsonUtils::optionalBool(object, "one"), std::nullopt);
    EXPECT_EQ(JsonUtils::optionalDouble(object, "pi"), 3.5);
    EXPECT_EQ(JsonUtils::optionalDouble(object, "name"), std::nullopt);
    EXPECT_EQ(JsonUtils::optionalString(object, "name"), QStringLiteral("x"));
    EXPECT_EQ(JsonUtils::optionalString(object, "one"), std::nullopt);
    ASSERT_TRUE(JsonUtils::optionalArray(object, "list").has_value());
    EXPECT_EQ(JsonUtils::optionalArray(object, "list")->size(), 1);
    EXPECT_EQ(JsonUtils::optionalArray(object, "obj"), std::nullopt);
    ASSERT_TRUE(JsonUtils::optionalObject(object, "obj").has_value());
    EXPECT_EQ(JsonUtils::optionalObject(object, "obj")->value("a").toInt(), 1);
    EXPECT_EQ(JsonUtils::optionalObject(object, "list"), std::nullopt);
}

class JsonFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    static void writeText(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }
    static QByteArray readText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(JsonFileTest, WrittenObjectReadsBack)
{
    const auto file = path("accounts.json");
    QJsonObject object{{"id", 42}, {"name", "alice"}};
    QJsonObject seen;
    ASSERT_TRUE(JsonUtils::writeJsonFile(object, file, [&seen](const QJsonObject& written) { seen = written; }));
    EXPECT_EQ(seen, object);
    EXPECT_EQ(JsonUtils::readJsonFile(file), object);
    // The indented form is what lands on disk.
    EXPECT_EQ(readText(file), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

TEST_F(JsonFileTest, PermissionsAreApplied)
{
    const auto file = path("toggles.json");
    ASSERT_TRUE(JsonUtils::writeJsonFile(QJsonObject{{"a", 1}}, file, {}, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(JsonFileTest, MissingFileReadsAsEmpty) { EXPECT_TRUE(JsonUtils::readJsonFile(path("absent.json")).isEmpty()); }

TEST_F(JsonFileTest, ArrayFileReadsAsEmptyAndIsKeptByTheDefaultValidator)
{
    const auto file = path("array.json");
    writeText(file, "[1, 2]");
    EXPECT_TRUE(JsonUtils::readJsonFile(file).isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(JsonFileTest, RejectedFileIsRemoved)
{
    struct Case {
        const char* content;
    };
    const Case cases[] = {{"[1, 2]"}, {"not json"}, {R"({"version": 1})"}};
    for (const auto& c : cases) {
        const auto file = path("rejected.json");
        writeText(file, c.content);
        const auto object =
            JsonUtils::readJsonFile(file, [](const QJsonObject& candidate) { return candidate.contains("accounts"); });
        EXPECT_TRUE(object.isEmpty()) << c.content;
        EXPECT_FALSE(QFile::exists(file)) << c.content;
    }
}

TEST_F(JsonFileTest, EmptyValidatorIsACallerError)
{
    const auto file = path("data.json");
    writeText(file, "{}");
    EXPECT_THROW(JsonUtils::readJsonFile(file, {}), std::bad_function_call);
}

TEST_F(JsonFileTest, UnopenableTargetFailsAndWritesNothing)
{
    const auto file = path("missing-folder/data.json");
    bool called = false;
    EXPECT_FALSE(JsonUtils::writeJsonFile(QJsonObject{{"a", 1}}, file, [&called](const QJsonObject&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(JsonFileTest, OverwriteReplacesTheWholeFile)
{
    const auto file = path("state.json");
    writeText(file, R"({"old": true, "padding": "a long text that is longer than the new file"})");
    ASSERT_TRUE(JsonUtils::writeJsonFile(QJsonObject{{"new", true}}, file));
    EXPECT_EQ(JsonUtils::readJsonFile(file), (QJsonObject{{"new", true}}));
}

TEST(TextUtilsTest, EnabledText)
{
    EXPECT_EQ(ui_utils::enabledText(true), QStringLiteral("enabled"));
    EXPECT_EQ(ui_utils::enabledText(false), QStringLiteral("disabled"));
}

TEST(TextUtilsTest, FirstCharacterClasses)
{
    struct Case {
        QString text;
        bool cyrillic;
        bool nonLetter;
    };
    const Case cases[] = {
        {QString(), false, false},
        {QStringLiteral("abc"), false, false},
        {QStringLiteral("Zed"), false, false},
        {QStringLiteral("7up"), false, true},
        {QStringLiteral(" x"), false, true},
        {QStringLiteral("_x"), false, true},
        {QString::fromUtf8("Жук"), true, false},
        {QString::fromUtf8("ё"), true, false},
        {QString::fromUtf8("élan"), false, false},
        {QString::fromUtf8("€"), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui_utils::startsWithCyrillic(c.text), c.cyrillic) << c.text.toStdString();
        EXPECT_EQ(ui_utils::startsWithNonLetter(c.text), c.nonLetter) << c.text.toStdString();
    }
}

TEST(TextUtilsTest, LineCount)
{
    EXPECT_EQ(ui_utils::lineCount(QString()), 1);
    EXPECT_EQ(ui_utils::lineCount(QStringLiteral("a\r\nb")), 2);
    EXPECT_EQ(ui_utils::lineCount(QStringLiteral("a\nb\nc")), 3);
    EXPECT_EQ(ui_utils::lineCount(QString::fromUtf16(u"a\u2028b\n")), 3);
}

TEST(TextUtilsTest, Utf8RoundTrip)
{
    const std::string utf8 = "Привет, \xF0\x9F\x98\x80";
    EXPECT_EQ(ui_utils::toStdString(ui_utils::fromStdString(utf8)), utf8);
    EXPECT_EQ(ui_utils::fromStdString(utf8).size(), 10);
}

} // namespace
