#include "core/transport/p2p_relay_controller.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls::transport {

P2PRelayController::P2PRelayController(const P2PRelayConfig& config)
    : m_rttThreshold(config.rttThreshold)
    , m_rttViolationInterval(config.rttViolationInterval ? std::int64_t{*config.rttViolationInterval} * 1000 : 0)
{
    spdlog::debug("Created P2PRelayController(rttThreshold={}, rttViolationInterval={})", m_rttThreshold, m_rttViolationInterval);
}

void P2PRelayController::update(const RttSample& a, const RttSample& b)
{
    if (!a.timestampUs && !b.timestampUs)
        return;
    const auto t = std::max(a.timestampUs.value_or(0), b.timestampUs.value_or(0));
    const auto rtt = static_cast<std::int64_t>(std::max(a.currentRtt.value_or(0.0), b.currentRtt.value_or(0.0)));
    if (rtt <= m_rttThreshold) {
        m_violationStarted = false;
        m_hasViolationLast = false;
        m_violationIntervals = 0;
        return;
    }
    if (!m_violationStarted) {
        m_violationStart = t;
        m_violationStarted = true;
        return;
    }
    m_violationLast = t;
    m_hasViolationLast = true;
    const auto step = std::max<std::int64_t>(m_rttViolationInterval, 1000);
    m_violationIntervals = static_cast<std::int32_t>((t - m_violationStart + step - 1) / step);
}

bool P2PRelayController::shouldSwitchToRelay() const
{
    return m_enabled && m_violationStarted && m_hasViolationLast && m_violationLast - m_violationStart > m_rttViolationInterval;
}

} // namespace calls::transport
