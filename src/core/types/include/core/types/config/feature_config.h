#pragma once

// The calls core's feature switches, from which the client tells the calls servers what it can do.

#include <cstdint>
#include <string>

namespace calls {

struct FeatureConfig {
    bool enableSimulcastSW = false;
    bool enableSimulcastHW = false;
    bool enableAudioShare = false;
    bool enableFastScreencastOverRtp = false;
    bool fastScreenShareQualityOnDemand = true;
    std::uint64_t maxVideoTrackSlotCount = 32;
    bool capabilityBit2 = true;
    bool waitForAdminEnabled = false;
    bool capabilityBit6 = false;
    bool capabilityBit8 = false;
    bool capabilityBit10 = false;
    bool capabilityBit15 = false;
    bool p2pRelayAllowed = false;
    // Not announced in the mask.
    bool transparentAudioEnabled = false;
    bool holdEnabled = false;

    // The client capabilities mask of the signaling connect query and the join request. Waiting for
    // the administrator is announced only together with bit 2.
    std::uint64_t toBitmask() const;

    bool operator==(const FeatureConfig&) const = default;
};

// The mask as the servers read it: upper-case hexadecimal, no prefix, no leading zeros.
std::string formatCapabilities(std::uint64_t mask);

} // namespace calls
