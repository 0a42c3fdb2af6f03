#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <shared_mutex>
#include <system_error>
#include <utility>

namespace pellix::detail::util {

// Objects shared between threads through reference_guard and atomic_ptr carry their own count.
class intrusive_refcount {
public:
    intrusive_refcount() = default;
    intrusive_refcount(const intrusive_refcount&) = delete;
    intrusive_refcount& operator=(const intrusive_refcount&) = delete;

    void add_ref() noexcept { m_count.fetch_add(1); }
    // True when this dropped the last reference.
    bool release() noexcept { return m_count.fetch_sub(1) == 1; }
    std::int32_t use_count() const noexcept { return m_count.load(); }

protected:
    ~intrusive_refcount() = default;

private:
    std::atomic<std::int32_t> m_count{0};
};

template <typename T>
struct std_deleter {
    void operator()(T* p) const noexcept { delete p; }
};

template <typename T, typename D = std_deleter<T>>
class reference_guard {
public:
    reference_guard() = default;
    // Takes over a reference that the caller already counted.
    static reference_guard adopt(T* p) noexcept
    {
        reference_guard g;
        g.m_ptr = p;
        return g;
    }
    // Counts a reference of its own.
    static reference_guard share(T* p) noexcept
    {
        if (p) {
            p->add_ref();
        }
        return adopt(p);
    }
    reference_guard(const reference_guard& other) noexcept
        : m_ptr(other.m_ptr)
    {
        if (m_ptr) {
            m_ptr->add_ref();
        }
    }
    reference_guard(reference_guard&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    reference_guard& operator=(reference_guard other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ~reference_guard() { reset(); }

    void reset() noexcept
    {
        if (T* p = std::exchange(m_ptr, nullptr)) {
            decrement(p);
        }
    }
    // Hands the counted reference to the caller.
    T* release() noexcept { return std::exchange(m_ptr, nullptr); }

    static void decrement(T* p) noexcept
    {
        if (p->release()) {
            D{}(p);
        }
    }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

// A slot holding one reference, guarded by its own reader-writer lock (not lock-free).
template <typename T, typename D = std_deleter<T>>
class atomic_ptr {
public:
    using guard = reference_guard<T, D>;

    atomic_ptr() = default;
    explicit atomic_ptr(T* p) { raw_store(p); }
    atomic_ptr(const atomic_ptr&) = delete;
    atomic_ptr& operator=(const atomic_ptr&) = delete;
    atomic_ptr(atomic_ptr&& other) noexcept
        : m_ptr(other.take())
    {
    }
    atomic_ptr& operator=(atomic_ptr&& other) noexcept
    {
        if (this != &other) {
            T* incoming = other.take();
            T* old = nullptr;
            {
                std::unique_lock lock(m_lock);
                old = std::exchange(m_ptr, incoming);
            }
            if (old) {
                guard::decrement(old);
            }
        }
        return *this;
    }
    ~atomic_ptr()
    {
        if (m_ptr) {
            guard::decrement(m_ptr);
        }
    }

    guard raw_load() const
    {
        lock_shared();
        T* p = m_ptr;
        if (p) {
            p->add_ref();
        }
        m_lock.unlock_shared();
        return guard::adopt(p);
    }

    void raw_store(T* p)
    {
        std::unique_lock lock(m_lock);
        store_locked(p);
    }

    bool raw_cmpexc(T* expected, T* desired)
    {
        std::unique_lock lock(m_lock);
        if (m_ptr != expected) {
            return false;
        }
        store_locked(desired);
        return true;
    }

    // Empties the slot and hands its reference to the caller, without destroying anything here.
    T* take() noexcept
    {
        std::unique_lock lock(m_lock);
        return std::exchange(m_ptr, nullptr);
    }

    // For callers that already hold a counted reference they want to give to the slot.
    T* exchange_adopted(T* p) noexcept
    {
        std::unique_lock lock(m_lock);
        return std::exchange(m_ptr, p);
    }

private:
    void lock_shared() const
    {
        // std::shared_mutex reports a reader-limit failure as EAGAIN; try again until it goes through.
        for (;;) {
            try {
                m_lock.lock_shared();
                return;
            } catch (const std::system_error& e) {
                if (e.code() != std::errc::resource_unavailable_try_again) {
                    throw;
                }
            }
        }
    }

    void store_locked(T* p)
    {
        if (p == m_ptr) {
            return;
        }
        if (p) {
            p->add_ref();
        }
        T* old = std::exchange(m_ptr, p);
        if (old) {
            guard::decrement(old);
        }
    }

    mutable std::shared_mutex m_lock;
    T* m_ptr = nullptr;
};

} // namespace pellix::detail::util
