#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Utilities {

// Observers held weakly under an id and grouped by key (a messenger user). A notification pass
// works on a snapshot of the contents, so attaching and detaching never wait for observers.
template <class Key, class Id, class Observer, class Hash = std::hash<Key>>
class ObserverStorage {
public:
    void attachObserver(Key key, std::weak_ptr<Observer> observer, Id id)
    {
        std::unique_lock lock(m_mutex);
        Contents& contents = writable();
        eraseId(contents, id);
        contents.byId.insert_or_assign(id, std::make_pair(key, std::move(observer)));
        contents.byKey[key].insert(id);
    }

    void detachObserver(Id id)
    {
        std::unique_lock lock(m_mutex);
        if (m_contents->byId.contains(id)) {
            eraseId(writable(), id);
        }
    }

    // Calls the operation on every live observer of the key, outside the lock. An exception from an
    // observer reaches the caller.
    template <auto Method, class... Args>
    void invokeObservers(const Key& key, const Args&... args) const
    {
        std::shared_ptr<const Contents> snapshot;
        {
            std::shared_lock lock(m_mutex);
            snapshot = m_contents;
        }
        const auto ids = snapshot->byKey.find(key);
        if (ids == snapshot->byKey.end()) {
            return;
        }
        for (const Id& id : ids->second) {
            if (const auto observer = snapshot->byId.at(id).second.lock()) {
                ((*observer).*Method)(args...);
            }
        }
    }

    std::vector<Id> idsOf(const Key& key) const
    {
        std::shared_lock lock(m_mutex);
        const auto ids = m_contents->byKey.find(key);
        return ids == m_contents->byKey.end() ? std::vector<Id>{} : std::vector<Id>(ids->second.begin(), ids->second.end());
    }

private:
    struct Contents {
        std::unordered_map<Id, std::pair<Key, std::weak_ptr<Observer>>> byId;
        std::unordered_map<Key, std::set<Id>, Hash> byKey;
    };

    // Copies the contents first when a notification pass still holds them.
    Contents& writable()
    {
        if (m_contents.use_count() > 1) {
            m_contents = std::make_shared<Contents>(*m_contents);
        }
        return *m_contents;
    }

    static void eraseId(Contents& contents, const Id& id)
    {
        const auto entry = contents.byId.find(id);
        if (entry == contents.byId.end()) {
            return;
        }
        const auto ids = contents.byKey.find(entry->second.first);
        if (ids != contents.byKey.end()) {
            ids->second.erase(id);
            if (ids->second.empty()) {
                contents.byKey.erase(ids);
            }
        }
        contents.byId.erase(entry);
    }

    mutable std::shared_mutex m_mutex;
    std::shared_ptr<Contents> m_contents = std::make_shared<Contents>();
};

} // namespace Utilities
