#pragma once

// The signal block of the calls core's event hub: one signal per event type, each with its own
// mutex, so that connecting to or emitting one type never locks another.

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>

namespace calls::common {

// The debug line written just before an event callback runs:
// "Calling '<event type>' <thread kind> callback".
void logCallingCallback(std::string_view eventTypeName, std::string_view threadKind);

template <class Owner, class... Events>
class EventHub {
public:
    template <class Event>
    using Signal = boost::signals2::signal<void(std::shared_ptr<Event>)>;

    struct SignalBlock {
        explicit SignalBlock(std::uint64_t value)
            : creatorValue(value)
        {
        }

        std::uint64_t creatorValue;
        std::tuple<Signal<Events>...> signals;
    };

    // Takes the creator's weak reference over (it is left empty) and builds every signal empty.
    // A failure on the way destroys what was built and releases the reference.
    EventHub(std::weak_ptr<Owner>&& owner, std::uint64_t creatorValue)
        : m_owner(std::move(owner))
        , m_block(std::make_unique<SignalBlock>(creatorValue))
    {
    }

    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    const std::weak_ptr<Owner>& owner() const { return m_owner; }
    std::uint64_t creatorValue() const { return m_block->creatorValue; }

    template <class Event>
    Signal<Event>& signal()
    {
        return std::get<Signal<Event>>(m_block->signals);
    }

    template <class Event>
    const Signal<Event>& signal() const
    {
        return std::get<Signal<Event>>(m_block->signals);
    }

private:
    std::weak_ptr<Owner> m_owner;
    std::unique_ptr<SignalBlock> m_block;
};

} // namespace calls::common
