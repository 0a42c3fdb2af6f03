#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

#include "account/app_data.h"
#include "app/build_config.h"
#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "utils/locale.h"

namespace Controllers {

namespace {

std::optional<std::uint16_t> parsePort(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

bool AppController::tryParseOptions()
{
    if (!m_application) {
        CONTROLLER_CHECK(false, "false");
        return false;
    }

    const QCommandLineOption rpcPortOption(QStringLiteral("rpc-port"), QString(), QStringLiteral("port"));
    const QCommandLineOption bootstrapPortOption(QStringLiteral("bootstrap-port"), QString(), QStringLiteral("bootstrap"));
    const QCommandLineOption plaintextOption(QStringLiteral("rpc-plaintext"));
    const QCommandLineOption dynamicSslOption(QStringLiteral("rpc-dssl"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(), QStringLiteral("path"));
    const QCommandLineOption deviceIdOption(QStringLiteral("device-id"), QString(), QStringLiteral("did"));
    const QCommandLineOption languageOption(QStringLiteral("language"), QString(), QStringLiteral("lang"));
    const QCommandLineOption ownerPidOption(QStringLiteral("owner-pid"), QString(), QStringLiteral("opid"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.setApplicationDescription(QString::fromLocal8Bit(Config::Ui::appName()));
    parser.addVersionOption();
    parser.addOptions({rpcPortOption, bootstrapPortOption, plaintextOption, dynamicSslOption, settingsOption, deviceIdOption,
                       languageOption, ownerPidOption});
    parser.process(*m_application);

    if (parser.isSet(bootstrapPortOption)) {
        const auto port = parsePort(parser.value(bootstrapPortOption));
        if (!port) {
            qCritical() << "Unsupported value for --bootstrap-port";
            return false;
        }
        m_bootstrapPort = *port;
    } else {
        m_rpcPort = Config::Zired::rpcPort();
        if (parser.isSet(rpcPortOption)) {
            const auto port = parsePort(parser.value(rpcPortOption));
            if (!port) {
                qCritical() << "Unsupported value for --rpc-port";
                return false;
            }
            m_rpcPort = *port;
        }
    }
    qDebug() << "RPC port:" << m_rpcPort;

    m_rpcPlaintext = parser.isSet(plaintextOption);
    qDebug() << "RPC SSL is" << (m_rpcPlaintext ? "OFF" : "ON");
    if (!m_rpcPlaintext) {
        m_rpcDynamicSsl = parser.isSet(dynamicSslOption);
        qDebug() << "RPC dynamic SSL protocol shall" << (m_rpcDynamicSsl ? "be used" : "NOT be used");
    }

    if (parser.isSet(ownerPidOption)) {
        bool ok = false;
        const qlonglong pid = parser.value(ownerPidOption).toLongLong(&ok, 10);
        if (!ok) {
            qCritical() << "Unsupported value for --owner-pid";
            return false;
        }
        m_ownerPid = pid;
        qDebug() << "Owner PID:" << pid;
    }

    m_appDataFolderPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    CONTROLLER_CHECK(!m_appDataFolderPath.isEmpty(), "!pathToAppData.isEmpty()");
    {
        const QSettings defaultSettings;
        if (QSettings::defaultFormat() == QSettings::IniFormat && !defaultSettings.fileName().isEmpty()) {
            m_settingsFolderPath = QFileInfo(defaultSettings.fileName()).absolutePath();
        } else {
            CONTROLLER_CHECK(false, "false");
        }
    }

    const QString settingsPath = parser.value(settingsOption);
    if (!settingsPath.isEmpty()) {
        m_appDataFolderPath = settingsPath;
        m_settingsFolderPath = settingsPath;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
        AppData::setPathToAppData(settingsPath);
    }
    qDebug() << "Settings folder path:" << m_settingsFolderPath;
    qDebug() << "App data folder path:" << m_appDataFolderPath;

    const QString language = parser.value(languageOption);
    if (!language.isEmpty()) {
        Utils::saveClientLocale(language);
        qDebug().noquote() << "Configured language:" << language;
    }

    const QString deviceId = parser.value(deviceIdOption);
    if (!deviceId.isEmpty()) {
        Utils::setDeviceId(deviceId);
        qDebug() << "External device ID will be used";
    }
    return true;
}

} // namespace Controllers
