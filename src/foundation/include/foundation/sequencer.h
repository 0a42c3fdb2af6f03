#pragma once

#include <limits>

namespace Utilities {

// A counter that hands out the next value on each generate(); past the largest value of T it goes
// on at Wrap (at the smallest value of T when Wrap is the largest). Tag only tells sequences apart.
template <class T, class Tag, T Wrap>
class Sequencer {
public:
    explicit Sequencer(T start = T{})
        : m_value(start)
    {
    }

    T generate()
    {
        if (m_value == std::numeric_limits<T>::max()) {
            m_value = Wrap == std::numeric_limits<T>::max() ? std::numeric_limits<T>::min() : Wrap;
        } else {
            ++m_value;
        }
        return m_value;
    }

    T value() const { return m_value; }

private:
    T m_value;
};

} // namespace Utilities
