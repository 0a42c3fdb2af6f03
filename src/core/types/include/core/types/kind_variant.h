#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace calls {

// The common form of a key or identifier: nothing, or one of its internal, external and third kinds.
template <class Internal, class External, class Rurud>
struct KindVariant : std::variant<std::monostate, Internal, External, Rurud> {
    using Base = std::variant<std::monostate, Internal, External, Rurud>;
    using Base::Base;

    const Base& asVariant() const { return *this; }
    bool isEmpty() const { return this->index() == 0; }
    bool isInternal() const { return this->index() == 1; }
    bool isExternal() const { return this->index() == 2; }
    bool isRurud() const { return this->index() == 3; }

    friend bool operator==(const KindVariant& a, const KindVariant& b) { return a.asVariant() == b.asVariant(); }
};

// `onHeld` applied to the held kind, or `onEmpty` when the common form holds nothing.
template <class Result, class Internal, class External, class Rurud, class OnHeld>
Result visitHeld(const KindVariant<Internal, External, Rurud>& value, Result onEmpty, OnHeld&& onHeld)
{
    return std::visit(
        [&](const auto& held) -> Result {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return onEmpty;
            } else {
                return onHeld(held);
            }
        },
        value.asVariant());
}

} // namespace calls
