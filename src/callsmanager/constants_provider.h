#pragma once

#include <cstdint>
#include <string_view>

namespace Calls::Native::StaticConfig {

enum class ServiceType : std::int32_t {
    Main = 0,
    Alternative = 1,
};

class IConstantsProvider {
public:
    virtual ~IConstantsProvider() = default;
    // The client's application key for the service type.
    virtual std::string_view appKey() const = 0;
};

class ConstantsProvider final : public IConstantsProvider {
public:
    // Refuses a service type it has no constants for.
    explicit ConstantsProvider(ServiceType type);

    std::string_view appKey() const override { return m_appKey; }

private:
    std::string_view m_appKey;
};

} // namespace Calls::Native::StaticConfig
