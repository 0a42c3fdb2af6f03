#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/check_exception.h"
#include "platform/logger.h"

namespace Utilities {

// Weak references to observers of one interface, in attach order. Observers are called without
// the lock held, so an observer may attach, detach or start another visit from inside its call.
template <typename IObserver>
class BaseObserverStorage {
public:
    // Adds the observer unless one with the same owner is already listed.
    void attach(std::weak_ptr<IObserver> observer)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_observers) {
            if (sameOwner(entry, observer)) {
                return;
            }
        }
        m_observers.push_back(std::move(observer));
    }

    // Removes the observer and every expired entry.
    void detach(std::weak_ptr<IObserver> observer)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_observers, [&observer](const std::weak_ptr<IObserver>& entry) {
                return entry.expired() || sameOwner(entry, observer);
            });
        }
        observer.reset();
    }

    // Calls `visitor` with each live observer, in attach order. An exception ends the visit; it is
    // logged and does not reach the caller.
    template <typename Visitor>
    void visitObservers(Visitor&& visitor) const
    {
        try {
            // Ordinary observer counts are copied without touching the general allocator.
            std::array<std::byte, 4096> buffer;
            std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
            std::pmr::vector<std::weak_ptr<IObserver>> snapshot(&arena);
            {
                std::lock_guard lock(m_mutex);
                snapshot.reserve(m_observers.size());
                snapshot.assign(m_observers.begin(), m_observers.end());
            }
            for (const auto& entry : snapshot) {
                if (auto observer = entry.lock()) {
                    visitor(observer);
                }
            }
        } catch (...) {
            if (Logger::needWriteSeverity(Logger::Severity::Error)) {
                Logger::writeMessage(Logger::Severity::Error, "ObserverStorage", GetCurrentExceptionInfo(),
                                     "orvane_components/utils/utilities/include/utilities/observer_storage", __LINE__,
                                     "visitObservers");
            }
        }
    }

private:
    // Identity is the shared owner (its control block), not the pointer value.
    static bool sameOwner(const std::weak_ptr<IObserver>& lhs, const std::weak_ptr<IObserver>& rhs)
    {
        return !lhs.owner_before(rhs) && !rhs.owner_before(lhs);
    }

    std::vector<std::weak_ptr<IObserver>> m_observers;
    mutable std::mutex m_mutex;
};

// An observer storage that calls one operation of the interface on every live observer.
template <typename IObserver>
class MethodObserverComposer : public BaseObserverStorage<IObserver> {
public:
    // Arguments are passed on as lvalues, so an operation taking them by value gives each observer
    // its own copy.
    template <typename Method, typename... Args>
    void invoke(Method method, Args&&... args) const
    {
        this->visitObservers([&](const std::shared_ptr<IObserver>& observer) { ((*observer).*method)(args...); });
    }
};

} // namespace Utilities
