#include "link/connection_config.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/check_exception.h"
#include "foundation/not_nullable_ptr.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/config";
constexpr const char* kCategory = "Config";

template <class T>
std::shared_ptr<T> checked(std::shared_ptr<T> pointer)
{
    return Utilities::NotNullablePtr<std::shared_ptr<T>>(std::move(pointer)).ptr();
}

} // namespace

Config::Config(std::string deviceId, PortRangeConfig range, std::shared_ptr<AppSettings::IAppSettingsReader> reader,
               std::shared_ptr<AppSettings::IAppSettingsWriter> writer)
    : m_deviceId(std::move(deviceId))
    , m_portRange(std::move(range))
    , m_settingsReader(checked(std::move(reader)))
    , m_settingsWriter(checked(std::move(writer)))
{
    if (m_deviceId.empty()) {
        throw Utilities::CheckException("Calls::Native::Config: device id is empty!");
    }
    if (m_portRange.startPorts.empty() || m_portRange.portsPerStart == 0) {
        throw Utilities::CheckException("Calls::Native::Config: port range is empty!");
    }
    for (const auto start : m_portRange.startPorts) {
        if (start + m_portRange.portsPerStart - 1 > std::numeric_limits<std::uint16_t>::max()) {
            throw Utilities::CheckException("Calls::Native::Config: port range ends above 65535!");
        }
    }
    switchToNextPort();
}

std::list<std::uint16_t> Config::makePortRange() const
{
    std::list<std::uint16_t> ports;
    for (const auto start : m_portRange.startPorts) {
        for (std::size_t offset = 0; offset < m_portRange.portsPerStart; ++offset) {
            ports.push_back(static_cast<std::uint16_t>(start + offset));
        }
    }
    return ports;
}

std::uint16_t Config::getPortFromStorage() const
{
    const auto value = m_settingsReader->settingValue(AppSettings::AppSettingId::SdkPort);
    if (!value) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "getPortFromStorage",
                  "Could not read sdk port value from application settings storage");
        return 0;
    }
    const auto* number = std::get_if<std::uint64_t>(&*value);
    if (number == nullptr) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "getPortFromStorage",
                  "Incorrect type of sdk port in settings storage");
        return 0;
    }
    // A damaged value must not keep the service from ever starting: the range's order is used.
    if (*number > std::numeric_limits<std::uint16_t>::max()) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "getPortFromStorage",
                  "sdk port in settings storage is not a port: {}", *number);
        return 0;
    }
    return static_cast<std::uint16_t>(*number);
}

void Config::switchToNextPort()
{
    if (m_pendingPorts.empty()) {
        auto ports = makePortRange();
        const auto stored = getPortFromStorage();
        if (stored != 0 && stored != ports.back()) {
            const auto found = std::find(ports.begin(), ports.end(), stored);
            if (found == ports.end()) {
                CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "switchToNextPort",
                          "port from storage not found in range!");
            } else {
                ports.erase(ports.begin(), found);
            }
        }
        m_pendingPorts = std::move(ports);
    }
    m_port = m_pendingPorts.front();
    m_pendingPorts.pop_front();
    m_settingsWriter->set(AppSettings::AppSettingId::SdkPort, std::uint64_t{m_port});
}

} // namespace Calls::Native
