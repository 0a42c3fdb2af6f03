#include "calls/call_state_store.h"

namespace Zired {

namespace {

constexpr std::size_t kInitialBuckets = 53;

template <class Index>
void prepare(Index& index)
{
    index.max_load_factor(1.0f);
    index.rehash(kInitialBuckets);
}

template <class Index, class Key>
const CallState* findIn(const Index& index, const Key& key)
{
    const auto found = index.find(key);
    return found == index.end() ? nullptr : &*found;
}

} // namespace

CallStateStore::CallStateStore()
{
    prepare(m_records.get<idIndex>());
    prepare(m_records.get<reqIdIndex>());
    prepare(m_records.get<ticketIndex>());
    prepare(m_records.get<callIdIndex>());
}

bool CallStateStore::insert(CallState state) { return m_records.insert(std::move(state)).second; }

const CallState* CallStateStore::findById(const SessionId& id) const { return findIn(m_records.get<idIndex>(), id); }

const CallState* CallStateStore::findByReqId(const SDK::ApiReqId& reqId) const
{
    return findIn(m_records.get<reqIdIndex>(), reqId);
}

const CallState* CallStateStore::findByTicket(const SDK::CallConnectionTicket& ticket) const
{
    return findIn(m_records.get<ticketIndex>(), ticket);
}

const CallState* CallStateStore::findByCallId(const SDK::CallId& callId) const
{
    return findIn(m_records.get<callIdIndex>(), callId);
}

namespace {

// Without a rollback, a record that collides after the change, or whose change throws, is erased.
template <class Index, class Key>
bool modifyFirst(Index& index, const Key& key, const std::function<void(CallState&)>& modifier)
{
    const auto found = index.find(key);
    if (found == index.end()) {
        return false;
    }
    index.modify(found, modifier);
    return true;
}

} // namespace

bool CallStateStore::modifyByReqId(const SDK::ApiReqId& reqId, const std::function<void(CallState&)>& modifier)
{
    return modifyFirst(m_records.get<reqIdIndex>(), reqId, modifier);
}

bool CallStateStore::modifyByTicket(const SDK::CallConnectionTicket& ticket, const std::function<void(CallState&)>& modifier)
{
    return modifyFirst(m_records.get<ticketIndex>(), ticket, modifier);
}

bool CallStateStore::eraseByReqId(const SDK::ApiReqId& reqId) { return m_records.get<reqIdIndex>().erase(reqId) > 0; }

bool CallStateStore::eraseByCallId(const SDK::CallId& callId)
{
    auto& index = m_records.get<callIdIndex>();
    const auto found = index.find(callId);
    if (found == index.end()) {
        return false;
    }
    index.erase(found);
    return true;
}

void CallStateStore::forEach(const std::function<void(const CallState&)>& visit) const
{
    for (const CallState& state : m_records.get<idIndex>()) {
        visit(state);
    }
}

std::vector<SDK::ApiReqId> CallStateStore::requestIds() const
{
    std::vector<SDK::ApiReqId> ids;
    ids.reserve(m_records.size());
    for (const CallState& state : m_records.get<idIndex>()) {
        ids.push_back(state.reqId);
    }
    return ids;
}

} // namespace Zired
