#pragma once

// Member-wise equality of the signaling wire records, generated from the same member list that
// drives their JSON form. Single-precision floats (the network status pairs) match within a
// tolerance; doubles and everything else compare exactly.

#include <boost/hana/accessors.hpp>
#include <boost/hana/concept/struct.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace calls::meta {

// One representable step below the single-precision value nearest to 0.001.
inline constexpr float kWireFloatTolerance = 0.00099999993f;

inline bool wireFloatEqual(float a, float b)
{
    return std::fabs(a - b) < kWireFloatTolerance; // false for any NaN
}

template <class T>
bool wireEqual(const T& a, const T& b);

namespace detail {

template <class T>
struct WireEqual {
    static bool equal(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, float>) {
            return wireFloatEqual(a, b);
        } else if constexpr (boost::hana::Struct<T>::value) {
            bool result = true;
            boost::hana::for_each(boost::hana::accessors<T>(), [&](auto&& accessor) {
                if (result) {
                    const auto& getter = boost::hana::second(accessor);
                    result = wireEqual(getter(a), getter(b));
                }
            });
            return result;
        } else {
            return a == b;
        }
    }
};

template <class T>
struct WireEqual<std::optional<T>> {
    static bool equal(const std::optional<T>& a, const std::optional<T>& b)
    {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a || wireEqual(*a, *b);
    }
};

template <class T, class A>
struct WireEqual<std::vector<T, A>> {
    static bool equal(const std::vector<T, A>& a, const std::vector<T, A>& b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!wireEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
};

template <class K, class V, class C, class A>
struct WireEqual<std::map<K, V, C, A>> {
    static bool equal(const std::map<K, V, C, A>& a, const std::map<K, V, C, A>& b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
            if (!wireEqual(left->first, right->first) || !wireEqual(left->second, right->second)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace detail

template <class T>
bool wireEqual(const T& a, const T& b)
{
    return detail::WireEqual<T>::equal(a, b);
}

} // namespace calls::meta

// Declares the equality and inequality of a reflected wire record in the record's namespace; place
// it after the record's BOOST_HANA_ADAPT_STRUCT.
#define CALLS_WIRE_EQUALITY(Type)                                                                                                \
    inline bool operator==(const Type& a, const Type& b) { return ::calls::meta::wireEqual(a, b); }                              \
    inline bool operator!=(const Type& a, const Type& b) { return !(a == b); }
