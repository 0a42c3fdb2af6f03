#include <circles/main_mem/main_memory_buffer.h>
#include <circles/main_mem/main_memory_pool_policy.h>

#include "log_capture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace circles;

namespace {

// A buffer kind that reports what the test asks it to.
class FixedBuffer : public MainMemoryBufferBase {
public:
    FixedBuffer(std::size_t size, std::uintptr_t address)
        : m_size(size)
        , m_address(address)
    {
    }
    const void* data() const override { return reinterpret_cast<const void*>(m_address); }
    std::size_t size() const override { return m_size; }

private:
    std::size_t m_size;
    std::uintptr_t m_address;
};

class BareBuffer : public MainMemoryBufferBase {};

} // namespace

TEST(MainMemoryBuffer, MetaKeepsAlignmentAtLeastSixteen)
{
    LogCapture log;
    log.clear();
    EXPECT_EQ(MainMemoryBufferMeta(10).getAlignment(), 16u);
    EXPECT_EQ(MainMemoryBufferMeta(10, 8).getAlignment(), 16u);
    EXPECT_EQ(MainMemoryBufferMeta(10, 64).getAlignment(), 64u);
    EXPECT_TRUE(log.text().empty());
    const MainMemoryBufferMeta odd(10, 48);
    EXPECT_EQ(odd.getAlignment(), 48u);
    EXPECT_NE(log.text().find("calls::math::isPowerOfTwo(m_alignment)"), std::string::npos);
    EXPECT_EQ(fmt::format("{}", MainMemoryBufferMeta(100, 64)), "bytes=100, alignas=64");
}

TEST(MainMemoryBuffer, ExtendedAlignmentRoundsTheSize)
{
    DefaultMainMemoryAllocator allocator;
    MainMemoryBufferBase* aligned = allocator.allocate(MainMemoryBufferMeta(100, 64));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->size(), 128u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned->data()) % 64, 0u);
    EXPECT_GE(aligned->alignment(), 64u);
    allocator.deallocate(aligned);

    MainMemoryBufferBase* plain = allocator.allocate(MainMemoryBufferMeta(100));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->size(), 100u);
    EXPECT_EQ(plain->alignment(), std::size_t(1) << __builtin_ctzll(reinterpret_cast<std::uintptr_t>(plain->data())));
    allocator.deallocate(plain);
    allocator.deallocate(nullptr);

    // Page-aligned memory reports its real alignment.
    DefaultMainMemoryBuffer page(MainMemoryBufferMeta(8192, 4096));
    EXPECT_GE(page.alignment(), 4096u);
}

TEST(MainMemoryBuffer, UnobtainableMemoryGivesNoBuffer)
{
    DefaultMainMemoryAllocator allocator;
    EXPECT_EQ(allocator.allocate(MainMemoryBufferMeta(std::size_t(1) << 62)), nullptr);
    EXPECT_EQ(allocator.allocate(MainMemoryBufferMeta(std::size_t(1) << 62, 64)), nullptr);
}

TEST(MainMemoryBuffer, BaseVersionsReportNoMemory)
{
    BareBuffer bare;
    EXPECT_EQ(std::as_const(bare).data(), nullptr);
    EXPECT_EQ(bare.size(), 0u);
    EXPECT_EQ(bare.alignment(), 16u);
    EXPECT_EQ(fmt::format("{}", static_cast<const MainMemoryBufferBase&>(bare)), "bytes=0, alignment=16");
}

TEST(PoolPolicy, PageSizeClasses)
{
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> classes{
        {1, 8},       {9, 16},      {39, 40},     {40, 40},     {41, 104},      {105, 232},
        {2025, 4072}, {4072, 4072}, {4073, 8168}, {4096, 8168}, {65536, 69608}, {3110400, 3112936}};
    for (const auto& [n, expected] : classes)
        EXPECT_EQ(PageSizeMainMemoryPoolPolicy::roundToSizeClass(n), expected) << n;

    LogCapture log;
    EXPECT_EQ(PageSizeMainMemoryPoolPolicy::roundToSizeClass(0), 8u);
    EXPECT_NE(log.text().find("n > 0"), std::string::npos);
}

TEST(PoolPolicy, Compatibility)
{
    const PageSizeMainMemoryPoolPolicy page;
    const X2SizeMainMemoryPoolPolicy x2;
    const std::uintptr_t at64 = 0x10000 + 64;
    struct Case {
        const MainMemoryPoolPolicyBase& policy;
        std::size_t available;
        std::uintptr_t address;
        MainMemoryBufferMeta requested;
        std::string_view reason; // empty: compatible
    };
    const std::vector<Case> cases{
        {page, 103, at64, MainMemoryBufferMeta(40), ""},
        {page, 104, at64, MainMemoryBufferMeta(40), "available size is too big"},
        {x2, 199, at64, MainMemoryBufferMeta(100), ""},
        {x2, 200, at64, MainMemoryBufferMeta(100), "available size is too big"},
        {page, 99, at64, MainMemoryBufferMeta(100), "available size is too small"},
        {x2, 99, at64, MainMemoryBufferMeta(100), "available size is too small"},
        {page, 100, 0x10000 + 32, MainMemoryBufferMeta(100, 64), "available alignment is not compatible"},
        {page, 100, 0x10000 + 8, MainMemoryBufferMeta(100, 16), ""},
        {page, 3117031, at64, MainMemoryBufferMeta(3110400, 64), ""},
        {page, 3117032, at64, MainMemoryBufferMeta(3110400, 64), "available size is too big"},
    };
    for (const auto& c : cases) {
        const FixedBuffer buffer(c.available, c.address);
        const auto result = c.policy.isCompatible(buffer, c.requested);
        EXPECT_EQ(result.compatible, c.reason.empty()) << c.available << " for " << c.requested.getBytes();
        EXPECT_EQ(result.reason, c.reason) << c.available << " for " << c.requested.getBytes();
    }
    EXPECT_EQ(page.getAllocationMeta(MainMemoryBufferMeta(3110400, 64)).getBytes(), 3112936u);
    EXPECT_EQ(page.getAllocationMeta(MainMemoryBufferMeta(3110400, 64)).getAlignment(), 64u);
    EXPECT_EQ(x2.getAllocationMeta(MainMemoryBufferMeta(100)).getBytes(), 100u);
}
