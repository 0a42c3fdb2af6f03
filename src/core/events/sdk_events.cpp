#include "core/events/sdk_events.h"

#include "core/events/event_values.h"
#include "core/types/assert.h"

#include <array>
#include <utility>

namespace calls {

namespace transport {

std::string_view toString(TopologyState state)
{
    static constexpr std::array<std::string_view, 6> names{"UNKNOWN",       "CONNECTING", "CONNECTED",
                                                           "DISCONNECTING", "FAILED",     "TIMED_OUT"};
    const auto value = static_cast<std::int32_t>(state);
    return value >= 0 && value < static_cast<std::int32_t>(names.size()) ? names[static_cast<std::size_t>(value)] : names[0];
}

} // namespace transport

namespace events {

ParticipantUpdateBatch::ParticipantUpdateBatch()
    : m_updates(std::make_unique<std::vector<ParticipantUpdated>>())
{
}

ParticipantUpdateBatch::ParticipantUpdateBatch(const ParticipantUpdateBatch& other)
    : m_updates(std::make_unique<std::vector<ParticipantUpdated>>(*other.m_updates))
{
}

// The source keeps an empty list, so it stays usable.
ParticipantUpdateBatch::ParticipantUpdateBatch(ParticipantUpdateBatch&& other) noexcept
    : ParticipantUpdateBatch()
{
    std::swap(m_updates, other.m_updates);
}

ParticipantUpdateBatch& ParticipantUpdateBatch::operator=(ParticipantUpdateBatch other) noexcept
{
    std::swap(m_updates, other.m_updates);
    return *this;
}

ParticipantUpdateBatch::~ParticipantUpdateBatch() = default;

void ParticipantUpdateBatch::reserve(std::size_t count) { m_updates->reserve(count); }

void ParticipantUpdateBatch::add(ParticipantUpdated update) { m_updates->push_back(std::move(update)); }

std::size_t ParticipantUpdateBatch::size() const { return m_updates->size(); }

bool ParticipantUpdateBatch::empty() const { return m_updates->empty(); }

const ParticipantUpdated& ParticipantUpdateBatch::operator[](std::size_t i) const
{
    if (!detail::check(i < size(), "i < size()")) {
        static const ParticipantUpdated none;
        return none;
    }
    return (*m_updates)[i];
}

} // namespace events

} // namespace calls
