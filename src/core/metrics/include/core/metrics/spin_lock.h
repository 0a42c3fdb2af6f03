#pragma once

#include <atomic>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace calls::metrics {

// A one-byte lock for sections of a few instructions: taken by exchange, spinning on plain reads
// with a pause hint while it is held elsewhere.
class SpinLock {
public:
    void lock() noexcept
    {
        while (m_flag.exchange(true, std::memory_order_seq_cst)) {
            while (m_flag.load(std::memory_order_relaxed)) {
                pause();
            }
        }
    }
    void unlock() noexcept { m_flag.store(false, std::memory_order_release); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::atomic<bool> m_flag{false};
};

using SpinGuard = std::lock_guard<SpinLock>;

} // namespace calls::metrics
