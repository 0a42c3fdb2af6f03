#include "core/state/network_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace calls {

double roundTripFactor(double rttSeconds)
{
    const double steps = std::round((rttSeconds - 0.4) / 0.085);
    return steps >= 1 ? std::pow(0.86, steps) : 1.0;
}

double lossFactor(double loss) { return loss > 0 ? std::max(0.0, 1.0 - 7.5 * loss) : 1.0; }

NetworkScoreEstimator::NetworkScoreEstimator(std::optional<std::chrono::nanoseconds> interval)
    : m_interval(interval.value_or(std::chrono::seconds(5)))
    , m_lastEvaluation(Clock::now())
{
}

int NetworkScoreEstimator::update(double rttMs, double loss, Clock::time_point now)
{
    if (now - m_lastEvaluation < m_interval)
        return m_score;
    m_lastLoss = loss;
    m_lastEvaluation = now;
    m_lastRttSeconds = rttMs / 1000.0;
    const auto candidate =
        std::clamp(static_cast<int>(std::round(roundTripFactor(m_lastRttSeconds) * lossFactor(loss) * 100.0)), 1, 100);
    const double base = m_score > 0 ? m_score : 1;
    if (std::abs(candidate - m_score) / base > 0.15)
        m_score = candidate;
    return m_score;
}

} // namespace calls
