#pragma once

#include "platform/export.h"

namespace Calls {

// The two switches of the service link, kept in the messenger's application settings. Each read
// goes to the settings; a change takes effect at the next start of the calls service.
class RUDIV_EXPORT IConfiguration {
public:
    virtual ~IConfiguration() = default;
    virtual void setUseGrpcCertConfiguration(bool value) = 0;
    virtual bool getUseGrpcCertConfiguration() const = 0;
    virtual void setDesktopCallBootstrapEnabled(bool value) = 0;
    virtual bool getDesktopCallBootstrapEnabled() const = 0;
};

} // namespace Calls
