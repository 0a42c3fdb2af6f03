#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace std_utils {

// Process-unique sequence numbers, one sequence per Tag type; the first ticket of a tag is 1.
template <class Tag>
class Ticket {
public:
    // An invalid ticket, equal to no issued one.
    Ticket() noexcept = default;

    static Ticket next() noexcept
    {
        static std::atomic<std::uint64_t> id{0};
        return Ticket(id.fetch_add(1, std::memory_order_seq_cst) + 1);
    }

    std::uint64_t value() const noexcept { return m_value; }
    std::uint64_t hash() const noexcept { return m_hash; }
    bool isValid() const noexcept { return m_valid; }

    friend bool operator==(const Ticket& a, const Ticket& b) noexcept { return a.m_value == b.m_value && a.m_valid == b.m_valid; }

private:
    explicit Ticket(std::uint64_t value) noexcept
        : m_value(value)
        , m_hash(value)
        , m_valid(true)
    {
    }

    std::uint64_t m_value = 0;
    std::uint64_t m_hash = 0;
    bool m_valid = false;
};

} // namespace std_utils

template <class Tag>
struct std::hash<std_utils::Ticket<Tag>> {
    std::size_t operator()(const std_utils::Ticket<Tag>& ticket) const noexcept
    {
        return static_cast<std::size_t>(ticket.hash());
    }
};
