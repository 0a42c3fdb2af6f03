#pragma once

#include "foundation/assert.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace std_utils::stats {

// Exponential moving average of a series of samples; the first sample is taken as it is.
template <class X>
class ExpMovingAverageTracker {
    static_assert(std::is_floating_point_v<X>);

public:
    explicit ExpMovingAverageTracker(X w)
        : m_weight(clampWeight(w))
        , m_complement(X{1} - m_weight)
    {
        CALLS_ASSERT_MSG((w >= X{0}) && (w <= X{1}), "Weight should be in a range (0,1)");
    }

    void update(X sample)
    {
        m_average = m_count == 0 ? sample : m_complement * m_average + m_weight * sample;
        ++m_count;
    }

    void reset()
    {
        m_average = X{0};
        m_count = 0;
    }

    std::optional<X> getAverage() const
    {
        if (m_count == 0)
            return std::nullopt;
        return m_average;
    }

private:
    static X clampWeight(X w)
    {
        // A weight that is not a number would turn every average into one; it keeps the first sample.
        if (std::isnan(w) || w < X{0})
            return X{0};
        if (w > X{1})
            return X{1};
        return w;
    }

    X m_weight;
    X m_complement;
    X m_average = X{0};
    std::uint64_t m_count = 0;
};

} // namespace std_utils::stats
