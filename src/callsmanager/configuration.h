#pragma once

#include <memory>

#include "settings/app_settings_manager.h"
#include "callsmanager/configuration.h"
#include "foundation/not_nullable_ptr.h"

namespace Calls::Native {

// The two switches over the messenger's application settings; nothing is cached.
class Configuration final : public IConfiguration {
public:
    Configuration(std::shared_ptr<AppSettings::IAppSettingsReader> reader,
                  std::shared_ptr<AppSettings::IAppSettingsWriter> writer);

    void setUseGrpcCertConfiguration(bool value) override;
    bool getUseGrpcCertConfiguration() const override;
    void setDesktopCallBootstrapEnabled(bool value) override;
    bool getDesktopCallBootstrapEnabled() const override;

private:
    Utilities::NotNullablePtr<std::shared_ptr<AppSettings::IAppSettingsReader>> m_reader;
    Utilities::NotNullablePtr<std::shared_ptr<AppSettings::IAppSettingsWriter>> m_writer;
};

} // namespace Calls::Native
