#pragma once

#include <type_traits>

namespace Utilities {

// A set of values of an enumeration whose enumerators are single bits.
template <class Enum>
class Flags {
public:
    using Underlying = std::underlying_type_t<Enum>;

    constexpr Flags() = default;
    constexpr Flags(Enum value)
        : m_mask(static_cast<Underlying>(value))
    {
    } // NOLINT(google-explicit-constructor)
    static constexpr Flags fromMask(Underlying mask)
    {
        Flags flags;
        flags.m_mask = mask;
        return flags;
    }

    constexpr bool test(Enum value) const
    {
        const auto bits = static_cast<Underlying>(value);
        return bits != 0 && (m_mask & bits) == bits;
    }
    constexpr Flags& set(Enum value, bool on = true)
    {
        const auto bits = static_cast<Underlying>(value);
        m_mask = on ? static_cast<Underlying>(m_mask | bits) : static_cast<Underlying>(m_mask & ~bits);
        return *this;
    }
    constexpr Underlying mask() const { return m_mask; }

    constexpr Flags operator|(Flags other) const { return fromMask(static_cast<Underlying>(m_mask | other.m_mask)); }
    friend constexpr bool operator==(Flags, Flags) = default;

private:
    Underlying m_mask = 0;
};

} // namespace Utilities
