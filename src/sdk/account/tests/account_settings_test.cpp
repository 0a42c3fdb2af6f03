#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sdk/account/account_settings.h"
#include "store_log_capture.h"

namespace {

using account::AccountKey;
using Settings::AccountSettings;
using Settings::AuthParams;

AuthParams params(QString userId, QString token, QString customName, bool useKeychain, Settings::AccountType type)
{
    return AuthParams{std::move(userId), std::move(token), std::move(customName), useKeychain, type};
}

AccountKey key(const char* text) { return AccountKey(QString::fromUtf8(text)); }

// A keychain kept in a map, recording what the list asks of it.
class MapKeychainSettings : public AccountSettings {
public:
    using AccountSettings::AccountSettings;

    bool isKeychainSupported() const override { return true; }
    bool loadFromKeychain(const AccountKey& key, AuthParams& record) override
    {
        const auto it = tokens.find(key.getInternalId());
        if (it == tokens.end()) {
            return false;
        }
        record.accessToken = it->second;
        return true;
    }
    bool saveToKeychain(const AccountKey& key, const AuthParams& record) override
    {
        if (failSaves) {
            return false;
        }
        tokens[key.getInternalId()] = record.accessToken;
        return true;
    }
    void removeFromKeychain(const AccountKey& key) override
    {
        removed.push_back(key.getInternalId());
        tokens.erase(key.getInternalId());
    }

    std::map<QString, QString> tokens;
    std::vector<QString> removed;
    bool failSaves = false;
};

class AccountSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString filePath() const { return m_dir.filePath(QStringLiteral("ZIRED.auth.json")); }

