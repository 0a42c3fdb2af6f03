#pragma once

#include <circles/main_mem/main_memory_buffer.h>

#include <cstdint>
#include <string_view>

namespace circles {

struct CompatibilityResult {
    bool compatible = false;
    std::string_view reason; // empty when compatible
};

// How large the pool makes a new buffer for a request, and whether a pooled buffer may serve one.
class MainMemoryPoolPolicyBase {
public:
    virtual ~MainMemoryPoolPolicyBase() = default;
    virtual CompatibilityResult isCompatible(const MainMemoryBufferBase& available,
                                             const MainMemoryBufferMeta& requested) const = 0;
    virtual MainMemoryBufferMeta getAllocationMeta(const MainMemoryBufferMeta& requested) const = 0;

    // Large enough and aligned enough.
    static CompatibilityResult checkSizeAndAlignment(const MainMemoryBufferBase& available,
                                                     const MainMemoryBufferMeta& requested);
};

// New buffers in size classes that fill pages (allocator header included); a pooled buffer serves a
// request when it is below the next class up.
class PageSizeMainMemoryPoolPolicy final : public MainMemoryPoolPolicyBase {
public:
    CompatibilityResult isCompatible(const MainMemoryBufferBase& available, const MainMemoryBufferMeta& requested) const override;
    MainMemoryBufferMeta getAllocationMeta(const MainMemoryBufferMeta& requested) const override;

    static std::uint64_t roundToSizeClass(std::uint64_t n);
};

// New buffers as requested; a pooled buffer serves a request when it is below twice its size.
class X2SizeMainMemoryPoolPolicy final : public MainMemoryPoolPolicyBase {
public:
    CompatibilityResult isCompatible(const MainMemoryBufferBase& available, const MainMemoryBufferMeta& requested) const override;
    MainMemoryBufferMeta getAllocationMeta(const MainMemoryBufferMeta& requested) const override;
};

} // namespace circles
