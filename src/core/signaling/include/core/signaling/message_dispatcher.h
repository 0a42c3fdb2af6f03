#pragma once

// The hub between the calls core's session engine and the signaling server.
//
// Out: sendAsync numbers a command, writes its text to the signaling WebSocket (or, for the
// data-channel commands, to the call's data channel), files a waiter under its sequence number
// before the write, and reports the write and the answer through the command's callbacks and
// futures. No answer has a time limit: a waiter stays filed until its answer, a failed write, a
// reset or the dispatcher's end. Never wait on a command's future from a task of the internal
// queue: that queue is the one that fulfils it.
//
// In: every received text is parsed on the internal queue and routed by kind: a notification to
// the handlers subscribed to its name, a response or an error first to the waiter of its sequence
// number, then to the handlers of its name.
//
// Threads: sendAsync, handleMessage and handleSubMessage may be called from any thread and return
// at once; everything else runs as tasks of the executor's internal queue. Callbacks run in tasks
// of their own, never under the dispatcher's mutex, and only while the owner is alive.

#include "core/exec/task_executor.h"
#include "core/signaling/command_types.h"
#include "core/signaling/message_io.h"
#include "core/signaling/websocket_client.h"
#include "foundation/assert.h"
#include "foundation/exception_log.h"
#include "foundation/safe_handler.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace calls::signaling {

// The call's data channel as an outlet for commands.
class IDataChannelSender {
public:
    virtual ~IDataChannelSender() = default;
    // Ready when the text has been handed to the channel; fails when it cannot be.
    virtual boost::future<void> sendCommand(std::string text, std::string title) = 0;
};

class MessageDispatcher final : public IMessageHandler {
public:
    class MessageHandlerBase {
    public:
        virtual ~MessageHandlerBase() = default;
        virtual void handleAsync(std::shared_ptr<Message> message) = 0;
    };

    MessageDispatcher(std::weak_ptr<void> owner, common::TaskExecutor& executor);
    ~MessageDispatcher() override;
    MessageDispatcher(const MessageDispatcher&) = delete;
    MessageDispatcher& operator=(const MessageDispatcher&) = delete;

    // Attached by the session engine before anything is sent; a later call replaces the outlet.
    void setWebSocketClient(std::shared_ptr<WebSocketClient> client) { m_webSocketClient = std::move(client); }
    void setTransportClient(std::shared_ptr<IDataChannelSender> transport) { m_transportClient = std::move(transport); }

    // The timeout limits the WebSocket write only.
    template <class Command>
    CommandFutures sendAsync(Command command, CommandCallbacks<Command, void> callbacks = {},
                             std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

    // Every message of kind T reaches the callback as a task on the chosen thread kind, after the
    // callbacks subscribed before it. Subscribe while the engine initialises, before messages flow.
    template <class T>
    void subscribe(std::function<void(const T&)> callback, common::TaskThread thread);

    void handleMessage(std::string text) override;
    // A message that arrived inside another one; dispatched behind what is already queued.
    void handleSubMessage(std::shared_ptr<Message> message);
    void reset() override;
    std::int64_t maxStamp() const override { return m_latestStamp.load(); }

    // Runs the callback with the message in a task on the thread kind; a given promise receives the
    // answer (true for a response, false for an error) after the callback, or its exception.
    template <class T>
    void invokeReceiveCallback(common::TaskThread thread, std::function<void(const T&)> callback, std::shared_ptr<T> message,
                               std::optional<std::promise<bool>>& answered);

private:
    template <class R>
    class SequencedMessageHandler;
    template <class T>
    class MessageHandler;

    template <class Command>
    void doSendAsync(CommandPromises promises, Command command, CommandCallbacks<Command, void> callbacks,
                     std::optional<std::chrono::nanoseconds> timeout);
    template <class R>
    void registerResponseHandler(std::int64_t sequence, std::function<void(const R&)> onResponse,
                                 std::function<void(const Error&)> onError, std::promise<bool> answered);
    // Turns the end of a write into the send result; a failed write takes the waiter away.
    void onWritten(bool sent, std::int64_t sequence, std::string title, std::function<void(bool)> onSent,
                   std::promise<bool> promise);
    void invokeSendCallback(std::function<void(bool)> onSent, std::string title, bool sent, std::promise<bool> promise);

    void parseMessage(std::string text);
    void dispatchMessage(const std::shared_ptr<Message>& message);
    void handleSequenced(const std::shared_ptr<SequencedMessage>& message, Message::Type kind, const std::string& name);
    std::unique_ptr<MessageHandlerBase> takeSequencedHandler(std::int64_t sequence);
    MessageHandlerBase* findHandler(Message::Type kind, const std::string& name) const;
    void raiseLatestStamp(std::int64_t stamp);

    std::weak_ptr<void> m_owner;
    common::TaskExecutor& m_taskExecutor;
    std::shared_ptr<WebSocketClient> m_webSocketClient;
    std::shared_ptr<IDataChannelSender> m_transportClient;
    std::array<std::unordered_map<std::string, std::unique_ptr<MessageHandlerBase>>, 4> m_handlers;
    std::mutex m_mutex;
    std::unordered_map<std::int64_t, std::unique_ptr<MessageHandlerBase>> m_responseWaiters;
    std::atomic<std::int64_t> m_sequence{0};
    std::atomic<std::int64_t> m_latestStamp{0};
};

namespace detail {

inline std::string receivedTitle(const Message& message) { return formatMessageTitle(message); }

// One callback with its message; fulfils the promise it may carry after the callback returned.
template <class T>
struct AnswerTask {
    std::function<void(const T&)> callback;
    std::shared_ptr<T> message;
    std::optional<std::promise<bool>> answered;
    common::TaskThread thread;

