#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>

#include "settings/config.h"

// Values fixed when the service is built. Each is a function without arguments; texts are views
// over literals unless said otherwise. The application name and the avatars cache folder come
// from the settings layer, which needs them before the service's own code runs.
namespace Config {

namespace RurudApi {
std::int64_t appId();
QStringView appSecret();
} // namespace RurudApi

namespace DozovaApi {
// A secret of the deployment.
QStringView appKey();
// The API host, from "debug/DozovaHost" of the application settings when set there; read once.
QString apiHostName();
} // namespace DozovaApi

namespace VuradadApi {
std::string_view appId();
QStringView appSecret();
} // namespace VuradadApi

namespace PellixApi {
// Secrets of the deployment.
QStringView appToken();
QStringView pluginToken();
} // namespace PellixApi

namespace Zired {
// The RPC port used when the command line names none.
std::uint16_t rpcPort();
} // namespace Zired

namespace Cache {
bool isInvalidateCacheOnInitialization();
QStringView cacheMinimumVersion();
QStringView friendlyNameCacheFile();
QStringView chatsCacheFile();
QStringView usersCacheFile();
QStringView schoolCacheFile();
QStringView backgroundCacheDirectory();
QStringView sceneCacheDirectory();
QStringView reactionsCacheDirectory();
} // namespace Cache

namespace Ui {
const char* appId();
const char* statisticsApiPlatformName();
const char* appMinimalDashSeparatedName();
const char* appNameRu();
const char* appTitle();
const char* appTitleRu();
const char* productNameRu();
const char* productNameEn();
const char* packageName();
} // namespace Ui

// The operating system's pretty product name, taken on the first call.
const QString& device();
// The machine's id, taken on the first call (during static initialisation of the program); empty
// when the machine has none.
const QString& deviceId();

QStringView appVersion();
QStringView appVersionExtended();
QStringView projectHostname();
QStringView projectChatHostname();
QStringView urlTerms();
QStringView urlPrivacyPolicy();
int maxParticipantsCount();

struct DeeplinkSchemes {
    QStringView common;
    QStringView second;
    QStringView ourSpecific;
};
DeeplinkSchemes deeplinkSchemes();
QStringView deeplinkSchemeCommon();
QStringView deeplinkSchemeOurSpecific();
QStringView deeplinkAuth();
QStringView deeplinkJoinCall();
QStringView deeplinkStartCall();

std::int32_t appUpdateIntervalSecs();
QStringView urlAutoUpdateLatest();
QStringView urlAutoUpdateByVersion();
QStringView urlBetaUpdateLatest();
QStringView urlBetaUpdateByVersion();
QStringView urlAlphaUpdateLatest();
QStringView urlAlphaUpdateByVersion();
QStringView urlLandingPage();
QStringView fileAutoUpdateLatestInfo();
QStringView fileAutoUpdateFileIndex();
QStringView fileAutoUpdateSparkleInfo();
bool isAutoUpdateEnabled();
bool scheduledUpdateEnabledDefault();
bool getRoomDeviceLayoutDefault();
bool isRurudCalls();

// Hosts that a developer may point elsewhere in the "debug" group of the application settings
// (default QSettings, as the application controller set it up).
class CustomConfig {
public:
    CustomConfig();
    ~CustomConfig();

    QString dozovaHost;
    QString vuradadHost;
    QString chatHost;
};

namespace Detail {
// The device id from the machine's unique id or, when that is empty, from the first token of
// `machineIdFile`; empty (and logged) when the file cannot be opened.
QString readDeviceId(const QByteArray& machineUniqueId, const QString& machineIdFile);
} // namespace Detail

} // namespace Config
