#pragma once

#include <QHashFunctions>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <functional>

#include "calls/call_state.h"

namespace Zired {

// Every call request and call session of the service, found by session id, request id, ticket or
// call id. A stored record stays at its place until it is erased. Main thread only.
class CallStateStore {
public:
    struct idIndex {};
    struct reqIdIndex {};
    struct ticketIndex {};
    struct callIdIndex {};

    CallStateStore();

    // Takes the record over; a record whose id or request id is already stored is dropped.
    bool insert(CallState state);

    const CallState* findById(const SessionId& id) const;
    const CallState* findByReqId(const SDK::ApiReqId& reqId) const;
    // The first match: records that still have no ticket or call id share the empty key.
    const CallState* findByTicket(const SDK::CallConnectionTicket& ticket) const;
    const CallState* findByCallId(const SDK::CallId& callId) const;

    // Changes the record of the request id and files it again under its keys. A change that gives the
    // record the id or request id of another record, or that throws, removes it (the exception goes
    // on). False when no record has the request id.
    bool modifyByReqId(const SDK::ApiReqId& reqId, const std::function<void(CallState&)>& modifier);
    // The same for the first record of the ticket.
    bool modifyByTicket(const SDK::CallConnectionTicket& ticket, const std::function<void(CallState&)>& modifier);

    bool eraseByReqId(const SDK::ApiReqId& reqId);
    // Erases the first record of the call id.
    bool eraseByCallId(const SDK::CallId& callId);

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }

    // Visits every record in no particular order; the visitor must not change the store.
    void forEach(const std::function<void(const CallState&)>& visit) const;
    // Request ids of every record, for walks that may erase what they visit.
    std::vector<SDK::ApiReqId> requestIds() const;

private:
    struct SessionIdHash {
        std::size_t operator()(const SessionId& id) const { return id.hash(); }
    };
    struct TicketHash {
        std::size_t operator()(const SDK::CallConnectionTicket& ticket) const { return static_cast<std::size_t>(ticket.hash()); }
    };
    struct TextHash {
        std::size_t operator()(const QString& text) const { return qHash(text, 0); }
    };

    using Records = boost::multi_index_container<
        CallState,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<boost::multi_index::tag<idIndex>,
                                              boost::multi_index::member<CallState, SessionId, &CallState::id>, SessionIdHash>,
            boost::multi_index::hashed_unique<boost::multi_index::tag<reqIdIndex>,
                                              boost::multi_index::member<CallState, SDK::ApiReqId, &CallState::reqId>, TextHash>,
            boost::multi_index::hashed_non_unique<
                boost::multi_index::tag<ticketIndex>,
                boost::multi_index::member<CallState, SDK::CallConnectionTicket, &CallState::ticket>, TicketHash>,
            boost::multi_index::hashed_non_unique<boost::multi_index::tag<callIdIndex>,
                                                  boost::multi_index::member<CallState, SDK::CallId, &CallState::callId>,
                                                  TextHash>>>;

    Records m_records;
};

} // namespace Zired
