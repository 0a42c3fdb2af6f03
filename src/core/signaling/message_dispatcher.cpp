#include "core/signaling/message_dispatcher.h"

#include <fmt/format.h>

namespace calls::signaling {

namespace {

spdlog::logger& log() { return *spdlog::default_logger_raw(); }

std::string sequenceText(const std::optional<std::int64_t>& sequence)
{
    return sequence ? std::to_string(*sequence) : std::string("null");
}

} // namespace

CommandFutures CommandPromises::getFutures()
{
    CommandFutures futures;
    futures.sent = sent.get_future();
    futures.answered = answered.get_future();
    return futures;
}

std::string formatCommandTitle(const CommandHeader& header)
{
    return fmt::format("'{}' command (seq: {})", header.name, header.sequence);
}

std::string formatNotificationTitle(const Notification& notification)
{
    return fmt::format("'{}' notification", notification.notification);
}

std::string formatResponseTitle(const Response& response)
{
    return fmt::format("'{}' response (seq: {})", response.response, sequenceText(response.sequence));
}

std::string formatErrorTitle(const Error& error)
{
    return fmt::format("'{}' error (seq: {})", error.error, sequenceText(error.sequence));
}

std::string formatMessageTitle(const Message& message)
{
    if (const auto* notification = dynamic_cast<const Notification*>(&message))
        return formatNotificationTitle(*notification);
    if (const auto* response = dynamic_cast<const Response*>(&message))
        return formatResponseTitle(*response);
    if (const auto* error = dynamic_cast<const Error*>(&message))
        return formatErrorTitle(*error);
    return fmt::format("'{}' message", message.type);
}

MessageDispatcher::MessageDispatcher(std::weak_ptr<void> owner, common::TaskExecutor& executor)
    : m_owner(std::move(owner))
    , m_taskExecutor(executor)
{
}

MessageDispatcher::~MessageDispatcher() = default;

void MessageDispatcher::handleMessage(std::string text)
{
    m_taskExecutor.post(common::TaskThread::internal, [owner = m_owner, dispatcher = this, text = std::move(text)]() mutable {
        if (const auto locked = owner.lock())
            dispatcher->parseMessage(std::move(text));
    });
}

void MessageDispatcher::handleSubMessage(std::shared_ptr<Message> message)
{
    m_taskExecutor.execute(common::TaskThread::internal, [owner = m_owner, dispatcher = this, message = std::move(message)] {
        if (const auto locked = owner.lock())
            dispatcher->dispatchMessage(message);
    });
}

void MessageDispatcher::reset()
{
    std::unordered_map<std::int64_t, std::unique_ptr<MessageHandlerBase>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_responseWaiters);
    }
    // Their answered promises break here, outside the lock.
    dropped.clear();
    m_sequence.store(0);
    m_latestStamp.store(0);
}

void MessageDispatcher::parseMessage(std::string text)
{
    log().info("Parsing message");
    try {
        // Text that is not one JSON object, and messages that cannot be read, are logged and dropped there.
        dispatchMessage(readMessage(text));
    } catch (const std::exception& e) {
        // Anything else a reader or a handler throws must not end the program either.
        log().error("On message handle: {}", e.what());
        std_utils::logStacktrace(e);
    }
}

void MessageDispatcher::dispatchMessage(const std::shared_ptr<Message>& message)
{
    if (!message)
        return;
    switch (toMessageType(message->type)) {
    case Message::Type::NOTIFICATION:
        if (const auto notification = std::dynamic_pointer_cast<Notification>(message)) {
            if (auto* handler = findHandler(Message::Type::NOTIFICATION, notification->notification))
                handler->handleAsync(notification);
        }
        break;
    case Message::Type::RESPONSE:
        if (const auto response = std::dynamic_pointer_cast<Response>(message))
            handleSequenced(response, Message::Type::RESPONSE, response->response);
        break;
    case Message::Type::ERROR:
        if (const auto error = std::dynamic_pointer_cast<Error>(message))
            handleSequenced(error, Message::Type::ERROR, error->error);
        break;
    case Message::Type::UNKNOWN:
        log().error("On message handle: '{}' message type is not supported", message->type);
        break;
    }
    if (message->stamp)
        raiseLatestStamp(*message->stamp);
}

void MessageDispatcher::handleSequenced(const std::shared_ptr<SequencedMessage>& message, Message::Type kind,
                                        const std::string& name)
{
    if (message->sequence) {
        if (auto waiter = takeSequencedHandler(*message->sequence))
            waiter->handleAsync(message);
    }
    if (auto* handler = findHandler(kind, name))
        handler->handleAsync(message);
}

std::unique_ptr<MessageDispatcher::MessageHandlerBase> MessageDispatcher::takeSequencedHandler(std::int64_t sequence)
{
    std::lock_guard lock(m_mutex);
    const auto at = m_responseWaiters.find(sequence);
    if (at == m_responseWaiters.end())
        return nullptr;
    auto waiter = std::move(at->second);
    m_responseWaiters.erase(at);
    return waiter;
}

MessageDispatcher::MessageHandlerBase* MessageDispatcher::findHandler(Message::Type kind, const std::string& name) const
{
    const auto& table = m_handlers[static_cast<std::size_t>(kind)];
    const auto at = table.find(name);
    return at == table.end() ? nullptr : at->second.get();
}

void MessageDispatcher::raiseLatestStamp(std::int64_t stamp)
{
    auto current = m_latestStamp.load();
    while (stamp > current && !m_latestStamp.compare_exchange_weak(current, stamp)) {}
}

void MessageDispatcher::onWritten(bool sent, std::int64_t sequence, std::string title, std::function<void(bool)> onSent,
                                  std::promise<bool> promise)
{
    if (onSent)
        invokeSendCallback(std::move(onSent), std::move(title), sent, std::move(promise));
    else
        promise.set_value(sent);
    if (!sent) {
        // Nothing will answer a command that never left: its answered future breaks now.
        takeSequencedHandler(sequence);
    }
}

void MessageDispatcher::invokeSendCallback(std::function<void(bool)> onSent, std::string title, bool sent,
                                           std::promise<bool> promise)
{
    m_taskExecutor.post(
        common::TaskThread::internal,
        [owner = m_owner, onSent = std::move(onSent), title = std::move(title), sent, promise = std::move(promise)]() mutable {
            const auto thread = common::toString(common::TaskThread::internal);
            try {
                log().debug("Calling {} send {} callback", title, thread);
                if (const auto locked = owner.lock())
                    onSent(sent);
                promise.set_value(sent);
            } catch (const std::exception& e) {
                log().error("On {} send {} callback: {}", title, thread, e.what());
                std_utils::logStacktrace(e);
                promise.set_exception(std::current_exception());
            }
        });
}

} // namespace calls::signaling
