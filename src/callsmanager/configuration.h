#pragma once

#include <memory>

#include "callsmanager/app_settings.h"
#include "callsmanager/configuration.h"
#include "foundation/not_nullable_ptr.h"

namespace Calls::Native {

// The two switches over the messenger's application settings; nothing is cached.
class Configuration final : public IConfiguration {
public:
    Configuration(std::shared_ptr<AppSettings::AppSettingsReader> reader, std::shared_ptr<AppSettings::AppSettingsWriter> writer);

    void setUseGrpcCertConfiguration(bool value) override;
    bool getUseGrpcCertConfiguration() const override;
    void setDesktopCallBootstrapEnabled(bool value) override;
    bool getDesktopCallBootstrapEnabled() const override;

private:
    Utilities::NotNullablePtr<std::shared_ptr<AppSettings::AppSettingsReader>> m_reader;
    Utilities::NotNullablePtr<std::shared_ptr<AppSettings::AppSettingsWriter>> m_writer;
};

} // namespace Calls::Native
