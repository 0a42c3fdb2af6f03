#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <variant>

namespace account {

// A conversation: a chat with a peer, or a room of a call.
class ConversationKey {
public:
    struct PeerKey {
        std::int64_t m_peerId = 0;

        friend bool operator==(const PeerKey&, const PeerKey&) = default;
    };
    struct CallKey {
        QString m_callId;
        std::int64_t m_roomId = 0;

        friend bool operator==(const CallKey&, const CallKey&) = default;
    };

    explicit ConversationKey(std::int64_t peerId);
    ConversationKey(QString callId, std::int64_t roomId);

    const std::variant<PeerKey, CallKey>& getValue() const { return m_value; }

    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const ConversationKey& a, const ConversationKey& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const ConversationKey& a, const ConversationKey& b) { return !(a == b); }

private:
    std::variant<PeerKey, CallKey> m_value;
};

std::ostream& operator<<(std::ostream& stream, const ConversationKey& key);
QDebug operator<<(QDebug debug, const ConversationKey& key);

} // namespace account

template <>
struct std::hash<account::ConversationKey> {
    std::size_t operator()(const account::ConversationKey& key) const noexcept { return key.hash(); }
};

Q_DECLARE_METATYPE(account::ConversationKey)
