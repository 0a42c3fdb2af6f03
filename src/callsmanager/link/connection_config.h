#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings_manager.h"

namespace Calls::Native {

// The ports the service's RPC server may listen on: blocks of consecutive ports.
struct PortRangeConfig {
    std::vector<std::uint16_t> startPorts;
    std::size_t portsPerStart = 0;
};

// The connection of the calls service: the device id, the RPC port of the next start and the port
// the service reported.
class IConfig {
public:
    virtual ~IConfig() = default;
    virtual std::uint16_t getPort() const = 0;
    virtual void switchToNextPort() = 0;
    virtual void setResolvedRpcPort(std::uint16_t port) = 0;
    virtual std::optional<std::uint16_t> getResolvedRpcPort() const = 0;
    virtual std::string getDeviceId() const = 0;
};

// Remembers the current port in the messenger's settings, so that the next run starts there.
// No lock: its users call it from one thread at a time.
class Config final : public IConfig {
public:
    Config(std::string deviceId, PortRangeConfig range, std::shared_ptr<AppSettings::IAppSettingsReader> reader,
           std::shared_ptr<AppSettings::IAppSettingsWriter> writer);

    std::uint16_t getPort() const override { return m_port; }
    void switchToNextPort() override;
    void setResolvedRpcPort(std::uint16_t port) override { m_resolvedRpcPort = port; }
    std::optional<std::uint16_t> getResolvedRpcPort() const override { return m_resolvedRpcPort; }
    std::string getDeviceId() const override { return m_deviceId; }

private:
    std::list<std::uint16_t> makePortRange() const;
    // 0 when nothing usable is stored.
    std::uint16_t getPortFromStorage() const;

    std::string m_deviceId;
    PortRangeConfig m_portRange;
    std::shared_ptr<AppSettings::IAppSettingsReader> m_settingsReader;
    std::shared_ptr<AppSettings::IAppSettingsWriter> m_settingsWriter;
    std::list<std::uint16_t> m_pendingPorts;
    std::uint16_t m_port = 0;
    std::optional<std::uint16_t> m_resolvedRpcPort;
};

} // namespace Calls::Native
