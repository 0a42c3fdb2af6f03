#include <circles/main_mem/main_memory_buffer.h>

#include <calls/math/math.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace circles {

MainMemoryBufferMeta::MainMemoryBufferMeta(std::size_t bytes)
    : m_bytes(bytes)
{
}

MainMemoryBufferMeta::MainMemoryBufferMeta(std::size_t bytes, std::size_t alignment)
    : m_bytes(bytes)
    , m_alignment(std::max<std::size_t>(alignment, 16))
{
    CALLS_ASSERT(calls::math::isPowerOfTwo(m_alignment));
}

void MainMemoryBufferMeta::setAlignment(std::size_t alignment)
{
    m_alignment = std::max<std::size_t>(alignment, 16);
    CALLS_ASSERT(calls::math::isPowerOfTwo(m_alignment));
}

std::size_t MainMemoryBufferBase::alignment() const
{
    const void* p = data();
    return p ? calls::math::addressAlignment(p) : 16;
}

DefaultMainMemoryBuffer::DefaultMainMemoryBuffer(const MainMemoryBufferMeta& meta)
    : m_meta(meta)
    , m_alignedAllocation(meta.hasExtendedAlignment())
    , m_requestedAlignment(meta.getAlignment())
{
    if (m_alignedAllocation) {
        const std::uint64_t alignment = m_meta.getAlignment();
        const std::uint64_t bytes = alignment * calls::math::divAndRoundUp<std::uint64_t>(m_meta.getBytes(), alignment);
        m_meta.setBytes(bytes);
        m_data = ::operator new[](bytes, std::align_val_t(alignment), std::nothrow);
    } else {
        m_data = new (std::nothrow) unsigned char[m_meta.getBytes()];
    }
    m_meta.setAlignment(m_data ? calls::math::addressAlignment(m_data) : 16);
}

DefaultMainMemoryBuffer::~DefaultMainMemoryBuffer()
{
    if (m_alignedAllocation)
        ::operator delete[](m_data, std::align_val_t(m_requestedAlignment), std::nothrow);
    else
        delete[] static_cast<unsigned char*>(m_data);
}

MainMemoryBufferBase* DefaultMainMemoryAllocator::allocate(const MainMemoryBufferMeta& meta)
{
    auto* buffer = new (std::nothrow) DefaultMainMemoryBuffer(meta);
    if (!buffer)
        return nullptr;
    if (!buffer->data()) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

void DefaultMainMemoryAllocator::deallocate(MainMemoryBufferBase* buffer) { delete buffer; }

} // namespace circles
