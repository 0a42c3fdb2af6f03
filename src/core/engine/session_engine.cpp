#include "core/engine/session_engine.h"

#include "circles/main_mem/main_memory_pool.h"

#include <bitset>
#include <sstream>

namespace calls::engine_detail {

std::shared_ptr<circles::MainMemoryPool> defaultMemoryPool() { return circles::getDefaultMainMemoryPool(); }

std::string addressText(const void* engine)
{
    std::ostringstream out;
    out << engine;
    return out.str();
}

std::optional<std::int64_t> peerIdOf(const std_utils::URL& endpoint)
{
    const auto text = endpoint.getQueryParam("peerId");
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc{} || at != end)
        return std::nullopt;
    return value;
}

std::string processMaskText()
{
    // The affinity mask is not read on this platform: it stays empty and the process's affinity
    // is left as it is.
    constexpr std::size_t kBits = 64;
    return "0[" + std::to_string(kBits - 1) + "]" + std::string(kBits, '0');
}

} // namespace calls::engine_detail
