#pragma once

// The hub that carries the calls core's events. A publisher hands an event over on its own thread;
// every subscriber gets it as a task of the common executor on the thread kind it chose, only
// while the dispatcher's owner (the engine) is alive. One event object is shared by all deliveries.
//
// Nothing is locked while handlers run: an immediate subscriber runs inside publish, after the
// signal has released its mutex, so it may publish or subscribe itself.

#include "core/exec/task_executor.h"
#include "core/types/event_hub.h"
#include "foundation/exception_log.h"
#include "foundation/safe_handler.h"

#include <boost/core/demangle.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace calls::common {

template <class Owner, class... Events>
class EventDispatcher {
public:
    using EventTypes = std::tuple<Events...>;

    EventDispatcher(std::weak_ptr<Owner> owner, TaskExecutor& executor)
        : m_owner(owner)
        , m_executor(executor)
        , m_hub(std::move(owner), 0)
    {
    }

    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // There is no unsubscription: a subscription lives as long as the dispatcher.
    template <class Event>
    void subscribe(TaskThread thread, std::function<void(const Event&)> handler)
    {
        std::optional<std_utils::SafeHandler<Owner, const Event&>> safe;
        if (handler)
            safe.emplace(m_owner, std::move(handler));
        m_hub.template signal<Event>().connect([executor = &m_executor, thread,
                                                safe = std::move(safe)](std::shared_ptr<Event> event) {
            executor->execute(thread,
                              [thread, handler = safe, event = std::move(event)]() mutable { deliver(thread, handler, *event); });
        });
    }

    template <class Event>
    void publish(std::shared_ptr<Event> event)
    {
        m_hub.template signal<Event>()(std::move(event));
    }

    template <class Event, class... Args>
    void publish(Args&&... args)
    {
        publish(std::make_shared<Event>(std::forward<Args>(args)...));
    }

    static void logCallingCallback(std::string_view eventTypeName, std::string_view thread)
    {
        calls::common::logCallingCallback(eventTypeName, thread);
    }

    template <class Event>
    static std::string typeName()
    {
        return boost::core::demangle(typeid(Event).name());
    }

private:
    template <class Event>
    static void deliver(TaskThread thread, const std::optional<std_utils::SafeHandler<Owner, const Event&>>& handler,
                        const Event& event)
    {
        try {
            logCallingCallback(typeName<Event>(), toString(thread));
            if (handler)
                (*handler)(event);
        } catch (const std::exception& e) {
            spdlog::default_logger_raw()->error("On '{}' {} callback: {}", typeName<Event>(), toString(thread), e.what());
            std_utils::logStacktrace(e);
        }
    }

    std::weak_ptr<Owner> m_owner;
    TaskExecutor& m_executor;
    EventHub<Owner, Events...> m_hub;
};

} // namespace calls::common
