#include "core/transport/binary_message_dispatcher.h"

#include "core/transport/log_with_detail.h"

#include <fmt/format.h>

#include <string_view>

namespace calls::transport {

namespace {

// The JSON text is made only when the debug line is written.
struct MessageText {
    const MessageDeserializerInterface& deserializer;
    const Message& message;
};

} // namespace

} // namespace calls::transport

template <>
struct fmt::formatter<calls::transport::MessageText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const calls::transport::MessageText& text, Context& context) const
    {
        return fmt::formatter<std::string_view>::format(text.deserializer.toJson(text.message), context);
    }
};

namespace calls::transport {

std::shared_ptr<Message> deserializeBinaryMessage(const MessageDeserializerDispatcher& registry, const MsgPackBody& body)
{
    const std::string* name = nullptr;
    static const std::string kBinaryMessage = "binary message";
    name = &kBinaryMessage;
    try {
        const auto& deserializer = registry.deserializerFor(readBinaryMessageType(body));
        name = &deserializer.name();
        auto message = deserializer.create(body);
        logWithDetail(spdlog::level::debug, "Deserialized {}\n{}", *name, MessageText{deserializer, *message});
        return message;
    } catch (const std::exception& e) {
        spdlog::error("On {} deserialization: {}", *name, e.what());
        std_utils::logStacktrace(e);
        return nullptr;
    }
}

MessageDispatcher::MessageDispatcher(std::weak_ptr<const void> owner, common::TaskExecutor& taskExecutor,
                                     const MessageDeserializerDispatcher& registry)
    : m_owner(std::move(owner))
    , m_taskExecutor(taskExecutor)
    , m_registry(registry)
{
}

void MessageDispatcher::handleMessage(std::vector<char> bytes, bool sync)
{
    if (sync) {
        dispatch(std::move(bytes));
        return;
    }
    // The owner keeps the dispatcher: while it lives, so does this.
    m_taskExecutor.post(common::TaskThread::internal, [this, owner = m_owner, bytes = std::move(bytes)]() mutable {
        if (const auto alive = owner.lock())
            dispatch(std::move(bytes));
    });
}

void MessageDispatcher::dispatch(std::vector<char> bytes)
{
    std::optional<MsgPackBody> body;
    try {
        body.emplace(std::move(bytes));
    } catch (const std::exception& e) {
        spdlog::error("On binary message parse: {}", e.what());
        return;
    }
    auto message = deserializeBinaryMessage(m_registry, *body);
    if (!message)
        return;
    const auto handler = m_handlers.find(message->type);
    if (handler == m_handlers.end())
        return;
    handler->second->handleAsync(std::move(message));
}

} // namespace calls::transport
