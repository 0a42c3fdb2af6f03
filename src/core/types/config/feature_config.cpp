#include "core/types/config/feature_config.h"

#include <fmt/format.h>

#include <bitset>

namespace calls {

std::uint64_t FeatureConfig::toBitmask() const
{
    std::bitset<64> bits;
    for (const int always : {0, 1, 3, 4, 5, 14})
        bits.set(always);
    const std::pair<int, bool> switches[] = {
        {2, capabilityBit2},   {17, capabilityBit2 && waitForAdminEnabled},
        {6, capabilityBit6},   {8, capabilityBit8},
        {10, capabilityBit10}, {15, capabilityBit15},
        {16, p2pRelayAllowed}, {18, holdEnabled},
    };
    for (const auto& [bit, on] : switches)
        bits.set(bit, on);
    return bits.to_ullong();
}

std::string formatCapabilities(std::uint64_t mask) { return fmt::format("{:X}", mask); }

} // namespace calls
