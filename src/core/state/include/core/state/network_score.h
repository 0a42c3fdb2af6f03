#pragma once

// The network score of a peer-to-peer call: the worst round-trip time and loss of the participants
// turned into 1..100. It is evaluated at most once per interval and changes only by more than 15 %,
// so that a noisy measurement does not make the indicator flicker.

#include <chrono>
#include <cstdint>
#include <optional>

namespace calls {

// 0.86 for every 85 ms above 442.5 ms of round-trip time, else 1.
double roundTripFactor(double rttSeconds);
// 1 - 7.5 x loss, not below 0; 1 without loss.
double lossFactor(double loss);

class NetworkScoreEstimator {
public:
    using Clock = std::chrono::steady_clock;

    explicit NetworkScoreEstimator(std::optional<std::chrono::nanoseconds> interval = std::nullopt);

    // Round-trip time in milliseconds, loss as a fraction; the published score.
    int update(double rttMs, double loss) { return update(rttMs, loss, Clock::now()); }
    int update(double rttMs, double loss, Clock::time_point now);
    int score() const { return m_score; }

private:
    std::chrono::nanoseconds m_interval;
    double m_lastRttSeconds = 0;
    double m_lastLoss = 0;
    Clock::time_point m_lastEvaluation;
    int m_score = 100;
};

} // namespace calls