    QByteArray readFile() const
    {
        QFile file(filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void writeFile(const QByteArray& bytes) const
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void writeFile(const QJsonObject& object) const { writeFile(QJsonDocument(object).toJson()); }

    QTemporaryDir m_dir;
};

TEST_F(AccountSettingsTest, EmptyListIsWrittenIndentedWithAnEmptyActiveKeyAndOwnerOnlyAccess)
{
    AccountSettings settings(filePath(), "/diag");
    settings.save();

    const QByteArray bytes = readFile();
    const QJsonObject expected{
        {QStringLiteral("accounts"), QJsonArray()},
        {QStringLiteral("activeKey"), QJsonObject{{QStringLiteral("internalId"), QString()}}},
    };
    EXPECT_EQ(bytes, QJsonDocument(expected).toJson(QJsonDocument::Indented));
    EXPECT_EQ(QFile(filePath()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(AccountSettingsTest, SavedRecordCarriesNoAccessToken)
{
    AccountSettings settings(filePath(), {});
    settings.setAuthParams(key("K1"), params("1001", "secret-token", "Alice", false, 0));
    settings.setActiveKey(key("K1"));
    settings.save();

    const QByteArray bytes = readFile();
    EXPECT_FALSE(bytes.contains("secret-token"));
    EXPECT_FALSE(bytes.contains("accessToken"));
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();
    const QJsonObject expected{
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{
             {QStringLiteral("key"), QJsonObject{{QStringLiteral("internalId"), QStringLiteral("K1")}}},
             {QStringLiteral("authParams"),
              QJsonObject{{QStringLiteral("userId"), QStringLiteral("1001")},
                          {QStringLiteral("customName"), QStringLiteral("Alice")},
                          {QStringLiteral("type"), 0}}},
         }}},
        {QStringLiteral("activeKey"), QJsonObject{{QStringLiteral("internalId"), QStringLiteral("K1")}}},
    };
    EXPECT_EQ(document, expected);
    // The token stays in memory.
    EXPECT_EQ(settings.getAuthParams(key("K1"))->accessToken, QStringLiteral("secret-token"));
}

TEST_F(AccountSettingsTest, RecordsAreStoredReplacedAndRemovedByKeyText)
{
    AccountSettings settings(filePath(), {});
    const AuthParams first = params("1", "t1", "", false, 0);
    const AuthParams anonymous = params("2", "t2", "Guest", true, -1);

    EXPECT_FALSE(settings.getAuthParams(key("A")).has_value());
    settings.setAuthParams(key("A"), first);
    EXPECT_EQ(settings.getAuthParams(key("A")), first);
    EXPECT_EQ(settings.getKeys(), std::vector<AccountKey>{key("A")});

    settings.setAuthParams(key("A"), anonymous);
    EXPECT_EQ(settings.getAuthParams(key("A")), anonymous);
    EXPECT_EQ(settings.getKeys().size(), 1u);

    settings.setAuthParams(AccountKey::anonym(), first);
    settings.setAuthParams(key("A"), std::nullopt);
    EXPECT_FALSE(settings.getAuthParams(key("A")).has_value());
    EXPECT_EQ(settings.getKeys(), std::vector<AccountKey>{AccountKey::anonym()});

    // Removing an unknown key leaves nothing behind.
    settings.setAuthParams(key("missing"), std::nullopt);
    EXPECT_FALSE(settings.getAuthParams(key("missing")).has_value());
    EXPECT_EQ(settings.getKeys().size(), 1u);

    settings.setActiveKey(AccountKey::anonym());
    EXPECT_EQ(settings.getActiveKey(), AccountKey::anonym());
    EXPECT_TRUE(settings.getActiveKey().isAnonym());
}

TEST_F(AccountSettingsTest, KeychainTokenIsForgottenOnlyWhenTheRecordLeavesTheKeychain)
{
    struct Case {
        const char* name;
        std::optional<AuthParams> replacement;
        std::vector<QString> removed;
    };
    const std::vector<Case> cases = {
        {"keychain to keychain", params("1", "new", "", true, 0), {}},
        {"keychain to file", params("1", "new", "", false, 0), {QStringLiteral("K")}},
        {"removed", std::nullopt, {QStringLiteral("K")}},
    };
    for (const Case& c : cases) {
        MapKeychainSettings settings(filePath(), {});
        settings.setAuthParams(key("K"), params("1", "old", "", true, 0));
        settings.setAuthParams(key("K"), c.replacement);
        EXPECT_EQ(settings.removed, c.removed) << c.name;
        EXPECT_EQ(settings.getAuthParams(key("K")), c.replacement) << c.name;
    }

    MapKeychainSettings settings(filePath(), {});
    settings.setAuthParams(key("plain"), params("1", "t", "", false, 0));
    settings.setAuthParams(key("plain"), std::nullopt);
    settings.setAuthParams(key("unknown"), std::nullopt);
    EXPECT_TRUE(settings.removed.empty());
}

TEST_F(AccountSettingsTest, KeychainRecordsRoundTripThroughTheKeychainHooks)
{
    MapKeychainSettings writer(filePath(), {});
    writer.setAuthParams(key("K"), params("7", "kept-in-keychain", "Bob", true, 0));
    writer.setAuthParams(key("P"), params("8", "memory-only", "", false, -1));
    writer.setActiveKey(key("K"));
    writer.save();
    EXPECT_FALSE(readFile().contains("kept-in-keychain"));
    EXPECT_EQ(writer.tokens.at(QStringLiteral("K")), QStringLiteral("kept-in-keychain"));

    MapKeychainSettings reader(filePath(), {});
    reader.tokens = writer.tokens;
    ASSERT_TRUE(reader.load());
    EXPECT_EQ(reader.getAuthParams(key("K")), params("7", "kept-in-keychain", "Bob", true, 0));
    // A non-keychain token is not in the file, so it comes back as a keychain record whose token
    // the keychain does not have: the record is not loaded.
    EXPECT_FALSE(reader.getAuthParams(key("P")).has_value());
    EXPECT_EQ(reader.getActiveKey(), key("K"));
}

TEST_F(AccountSettingsTest, KeychainRecordWhoseTokenCannotBeStoredStaysOutOfTheFile)
{
    MapKeychainSettings settings(filePath(), {});
    settings.setAuthParams(key("K"), params("7", "token", "", true, 0));
    settings.setAuthParams(key("P"), params("8", "", "", false, 0));
    settings.failSaves = true;
    settings.save();

    const QJsonArray accounts = QJsonDocument::fromJson(readFile()).object().value(QStringLiteral("accounts")).toArray();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0][QStringLiteral("key")][QStringLiteral("internalId")].toString(), QStringLiteral("P"));
    EXPECT_TRUE(settings.getAuthParams(key("K")).has_value());
}

TEST_F(AccountSettingsTest, LoadReadsNumericUserIdsAsKeychainRecords)
{
    writeFile(QByteArray(R"({"accounts": [{"key": {"internalId": "K"}, "authParams": {"userId": 42}}],
                            "activeKey": {"internalId": "K"}})"));
    AccountSettings settings(filePath(), {});
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.getAuthParams(key("K")), params("42", "", "", true, 0));
    EXPECT_EQ(settings.getActiveKey(), key("K"));
    EXPECT_EQ(settings.getKeys(), std::vector<AccountKey>{key("K")});
}

