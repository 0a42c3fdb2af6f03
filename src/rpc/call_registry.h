#pragma once

// The service end's record of every call it was asked for: its state, its end and its parties,
// kept from the moment the request id is issued so that a subscriber that comes late (or comes
// back) is told everything that happened.

#include "wire_types.h"
#include "rpc/client_records.h"
#include "stream_sink.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace calls::sdk::detail {

using CallSink = StreamSink;
using PartySink = StreamSink;

struct CallRecord {
    // The first id is the one the call is reported under; later ones (an accept after a prepare)
    // find the same record.
    std::vector<std::string> requestIds;
    std::string callId;
    CallState state;
    // Goes with the post-call state.
    std::optional<std::int64_t> errorCode;
    CallTerminationSide side = CallTerminationSide::Client;
    // The last event of the call (failed or ended); the record only answers replays afterwards.
    std::optional<wire::CallEvent> end;
    std::vector<PartyStateChange> parties;
    std::vector<std::shared_ptr<CallSink>> callSinks;
    std::vector<std::shared_ptr<PartySink>> partySinks;

    bool ended() const { return end.has_value(); }
    // The messenger can only take a state once the call has a session state.
    bool hasState() const { return state.sessionState.has_value(); }
};

class CallRegistry {
public:
    CallRecord& create(std::string requestId, std::string callId);
    CallRecord* findByRequestId(const std::string& requestId);
    // The newest record that took the call id.
    CallRecord* findByCallId(const std::string& callId);
    // The record a notification of the service is about: by request id, else by call id; one is
    // made for a call id (or request id) not seen yet. Null when both are empty.
    CallRecord* resolve(const std::optional<std::string>& requestId, const std::string& callId);
    void addRequestId(CallRecord& record, std::string requestId);
    void bindCallId(CallRecord& record, const std::string& callId);

    // Calls with an id that the service reports running (a session state short of the post-call
    // view, and no end).
    std::set<std::string> activeCallIds() const;

    // ---- What subscribers receive ----
    static wire::CallEvent stateEvent(const CallRecord& record);
    static void broadcast(CallRecord& record, const wire::CallEvent& event);
    // Sends the state (when the call has one) to the call's subscribers.
    static void publishState(CallRecord& record);
    static void end(CallRecord& record, wire::CallEvent event);
    // What a new call subscriber is told first; `byCallId` says how it named the call.
    static void replay(CallRecord& record, const std::shared_ptr<CallSink>& sink, bool byCallId);
    static void replayParties(CallRecord& record, const std::shared_ptr<PartySink>& sink);
    static void publishParties(CallRecord& record, std::optional<std::vector<PartyStateChange>> updated,
                               std::optional<std::vector<std::string>> removed);

    static void finishAll(CallRecord& record, const grpc::Status& status);
    void finishAll(const grpc::Status& status);

private:
    void evictIfFull();
    void forget(CallRecord& record);

    std::list<CallRecord> m_records;
    std::unordered_map<std::string, CallRecord*> m_byRequestId;
    std::unordered_map<std::string, CallRecord*> m_byCallId;
};

} // namespace calls::sdk::detail
