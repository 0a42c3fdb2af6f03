#pragma once

#include "foundation/assert.h"
#include "foundation/thread_checker.h"

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <utility>

// A single owner of an object and checked weak observers of it, confined to the thread that
// created the object. Nothing here is atomic; use from another thread is reported by the checks.
namespace std_utils {

namespace single_ptr {

template <class T>
struct DefaultDeleter {
    DefaultDeleter() noexcept = default;
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    DefaultDeleter(const DefaultDeleter<U>&) noexcept
    {
    } // NOLINT(google-explicit-constructor)

    void operator()(T* ptr) const
    {
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete ptr;
    }
};

template <class Integer>
class SingleThreadedIntegerCounter {
public:
    void increment() noexcept { ++m_value; }
    // Returns the value after the decrement.
    Integer decrement() noexcept { return --m_value; }
    Integer value() const noexcept { return m_value; }

private:
    Integer m_value = 0;
};

template <class TCounter>
struct ControlBlock {
    TCounter weakCount;
    ThreadCheckerSimple owner;
    bool hasStrongRef = true;
};

// Thrown by the reference forms after their report, when there is no object to refer to.
class NoObjectError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace single_ptr

template <class T, class TDeleter = single_ptr::DefaultDeleter<T>,
          class TCounter = single_ptr::SingleThreadedIntegerCounter<long>>
class SinglePtr;
template <class T, class TCounter = single_ptr::SingleThreadedIntegerCounter<long>>
class WeakPtr;

template <class T, class TDeleter, class TCounter>
class SinglePtr {
public:
    using element_type = T;
    using ControlBlock = single_ptr::ControlBlock<TCounter>;

    SinglePtr() noexcept = default;
    SinglePtr(std::nullptr_t) noexcept {} // NOLINT(google-explicit-constructor)
    SinglePtr(const SinglePtr&) = delete;
    SinglePtr& operator=(const SinglePtr&) = delete;

    SinglePtr(SinglePtr&& other) noexcept
        : m_cb(std::exchange(other.m_cb, nullptr))
        , m_ptr(std::exchange(other.m_ptr, nullptr))
        , m_deleter(std::move(other.m_deleter))
    {
    }

    template <class U, class UDeleter,
              class = std::enable_if_t<std::is_convertible_v<U*, T*> && std::is_constructible_v<TDeleter, UDeleter&&>>>
    SinglePtr(SinglePtr<U, UDeleter, TCounter>&& other) noexcept // NOLINT
        : m_cb(std::exchange(other.m_cb, nullptr))
        , m_ptr(std::exchange(other.m_ptr, nullptr))
        , m_deleter(std::move(other.m_deleter))
    {
    }

    SinglePtr& operator=(SinglePtr&& other) noexcept
    {
        if (this != &other) {
            destroy();
            m_cb = std::exchange(other.m_cb, nullptr);
            m_ptr = std::exchange(other.m_ptr, nullptr);
            m_deleter = std::move(other.m_deleter);
        }
        return *this;
    }

    template <class U, class UDeleter,
              class = std::enable_if_t<std::is_convertible_v<U*, T*> && std::is_constructible_v<TDeleter, UDeleter&&>>>
    SinglePtr& operator=(SinglePtr<U, UDeleter, TCounter>&& other) noexcept
    {
        destroy();
        m_cb = std::exchange(other.m_cb, nullptr);
        m_ptr = std::exchange(other.m_ptr, nullptr);
        m_deleter = std::move(other.m_deleter);
        return *this;
    }

    SinglePtr& operator=(std::nullptr_t) noexcept
    {
        destroy();
        return *this;
    }

    ~SinglePtr() { destroy(); }

    // Releases the object now; weak pointers see it gone afterwards.
    void reset() noexcept { destroy(); }

    T* get() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    T* operator->() const
    {
        CALLS_ASSERT(m_ptr);
        return m_ptr;
    }

    T& operator*() const
    {
        CALLS_ASSERT(m_ptr);
        if (!m_ptr)
            throw single_ptr::NoObjectError("SinglePtr: no object to dereference");
        return *m_ptr;
    }

    friend bool operator==(const SinglePtr& ptr, std::nullptr_t) noexcept { return !ptr.m_ptr; }

private:
    template <class, class, class>
    friend class SinglePtr;
    template <class, class>
    friend class WeakPtr;
    template <class U, class C, class... Args>
    friend SinglePtr<U, single_ptr::DefaultDeleter<U>, C> makeSingleWithCounter(Args&&... args);

