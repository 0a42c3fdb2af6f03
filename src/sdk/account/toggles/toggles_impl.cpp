#include "sdk/account/toggles_impl.h"

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "sdk/account/toggles_json.h"

namespace account {

TogglesImpl::TogglesImpl(Files files, QObject* parent)
    : Toggles(parent)
    , m_files(std::move(files))
{
    if (!m_files.serverCache.isEmpty()) {
        m_server = loadTogglesFromFile(m_files.serverCache);
    }
    if (!m_files.localOverrides.isEmpty()) {
        m_local = loadTogglesFromFile(m_files.localOverrides);
    }
}

TogglesImpl::~TogglesImpl() = default;

void TogglesImpl::listenTo(TogglesRequester* requester)
{
    if (m_requester) {
        disconnect(m_requester, nullptr, this, nullptr);
    }
    m_requester = requester;
    if (requester) {
        connect(requester, &TogglesRequester::gotToggles, this, &TogglesImpl::setServerToggles);
    }
}

void TogglesImpl::setServerToggles(const TogglesMap& serverToggles)
{
    TogglesMap before = std::exchange(m_server, serverToggles);
    if (!m_files.serverCache.isEmpty()) {
        saveTogglesToFile(m_server, m_files.serverCache);
    }
    notifyChanges(before, m_local);
}

std::optional<ToggleValue> TogglesImpl::getToggleRaw(ToggleName name) const { return m_server.get(name); }

ToggleValue TogglesImpl::getToggle(ToggleName name) const { return valueInForce(m_server, m_local, name); }

bool TogglesImpl::isLocal(ToggleName name) const { return m_local.contains(name); }

void TogglesImpl::setLocalToggle(ToggleName name, const ToggleValue& value)
{
    if (name == ToggleName::UNKNOWN) {
        return;
    }
    const TogglesMap before = m_local;
    m_local.set(name, value);
    saveLocal();
    notifyChanges(m_server, before);
}

void TogglesImpl::unsetLocalToggle(ToggleName name)
{
    if (!m_local.contains(name)) {
        return;
    }
    const TogglesMap before = m_local;
    m_local.erase(name);
    saveLocal();
    notifyChanges(m_server, before);
}

void TogglesImpl::resetLocalToggles()
{
    if (m_local.empty()) {
        return;
    }
    const TogglesMap before = std::exchange(m_local, TogglesMap());
    saveLocal();
    notifyChanges(m_server, before);
}

void TogglesImpl::notifyChanges(const TogglesMap& serverBefore, const TogglesMap& localBefore)
{
    std::set<ToggleName> names;
    for (const TogglesMap* map : std::initializer_list<const TogglesMap*>{&serverBefore, &localBefore, &m_server, &m_local}) {
        for (const auto& entry : *map) {
            names.insert(entry.first);
        }
    }
    // Collected first: a receiver may change the toggles again from inside the signal.
    std::vector<std::pair<ToggleName, ToggleValue>> changes;
    for (const ToggleName name : names) {
        ToggleValue now = valueInForce(m_server, m_local, name);
        if (now != valueInForce(serverBefore, localBefore, name)) {
            changes.emplace_back(name, std::move(now));
        }
    }
    for (const auto& [name, value] : changes) {
        Q_EMIT gotUpdated(name, value);
    }
}

ToggleValue TogglesImpl::valueInForce(const TogglesMap& server, const TogglesMap& local, ToggleName name)
{
    if (auto value = local.get(name)) {
        return *value;
    }
    return server.get(name).value_or(ToggleValue::disabled());
}

void TogglesImpl::saveLocal() const
{
    if (!m_files.localOverrides.isEmpty()) {
        saveTogglesToFile(m_local, m_files.localOverrides);
    }
}

} // namespace account
