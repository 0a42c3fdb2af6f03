#include "controller/internal_params.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

#include "app/build_config.h"
#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "utils/locale.h"

namespace Controllers {

namespace {

// The messenger's code for an answered request, and for one the service cannot serve.
constexpr std::int64_t kAnswered = 200;
constexpr std::int64_t kServiceUnavailable = 503;

// The value as it stands between the quotes of a JSON string: ordinary ids, versions and keys come
// out unchanged, while a quote or a backslash in a device id or a requested key cannot break the
// object.
QString jsonStringContent(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // ["..."]
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

QString builtInAppKey() { return Config::DozovaApi::appKey().toString(); }

} // namespace

std::string buildInternalParamsJson(const QString& capabilities, const QString& appKey)
{
    static const QString format = QStringLiteral(
        R"({"protocolVersion":5,"platform":"DESKTOP","deviceId":"%1","sdkVersion":"%2","clientAppKey":"%3","capabilities":"%4"})");
    // One substitution of all four: a marker inside a value stays as it is.
    return format
        .arg(jsonStringContent(Utils::deviceId()), jsonStringContent(Config::appVersion().toString()), jsonStringContent(appKey),
             jsonStringContent(capabilities))
        .toStdString();
}

void AppController::sendStartUpNotifications()
{
    Q_EMIT m_ipcServerAdapter->notifyHealthy(true);
    if (!m_callsSDK) {
        qWarning() << "AppController::sendStartUpNotifications(): the program has no calls SDK; its capabilities and internal "
                      "parameters "
                      "are unknown";
        return;
    }
    Q_EMIT m_ipcServerAdapter->notifyInternalParams(buildInternalParamsJson(m_callsSDK->getCapabilities(), builtInAppKey()));
}

void AppController::onCapabilitiesChanged(const QString& capabilities)
{
    qInfo() << "AppController::onCapabilitiesChanged()";
    Q_EMIT m_ipcServerAdapter->notifyInternalParams(buildInternalParamsJson(capabilities, builtInAppKey()));
}

void AppController::apiInternalParams(unsigned long actionId, const QString& appKey, bool supportsAddParticipant,
                                      bool supportsP2PRelay, bool supportsWaitForAdmin, bool supportsHold)
{
    if (!m_callsSDK) {
        // Without the calls SDK there are no capabilities to tell: the messenger hears a refusal
        // instead of waiting for an answer that never comes.
        CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
        Q_EMIT m_ipcServerAdapter->notifyInternalParams(actionId, kServiceUnavailable, std::nullopt);
        return;
    }
    CapabilityFlags flags;
    // Every request claims the base capability.
    flags.base = true;
    flags.addParticipant = supportsAddParticipant;
    flags.p2pRelay = supportsP2PRelay;
    flags.waitForAdmin = supportsWaitForAdmin;
    flags.hold = supportsHold;
    Q_EMIT m_ipcServerAdapter->notifyInternalParams(actionId, kAnswered,
                                                    buildInternalParamsJson(m_callsSDK->getCapabilities(flags), appKey));
}

} // namespace Controllers
