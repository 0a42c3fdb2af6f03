#pragma once

// Binary data-channel messages to their subscribers: each buffer is decoded once and every callback
// subscribed to its kind runs as a task on the thread kind it chose, while the owner lives.

#include "core/exec/task_executor.h"
#include "core/transport/binary_messages.h"
#include "foundation/assert.h"
#include "foundation/exception_log.h"
#include "foundation/safe_handler.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace calls::transport {

// decodeBinaryMessage with its failures logged ("On {} deserialization: {}") and turned into an empty
// result; a message that was read is logged as "Deserialized {}", with its JSON when debug is on.
std::shared_ptr<Message> deserializeBinaryMessage(const MessageDeserializerDispatcher& registry, const MsgPackBody& body);

class MessageDispatcher {
public:
    class MessageHandlerBase {
    public:
        virtual ~MessageHandlerBase() = default;
        virtual void handleAsync(std::shared_ptr<Message> message) = 0;
    };

    template <class T>
    class MessageHandler final : public MessageHandlerBase {
    public:
        struct Subscriber {
            common::TaskThread thread;
            std_utils::SafeHandler<const void, const T&> callback;
        };

        explicit MessageHandler(MessageDispatcher& dispatcher)
            : m_dispatcher(&dispatcher)
        {
        }

        void add(common::TaskThread thread, std_utils::SafeHandler<const void, const T&> callback)
        {
            m_subscribers.push_back({thread, std::move(callback)});
        }

        void handleAsync(std::shared_ptr<Message> message) override
        {
            auto typed = std::dynamic_pointer_cast<const T>(std::move(message));
            const bool msgCast = typed != nullptr;
            CALLS_ASSERT(msgCast);
            if (!msgCast)
                return;
            for (const auto& subscriber : m_subscribers) {
                m_dispatcher->m_taskExecutor.execute(subscriber.thread,
                                                     [callback = subscriber.callback, typed, thread = subscriber.thread]() {
                                                         runReceiveTask(callback, *typed, thread);
                                                     });
            }
        }

    private:
        static void runReceiveTask(const std_utils::SafeHandler<const void, const T&>& callback, const T& message,
                                   common::TaskThread thread)
        {
            spdlog::debug("Calling {} receive {} callback", messageTitle<T>(), common::toString(thread));
            try {
                callback(message);
            } catch (const std::exception& e) {
                spdlog::error("On {} receive {} callback: {}", messageTitle<T>(), common::toString(thread), e.what());
                std_utils::logStacktrace(e);
            }
        }

        MessageDispatcher* m_dispatcher;
        std::vector<Subscriber> m_subscribers;
    };

    // Callbacks run only while `owner` lives.
    MessageDispatcher(std::weak_ptr<const void> owner, common::TaskExecutor& taskExecutor,
                      const MessageDeserializerDispatcher& registry = MessageDeserializerDispatcher::instance());

    // Subscriptions are made before the first message can arrive and live as long as the dispatcher.
    template <class T>
    void subscribe(common::TaskThread thread, std::function<void(const T&)> callback)
    {
        auto& handler = m_handlers[T::typeId];
        if (!handler)
            handler = std::make_unique<MessageHandler<T>>(*this);
        static_cast<MessageHandler<T>&>(*handler).add(thread,
                                                      std_utils::SafeHandler<const void, const T&>(m_owner, std::move(callback)));
    }

    // Decodes one received buffer and hands the message to the handler of its type; a buffer that
    // does not decode is logged and dropped. With `sync` the handler runs on the caller's thread,
    // otherwise as a task of the internal queue.
    void handleMessage(std::vector<char> bytes, bool sync);

private:
    void dispatch(std::vector<char> bytes);

    std::weak_ptr<const void> m_owner;
    common::TaskExecutor& m_taskExecutor;
    const MessageDeserializerDispatcher& m_registry;
    std::unordered_map<std::int32_t, std::unique_ptr<MessageHandlerBase>> m_handlers;
};

} // namespace calls::transport
