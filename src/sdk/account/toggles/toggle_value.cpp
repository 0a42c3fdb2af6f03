#include "sdk/account/toggle_value.h"

#include <algorithm>

#include "foundation/assert.h"

namespace account {

ToggleValue::ToggleValue(bool enabled, QString value)
    : m_enabled(enabled)
    , m_value(std::move(value))
{
}

const ToggleValue& ToggleValue::disabled()
{
    static const ToggleValue value;
    return value;
}

const QString& ToggleValue::get() const
{
    CALLS_ASSERT(m_enabled);
    return m_value;
}

bool operator==(const ToggleValue& a, const ToggleValue& b)
{
    if (!a.m_enabled || !b.m_enabled) {
        return a.m_enabled == b.m_enabled;
    }
    return a.m_value == b.m_value;
}

std::optional<ToggleValue> TogglesMap::get(ToggleName name) const
{
    const auto it = m_values.find(name);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

void TogglesMap::set(ToggleName name, ToggleValue value) { m_values.insert_or_assign(name, std::move(value)); }

void TogglesMap::erase(ToggleName name) { m_values.erase(name); }

std::vector<ToggleName> TogglesMap::sortedNames() const
{
    std::vector<ToggleName> names;
    names.reserve(m_values.size());
    for (const auto& [name, value] : m_values) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool operator==(const TogglesMap& a, const TogglesMap& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    return std::all_of(a.begin(), a.end(), [&b](const auto& entry) {
        const auto it = b.m_values.find(entry.first);
        return it != b.m_values.end() && it->second == entry.second;
    });
}

} // namespace account
