#include "constants_provider.h"

#include "foundation/check_exception.h"

namespace Calls::Native::StaticConfig {

ConstantsProvider::ConstantsProvider(ServiceType type)
{
    switch (type) {
    case ServiceType::Main:
        m_appKey = "PMXRTQWVZLYJUKEOS";
        return;
    case ServiceType::Alternative:
        m_appKey = "VGTRZSXQPNYWEKUFL";
        return;
    }
    throw Utilities::CheckException("unavailable service type!");
}

} // namespace Calls::Native::StaticConfig
