#pragma once

#include <utility>
#include <variant>

namespace circles {

// A value, or the code that says why there is none.
template <typename T, typename E>
class Result {
public:
    Result(T value)
        : m_var(std::in_place_index<0>, std::move(value))
    {
    }
    static Result fromError(E error) { return Result(std::in_place_index<1>, error); }

    bool hasValue() const { return m_var.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    T& value() { return std::get<0>(m_var); }
    const T& value() const { return std::get<0>(m_var); }
    E error() const { return std::get<1>(m_var); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V&& v)
        : m_var(index, std::forward<V>(v))
    {
    }
    std::variant<T, E> m_var;
};

} // namespace circles
