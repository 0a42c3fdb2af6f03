#pragma once

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sdk/account/toggle_name.h"

namespace account {

// One toggle's state. Disabled values carry no meaning in their text, so they all compare equal.
class ToggleValue {
public:
    ToggleValue() = default;
    ToggleValue(bool enabled, QString value);

    // The one process-wide disabled value.
    static const ToggleValue& disabled();

    bool isEnabled() const { return m_enabled; }
    // The text; reading it from a disabled value is a programming error (reported, then answered).
    const QString& get() const;

    friend bool operator==(const ToggleValue& a, const ToggleValue& b);
    friend bool operator!=(const ToggleValue& a, const ToggleValue& b) { return !(a == b); }

private:
    bool m_enabled = false;
    QString m_value;
};

// A set of toggle values by name.
class TogglesMap {
public:
    using Container = std::unordered_map<ToggleName, ToggleValue>;

    TogglesMap() = default;

    // A copy of the name's value, or nothing when the name has no entry.
    std::optional<ToggleValue> get(ToggleName name) const;
    void set(ToggleName name, ToggleValue value);
    void erase(ToggleName name);
    bool contains(ToggleName name) const { return m_values.count(name) != 0; }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void clear() { m_values.clear(); }
    // The names in ascending order of their values.
    std::vector<ToggleName> sortedNames() const;

    Container::const_iterator begin() const { return m_values.begin(); }
    Container::const_iterator end() const { return m_values.end(); }

    friend bool operator==(const TogglesMap& a, const TogglesMap& b);
    friend bool operator!=(const TogglesMap& a, const TogglesMap& b) { return !(a == b); }

private:
    Container m_values;
};

// How a server reply lists one toggle.
struct ServerToggleRecord {
    bool enabled = false;
    QString name;
    QString value;
};

} // namespace account

Q_DECLARE_METATYPE(account::ToggleValue)
Q_DECLARE_METATYPE(account::TogglesMap)
