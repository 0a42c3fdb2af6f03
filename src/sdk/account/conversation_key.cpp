#include "sdk/account/conversation_key.h"

#include <utility>

namespace account {

ConversationKey::ConversationKey(std::int64_t peerId)
    : m_value(PeerKey{peerId})
{
}

ConversationKey::ConversationKey(QString callId, std::int64_t roomId)
    : m_value(CallKey{std::move(callId), roomId})
{
}

std::string ConversationKey::toString() const
{
    if (const auto* peer = std::get_if<PeerKey>(&m_value)) {
        return "ConversationKey peerId=" + std::to_string(peer->m_peerId);
    }
    const CallKey& call = std::get<CallKey>(m_value);
    return "ConversationKey callId=" + call.m_callId.toStdString() + " roomId=" + std::to_string(call.m_roomId);
}

std::size_t ConversationKey::hash() const
{
    if (const auto* peer = std::get_if<PeerKey>(&m_value)) {
        return static_cast<std::size_t>(peer->m_peerId);
    }
    const CallKey& call = std::get<CallKey>(m_value);
    const auto twiceRoom = static_cast<std::uint64_t>(call.m_roomId) * 2u;
    return std::hash<std::string>{}(call.m_callId.toStdString()) ^ static_cast<std::size_t>(twiceRoom);
}

std::ostream& operator<<(std::ostream& stream, const ConversationKey& key) { return stream << key.toString(); }

QDebug operator<<(QDebug debug, const ConversationKey& key) { return debug << QString::fromStdString(key.toString()); }

} // namespace account
