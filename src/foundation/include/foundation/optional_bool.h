#pragma once

namespace std_utils {

// A boolean that may be unset.
class OptionalBool {
public:
    constexpr OptionalBool() noexcept = default;
    constexpr OptionalBool(bool value) noexcept
        : m_value(value)
        , m_isSet(true)
    {
    } // NOLINT

    constexpr bool isSet() const noexcept { return m_isSet; }
    // Meaningful only when set; false otherwise.
    constexpr bool value() const noexcept { return m_isSet && m_value; }
    constexpr bool valueOr(bool fallback) const noexcept { return m_isSet ? m_value : fallback; }
    constexpr void reset() noexcept { *this = OptionalBool(); }

    friend constexpr bool operator==(const OptionalBool& a, const OptionalBool& b) noexcept
    {
        return a.m_isSet == b.m_isSet && (!a.m_isSet || a.m_value == b.m_value);
    }

private:
    bool m_value = false;
    bool m_isSet = false;
};

} // namespace std_utils
