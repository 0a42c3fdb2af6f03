#include "app/build_config.h"

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QSysInfo>

#include <cctype>

namespace Config {

namespace {

// The maker's hosts; a deployment builds its own.
constexpr QStringView kProjectHostname = u"rudiv.invalid";
constexpr QStringView kDozovaApiHost = u"api.rudiv.invalid";
constexpr QStringView kVuradadHost = u"stat.rudiv.invalid";

} // namespace

std::int64_t RurudApi::appId()
{
    // No application is registered with the social-network API for this build.
    return 0;
}

QStringView RurudApi::appSecret() { return {}; }

QStringView DozovaApi::appKey()
{
    // The key is a secret of a real deployment and is not built into the program.
    return {};
}

QString DozovaApi::apiHostName()
{
    static const CustomConfig config;
    return config.dozovaHost;
}

std::string_view VuradadApi::appId() { return "00000"; }

QStringView VuradadApi::appSecret() { return {}; }

QStringView PellixApi::appToken()
{
    // Secrets of a real deployment, not built into the program.
    return {};
}

QStringView PellixApi::pluginToken() { return {}; }

std::uint16_t Zired::rpcPort() { return 61412; }

bool Cache::isInvalidateCacheOnInitialization() { return false; }

QStringView Cache::cacheMinimumVersion() { return {}; }

QStringView Cache::friendlyNameCacheFile() { return u"friendly_name_cache.json"; }

QStringView Cache::chatsCacheFile() { return u"chats_cache.json"; }

QStringView Cache::usersCacheFile() { return u"users_cache.json"; }

QStringView Cache::schoolCacheFile() { return u"school_cache.json"; }

QStringView Cache::backgroundCacheDirectory() { return u"background_cache"; }

QStringView Cache::sceneCacheDirectory() { return u"scene_cache"; }

QStringView Cache::reactionsCacheDirectory() { return u"reactions_cache"; }

const char* Ui::appId() { return "com.zired.service.native.1"; }

const char* Ui::statisticsApiPlatformName() { return "rurud_calls_desktop"; }

const char* Ui::appMinimalDashSeparatedName() { return "ZIRED"; }

const char* Ui::appNameRu() { return "ZIRED"; }

const char* Ui::appTitle() { return "ZIRED"; }

const char* Ui::appTitleRu() { return "ZIRED"; }

const char* Ui::productNameRu() { return "ZIRED"; }

const char* Ui::productNameEn() { return "ZIRED"; }

const char* Ui::packageName() { return "rudiv-erivoru"; }

const QString& device()
{
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

const QString& deviceId()
{
    static const QString id = Detail::readDeviceId(QSysInfo::machineUniqueId(), QStringLiteral("/etc/machine-id"));
    return id;
}

QStringView appVersion() { return u"26.33.0"; }

QStringView appVersionExtended() { return u"26.33.0.79349"; }

QStringView projectHostname() { return kProjectHostname; }

QStringView projectChatHostname() { return kProjectHostname; }

QStringView urlTerms() { return u"https://rudiv.invalid/licence"; }

QStringView urlPrivacyPolicy() { return u"https://rudiv.invalid/privacy"; }

int maxParticipantsCount() { return 128; }

DeeplinkSchemes deeplinkSchemes() { return {}; }

QStringView deeplinkSchemeCommon() { return deeplinkSchemes().common; }

QStringView deeplinkSchemeOurSpecific() { return deeplinkSchemes().ourSpecific; }

QStringView deeplinkAuth() { return u"auth"; }

QStringView deeplinkJoinCall() { return u"join"; }

QStringView deeplinkStartCall() { return u"start"; }

std::int32_t appUpdateIntervalSecs() { return 2147483647; }

QStringView urlAutoUpdateLatest() { return {}; }

QStringView urlAutoUpdateByVersion() { return {}; }

QStringView urlBetaUpdateLatest() { return {}; }

QStringView urlBetaUpdateByVersion() { return {}; }

QStringView urlAlphaUpdateLatest() { return {}; }

QStringView urlAlphaUpdateByVersion() { return {}; }

QStringView urlLandingPage() { return {}; }

QStringView fileAutoUpdateLatestInfo() { return {}; }

QStringView fileAutoUpdateFileIndex() { return {}; }

QStringView fileAutoUpdateSparkleInfo() { return {}; }

bool isAutoUpdateEnabled() { return false; }

bool scheduledUpdateEnabledDefault() { return false; }

bool getRoomDeviceLayoutDefault() { return false; }

bool isRurudCalls() { return true; }

CustomConfig::CustomConfig()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("debug"));
    dozovaHost = settings.value(QStringLiteral("DozovaHost"), kDozovaApiHost.toString()).toString();
    vuradadHost = settings.value(QStringLiteral("VuradadHost"), kVuradadHost.toString()).toString();
    chatHost = settings.value(QStringLiteral("ChatHost"), kProjectHostname.toString()).toString();
    settings.endGroup();
}

CustomConfig::~CustomConfig() = default;

namespace Detail {

QString readDeviceId(const QByteArray& machineUniqueId, const QString& machineIdFile)
{
    if (!machineUniqueId.isEmpty()) {
        return QString::fromUtf8(machineUniqueId);
    }
    QFile file(machineIdFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "failed to open" << machineIdFile + u':' << file.errorString();
        return {};
    }
    const QByteArray content = file.readAll();
    qsizetype begin = 0;
    while (begin < content.size() && std::isspace(static_cast<unsigned char>(content[begin]))) {
        ++begin;
    }
    qsizetype end = begin;
    while (end < content.size() && !std::isspace(static_cast<unsigned char>(content[end]))) {
        ++end;
    }
    return QString::fromUtf8(content.mid(begin, end - begin));
}

} // namespace Detail

} // namespace Config