    SinglePtr(T* ptr, ControlBlock* cb) noexcept
        : m_cb(cb)
        , m_ptr(ptr)
    {
    }

    void destroy() noexcept
    {
        T* ptr = std::exchange(m_ptr, nullptr);
        // The object goes first, so its weak pointers still see it alive while its destructor runs.
        if (ptr)
            m_deleter(ptr);
        if (ControlBlock* cb = std::exchange(m_cb, nullptr)) {
            cb->hasStrongRef = false;
            cb->owner.assertIsSameThread();
            if (cb->weakCount.value() == 0)
                delete cb;
        }
    }

    ControlBlock* m_cb = nullptr;
    T* m_ptr = nullptr;
    [[no_unique_address]] TDeleter m_deleter;
};

// Creates the object, then its control block owned by the calling thread.
template <class T, class TCounter, class... Args>
SinglePtr<T, single_ptr::DefaultDeleter<T>, TCounter> makeSingleWithCounter(Args&&... args)
{
    using Result = SinglePtr<T, single_ptr::DefaultDeleter<T>, TCounter>;
    auto* object = new T(std::forward<Args>(args)...);
    typename Result::ControlBlock* cb = nullptr;
    try {
        cb = new typename Result::ControlBlock();
    } catch (...) {
        delete object;
        throw;
    }
    return Result(object, cb);
}

template <class T, class... Args>
SinglePtr<T> makeSingle(Args&&... args)
{
    return makeSingleWithCounter<T, single_ptr::SingleThreadedIntegerCounter<long>>(std::forward<Args>(args)...);
}

template <class T, class TCounter>
class WeakPtr {
public:
    using element_type = T;
    using ControlBlock = single_ptr::ControlBlock<TCounter>;

    WeakPtr() noexcept = default;

    template <class U, class UDeleter, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const SinglePtr<U, UDeleter, TCounter>& owner) // NOLINT(google-explicit-constructor)
        : WeakPtr(owner.m_cb, owner.m_ptr)
    {
    }

    WeakPtr(const WeakPtr& other)
        : WeakPtr(other.m_cb, other.m_ptr)
    {
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const WeakPtr<U, TCounter>& other) // NOLINT(google-explicit-constructor)
        : WeakPtr(other.m_cb, other.m_ptr)
    {
    }

    WeakPtr(WeakPtr&& other) noexcept
        : m_cb(std::exchange(other.m_cb, nullptr))
        , m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(WeakPtr<U, TCounter>&& other) noexcept // NOLINT(google-explicit-constructor)
        : m_cb(std::exchange(other.m_cb, nullptr))
        , m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }

    WeakPtr& operator=(const WeakPtr& other)
    {
        if (this != &other) {
            WeakPtr copy(other);
            swap(copy);
        }
        return *this;
    }

    WeakPtr& operator=(WeakPtr&& other) noexcept
    {
        if (this != &other) {
            destroy();
            m_cb = std::exchange(other.m_cb, nullptr);
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }

    ~WeakPtr() { destroy(); }

    // Drops the observation now.
    void reset() noexcept { destroy(); }

    T& ref() const
    {
        CALLS_ASSERT(m_ptr && m_cb && m_cb->hasStrongRef);
        if (!(m_ptr && m_cb && m_cb->hasStrongRef)) {
            throw single_ptr::NoObjectError("WeakPtr: the object is gone");
        }
        return *m_ptr;
    }

    T* get() const noexcept { return m_cb && m_cb->hasStrongRef ? m_ptr : nullptr; }

    bool isValid() const noexcept { return m_cb && m_cb->hasStrongRef; }

    void swap(WeakPtr& other) noexcept
    {
        std::swap(m_cb, other.m_cb);
        std::swap(m_ptr, other.m_ptr);
    }

private:
    template <class, class>
    friend class WeakPtr;

    WeakPtr(ControlBlock* cb, T* ptr)
        : m_cb(cb)
        , m_ptr(ptr)
    {
        if (m_cb) {
            m_cb->owner.assertIsSameThread();
            m_cb->weakCount.increment();
        }
    }

    void destroy() noexcept
    {
        m_ptr = nullptr;
        if (ControlBlock* cb = std::exchange(m_cb, nullptr)) {
            cb->owner.assertIsSameThread();
            if (cb->weakCount.decrement() == 0 && !cb->hasStrongRef)
                delete cb;
        }
    }

    ControlBlock* m_cb = nullptr;
    T* m_ptr = nullptr;
};

} // namespace std_utils
