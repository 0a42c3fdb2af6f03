#pragma once

#include <fmt/format.h>

#include <cstdint>

namespace calls::math::geometry {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace calls::math::geometry

template <>
struct fmt::formatter<calls::math::geometry::Rect> : fmt::formatter<fmt::string_view> {
    template <typename Ctx>
    auto format(const calls::math::geometry::Rect& r, Ctx& ctx) const
    {
        return fmt::format_to(ctx.out(), "Rect{{x:{}, y:{}, w:{}, h:{}}}", r.x, r.y, r.w, r.h);
    }
};

template <>
struct fmt::formatter<calls::math::geometry::Size> : fmt::formatter<fmt::string_view> {
    template <typename Ctx>
    auto format(const calls::math::geometry::Size& s, Ctx& ctx) const
    {
        return fmt::format_to(ctx.out(), "Size{{width:{}, height:{}}}", s.width, s.height);
    }
};
