#pragma once

#include <QSysInfo>
#include <QString>

#include <cstdint>
#include <string_view>

#include "platform/version.h"
#include "settings/config.h"

// Values fixed when the service is built.
namespace Controllers::BuildValues {

inline constexpr std::uint16_t kDefaultRpcPort = 61412;
inline constexpr std::string_view kClientAppId = "com.rudiv.service.native.1";
inline constexpr std::string_view kStatisticsPlatformName = "rudiv_calls_desktop";
inline constexpr std::string_view kProjectHostname = "rudiv.invalid";
inline constexpr std::string_view kApiHostName = "api.rudiv.invalid";
// The calls API's application key is a secret of a real deployment: it is not built in.
inline constexpr std::string_view kApiAppKey = "";

inline const char* appName()
{
    return Config::Ui::appName();
}

inline QString appVersion()
{
    return QString::fromLatin1(Platform::kVersion);
}

// The operating system's pretty name, taken once.
inline const QString& device()
{
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

}  // namespace Controllers::BuildValues
