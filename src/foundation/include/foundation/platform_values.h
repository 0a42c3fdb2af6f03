#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace calls::signaling {

// The desktop platforms that a per-platform configuration value can name. The text names equal
// the enumerator names.
enum class RuntimePlatform {
    UNKNOWN = 0,
    WINDOWS_X86_64 = 1,
    LINUX_X86_64 = 2,
    MACOS_X86_64 = 3,
    MACOS_ARM = 4,
    DEFAULT = 5,
};

// The platform this build runs on.
inline constexpr RuntimePlatform kRunningPlatform = RuntimePlatform::LINUX_X86_64;

// The platform of that exact name (case-sensitive); UNKNOWN for any other text.
RuntimePlatform runtimePlatformFromString(std::string_view name);
// The enumerator's name; an empty text for a value outside the enumeration.
std::string_view runtimePlatformName(RuntimePlatform platform);

} // namespace calls::signaling

// One configuration text per desktop platform, with "DEFAULT" as the fallback. JSON form:
// {"values": {"LINUX_X86_64": "...", "DEFAULT": "..."}}.
struct PlatformValues {
    std::unordered_map<calls::signaling::RuntimePlatform, std::string> values;

    // Throws calls::StructCerealizationError when "values" is missing or is not a non-empty object.
    static PlatformValues fromJson(std::string_view text);
    // Validates the text; the second member is a readable report (also on success). Never throws.
    static std::pair<bool, std::string> parse(const std::string& text);
    // The running platform's text, else the "DEFAULT" text, else empty. Throws like fromJson.
    static std::string currentPlatformValue(const std::string& text);
    // Throws calls::StructCerealizationError when the writer fails.
    static std::string toJson(const PlatformValues& values, bool pretty);
    // Compact JSON of the five named platforms, each with an empty text.
    static std::string defaultJson();
};
