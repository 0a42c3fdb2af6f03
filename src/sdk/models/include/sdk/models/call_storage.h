#pragma once

#include <QSharedPointer>
#include <QString>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <optional>
#include <string>

#include "sdk/types/call_types.h"

namespace Models {

class CallModel;

// The call models of the calls that connected, found by call id or by the ticket of the connection
// that produced them. A ticket or a call id is stored at most once.
class CallStorage {
public:
    CallStorage() = default;
    CallStorage(const CallStorage&) = delete;
    CallStorage& operator=(const CallStorage&) = delete;
    ~CallStorage() = default;

    // Drops the entry when its ticket or its call id is already stored.
    void addCallModel(const SDK::CallId& callId, QSharedPointer<CallModel> model, SDK::CallConnectionTicket ticket);
    bool hasCallModel(const SDK::CallId& callId) const;
    bool hasCallModelByTicket(const SDK::CallConnectionTicket& ticket) const;
    bool hasAnyCallModel() const { return !m_entries.empty(); }

    // Callers check with hasCallModel / hasCallModelByTicket first: a missing model is reported and
    // then thrown as std::logic_error.
    CallModel& getCallModelRefByCallId(const SDK::CallId& callId);
    const CallModel& getCallModelRefByCallId(const SDK::CallId& callId) const;
    CallModel& getCallModelRefByTicket(const SDK::CallConnectionTicket& ticket);
    const CallModel& getCallModelRefByTicket(const SDK::CallConnectionTicket& ticket) const;

    std::optional<SDK::CallConnectionTicket> getTicketByCallId(const SDK::CallId& callId) const;
    void removeCallModel(const SDK::CallId& callId);
    // The stored bytes of some call id, null when nothing is stored.
    const std::string* getFirstCallId() const;
    // Runs every stored model's deinit and forgets them; the storage stays usable.
    void deinit();

private:
    struct Entry {
        SDK::CallConnectionTicket ticket;
        std::string callId;
        QSharedPointer<CallModel> model;
    };
    struct ByTicket;
    struct ByCallId;
    using Entries = boost::multi_index_container<
        Entry,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<boost::multi_index::tag<ByTicket>,
                                              boost::multi_index::member<Entry, SDK::CallConnectionTicket, &Entry::ticket>,
                                              std::hash<SDK::CallConnectionTicket>>,
            boost::multi_index::hashed_unique<boost::multi_index::tag<ByCallId>,
                                              boost::multi_index::member<Entry, std::string, &Entry::callId>>>>;

    Entries m_entries;
};

} // namespace Models
