#pragma once

#include <array>
#include <memory>
#include <variant>

// The library's own spellings of the standard vocabulary types.
namespace circles {

template <typename... Ts>
using Variant = std::variant<Ts...>;
template <typename T, std::size_t N>
using Array = std::array<T, N>;
template <typename T>
using SPtr = std::shared_ptr<T>;
template <typename T>
using WPtr = std::weak_ptr<T>;
using Monostate = std::monostate;

} // namespace circles
