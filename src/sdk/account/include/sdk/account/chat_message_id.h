#pragma once

#include <QDebug>
#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "sdk/account/account_key.h"

namespace RurudApi {

// The server's id of a chat message.
using MessageId = std::int64_t;

// Names a message by the request that sent it, until the server gives it a message id.
struct RequestId {
    std::int64_t m_ticket = 0;
    account::AccountKey m_accountKey;

    std::string toString() const;

    friend bool operator==(const RequestId& a, const RequestId& b)
    {
        return a.m_ticket == b.m_ticket && a.m_accountKey == b.m_accountKey;
    }
    friend bool operator!=(const RequestId& a, const RequestId& b) { return !(a == b); }
    friend bool operator<(const RequestId& a, const RequestId& b)
    {
        if (a.m_ticket != b.m_ticket) {
            return a.m_ticket < b.m_ticket;
        }
        return a.m_accountKey < b.m_accountKey;
    }
};

} // namespace RurudApi

namespace account {

// One pointer wide so that message lists stay small: the id itself lives on the heap. Copies
// allocate, moves do not; a moved-from id may only be destroyed or assigned to.
class ChatMessageId {
public:
    using Value = std::variant<std::monostate, RurudApi::MessageId, RurudApi::RequestId>;

    ChatMessageId() = default;
    explicit ChatMessageId(RurudApi::MessageId messageId);
    explicit ChatMessageId(const RurudApi::RequestId& requestId);

    ChatMessageId(const ChatMessageId& other);
    ChatMessageId& operator=(const ChatMessageId& other);
    ChatMessageId(ChatMessageId&& other) noexcept = default;
    ChatMessageId& operator=(ChatMessageId&& other) noexcept = default;
    ~ChatMessageId();

    bool isNull() const { return value().index() == 0; }
    std::optional<RurudApi::MessageId> getMessageId() const;
    std::optional<RurudApi::RequestId> getRequestId() const;

    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const ChatMessageId& a, const ChatMessageId& b) { return a.value() == b.value(); }
    friend bool operator!=(const ChatMessageId& a, const ChatMessageId& b) { return !(a == b); }
    // Nothing, then message ids, then request ids.
    friend bool operator<(const ChatMessageId& a, const ChatMessageId& b) { return a.value() < b.value(); }

private:
    struct Record {
        Value m_value;
    };

    // An id without a record holds nothing.
    const Value& value() const;

    std::unique_ptr<Record> m_record;
};

std::ostream& operator<<(std::ostream& stream, const ChatMessageId& id);
QDebug operator<<(QDebug debug, const ChatMessageId& id);

} // namespace account

template <>
struct std::hash<account::ChatMessageId> {
    std::size_t operator()(const account::ChatMessageId& id) const noexcept { return id.hash(); }
};

Q_DECLARE_METATYPE(account::ChatMessageId)
