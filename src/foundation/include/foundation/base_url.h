#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Size functions of the messenger's image server: a picture's base URL plus "&fn=<name>" asks the
// server for that picture at the function's size.
namespace Utilities::BaseUrl {

// Square functions, named by the side of the image they deliver. The order is part of the wire
// contract (note 11 is 288 and 12 is 256).
enum class SqrFunc : std::uint32_t {
    Sqr32 = 0,
    Sqr48 = 1,
    Sqr50 = 2,
    Sqr64 = 3,
    Sqr72 = 4,
    Sqr96 = 5,
    Sqr128 = 6,
    Sqr176 = 7,
    Sqr192 = 8,
    Sqr223 = 9,
    Sqr224 = 10,
    Sqr288 = 11,
    Sqr256 = 12,
    Sqr320 = 13,
    Sqr480 = 14,
    Sqr492 = 15,
    Sqr600 = 16,
    Sqr720 = 17,
};

// Width functions, named by the width of the image they deliver; the height follows the source's
// aspect ratio.
enum class WidthFunc : std::uint32_t {
    W180 = 0,
    W240 = 1,
    W320 = 2,
    W480 = 3,
    W600 = 4,
    W720 = 5,
    W960 = 6,
    W1080 = 7,
    W1280 = 8,
    W1440 = 9,
};

// 0: the source must be at least as wide as the function; anything else allows upscaling.
enum class OversizeHint : std::uint32_t {
    NoOversize = 0,
    AllowOversize = 1,
};

using Size = std::pair<std::size_t, std::size_t>;

SqrFunc getNearSqrFunc(unsigned int size);
std::optional<WidthFunc> getNearWidthFunc(unsigned int width);

Size getSize(SqrFunc func);
std::optional<Size> getSize(WidthFunc func, std::size_t width, std::size_t height, OversizeHint hint);

std::string_view getFuncName(SqrFunc func);
std::string_view getFuncName(WidthFunc func);

std::string getUrl(std::string_view baseUrl, WidthFunc func);
std::string getUrl(std::string_view baseUrl, SqrFunc func);

} // namespace Utilities::BaseUrl
