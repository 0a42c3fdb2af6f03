#include "sdk/account/chat_message_id.h"

#include <QHashFunctions>
#include <QString>

namespace RurudApi {

std::string RequestId::toString() const
{
    return "RurudApi::RequestId{ticket ID: " + std::to_string(m_ticket) +
        ", account::AccountKey{internal ID: " + m_accountKey.toStdString() + "}}";
}

} // namespace RurudApi

namespace account {

namespace {

constexpr std::uint64_t kGolden = 0x9e3779b9;

std::uint64_t mix(std::uint64_t x)
{
    constexpr std::uint64_t m = 0xe9846af9b1a615d;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 28;
    return x;
}

std::uint64_t combine(std::uint64_t seed, std::uint64_t value) { return mix(seed + kGolden + value); }

} // namespace

ChatMessageId::ChatMessageId(RurudApi::MessageId messageId)
    : m_record(new Record{Value(messageId)})
{
}

ChatMessageId::ChatMessageId(const RurudApi::RequestId& requestId)
    : m_record(new Record{Value(requestId)})
{
}

ChatMessageId::ChatMessageId(const ChatMessageId& other)
    : m_record(other.m_record ? new Record{other.m_record->m_value} : nullptr)
{
}

ChatMessageId& ChatMessageId::operator=(const ChatMessageId& other)
{
    if (this != &other) {
        m_record.reset(other.m_record ? new Record{other.m_record->m_value} : nullptr);
    }
    return *this;
}

ChatMessageId::~ChatMessageId() = default;

const ChatMessageId::Value& ChatMessageId::value() const
{
    static const Value nothing;
    return m_record ? m_record->m_value : nothing;
}

std::optional<RurudApi::MessageId> ChatMessageId::getMessageId() const
{
    const auto* messageId = std::get_if<RurudApi::MessageId>(&value());
    return messageId ? std::optional(*messageId) : std::nullopt;
}

std::optional<RurudApi::RequestId> ChatMessageId::getRequestId() const
{
    const auto* requestId = std::get_if<RurudApi::RequestId>(&value());
    return requestId ? std::optional(*requestId) : std::nullopt;
}

std::string ChatMessageId::toString() const
{
    std::string text = "ChatMessageId: ";
    const Value& held = value();
    if (const auto* messageId = std::get_if<RurudApi::MessageId>(&held)) {
        text += std::to_string(*messageId);
    } else if (const auto* requestId = std::get_if<RurudApi::RequestId>(&held)) {
        text += requestId->toString();
    } else {
        text += "null";
    }
    return text;
}

std::size_t ChatMessageId::hash() const
{
    const Value& held = value();
    if (held.valueless_by_exception()) {
        return static_cast<std::size_t>(-1);
    }
    const auto index = static_cast<std::uint64_t>(held.index());
    std::uint64_t alternative = static_cast<std::uint64_t>(-7777);
    if (const auto* messageId = std::get_if<RurudApi::MessageId>(&held)) {
        alternative = static_cast<std::uint64_t>(*messageId);
    } else if (const auto* requestId = std::get_if<RurudApi::RequestId>(&held)) {
        const std::uint64_t ticket = combine(0, static_cast<std::uint64_t>(requestId->m_ticket));
        alternative = combine(ticket, qHash(requestId->m_accountKey.getInternalId(), 0));
    }
    return static_cast<std::size_t>(alternative + index);
}

std::ostream& operator<<(std::ostream& stream, const ChatMessageId& id) { return stream << id.toString(); }

QDebug operator<<(QDebug debug, const ChatMessageId& id) { return debug << QString::fromStdString(id.toString()); }

} // namespace account
