#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace account {

// The result of a successful login.
struct AuthParams {
    QString userId;
    QString accessToken;
};

// What a login model reports on a failed login; the account layer only passes it on.
struct LoginError {
    std::int32_t code = 0;
    std::optional<QString> text;
    std::int64_t value = 0;
};

// Logs a user in; the account manager turns a success into a stored, registered, active account.
class LoginModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void doLogin() = 0;
    // Hands a deep-link authorisation text to the login.
    virtual void deeplinkAuth(const QString& link) = 0;

Q_SIGNALS:
    void gotLoggedIn(AuthParams params);
    void gotLoginError(LoginError error);
};

} // namespace account

Q_DECLARE_METATYPE(account::AuthParams)
Q_DECLARE_METATYPE(account::LoginError)
