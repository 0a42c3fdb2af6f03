#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
    std::uint64_t hash() const { return m_hash; }
    // Decimal native id, or "null" when none is held.
    std::string toString() const;

    friend bool operator==(const ProcessId& a, const ProcessId& b);

private:
    std::optional<ProcessIdWrapped> m_value;
    std::uint64_t m_hash = 0;
};

} // namespace platform::utils

template <>
struct std::hash<platform::utils::ProcessId> {
    std::size_t operator()(const platform::utils::ProcessId& id) const noexcept { return id.hash(); }
};
