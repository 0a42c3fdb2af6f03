#pragma once

// Platform facts the layers above share without knowing the native types behind them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform::utils {

struct ProcessIdWrapped {
    std::int32_t pid = 0;
};

// A process identifier that holds a native process id or nothing (a moved-from id holds nothing).
class ProcessId {
public:
    ProcessId() = default;
    explicit ProcessId(std::int32_t pid);
    ProcessId(const ProcessId&) = default;
    ProcessId& operator=(const ProcessId&) = default;
    ProcessId(ProcessId&& other) noexcept;
    ProcessId& operator=(ProcessId&& other) noexcept;

    static ProcessId current();

    bool holdsNative() const { return m_value.has_value(); }
    // The native id; a missing id is reported and gives none.
    std::optional<std::int32_t> getNative() const;
    // The native id widened with its sign; fixed at construction.
    std::uint64_t hash() const { return m_hash; }
    // Decimal native id, or "null" when none is held.
    std::string toString() const;

    friend bool operator==(const ProcessId& a, const ProcessId& b);

private:
    std::optional<ProcessIdWrapped> m_value;
    std::uint64_t m_hash = 0;
};

// Whether the desktop session is Wayland ("XDG_SESSION_TYPE" begins with "wayland" and
// "WAYLAND_DISPLAY" is set, even empty). Read from the environment on the first call and kept.
bool isWaylandSession();
// The same test on the environment as it is now.
bool detectWaylandSession();

// Vendor and product ids of a camera by its device name; this platform layer knows none.
std::optional<std::pair<std::uint16_t, std::uint16_t>> getCameraHardwareIds(const std::string& deviceName);

} // namespace platform::utils

template <>
struct std::hash<platform::utils::ProcessId> {
    std::size_t operator()(const platform::utils::ProcessId& id) const noexcept { return id.hash(); }
};
