#include <circles/main_mem/main_memory_layout.h>

namespace circles::main_mem {

MJPEGContainer allocateMJPEG(MainMemoryPool& pool, std::int32_t bytes)
{
    MJPEGContainer c;
    c.buffer = pool.allocate(MainMemoryBufferMeta(std::size_t(std::max(bytes, 0)), 64));
    if (!c.buffer || !c.buffer->data())
        return c;
    c.begin = static_cast<const unsigned char*>(c.buffer->data());
    c.end = c.begin + std::max(bytes, 0);
    return c;
}

} // namespace circles::main_mem
