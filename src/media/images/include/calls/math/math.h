#pragma once

#include <foundation/assert.h>

#include <concepts>
#include <cstdint>
#include <type_traits>

// Integer helpers of the image code: rounding to grids and power-of-two sizes.
namespace calls::math {

template <std::integral T>
constexpr bool isPowerOfTwo(T n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// (n + d - 1) / d; a negative n or a non-positive d is a caller's fault, reported and computed anyway.
template <std::integral T>
inline void checkDivisionArguments(T n, T d, const boost::source_location& location)
{
    bool negative = false;
    if constexpr (std::is_signed_v<T>)
        negative = n < 0;
    if (negative || d <= 0) [[unlikely]]
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "n >= 0 && d > 0", location, std_utils::defaultAssertHandler,
                                nullptr);
}

template <std::integral T>
inline T divAndRoundUp(T n, T d)
{
    checkDivisionArguments(n, d, BOOST_CURRENT_LOCATION);
    if (d <= 0)
        return n; // reported above; dividing would trap
    return (n + d - 1) / d;
}

// n / d rounded to nearest, halves up.
template <std::integral T>
inline T divAndRound(T n, T d)
{
    checkDivisionArguments(n, d, BOOST_CURRENT_LOCATION);
    if (d <= 0)
        return n;
    return (n + d / 2) / d;
}

// The smallest power of two not below n; 0 is reported and answered with 1.
inline std::uint64_t roundUpToPowerOfTwo(std::uint64_t n)
{
    CALLS_ASSERT(n > 0);
    std::uint64_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The lowest set bit of an address: the largest power of two that divides it.
inline std::uint64_t addressAlignment(const void* p)
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return a & (~a + 1);
}

} // namespace calls::math
