#include <circles/main_mem/main_memory_pool_policy.h>

#include <calls/math/math.h>

namespace circles {

namespace {
constexpr std::string_view tooBig = "available size is too big";
// Page size and the allocator's bookkeeping in front of each block.
constexpr std::uint64_t pageBytes = 4096;
constexpr std::uint64_t headerBytes = 24;
} // namespace

CompatibilityResult MainMemoryPoolPolicyBase::checkSizeAndAlignment(const MainMemoryBufferBase& available,
                                                                    const MainMemoryBufferMeta& requested)
{
    const MainMemoryBufferMeta availableMeta(available.size(), available.alignment());
    if (availableMeta.getBytes() < requested.getBytes())
        return {false, "available size is too small"};
    if (requested.getAlignment() > 1 && availableMeta.getAlignment() % requested.getAlignment() != 0)
        return {false, "available alignment is not compatible"};
    return {true, {}};
}

std::uint64_t PageSizeMainMemoryPoolPolicy::roundToSizeClass(std::uint64_t n)
{
    if (n == 0) {
        calls::math::roundUpToPowerOfTwo(n); // reports the empty request
        return 8;
    }
    if (n < 40)
        return (n + 7) / 8 * 8;
    if (n + headerBytes <= pageBytes)
        return calls::math::roundUpToPowerOfTwo(n + headerBytes) - headerBytes;
    return (n + headerBytes + pageBytes - 1) / pageBytes * pageBytes - headerBytes;
}

CompatibilityResult PageSizeMainMemoryPoolPolicy::isCompatible(const MainMemoryBufferBase& available,
                                                               const MainMemoryBufferMeta& requested) const
{
    if (auto result = checkSizeAndAlignment(available, requested); !result.compatible)
        return result;
    const std::uint64_t nextClass = roundToSizeClass(roundToSizeClass(requested.getBytes()) + 1);
    if (available.size() >= nextClass)
        return {false, tooBig};
    return {true, {}};
}

MainMemoryBufferMeta PageSizeMainMemoryPoolPolicy::getAllocationMeta(const MainMemoryBufferMeta& requested) const
{
    return MainMemoryBufferMeta(roundToSizeClass(requested.getBytes()), requested.getAlignment());
}

CompatibilityResult X2SizeMainMemoryPoolPolicy::isCompatible(const MainMemoryBufferBase& available,
                                                             const MainMemoryBufferMeta& requested) const
{
    if (auto result = checkSizeAndAlignment(available, requested); !result.compatible)
        return result;
    if (available.size() >= 2 * requested.getBytes())
        return {false, tooBig};
    return {true, {}};
}

MainMemoryBufferMeta X2SizeMainMemoryPoolPolicy::getAllocationMeta(const MainMemoryBufferMeta& requested) const
{
    return requested;
}

} // namespace circles
