#pragma once

#include "foundation/check_exception.h"

#include <fmt/format.h>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Utilities {

// A shared or unique pointer that refuses null: construction and copying throw CheckException.
template <class P>
class NotNullablePtr {
public:
    using pointer_type = P;
    using element_type = typename P::element_type;

    NotNullablePtr(P ptr)
        : m_ptr(std::move(ptr))
    {
        check();
    } // NOLINT(google-explicit-constructor)

    template <class Q, class = std::enable_if_t<std::is_constructible_v<P, const Q&>>>
    NotNullablePtr(const NotNullablePtr<Q>& other)
        : m_ptr(other.ptr())
    { // NOLINT
        check();
    }
    template <class Q, class = std::enable_if_t<std::is_constructible_v<P, Q&&>>>
    NotNullablePtr(NotNullablePtr<Q>&& other) noexcept // NOLINT
        : m_ptr(std::move(other).release())
    {
    }

    NotNullablePtr(const NotNullablePtr& other) requires std::is_copy_constructible_v<P> : m_ptr(other.m_ptr) { check(); }
    // Leaves the source holding null; it is not used again.
    NotNullablePtr(NotNullablePtr&& other) noexcept = default;

    NotNullablePtr& operator=(const NotNullablePtr& other) requires std::is_copy_constructible_v<P>
    {
        NotNullablePtr copy(other);
        m_ptr = std::move(copy.m_ptr);
        return *this;
    }
    NotNullablePtr& operator=(NotNullablePtr&& other) noexcept = default;

    auto* operator->() const noexcept { return m_ptr.get(); }
    auto& operator*() const noexcept { return *m_ptr; }
    auto* get() const noexcept { return m_ptr.get(); }
    const P& ptr() const& noexcept { return m_ptr; }
    operator const P&() const& noexcept { return m_ptr; } // NOLINT(google-explicit-constructor)
    P release() && noexcept { return std::move(m_ptr); }

    void check() const
    {
        if (!m_ptr) {
            throw CheckException(fmt::format("[{}]: Not nullable pointer is null", typeid(P).name()));
        }
    }

private:
    P m_ptr;
};

} // namespace Utilities
