#pragma once

// Decides when a direct peer whose round-trip time stays above a threshold for long enough is to
// move to the relay path. It only decides; switching and reporting are the session's.

#include <cstdint>
#include <optional>

namespace calls::transport {

// The "p2p_relay" object of the transport configuration.
struct P2PRelayConfig {
    std::int32_t rttThreshold = 0;                    // "rtt_threshold_ms"
    std::optional<std::int32_t> rttViolationInterval; // "rtt_violation_interval_ms"

    bool isValid() const { return rttThreshold > 0 && (!rttViolationInterval || *rttViolationInterval >= 0); }
};

// One RTT summary of a peer's link statistics: the current RTT (milliseconds) and the time of its
// latest sample (microseconds).
struct RttSample {
    std::optional<double> currentRtt;
    std::optional<std::int64_t> timestampUs;
};

class P2PRelayController {
public:
    struct SwitchInfo {
        std::int64_t rttThreshold = 0;
        std::int32_t violationIntervals = 0;
    };

    explicit P2PRelayController(const P2PRelayConfig& config);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    void update(const RttSample& a, const RttSample& b);
    bool shouldSwitchToRelay() const;
    SwitchInfo getSwitchInfo() const { return {m_rttThreshold, m_violationIntervals}; }

private:
    std::int64_t m_rttThreshold;
    std::int64_t m_rttViolationInterval; // microseconds
    std::int64_t m_violationStart = 0;
    bool m_violationStarted = false;
    std::int64_t m_violationLast = 0;
    bool m_hasViolationLast = false;
    std::int32_t m_violationIntervals = 0;
    bool m_enabled = false;
};

} // namespace calls::transport
