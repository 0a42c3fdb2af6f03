#include "foundation/platform_values.h"

// First: it sets up RapidJSON the way cereal needs it.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <vector>

#include "foundation/json_body.h"
#include "foundation/struct_cerealization_error.h"

namespace calls::signaling {
namespace {

constexpr std::array<std::string_view, 6> kPlatformNames{
    "UNKNOWN", "WINDOWS_X86_64", "LINUX_X86_64", "MACOS_X86_64", "MACOS_ARM", "DEFAULT",
};

} // namespace

std::string_view runtimePlatformName(RuntimePlatform platform)
{
    const auto index = static_cast<std::size_t>(platform);
    return index < kPlatformNames.size() ? kPlatformNames[index] : std::string_view{};
}

RuntimePlatform runtimePlatformFromString(std::string_view name)
{
    // "UNKNOWN" is deliberately not in the table: it reads like any unknown text.
    static const std::unordered_map<std::string_view, RuntimePlatform> table = [] {
        std::unordered_map<std::string_view, RuntimePlatform> result;
        for (std::size_t i = 1; i < kPlatformNames.size(); ++i) {
            result.emplace(kPlatformNames[i], static_cast<RuntimePlatform>(i));
        }
        return result;
    }();
    const auto it = table.find(name);
    return it == table.end() ? RuntimePlatform::UNKNOWN : it->second;
}

} // namespace calls::signaling

namespace {

using calls::StructCerealizationError;
using calls::signaling::RuntimePlatform;

// Platforms in the order in which reports list them.
constexpr std::array<RuntimePlatform, 5> kReportedPlatforms{
    RuntimePlatform::WINDOWS_X86_64, RuntimePlatform::LINUX_X86_64, RuntimePlatform::MACOS_X86_64,
    RuntimePlatform::MACOS_ARM,      RuntimePlatform::DEFAULT,
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

PlatformValues readValues(const rapidjson::Value& root)
{
    // A root that is not an object has no "values" either.
    if (!root.IsObject() || root.FindMember("values") == root.MemberEnd()) {
        throw StructCerealizationError("JSON Parsing failed - provided NVP (values) not found");
    }
    const auto valuesMember = root.FindMember("values");
    const auto& values = valuesMember->value;
    if (!values.IsObject() || values.MemberCount() == 0) {
        throw StructCerealizationError("JSON Parsing error - not an unordered map");
    }
    PlatformValues result;
    for (const auto& member : values.GetObject()) {
        if (!member.value.IsString()) {
            throw StructCerealizationError("JSON Parsing error - platform value is not a string");
        }
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        // The first member of a platform wins.
        result.values.try_emplace(calls::signaling::runtimePlatformFromString(name), member.value.GetString(),
                                  member.value.GetStringLength());
    }
    return result;
}

template <typename Writer>
std::string writeValues(const PlatformValues& values, rapidjson::StringBuffer& buffer, Writer& writer)
{
    bool ok = writer.StartObject();
    ok = ok && writer.Key("values");
    ok = ok && writer.StartObject();
    for (const auto& [platform, text] : values.values) {
        const auto name = calls::signaling::runtimePlatformName(platform);
        ok = ok && writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        ok = ok && writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    ok = ok && writer.EndObject();
    ok = ok && writer.EndObject();
    if (!ok) {
        throw StructCerealizationError("JSON Saving error - writer failed");
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

PlatformValues PlatformValues::fromJson(std::string_view text)
{
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    rapidjson::Document document;
    try {
        document.Parse(text.data(), text.size());
    } catch (const cereal::Exception& error) {
        throw StructCerealizationError(error);
    }
    if (document.HasParseError()) {
        // What does not parse reads as an empty document.
        document.SetNull();
    }
    return readValues(document);
}

std::pair<bool, std::string> PlatformValues::parse(const std::string& text)
{
    calls::JsonBody body;
    try {
        body.parse(text);
    } catch (const calls::JsonParseError& error) {
        std::string report = "Provided input is invalid:\n";
        try {
            const auto [line, underline] = calls::getContextUnderlined(text, error.offset(), 40);
            report.append(line).append("\n").append(underline).append("\n");
        } catch (...) {
            // An offset the parser cannot have produced; the report keeps its first line.
        }
        return {false, std::move(report)};
    } catch (...) {
        return {false, "Provided input is invalid:\n"};
    }

    PlatformValues values;
    try {
        values = readValues(body.document);
    } catch (const StructCerealizationError& error) {
        return {false, std::string("Object deserialization has failed: ") + error.what() + "\n "};
    } catch (...) {
        return {false, "Object deserialization has failed\n"};
    }

    std::string report = "Config values by platform: \n";
    std::vector<RuntimePlatform> missing;
    for (const auto platform : kReportedPlatforms) {
        const auto it = values.values.find(platform);
        if (it == values.values.end()) {
            missing.push_back(platform);
            continue;
        }
        report.append(calls::signaling::runtimePlatformName(platform)).append(":\n\t").append(it->second).append("\n");
    }
    if (missing.empty() || values.values.contains(RuntimePlatform::DEFAULT)) {
        return {true, std::move(report)};
    }
    report.append("Default platform section is missing and the following platforms are not covered:\n");
    for (const auto platform : missing) {
        report.append(" - ").append(calls::signaling::runtimePlatformName(platform)).append("\n");
    }
    return {false, std::move(report)};
}

std::string PlatformValues::currentPlatformValue(const std::string& text)
{
    const auto values = fromJson(text).values;
    if (const auto it = values.find(calls::signaling::kRunningPlatform); it != values.end()) {
        return it->second;
    }
    if (const auto it = values.find(RuntimePlatform::DEFAULT); it != values.end()) {
        return it->second;
    }
    return {};
}

std::string PlatformValues::toJson(const PlatformValues& values, bool pretty)
{
    try {
        rapidjson::StringBuffer buffer;
        if (pretty) {
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            return writeValues(values, buffer, writer);
        }
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        return writeValues(values, buffer, writer);
    } catch (const StructCerealizationError&) {
        throw;
    } catch (const cereal::Exception& error) {
        throw StructCerealizationError(error);
    }
}

std::string PlatformValues::defaultJson()
{
    PlatformValues values;
    for (const auto platform : kReportedPlatforms) {
        values.values.emplace(platform, std::string{});
    }
    return toJson(values, false);
}
