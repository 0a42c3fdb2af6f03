#include "core/state/stalled_participants_monitor.h"

#include <spdlog/spdlog.h>

namespace calls {

namespace {

using Status = StalledParticipantsMonitor::SessionStatus;

std::string_view topologyText(signaling::Topology topology)
{
    switch (topology) {
    case signaling::Topology::UNKNOWN:
        return "UNKNOWN";
    case signaling::Topology::DIRECT:
        return "DIRECT";
    case signaling::Topology::SERVER:
        return "SERVER";
    }
    return "";
}

} // namespace

std::string_view toString(Status status)
{
    switch (status) {
    case Status::NO_SESSION:
        return "NO_SESSION";
    case Status::NO_SESSION_STALLED:
        return "NO_SESSION_STALLED";
    case Status::SESSION_INIT:
        return "SESSION_INIT";
    case Status::SESSION_RECONNECTING:
        return "SESSION_RECONNECTING";
    case Status::CONNECTED:
        return "CONNECTED";
    case Status::FADING_OR_CONNECTED:
        return "FADING_OR_CONNECTED";
    }
    return "Unknown";
}

const Status* StalledParticipantsMonitor::status(const ParticipantKeyInternal& key) const
{
    const auto it = m_statuses.find(key);
    return it == m_statuses.end() ? nullptr : &it->second;
}

Status& StalledParticipantsMonitor::statusOf(const ParticipantKeyInternal& key, Status initial)
{
    return m_statuses.try_emplace(key, initial).first->second;
}

void StalledParticipantsMonitor::updateSessionStatus(const ParticipantKeyInternal& key, bool connected)
{
    spdlog::info("StalledParticipantsMonitor::updateSessionStatus({}) : {}", toDescription(key), connected);
    m_sessionStateParticipants.insert(key);
    if (m_ownerActions.getEffectiveTopology() != signaling::Topology::SERVER) {
        spdlog::info(
            "StalledParticipantsMonitor::updateSessionStatus() ignore sessionState notification for non-SERVER topology");
        statusOf(key, Status::NO_SESSION);
        return;
    }
    auto& status = statusOf(key, Status::CONNECTED);
    const auto old = status;
    if (connected) {
        if (status == Status::NO_SESSION) {
            status = Status::CONNECTED;
            spdlog::info("StalledParticipantsMonitor::updateSessionStatus(): now connected for {}", toDescription(key));
            m_ownerActions.onParticipantConnectionChanged(key, true);
        } else if (status == Status::NO_SESSION_STALLED) {
            status = Status::SESSION_INIT;
        }
    } else {
        switch (status) {
        case Status::CONNECTED:
            spdlog::info("StalledParticipantsMonitor::updateSessionStatus(): disconnected for {}, report stalled",
                         toDescription(key));
            status = Status::NO_SESSION;
            m_ownerActions.onParticipantConnectionChanged(key, false);
            break;
        case Status::SESSION_INIT:
        case Status::SESSION_RECONNECTING:
            status = Status::NO_SESSION_STALLED;
            break;
        case Status::FADING_OR_CONNECTED:
            status = Status::NO_SESSION;
            break;
        default:
            break;
        }
    }
    // The owner call above may not erase the key, so the status is read again.
    spdlog::debug("StalledParticipantsMonitor::updateSessionStatus(): move status {} -> {}", toString(old),
                  toString(statusOf(key, Status::NO_SESSION)));
}

void StalledParticipantsMonitor::updateStalledParticipants(const std::vector<ParticipantKeyInternal>& stalled)
{
    auto previous = m_stalledParticipants;
    for (const auto& key : stalled) {
        if (m_stalledParticipants.contains(key))
            previous.erase(key);
        else
            turnStalled(key);
    }
    for (const auto& key : previous)
        turnUnStalled(key);
}

void StalledParticipantsMonitor::turnStalled(const ParticipantKeyInternal& key)
{
    m_stalledParticipants.insert(key);
    auto& status = statusOf(key, Status::NO_SESSION);
    const auto old = status;
    const auto topology = m_ownerActions.getEffectiveTopology();
    switch (old) {
    case Status::CONNECTED:
        spdlog::info("StalledParticipantsMonitor: add {} to stalled map", toDescription(key));
        status = Status::SESSION_RECONNECTING;
        m_ownerActions.onParticipantConnectionChanged(key, false);
        break;
    case Status::FADING_OR_CONNECTED:
        status = Status::SESSION_RECONNECTING;
        break;
    case Status::NO_SESSION:
        status = Status::NO_SESSION_STALLED;
        if (topology != signaling::Topology::SERVER || !m_sessionStateParticipants.contains(key)) {
            spdlog::info("StalledParticipantsMonitor: mark {} stalled, not support or ignore sessionState, topology: {}",
                         toDescription(key), topologyText(topology));
            m_ownerActions.onParticipantConnectionChanged(key, false);
        }
        break;
    default:
        break;
    }
    spdlog::debug("StalledParticipantsMonitor::turnStalled(): move status {} -> {}", toString(old),
                  toString(statusOf(key, Status::NO_SESSION)));
}

void StalledParticipantsMonitor::turnUnStalled(const ParticipantKeyInternal& key)
{
    m_stalledParticipants.erase(key);
    auto& status = statusOf(key, Status::NO_SESSION);
    const auto old = status;
    const auto topology = m_ownerActions.getEffectiveTopology();
    switch (old) {
    case Status::SESSION_INIT:
        status = Status::CONNECTED;
        spdlog::info("StalledParticipantsMonitor: detect {} connected;", toDescription(key));
        m_ownerActions.onParticipantConnectionChanged(key, true);
        break;
    case Status::SESSION_RECONNECTING:
        status = Status::FADING_OR_CONNECTED;
        m_ownerActions.onParticipantUnstalled(key);
        break;
    case Status::NO_SESSION_STALLED:
        status = Status::NO_SESSION;
        if (topology != signaling::Topology::SERVER || !m_sessionStateParticipants.contains(key)) {
            spdlog::info("StalledParticipantsMonitor: detect {} connected, ignore sessionState; topology: {} ",
                         toDescription(key), topologyText(topology));
            m_ownerActions.onParticipantConnectionChanged(key, true);
        }
        break;
    default:
        break;
    }
    spdlog::debug("StalledParticipantsMonitor::turnUnStalled(): move status {} -> {}", toString(old),
                  toString(statusOf(key, Status::NO_SESSION)));
}

void StalledParticipantsMonitor::onReconnectTimerFired(const ParticipantKeyInternal& key)
{
    const auto it = m_statuses.find(key);
    if (it == m_statuses.end()) {
        spdlog::info("StalledParticipantsMonitor:: timer fired for key absent in the map {}", toDescription(key));
        return;
    }
    if (it->second != Status::FADING_OR_CONNECTED)
        return;
    it->second = Status::CONNECTED;
    spdlog::info("StalledParticipantsMonitor:: timer for session reconnect fired, notify {} connected", toDescription(key));
    m_ownerActions.onParticipantConnectionChanged(key, true);
}

void StalledParticipantsMonitor::eraseParticipant(const ParticipantKeyInternal& key)
{
    m_stalledParticipants.erase(key);
    m_statuses.erase(key);
    m_sessionStateParticipants.erase(key);
}

} // namespace calls