    void operator()()
    {
        const auto title = receivedTitle(*message);
        try {
            spdlog::default_logger_raw()->debug("Calling {} receive {} callback", title, common::toString(thread));
            if (callback)
                callback(*message);
            if (answered)
                answered->set_value(!std::is_base_of_v<Error, T>);
        } catch (const std::exception& e) {
            spdlog::default_logger_raw()->error("On {} receive {} callback: {}", title, common::toString(thread), e.what());
            std_utils::logStacktrace(e);
            if (answered)
                answered->set_exception(std::current_exception());
        }
    }
};

} // namespace detail

template <class T>
void MessageDispatcher::invokeReceiveCallback(common::TaskThread thread, std::function<void(const T&)> callback,
                                              std::shared_ptr<T> message, std::optional<std::promise<bool>>& answered)
{
    std::optional<std::promise<bool>> promise;
    if (answered) {
        promise.emplace(std::move(*answered));
        answered.reset();
    }
    m_taskExecutor.execute(thread, detail::AnswerTask<T>{std::move(callback), std::move(message), std::move(promise), thread});
}

// The waiter of one command's answer.
template <class R>
class MessageDispatcher::SequencedMessageHandler final : public MessageHandlerBase {
public:
    struct Entry {
        common::TaskThread thread;
        std::function<void(const R&)> onResponse;
        std::function<void(const Error&)> onError;
        std::promise<bool> answered;
    };

    explicit SequencedMessageHandler(MessageDispatcher& dispatcher)
        : m_dispatcher(dispatcher)
    {
    }

    void add(Entry entry) { m_callbacks.push_back(std::move(entry)); }

    void handleAsync(std::shared_ptr<Message> message) override
    {
        if (auto response = std::dynamic_pointer_cast<R>(message)) {
            for (auto& entry : m_callbacks) {
                if (entry.onResponse) {
                    std::optional<std::promise<bool>> answered(std::move(entry.answered));
                    m_dispatcher.invokeReceiveCallback<R>(entry.thread, std::move(entry.onResponse), response, answered);
                } else {
                    entry.answered.set_value(true);
                }
            }
            return;
        }
        const auto error = std::dynamic_pointer_cast<Error>(message);
        if (!error) {
            // Another kind under this sequence number: the command stays unanswered.
            return;
        }
        for (auto& entry : m_callbacks) {
            if (entry.onError) {
                std::optional<std::promise<bool>> answered(std::move(entry.answered));
                m_dispatcher.invokeReceiveCallback<Error>(entry.thread, std::move(entry.onError), error, answered);
            } else {
                entry.answered.set_value(false);
            }
        }
    }

private:
    MessageDispatcher& m_dispatcher;
    std::vector<Entry> m_callbacks;
};

// The subscribers of one message kind.
template <class T>
class MessageDispatcher::MessageHandler final : public MessageHandlerBase {
public:
    explicit MessageHandler(MessageDispatcher& dispatcher)
        : m_dispatcher(dispatcher)
    {
    }

    void add(common::TaskThread thread, std::function<void(const T&)> callback)
    {
        m_callbacks.push_back({thread, std::move(callback)});
    }

    void handleAsync(std::shared_ptr<Message> message) override
    {
        const auto msgCast = std::dynamic_pointer_cast<T>(std::move(message));
        CALLS_ASSERT(msgCast);
        if (!msgCast)
            return;
        for (const auto& [thread, callback] : m_callbacks) {
            std::optional<std::promise<bool>> none;
            m_dispatcher.invokeReceiveCallback<T>(thread, callback, msgCast, none);
        }
    }

private:
    struct ReceiveCallback {
        common::TaskThread thread;
        std::function<void(const T&)> callback;
    };

