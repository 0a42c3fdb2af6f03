#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calls::codecs {

enum class Codec : std::int32_t { VP8 = 0, VP9 = 1, H264 = 2 };

// Which family of video encoders the codec factories offer.
enum class CodecProvider : std::int32_t { Native = 0, Default = 1, Hardware = 2 };

struct CodecProviderPermissions {
    bool native = false;
    bool hardware = false;
};

using BackendPriority = std::int32_t;

struct BackendPriorityEntry {
    std::string name;             // as written in the map text
    BackendPriority priority = 0; // larger is preferred

    friend bool operator==(const BackendPriorityEntry& a, const BackendPriorityEntry& b)
    {
        return a.priority == b.priority && a.name == b.name;
    }
};

using BackendPriorityMap = std::unordered_map<Codec, std::vector<BackendPriorityEntry>>;

struct HardwareCodecPriorityMap {
    CodecProvider provider = CodecProvider::Default;
    BackendPriorityMap priorities;
    std::optional<std::int32_t> preferHwFrames;
    std::string options;
    // One line per malformed item, each ending in a line break; empty when well formed.
    std::string errors;

    bool isUsable() const { return provider != CodecProvider::Hardware || !priorities.empty(); }
};

std::string_view toCodecName(Codec codec);
// "VP8" and "VP9" in any case; every other text is H264.
Codec codecFromName(std::string_view name);

std::string_view toCodecProviderName(CodecProvider provider);
// Case-insensitive; the empty text is Default, an unknown one none.
std::optional<CodecProvider> parseCodecProvider(std::string_view text);
std::optional<CodecProvider> restrictCodecProvider(std::optional<CodecProvider> provider,
                                                   const CodecProviderPermissions& permissions);

struct BackendPriorities {
    BackendPriorityMap priorities;
    std::string errors;
};
// "codec:name#name;codec:name": the first name of an item gets the highest priority.
BackendPriorities parseBackendPriorities(std::string_view text);
// "provider=" followed by the back-end priorities; never throws, problems go to `errors`.
HardwareCodecPriorityMap parseHardwareCodecPriorityMap(std::string_view text);

} // namespace calls::codecs