TEST_F(AccountSettingsTest, LoadSkipsDamagedElementsAndKeepsTheRest)
{
    writeFile(QByteArray(R"({"accounts": [
        {"key": {"internalId": "noUser"}, "authParams": {"customName": "x", "accessToken": "t"}},
        {"key": {"internalId": "boolUser"}, "authParams": {"userId": true, "accessToken": "t"}},
        {"key": {"internalId": ""}, "authParams": {"userId": "1", "accessToken": "t"}},
        {"key": {"internalId": 5}, "authParams": {"userId": "1", "accessToken": "t"}},
        {"key": "K", "authParams": {"userId": "1", "accessToken": "t"}},
        {"key": {"internalId": "K"}},
        "not an object",
        17,
        {"key": {"internalId": "typed"}, "authParams": {"userId": "9", "accessToken": 3, "customName": 4, "type": "-1"}},
        {"key": {"internalId": "dup"}, "authParams": {"userId": "first", "accessToken": "a"}},
        {"key": {"internalId": "dup"}, "authParams": {"userId": "second", "accessToken": "b", "customName": "C", "type": -1}},
        {"key": {"internalId": "big"}, "authParams": {"userId": 9007199254740993, "accessToken": "t"}}
    ], "activeKey": {"internalId": "dup"}})"));
    StoreLogCapture logs;
    AccountSettings settings(filePath(), {});
    ASSERT_TRUE(settings.load());

    std::vector<AccountKey> keys = settings.getKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<AccountKey>{key("big"), key("dup"), key("typed")}));
    // Members of the wrong type count as absent; "accessToken" of the wrong type makes a keychain
    // record, whose token the keychain-less list answers with an empty text.
    EXPECT_EQ(settings.getAuthParams(key("typed")), params("9", "", "", true, 0));
    EXPECT_EQ(settings.getAuthParams(key("dup")), params("second", "b", "C", false, -1));
    EXPECT_EQ(settings.getAuthParams(key("big"))->userId, QStringLiteral("9007199254740993"));
    EXPECT_EQ(settings.getActiveKey(), key("dup"));
    // The two records without a usable user id are reported as programming errors.
    EXPECT_EQ(logs.asserts().size(), 2u);
}

TEST_F(AccountSettingsTest, LoadKeepsTheActiveKeyWhenTheFileNamesNoLoadedRecord)
{
    writeFile(QByteArray(R"({"accounts": [{"key": {"internalId": "K"}, "authParams": {"userId": "1", "accessToken": "t"}}],
                            "activeKey": {"internalId": "gone"}})"));
    AccountSettings settings(filePath(), {});
    settings.setActiveKey(key("previous"));
    settings.setAuthParams(key("memoryOnly"), params("2", "", "", false, 0));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.getActiveKey(), key("previous"));
    // The file's list replaces the one in memory.
    EXPECT_EQ(settings.getKeys(), std::vector<AccountKey>{key("K")});
}

TEST_F(AccountSettingsTest, UnusableFilesChangeNothing)
{
    const QByteArray valid = QByteArray(R"({"accounts": [{"key": {"internalId": "K"}, "authParams": {"userId": "1"}}],
                                           "activeKey": {"internalId": "K"}})");
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // nothing: no file
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt},
        {"empty file", QByteArray()},
        {"truncated", valid.left(valid.size() / 2)},
        {"not JSON", QByteArray("\x01\x02garbage")},
        {"array document", QByteArray("[1, 2]")},
        {"empty object", QByteArray("{}")},
        {"accounts is an object", QByteArray(R"({"accounts": {"k": 1}, "activeKey": {"internalId": "K"}})")},
        {"no active key", QByteArray(R"({"accounts": []})")},
        {"active key is a string", QByteArray(R"({"accounts": [], "activeKey": "K"})")},
    };
    for (const Case& c : cases) {
        QFile::remove(filePath());
        if (c.content) {
            writeFile(*c.content);
        }
        AccountSettings settings(filePath(), {});
        settings.setAuthParams(key("mine"), params("3", "tok", "", false, 0));
        settings.setActiveKey(key("mine"));
        EXPECT_FALSE(settings.load()) << c.name;
        EXPECT_EQ(settings.getKeys(), std::vector<AccountKey>{key("mine")}) << c.name;
        EXPECT_EQ(settings.getAuthParams(key("mine")), params("3", "tok", "", false, 0)) << c.name;
        EXPECT_EQ(settings.getActiveKey(), key("mine")) << c.name;
    }
}

