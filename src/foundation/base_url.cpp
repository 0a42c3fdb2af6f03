#include "foundation/base_url.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <gsl/narrow>
#include <map>

#include "platform/logger.h"

namespace Utilities::BaseUrl {
namespace {

constexpr const char* kSourceFile = "orvane_components/utils/utilities/src/base_url";

// A size function's name and the size in pixels (side or width) of the image it delivers.
struct FuncEntry {
    std::string_view name;
    std::uint32_t pixels;
};

constexpr std::array<FuncEntry, 18> kSqrFuncs{{
    {"sqr_32", 32},
    {"sqr_48", 48},
    {"sqr_50", 50},
    {"sqr_64", 64},
    {"sqr_72", 72},
    {"sqr_96", 96},
    {"sqr_128", 128},
    {"sqr_176", 176},
    {"sqr_192", 192},
    {"sqr_223", 223},
    {"sqr_224", 224},
    {"sqr_288", 288},
    {"sqr_256", 256},
    {"sqr_320", 320},
    {"sqr_480", 480},
    {"sqr_492", 492},
    {"sqr_600", 600},
    {"sqr_720", 720},
}};

constexpr std::array<FuncEntry, 10> kWidthFuncs{{
    {"w_180", 180},
    {"w_240", 240},
    {"w_320", 320},
    {"w_480", 480},
    {"w_600", 600},
    {"w_720", 720},
    {"w_960", 960},
    {"w_1080", 1080},
    {"w_1280", 1280},
    {"w_1440", 1440},
}};

// Pixel sizes to functions, built once on first use (static initialisation is thread-safe).
template <typename Func, std::size_t N>
const std::map<std::uint32_t, Func>& bySize(const std::array<FuncEntry, N>& entries)
{
    static const std::map<std::uint32_t, Func> table = [&entries] {
        std::map<std::uint32_t, Func> result;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            result.emplace(entries[i].pixels, static_cast<Func>(i));
        }
        return result;
    }();
    return table;
}

void logInvalidFunc(Logger::Severity severity, std::string_view category, std::uint32_t value, int line, const char* function)
{
    if (Logger::needWriteSeverity(severity)) {
        Logger::writeMessage(severity, category, fmt::format("Invalid func {}", value), kSourceFile, line, function);
    }
}

} // namespace

SqrFunc getNearSqrFunc(unsigned int size)
{
    const auto& table = bySize<SqrFunc>(kSqrFuncs);
    const auto it = table.lower_bound(size);
    return it == table.end() ? SqrFunc::Sqr720 : it->second;
}

std::optional<WidthFunc> getNearWidthFunc(unsigned int width)
{
    const auto& table = bySize<WidthFunc>(kWidthFuncs);
    const auto it = table.lower_bound(width);
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

Size getSize(SqrFunc func)
{
    const auto index = static_cast<std::uint32_t>(func);
    if (index >= kSqrFuncs.size()) {
        return {0, 0};
    }
    return {kSqrFuncs[index].pixels, kSqrFuncs[index].pixels};
}

std::optional<Size> getSize(WidthFunc func, std::size_t width, std::size_t height, OversizeHint hint)
{
    const auto index = static_cast<std::uint32_t>(func);
    if (index >= kWidthFuncs.size()) {
        logInvalidFunc(Logger::Severity::Warning, "Api::Orvane::Types::BaseUrl::getSize", index, 186, "operator()");
        return std::nullopt;
    }
    const std::size_t funcWidth = kWidthFuncs[index].pixels;
    if (hint == OversizeHint::NoOversize && width < funcWidth) {
        return std::nullopt;
    }
    if (width == 0) {
        return Size{funcWidth, height};
    }
    const double scaled = std::round(static_cast<double>(height) * static_cast<double>(funcWidth) / static_cast<double>(width));
    return Size{funcWidth, gsl::narrow<std::size_t>(scaled)};
}

std::string_view getFuncName(SqrFunc func)
{
    const auto index = static_cast<std::uint32_t>(func);
    if (index >= kSqrFuncs.size()) {
        logInvalidFunc(Logger::Severity::Error, "SqrFunc", index, 53, "getFuncName");
        return {};
    }
    return kSqrFuncs[index].name;
}

std::string_view getFuncName(WidthFunc func)
{
    const auto index = static_cast<std::uint32_t>(func);
    if (index >= kWidthFuncs.size()) {
        logInvalidFunc(Logger::Severity::Error, "WidthFunc", index, 82, "getFuncName");
        return {};
    }
    return kWidthFuncs[index].name;
}

std::string getUrl(std::string_view baseUrl, WidthFunc func) { return fmt::format("{}&fn={}", baseUrl, getFuncName(func)); }

std::string getUrl(std::string_view baseUrl, SqrFunc func) { return fmt::format("{}&fn={}", baseUrl, getFuncName(func)); }

} // namespace Utilities::BaseUrl
