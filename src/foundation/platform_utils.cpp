#include "foundation/platform_utils.h"

#include "foundation/assert.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace platform::utils {

ProcessId::ProcessId(std::int32_t pid)
    : m_value(ProcessIdWrapped{pid})
    , m_hash(static_cast<std::uint64_t>(static_cast<std::int64_t>(pid)))
{
}

ProcessId::ProcessId(ProcessId&& other) noexcept
    : m_value(other.m_value)
    , m_hash(other.m_hash)
{
    other.m_value.reset();
}

ProcessId& ProcessId::operator=(ProcessId&& other) noexcept
{
    if (this != &other) {
        m_value = other.m_value;
        m_hash = other.m_hash;
        other.m_value.reset();
    }
    return *this;
}

ProcessId ProcessId::current() { return ProcessId{static_cast<std::int32_t>(::getpid())}; }

std::optional<std::int32_t> ProcessId::getNative() const
{
    const bool wrapped = m_value.has_value();
    if (!wrapped) {
        CALLS_ASSERT(wrapped);
        return std::nullopt;
    }
    return m_value->pid;
}

std::string ProcessId::toString() const { return m_value ? std::to_string(m_value->pid) : std::string{"null"}; }

bool operator==(const ProcessId& a, const ProcessId& b)
{
    if (a.m_value.has_value() != b.m_value.has_value()) {
        return false;
    }
    return !a.m_value || a.m_value->pid == b.m_value->pid;
}

bool detectWaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::string_view(type).starts_with("wayland") && std::getenv("WAYLAND_DISPLAY") != nullptr;
}

bool isWaylandSession()
{
    static const bool wayland = detectWaylandSession();
    return wayland;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> getCameraHardwareIds(const std::string&) { return std::nullopt; }

} // namespace platform::utils