TEST_F(AccountSettingsTest, FailedWriteLeavesThePreviousFile)
{
    AccountSettings settings(filePath(), {});
    settings.setAuthParams(key("K"), params("1", "", "", false, 0));
    settings.save();
    const QByteArray before = readFile();

    // The save file cannot be created next to a target inside a missing folder, nor over a folder.
    AccountSettings missingFolder(m_dir.filePath(QStringLiteral("missing/ZIRED.auth.json")), {});
    missingFolder.setAuthParams(key("X"), params("2", "", "", false, 0));
    missingFolder.save();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing/ZIRED.auth.json"))));

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    AccountSettings overFolder(m_dir.filePath(QStringLiteral("folder")), {});
    overFolder.setAuthParams(key("X"), params("2", "", "", false, 0));
    overFolder.save();
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(overFolder.getKeys(), std::vector<AccountKey>{key("X")});

    EXPECT_EQ(readFile(), before);
}

TEST_F(AccountSettingsTest, SaveThenLoadRestoresRecordsAndActiveKey)
{
    AccountSettings writer(filePath(), {});
    writer.setAuthParams(key("{a}"), params("100", "", "Name with \"quotes\"", false, 0));
    writer.setAuthParams(AccountKey::anonym(), params("200", "", "", false, -1));
    writer.setActiveKey(AccountKey::anonym());
    writer.save();

    AccountSettings reader(filePath(), {});
    ASSERT_TRUE(reader.load());
    // Tokens never reach the file, so the records come back as keychain records.
    EXPECT_EQ(reader.getAuthParams(key("{a}")), params("100", "", "Name with \"quotes\"", true, 0));
    EXPECT_EQ(reader.getAuthParams(AccountKey::anonym()), params("200", "", "", true, -1));
    EXPECT_TRUE(reader.getActiveKey().isAnonym());
}

TEST(AccountSerializerTest, KeysAndRecordsHaveTheirJsonForms)
{
    using namespace Settings::AccountSerializer;
    EXPECT_EQ(serializeAccountKey(key("K")), (QJsonObject{{QStringLiteral("internalId"), QStringLiteral("K")}}));
    EXPECT_TRUE(deserializeAccountKey(serializeAccountKey(AccountKey::anonym())).isAnonym());
    EXPECT_EQ(deserializeAccountKey(QJsonObject{{QStringLiteral("internalId"), 12}}), AccountKey());
    EXPECT_EQ(deserializeAccountKey(QJsonObject()), AccountKey());

    const QJsonObject json = serializeAuthParams(params("u", "secret", "c", true, -1));
    EXPECT_EQ(json,
              (QJsonObject{{QStringLiteral("userId"), QStringLiteral("u")},
                           {QStringLiteral("customName"), QStringLiteral("c")},
                           {QStringLiteral("type"), -1}}));

    struct Case {
        const char* json;
        std::optional<AuthParams> expected;
    };
    const std::vector<Case> cases = {
        {R"({"userId": "u", "accessToken": "t", "customName": "c", "type": 3})", params("u", "t", "c", false, 3)},
        {R"({"userId": 12, "type": 2.9})", params("12", "", "", true, 0)},
        {R"({"userId": -5})", params("-5", "", "", true, 0)},
        {R"({"userId": 1.5})", params("1.5", "", "", true, 0)},
        {R"({"userId": "u", "accessToken": null})", params("u", "", "", true, 0)},
        {R"({"userId": null})", std::nullopt},
        {R"({"userId": ["u"]})", std::nullopt},
    };
    StoreLogCapture logs;
    for (const Case& c : cases) {
        EXPECT_EQ(deserializeAuthParams(QJsonDocument::fromJson(c.json).object()), c.expected) << c.json;
    }
    EXPECT_EQ(logs.asserts().size(), 2u);
}

} // namespace
