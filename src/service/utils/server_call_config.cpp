// The call-engine options of the pushed calls configuration, each logged as it is found.
#include "utils/server_call_config.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <exception>

#include "core/types/json/json.h"
#include "foundation/json_utils.h"

namespace Zired {

namespace {

QString optionalForm(bool value)
{
    return value ? QStringLiteral("std::optional(true)") : QStringLiteral("std::optional(false)");
}

// Stores and logs a boolean key in the optional form; `prefix` null means the key is not logged.
void readFlag(const QJsonObject& root, const char* key, std::optional<bool>& out, const char* prefix, bool plainForm = false)
{
    out = JsonUtils::optionalBool(root, key);
    if (out && prefix) {
        qInfo().noquote() << prefix << (plainForm ? QString(*out ? "true" : "false") : optionalForm(*out));
    }
}

std::optional<bool> readAudioUnitField(const QJsonObject& config, const char* name)
{
    auto value = JsonUtils::optionalBool(config, name);
    if (!value) {
        qWarning().nospace().noquote() << "On parsing AudioUnitMacConfig: no " << name << " field in the config ";
    }
    return value;
}

std::optional<calls::AudioUnitMacConfig> readAudioUnitMacConfig(const QJsonObject& root)
{
    const auto config = JsonUtils::optionalObject(root, "callAudioUnitMacConfig");
    if (!config) {
        return std::nullopt;
    }
    const auto enableProcessing = readAudioUnitField(*config, "enableProcessing");
    if (!enableProcessing) {
        return std::nullopt;
    }
    const auto enableAgc = readAudioUnitField(*config, "enableAgc");
    if (!enableAgc) {
        return std::nullopt;
    }
    return calls::AudioUnitMacConfig(*enableProcessing, *enableAgc);
}

// A verification flag is on only for JSON true; any other value of a present member means off.
void flagsToBooleans(QJsonObject& config, const char* group)
{
    const auto found = config.find(QLatin1String(group));
    if (found == config.end() || !found->isObject()) {
        return;
    }
    QJsonObject flags = found->toObject();
    for (auto flag = flags.begin(); flag != flags.end(); ++flag) {
        if (!flag->isBool()) {
            *flag = false;
        }
    }
    *found = flags;
}

std::optional<calls::SSLVerifyConfig> readSslVerifyConfig(const QJsonObject& root)
{
    auto config = JsonUtils::optionalObject(root, "callSSLVerifyConfig");
    if (!config) {
        return std::nullopt;
    }
    flagsToBooleans(*config, "certVerifyConfig");
    flagsToBooleans(*config, "apiVerifyConfig");
    const QByteArray text = QJsonDocument(*config).toJson(QJsonDocument::Compact);
    try {
        return calls::util::fromJSON<calls::SSLVerifyConfig>(std::string_view(text.constData(), text.size()));
    } catch (const std::exception& error) {
        qWarning().nospace().noquote() << "Can't parse SSLVerifyConfig: " << error.what();
    } catch (...) {
        qWarning() << "Can't parse SSLVerifyConfig: unknown error";
    }
    return std::nullopt;
}

std::optional<std::string> readVideoEncodersConfig(const QJsonObject& root)
{
    if (const auto text = JsonUtils::optionalString(root, "callVideoEncodersConfig")) {
        return text->toStdString();
    }
    if (const auto object = JsonUtils::optionalObject(root, "callVideoEncodersConfig")) {
        return QJsonDocument(*object).toJson(QJsonDocument::Indented).toStdString();
    }
    return std::nullopt;
}

std::optional<admgr::NoiseCancellationLevelConf> readNoiseCancellationLevel(const QJsonObject& root)
{
    const auto text = JsonUtils::optionalString(root, "callNoiseCancellationLevel");
    if (!text) {
        return std::nullopt;
    }
    using Level = admgr::NoiseCancellationLevelConf;
    if (*text == QLatin1String("auto")) {
        return Level::AUTO;
    }
    if (*text == QLatin1String("strong")) {
        return Level::STRONG;
    }
    if (*text == QLatin1String("weak")) {
        return Level::WEAK;
    }
    if (*text == QLatin1String("off")) {
        return Level::OFF;
    }
    return std::nullopt;
}

} // namespace

ConfigParser::ConfigParser(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical().noquote() << "On parsing features configuration:" << error.errorString();
        return;
    }
    // An array (or any other root) reads as an object without keys.
    const QJsonObject root = document.object();

    readFlag(root, "callEnableIceRenomination", m_iceRenomination, "ICE renomination enabled:");
    readFlag(root, "callDontUseVpnForRtp", m_vpnForbiddenForMedia, "VPN forbidden for media:");
    readFlag(root, "callEnableTransparentAudio", m_transparentAudio, "Transparent Audio enabled:");
    readFlag(root, "callAllowP2PRelay", m_p2pRelay, "P2P Relay allowed:");
    readFlag(root, "callYuvToBgrOnGpu", m_yuvToBgrOnGpu, "YUV to BGR on GPU enabled:");
    readFlag(root, "gc-wait-admin", m_waitForAdmin, "GroupCallWaitForAdmin enabled:");

    m_audioUnitMacConfig = readAudioUnitMacConfig(root);
    if (m_audioUnitMacConfig) {
        qInfo() << "AudioUnitMacConfig:" << QByteArray::fromStdString(calls::util::toJSON(*m_audioUnitMacConfig));
    }
    m_sslVerifyConfig = readSslVerifyConfig(root);
    if (m_sslVerifyConfig) {
        qInfo() << "SslVerifyConfig:" << QByteArray::fromStdString(calls::util::toJSON(*m_sslVerifyConfig));
    }

    readFlag(root, "callEnableAudioUnitMac", m_audioUnitMac, "AudioUnitMacConfig enabled:", true);
    readFlag(root, "callSimulcastEnable", m_simulcast, "Simulcast enabled:");

    m_videoEncodersConfig = readVideoEncodersConfig(root);
    if (m_videoEncodersConfig) {
        qInfo().noquote() << "Video Encoders config:" << QString::fromStdString(*m_videoEncodersConfig);
    }

    readFlag(root, "callSystemAgcEnabled", m_systemAgc, "System AGC enabled:");
    readFlag(root, "callAecEnabled", m_aec, "AEC enabled:");
    readFlag(root, "callInboundNisqaEnabled", m_inboundNisqa, "Inbound NISQA enabled:", true);
    readFlag(root, "calls-sdk-dns-opt", m_dnsOpt, "DNS optimization enabled:");

    m_noiseCancellationLevel = readNoiseCancellationLevel(root);
    if (m_noiseCancellationLevel) {
        qInfo() << "Noise cancellation level:" << *m_noiseCancellationLevel;
    }

    readFlag(root, "desktop-call-new-share", m_newShare, nullptr);
    readFlag(root, "desktop-call-new-share-mac", m_newShareMac, nullptr);
    readFlag(root, "desktop-call-new-share-win", m_newShareWin, nullptr);
    readFlag(root, "desktop-call-new-share-lin", m_newShareLin, nullptr);
    readFlag(root, "calls-hold-enabled", m_callsHold, "Calls hold enabled:", true);
}

} // namespace Zired
