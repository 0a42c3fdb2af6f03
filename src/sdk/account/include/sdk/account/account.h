#pragma once

#include <QObject>
#include <QString>

#include "sdk/account/account_key.h"
#include "sdk/account/api_client_types.h"

namespace account {

// The signals of an account's API client, relayed by the account manager and the call models.
class AccountApiClient : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The account began logging out; `error` reaches gotLoggedOutProcessing unchanged.
    void gotLogoutInProgress(AccountKey key, bool error);
    void gotAnonymCredentialsError(AccountKey key);
    void gotCaptcha(AccountKey key, RurudApi::Captcha doc);
    void gotRurudApiError(RurudApi::ApiError error);
    void gotNetworkError(RurudApi::ApiError error);
    void gotQueuePollStateChanged(QueuePollConnectionState state);
};

// One signed-in account, or the anonymous one.
class Account : public AccountApiClient {
    Q_OBJECT

public:
    using AccountApiClient::AccountApiClient;

    virtual void executeCaptchaRequest(QString sid, QString key) = 0;
    virtual void executeNotRobotCaptchaRequest(QString token) = 0;
    virtual void rejectCaptchaRequest() = 0;

    virtual AccountKey getKey() const = 0;
    virtual QString getUserId() const = 0;
    virtual bool isAnonym() const = 0;
    virtual QString loadCustomName() const = 0;
    virtual void saveCustomName(QString name) = 0;
    virtual bool isKeychainEnabled() const = 0;
    virtual bool enableKeychain() = 0;
    virtual bool disableKeychain() = 0;
    // Starts the account's polling; the account manager calls it once per account.
    virtual void initPolling() = 0;
};

} // namespace account
