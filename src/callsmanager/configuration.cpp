#include "configuration.h"

#include <utility>

#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/configuration";

// The fallback, with a log line, when the setting is missing or not a bool.
bool readSwitch(const AppSettings::IAppSettingsReader& reader, AppSettings::AppSettingId::Id id, bool fallback,
                const char* function, const char* missingText, const char* wrongTypeText)
{
    const auto value = reader.settingValue(id);
    if (!value) {
        CALLS_LOG(Logger::Severity::Error, "Configuration", kSource, function, "{}", missingText);
        return fallback;
    }
    const auto* flag = std::get_if<bool>(&*value);
    if (flag == nullptr) {
        CALLS_LOG(Logger::Severity::Error, "Configuration", kSource, function, "{}", wrongTypeText);
        return fallback;
    }
    return *flag;
}

} // namespace

Configuration::Configuration(std::shared_ptr<AppSettings::IAppSettingsReader> reader,
                             std::shared_ptr<AppSettings::IAppSettingsWriter> writer)
    : m_reader(std::move(reader))
    , m_writer(std::move(writer))
{
}

void Configuration::setUseGrpcCertConfiguration(bool value)
{
    m_writer->set(AppSettings::AppSettingId::UseGrpcCert, CoreTypes::Settings::SettingValue(std::in_place_type<bool>, value));
}

bool Configuration::getUseGrpcCertConfiguration() const
{
    // The service takes only an authenticated link unless told otherwise: certificates are on by default.
    return readSwitch(*m_reader, AppSettings::AppSettingId::UseGrpcCert, true, "getUseGrpcCertConfiguration",
                      "Could not read UseGrpcCert value from application settings storage",
                      "Incorrect type of UseGrpcCert in settings storage");
}

void Configuration::setDesktopCallBootstrapEnabled(bool value)
{
    m_writer->set(AppSettings::AppSettingId::DesktopCallBootstrap,
                  CoreTypes::Settings::SettingValue(std::in_place_type<bool>, value));
}

bool Configuration::getDesktopCallBootstrapEnabled() const
{
    return readSwitch(*m_reader, AppSettings::AppSettingId::DesktopCallBootstrap, false, "getDesktopCallBootstrapEnabled",
                      "Could not read DesktopCallBootstrap value from application settings storage",
                      "Incorrect type of DesktopCallBootstrap in settings storage");
}

} // namespace Calls::Native