    MessageDispatcher& m_dispatcher;
    std::vector<ReceiveCallback> m_callbacks;
};

template <class T>
void MessageDispatcher::subscribe(std::function<void(const T&)> callback, common::TaskThread thread)
{
    auto& table = m_handlers[static_cast<std::size_t>(T::kType)];
    auto [at, inserted] = table.try_emplace(std::string(T::kWireName));
    if (inserted)
        at->second = std::make_unique<MessageHandler<T>>(*this);
    auto* handler = dynamic_cast<MessageHandler<T>*>(at->second.get());
    CALLS_ASSERT(handler);
    if (!handler)
        return;
    std_utils::SafeHandler<void, const T&> safe(m_owner, std::move(callback));
    handler->add(thread, std::function<void(const T&)>(std::move(safe)));
}

template <class Command>
CommandFutures MessageDispatcher::sendAsync(Command command, CommandCallbacks<Command, void> callbacks,
                                            std::optional<std::chrono::nanoseconds> timeout)
{
    CommandPromises promises;
    auto futures = promises.getFutures();
    m_taskExecutor.post(common::TaskThread::internal,
                        [owner = m_owner, dispatcher = this, promises = std::move(promises), command = std::move(command),
                         callbacks = std::move(callbacks), timeout]() mutable {
                            const auto locked = owner.lock();
                            if (!locked)
                                return;
                            dispatcher->doSendAsync(std::move(promises), std::move(command), std::move(callbacks), timeout);
                        });
    return futures;
}

template <class R>
void MessageDispatcher::registerResponseHandler(std::int64_t sequence, std::function<void(const R&)> onResponse,
                                                std::function<void(const Error&)> onError, std::promise<bool> answered)
{
    typename SequencedMessageHandler<R>::Entry entry{
        common::TaskThread::internal,
        onResponse ? std::function<void(const R&)>(std_utils::SafeHandler<void, const R&>(m_owner, std::move(onResponse)))
                   : std::function<void(const R&)>(),
        onError ? std::function<void(const Error&)>(std_utils::SafeHandler<void, const Error&>(m_owner, std::move(onError)))
                : std::function<void(const Error&)>(),
        std::move(answered)};
    std::lock_guard lock(m_mutex);
    auto [at, inserted] = m_responseWaiters.try_emplace(sequence);
    if (inserted)
        at->second = std::make_unique<SequencedMessageHandler<R>>(*this);
    auto* waiter = dynamic_cast<SequencedMessageHandler<R>*>(at->second.get());
    // Numbers are not handed out twice between resets, so a waiter of another kind cannot be here.
    CALLS_ASSERT(waiter);
    if (waiter)
        waiter->add(std::move(entry));
}

template <class Command>
void MessageDispatcher::doSendAsync(CommandPromises promises, Command command, CommandCallbacks<Command, void> callbacks,
                                    std::optional<std::chrono::nanoseconds> timeout)
{
    using R = ResponseOfT<Command>;
    command.name = std::string(Command::kWireName);
    command.sequence = ++m_sequence;
    const std::string title = formatCommandTitle(command);
    spdlog::default_logger_raw()->info("Serializing {}", title);
    std::string text;
    try {
        text = serializeCommand(command);
    } catch (const std::exception& e) {
        spdlog::default_logger_raw()->error("On {} serialization: {}", title, e.what());
        if (callbacks.onSent)
            invokeSendCallback(std::move(callbacks.onSent), title, false, std::move(promises.sent));
        else
            promises.sent.set_value(false);
        return;
    }
    if constexpr (kOverDataChannel<Command>) {
        if (!m_transportClient) {
            spdlog::default_logger_raw()->error("Sending {} failed: transport not initialized", title);
            return;
        }
    } else {
        if (!m_webSocketClient) {
            spdlog::default_logger_raw()->error("Sending {} failed: signaling not initialized", title);
            return;
        }
    }
    if constexpr (!std::is_void_v<R>)
        registerResponseHandler<R>(command.sequence, std::move(callbacks.onResponse), std::move(callbacks.onError),
                                   std::move(promises.answered));
    boost::future<void> written;
    if constexpr (kOverDataChannel<Command>)
        written = m_transportClient->sendCommand(std::move(text), title);
    else
        written = m_webSocketClient->sendAsync(std::move(text), title, timeout);
    // Shared, because the continuation's copyability is the future library's business.
    auto sent = std::make_shared<std::promise<bool>>(std::move(promises.sent));
    m_taskExecutor.then(written, common::TaskThread::internal,
                        [owner = m_owner, dispatcher = this, sequence = command.sequence, title,
                         onSent = std::move(callbacks.onSent), sent](boost::future<void> done) mutable {
                            const auto locked = owner.lock();
                            if (!locked)
                                return;
                            dispatcher->onWritten(!done.has_exception(), sequence, std::move(title), std::move(onSent),
                                                  std::move(*sent));
                        });
}

} // namespace calls::signaling
