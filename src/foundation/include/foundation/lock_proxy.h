#pragma once

#include "foundation/assert.h"

#include <mutex>
#include <shared_mutex>

namespace std_utils {

// Exclusive access to an object shared between threads, for one operation: the lock is taken
// when the proxy is built and released when it goes.
template <class T>
class UniqueLockProxy {
public:
    UniqueLockProxy(T& object, std::shared_mutex& mutex)
        : m_object(&object)
        , m_lock(mutex)
    {
    }
    UniqueLockProxy(UniqueLockProxy&&) noexcept = default;
    UniqueLockProxy& operator=(UniqueLockProxy&&) noexcept = default;

    T* operator->()
    {
        CALLS_ASSERT(m_lock.owns_lock());
        return m_object;
    }

private:
    T* m_object;
    std::unique_lock<std::shared_mutex> m_lock;
};

// Shared, read-only access to the same object.
template <class T>
class SharedLockProxy {
public:
    SharedLockProxy(const T& object, std::shared_mutex& mutex)
        : m_object(&object)
        , m_lock(mutex)
    {
    }
    SharedLockProxy(SharedLockProxy&&) noexcept = default;
    SharedLockProxy& operator=(SharedLockProxy&&) noexcept = default;

    const T* operator->() const
    {
        CALLS_ASSERT(m_lock.owns_lock());
        return m_object;
    }

private:
    const T* m_object;
    std::shared_lock<std::shared_mutex> m_lock;
};

} // namespace std_utils
