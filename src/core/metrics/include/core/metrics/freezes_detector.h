#pragma once

// Freezes of a received screen-sharing stream from its frame times: a gap between two frames counts
// as a freeze when it is longer than three times, and longer than 150 ms plus, the mean gap over the
// preceding frames.

#include "foundation/assert.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace calls::metrics::freezes_detector {

using TimePt = std::chrono::steady_clock::time_point;
using TimeDuration = std::chrono::milliseconds;

// Truncated to whole milliseconds; out of order is reported and gives the negative difference.
inline TimeDuration calcDuration(TimePt start, TimePt end)
{
    CALLS_ASSERT(end >= start);
    return std::chrono::duration_cast<TimeDuration>(end - start);
}

// A view over the frame times of one stream: examines the frames from `nextFrame` on, each against
// the mean gap of the `maxPrevFrames` frames before it (frames carried over from the previous period
// serve as that history).
template <class TimeContainer, std::size_t maxPrevFrames>
class FreezesDetector {
    static_assert(maxPrevFrames >= 2, "the mean needs at least one gap");

public:
    // `nextFrame` must be at least `maxPrevFrames`.
    FreezesDetector(const TimeContainer& frames, std::size_t nextFrame)
        : m_frames(frames)
        , m_nextFrame(nextFrame)
        , m_avgIntervalFrom(nextFrame - maxPrevFrames)
        , m_avgIntervalTo(nextFrame - 1)
    {
    }

    // The number of freezes and their total length.
    std::pair<std::int32_t, TimeDuration> countFreezes()
    {
        std::int32_t count = 0;
        TimeDuration total{0};
        for (; m_nextFrame < m_frames.size(); ++m_nextFrame) {
            const auto gap = calcDuration(m_frames[m_nextFrame - 1], m_frames[m_nextFrame]);
            const auto average = calcDuration(m_frames[m_avgIntervalFrom], m_frames[m_avgIntervalTo]) /
                static_cast<TimeDuration::rep>(m_avgIntervalTo - m_avgIntervalFrom);
            const auto threshold = std::max(3 * average, average + TimeDuration(150));
            if (gap > threshold) {
                ++count;
                total += gap;
            }
            shiftIntervalRight();
        }
        return {count, total};
    }

    void shiftIntervalRight()
    {
        CALLS_ASSERT(m_avgIntervalTo > m_avgIntervalFrom);
        ++m_avgIntervalFrom;
        ++m_avgIntervalTo;
    }

private:
    const TimeContainer& m_frames;
    std::size_t m_nextFrame;
    std::size_t m_avgIntervalFrom;
    std::size_t m_avgIntervalTo;
};

} // namespace calls::metrics::freezes_detector
