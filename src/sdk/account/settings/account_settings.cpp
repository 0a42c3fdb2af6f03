#include "sdk/account/account_settings.h"

#include <QJsonArray>

#include "foundation/json_utils.h"

namespace Settings {

namespace {

// The list names accounts and, for non-keychain records, nothing secret; still only its owner
// reads it.
constexpr QFileDevice::Permissions kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

AccountSettings::AccountSettings(QString filePath, std::string folderPath)
    : m_folderPath(std::move(folderPath))
    , m_filePath(std::move(filePath))
{
}

AccountSettings::~AccountSettings() = default;

bool AccountSettings::isKeychainSupported() const { return false; }

bool AccountSettings::loadFromKeychain(const account::AccountKey&, Settings::AuthParams&) { return true; }

bool AccountSettings::saveToKeychain(const account::AccountKey&, const Settings::AuthParams&) { return true; }

void AccountSettings::removeFromKeychain(const account::AccountKey&) {}

std::optional<Settings::AuthParams> AccountSettings::getAuthParams(const account::AccountKey& key) const
{
    const auto it = m_records.find(key);
    if (it == m_records.end()) {
        return std::nullopt;
    }
    return it->second;
}

void AccountSettings::setAuthParams(const account::AccountKey& key, const std::optional<Settings::AuthParams>& record)
{
    auto it = m_records.try_emplace(key).first;
    Settings::AuthParams& stored = it->second;
    if (record) {
        if (stored.useKeychain && !record->useKeychain) {
            removeFromKeychain(key);
        }
        stored = *record;
        return;
    }
    if (stored.useKeychain) {
        removeFromKeychain(key);
    }
    m_records.erase(it);
}

std::vector<account::AccountKey> AccountSettings::getKeys() const
{
    std::vector<account::AccountKey> keys;
    keys.reserve(m_records.size());
    for (const auto& [key, record] : m_records) {
        keys.push_back(key);
    }
    return keys;
}

account::AccountKey AccountSettings::getActiveKey() const { return m_activeKey; }

void AccountSettings::setActiveKey(const account::AccountKey& key) { m_activeKey = key; }

void AccountSettings::save()
{
    QJsonArray accounts;
    for (const auto& [key, record] : m_records) {
        // A keychain record whose token could not be stored stays out of the file: without the
        // token it could not log in again anyway.
        if (!record.useKeychain || saveToKeychain(key, record)) {
            accounts.append(QJsonObject{
                {QStringLiteral("key"), AccountSerializer::serializeAccountKey(key)},
                {QStringLiteral("authParams"), AccountSerializer::serializeAuthParams(record)},
            });
        }
    }
    const QJsonObject document{
        {QStringLiteral("accounts"), accounts},
        {QStringLiteral("activeKey"), AccountSerializer::serializeAccountKey(m_activeKey)},
    };
    // On failure the previous file stays in place; the in-memory list is what counts.
    JsonUtils::writeJsonFile(document, m_filePath, {}, kFilePermissions);
}

bool AccountSettings::load()
{
    const QJsonObject document = JsonUtils::readJsonFile(m_filePath, [](const QJsonObject&) { return true; });
    if (document.isEmpty()) {
        return false;
    }
    const auto activeKeyJson = JsonUtils::optionalObject(document, "activeKey");
    const auto accounts = JsonUtils::optionalArray(document, "accounts");
    if (!activeKeyJson || !accounts) {
        return false;
    }
    const account::AccountKey activeKey = AccountSerializer::deserializeAccountKey(*activeKeyJson);

    std::unordered_map<account::AccountKey, Settings::AuthParams> records;
    for (const QJsonValue& element : *accounts) {
        const QJsonObject entry = element.toObject();
        const auto keyJson = JsonUtils::optionalObject(entry, "key");
        const auto paramsJson = JsonUtils::optionalObject(entry, "authParams");
        if (!keyJson || !paramsJson) {
            continue;
        }
        const account::AccountKey key = AccountSerializer::deserializeAccountKey(*keyJson);
        auto params = AccountSerializer::deserializeAuthParams(*paramsJson);
        if (key.getInternalId().isEmpty() || !params) {
            continue;
        }
        if (params->useKeychain && !loadFromKeychain(key, *params)) {
            continue;
        }
        records.insert_or_assign(key, std::move(*params));
    }

    if (records.count(activeKey) != 0) {
        m_activeKey = activeKey;
    }
    m_records = std::move(records);
    return true;
}

} // namespace Settings
