#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk/account/account_key.h"

namespace Settings {

// -1 marks the anonymous account, 0 an account that logged in.
using AccountType = std::int32_t;

// The login record of one account.
struct AuthParams {
    QString userId;
    QString accessToken;
    QString customName;
    // The access token lives in the keychain hooks and never reaches the account list file.
    bool useKeychain = false;
    AccountType type = 0;

    friend bool operator==(const AuthParams&, const AuthParams&) = default;
};

// The JSON forms of keys and login records inside the account list file.
namespace AccountSerializer {

// {"internalId": key text}; the anonymous flag is recomputed from the text when read back.
QJsonObject serializeAccountKey(const account::AccountKey& key);
// The default key when "internalId" is missing or not a string.
account::AccountKey deserializeAccountKey(const QJsonObject& json);

// "userId", "customName" and "type"; the access token is never written.
QJsonObject serializeAuthParams(const Settings::AuthParams& params);
// Nothing when "userId" is neither a string nor a number. A record without "accessToken" is a
// keychain record with an empty token.
std::optional<Settings::AuthParams> deserializeAuthParams(const QJsonObject& json);

} // namespace AccountSerializer

// The stored account list: one login record per account key plus the active key, kept in memory
// and written to one JSON file on request. Main thread only.
class AccountSettings {
public:
    AccountSettings(QString filePath, std::string folderPath);
    virtual ~AccountSettings();

    AccountSettings(const AccountSettings&) = delete;
    AccountSettings& operator=(const AccountSettings&) = delete;

    // Keychain hooks. Here there is no keychain: tokens of keychain records stay in memory.
    virtual bool isKeychainSupported() const;
    // Fills the record's access token for the key; false when that failed.
    virtual bool loadFromKeychain(const account::AccountKey& key, Settings::AuthParams& record);
    // Stores the record's access token for the key; false when that failed.
    virtual bool saveToKeychain(const account::AccountKey& key, const Settings::AuthParams& record);
    virtual void removeFromKeychain(const account::AccountKey& key);

    std::optional<Settings::AuthParams> getAuthParams(const account::AccountKey& key) const;
    // Stores the record, or removes the key's record when `record` is empty.
    void setAuthParams(const account::AccountKey& key, const std::optional<Settings::AuthParams>& record);
    std::vector<account::AccountKey> getKeys() const;

    account::AccountKey getActiveKey() const;
    void setActiveKey(const account::AccountKey& key);

    // Writes the whole list to the file, replacing it only after a complete write. Access tokens
    // are never written.
    void save();
    // Replaces the records (and the active key when it names a loaded record) with the file's.
    // False when the file holds no usable list; nothing changes then.
    bool load();

private:
    std::string m_folderPath;
    QString m_filePath;
    std::unordered_map<account::AccountKey, Settings::AuthParams> m_records;
    account::AccountKey m_activeKey;
};

} // namespace Settings
