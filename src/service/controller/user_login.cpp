#include <QDebug>

#include "controller/app_controller.h"
#include "controller/controller_check.h"

namespace Controllers {

namespace {
// Stands for a login the messenger vouches for without a token of its own.
const QString kStubGrant = QStringLiteral("stub_grant");
} // namespace

void AppController::apiUserLogin(const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId,
                                 const std::optional<SDK::ApiUserToken>& token)
{
    Q_UNUSED(reqId);
    qInfo() << "AppController::apiUserLogin():" << userId;
    if (!m_accountManager) {
        CONTROLLER_CHECK_MSG(false, "m_accountManager", "AccountManager must be alive");
        return;
    }
    if (isLoggedIn(userId)) {
        qWarning().noquote().nospace() << "AppController::apiUserLogin(): user #" << userId << " is already logged in, ignore";
        return;
    }
    if (token && token->kind != 0) {
        qWarning() << "AppController::apiUserLogin(): call token is not supported within this API flow";
        return;
    }
    // The messenger learns of the login from the active-account change, not from this request.
    m_accountManager->loginNewAccountFromExternalAgent(userId, token ? token->token : kStubGrant);
}

void AppController::apiUserLogout(const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId)
{
    qInfo() << "AppController::apiUserLogout():" << userId;
    if (!isLoggedIn(userId)) {
        qWarning().noquote().nospace() << "AppController::apiUserLogout(): user #" << userId << " is already logged out, ignore";
        return;
    }
    m_accountManager->deactivateAccount();
    if (m_ipcServerAdapter) {
        Q_EMIT m_ipcServerAdapter->notifyUserLoggedOut(reqId, userId);
    }
    if (m_orvane) {
        m_orvane->onUserLogout(userId);
    }
}

void AppController::onActiveAccountChanged(const AccountKey& key)
{
    qInfo() << "AppController::onActiveAccountChanged():" << key;
    if (!m_accountManager) {
        CONTROLLER_CHECK_MSG(false, "m_accountManager", "AccountManager must be alive");
        return;
    }
    const std::optional<QString> userId = m_accountManager->getAccountUserId(key);
    if (!userId) {
        CONTROLLER_CHECK(false, "account");
        return;
    }
    if (m_accountManager->isAnonymous(key)) {
        return;
    }
    if (m_crashHandlerInitialized) {
        m_components->setCrashReportingUserId(userId->toStdString());
    }
    if (m_ipcServerAdapter) {
        Q_EMIT m_ipcServerAdapter->notifyUserLoggedIn(std::nullopt, *userId);
    }
    if (m_orvane) {
        m_orvane->onUserLogin(*userId);
    }
    // Call tokens are asked for on behalf of the new account from now on.
    if (m_callsSDK) {
        m_callsSDK->resetCallAuthManager(m_contractsFactory);
    }
}

} // namespace Controllers
