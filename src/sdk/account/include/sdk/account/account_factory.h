#pragma once

#include <QString>

#include <any>
#include <memory>

#include "sdk/account/account_key.h"

namespace Settings {
class AccountSettings;
} // namespace Settings

namespace account {

class DataModelsRegistry;
class LoginModel;

// Made by the service and handed to the account manager, which owns it.
class AccountFactory {
public:
    virtual ~AccountFactory() = default;

    // Implementation-specific configuration.
    virtual void setConfig(std::any config) = 0;
    // The registry of one account; `settings` outlives it.
    virtual std::unique_ptr<DataModelsRegistry> createDataModelsRegistry(AccountKey key, QString userId, bool isAnonym,
                                                                         Settings::AccountSettings& settings) = 0;
    virtual std::unique_ptr<LoginModel> createLoginModel() = 0;
};

} // namespace account
