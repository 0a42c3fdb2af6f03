#pragma once

#include <fmt/format.h>

#include <cstddef>

namespace circles {

// A request for, or the description of, one block of memory. The alignment is a power of two, at least 16.
class MainMemoryBufferMeta {
public:
    explicit MainMemoryBufferMeta(std::size_t bytes);
    MainMemoryBufferMeta(std::size_t bytes, std::size_t alignment);

    std::size_t getBytes() const { return m_bytes; }
    std::size_t getAlignment() const { return m_alignment; }
    void setBytes(std::size_t bytes) { m_bytes = bytes; }
    void setAlignment(std::size_t alignment);
    bool hasExtendedAlignment() const { return m_alignment > 16; }

private:
    std::size_t m_bytes = 0;
    std::size_t m_alignment = 16;
};

// One block of memory behind an image's planes. Kinds that only keep foreign memory alive may leave
// every accessor at its base version.
class MainMemoryBufferBase {
public:
    virtual ~MainMemoryBufferBase() = default;
    virtual const void* data() const { return nullptr; }
    virtual void* data() { return nullptr; }
    virtual std::size_t size() const { return 0; }
    // The largest power of two dividing the data address; 16 when there is no data.
    virtual std::size_t alignment() const;
};

class MainMemoryAllocatorBase {
public:
    virtual ~MainMemoryAllocatorBase() = default;
    // Owned by the caller; null when the memory cannot be had.
    virtual MainMemoryBufferBase* allocate(const MainMemoryBufferMeta& meta) = 0;
    // Destroys a buffer of this allocator; null is ignored.
    virtual void deallocate(MainMemoryBufferBase* buffer) = 0;
};

class DefaultMainMemoryBuffer final : public MainMemoryBufferBase {
public:
    explicit DefaultMainMemoryBuffer(const MainMemoryBufferMeta& meta);
    ~DefaultMainMemoryBuffer() override;
    DefaultMainMemoryBuffer(const DefaultMainMemoryBuffer&) = delete;
    DefaultMainMemoryBuffer& operator=(const DefaultMainMemoryBuffer&) = delete;

    const void* data() const override { return m_data; }
    void* data() override { return m_data; }
    std::size_t size() const override { return m_meta.getBytes(); }
    std::size_t alignment() const override { return m_meta.getAlignment(); }

private:
    MainMemoryBufferMeta m_meta;
    void* m_data = nullptr;
    bool m_alignedAllocation = false;
    // The aligned release routine must be given the alignment the block was asked for.
    std::size_t m_requestedAlignment = 16;
};

class DefaultMainMemoryAllocator final : public MainMemoryAllocatorBase {
public:
    MainMemoryBufferBase* allocate(const MainMemoryBufferMeta& meta) override;
    void deallocate(MainMemoryBufferBase* buffer) override;
};

} // namespace circles

template <>
struct fmt::formatter<circles::MainMemoryBufferMeta> : fmt::formatter<fmt::string_view> {
    template <typename Ctx>
    auto format(const circles::MainMemoryBufferMeta& m, Ctx& ctx) const
    {
        return fmt::format_to(ctx.out(), "bytes={}, alignas={}", m.getBytes(), m.getAlignment());
    }
};

template <>
struct fmt::formatter<circles::MainMemoryBufferBase> : fmt::formatter<fmt::string_view> {
    template <typename Ctx>
    auto format(const circles::MainMemoryBufferBase& b, Ctx& ctx) const
    {
        return fmt::format_to(ctx.out(), "bytes={}, alignment={}", b.size(), b.alignment());
    }
};
