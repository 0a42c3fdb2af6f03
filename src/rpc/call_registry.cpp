#include "call_registry.h"

#include "log.h"
#include "result.h"
#include "wire.h"

#include <algorithm>

namespace calls::sdk::detail {
namespace {

// Calls a service runs are few; the bound only keeps stray ids from growing the book forever.
constexpr std::size_t kMaxRecords = 512;

template <class Sink>
void prune(std::vector<std::shared_ptr<Sink>>& sinks)
{
    std::erase_if(sinks, [](const std::shared_ptr<Sink>& sink) { return sink->closed(); });
}

void setIds(const CallRecord& record, wire::CallEvent& event)
{
    if (!record.requestIds.empty())
        event.set_request_id(record.requestIds.front());
    if (!record.callId.empty())
        event.set_call_id(record.callId);
}

} // namespace

CallRecord& CallRegistry::create(std::string requestId, std::string callId)
{
    evictIfFull();
    CallRecord& record = m_records.emplace_back();
    if (!requestId.empty())
        addRequestId(record, std::move(requestId));
    if (!callId.empty())
        bindCallId(record, callId);
    return record;
}

CallRecord* CallRegistry::findByRequestId(const std::string& requestId)
{
    const auto found = m_byRequestId.find(requestId);
    return found == m_byRequestId.end() ? nullptr : found->second;
}

CallRecord* CallRegistry::findByCallId(const std::string& callId)
{
    const auto found = m_byCallId.find(callId);
    return found == m_byCallId.end() ? nullptr : found->second;
}

CallRecord* CallRegistry::resolve(const std::optional<std::string>& requestId, const std::string& callId)
{
    const bool byRequest = requestId && !requestId->empty();
    if (byRequest) {
        if (CallRecord* record = findByRequestId(*requestId)) {
            if (!callId.empty() && record->callId != callId)
                bindCallId(*record, callId);
            return record;
        }
    }
    if (!callId.empty()) {
        if (CallRecord* record = findByCallId(callId)) {
            if (byRequest)
                addRequestId(*record, *requestId);
            return record;
        }
    }
    if (!byRequest && callId.empty())
        return nullptr;
    return &create(byRequest ? *requestId : std::string(), callId);
}

void CallRegistry::addRequestId(CallRecord& record, std::string requestId)
{
    m_byRequestId[requestId] = &record;
    record.requestIds.push_back(std::move(requestId));
}

void CallRegistry::bindCallId(CallRecord& record, const std::string& callId)
{
    if (!record.callId.empty()) {
        const auto previous = m_byCallId.find(record.callId);
        if (previous != m_byCallId.end() && previous->second == &record)
            m_byCallId.erase(previous);
    }
    record.callId = callId;
    m_byCallId[callId] = &record;
}

std::set<std::string> CallRegistry::activeCallIds() const
{
    std::set<std::string> ids;
    for (const CallRecord& record : m_records) {
        const bool running = record.hasState() && record.state.sessionState != CallSessionState::PostCall;
        if (running && !record.ended() && !record.callId.empty())
            ids.insert(record.callId);
    }
    return ids;
}

wire::CallEvent CallRegistry::stateEvent(const CallRecord& record)
{
    wire::CallEvent event;
    setIds(record, event);
    if (record.errorCode && record.state.sessionState == CallSessionState::PostCall)
        event.set_error_code(*record.errorCode);
    toWire(record.state, *event.mutable_state());
    return event;
}

void CallRegistry::broadcast(CallRecord& record, const wire::CallEvent& event)
{
    prune(record.callSinks);
    for (const auto& sink : record.callSinks)
        sink->push(event);
}

void CallRegistry::publishState(CallRecord& record)
{
    if (record.hasState())
        broadcast(record, stateEvent(record));
}

void CallRegistry::end(CallRecord& record, wire::CallEvent event)
{
    setIds(record, event);
    broadcast(record, event);
    record.end = std::move(event);
    finishAll(record, grpc::Status::OK);
}

void CallRegistry::replay(CallRecord& record, const std::shared_ptr<CallSink>& sink, bool byCallId)
{
    if (record.hasState()) {
        sink->push(stateEvent(record));
    } else if (byCallId) {
        // Tells a subscriber that knows only the call id the request id to come back with.
        wire::CallEvent hello;
        setIds(record, hello);
        sink->push(std::move(hello));
    }
    if (record.end) {
        sink->push(*record.end);
        sink->finish(grpc::Status::OK);
        return;
    }
    prune(record.callSinks);
    record.callSinks.push_back(sink);
}

void CallRegistry::replayParties(CallRecord& record, const std::shared_ptr<PartySink>& sink)
{
    if (!record.parties.empty()) {
        wire::PartyEvent event;
        event.set_request_id(record.requestIds.empty() ? std::string() : record.requestIds.front());
        event.set_call_id(record.callId);
        for (const PartyStateChange& party : record.parties) {
            wire::PartyChange& change = *event.mutable_updated()->add_items();
            change.set_id(party.id);
            change.set_state(static_cast<std::uint32_t>(party.state));
        }
        sink->push(std::move(event));
    }
    if (record.ended()) {
        sink->finish(grpc::Status::OK);
        return;
    }
    prune(record.partySinks);
    record.partySinks.push_back(sink);
}

void CallRegistry::publishParties(CallRecord& record, std::optional<std::vector<PartyStateChange>> updated,
                                  std::optional<std::vector<std::string>> removed)
{
    wire::PartyEvent event;
    event.set_request_id(record.requestIds.empty() ? std::string() : record.requestIds.front());
    event.set_call_id(record.callId);
    if (updated) {
        wire::PartyChangeList& list = *event.mutable_updated();
        for (PartyStateChange& party : *updated) {
            wire::PartyChange& change = *list.add_items();
            change.set_id(party.id);
            change.set_state(static_cast<std::uint32_t>(party.state));
            const auto known = std::find_if(record.parties.begin(), record.parties.end(),
                                            [&](const PartyStateChange& item) { return item.id == party.id; });
            if (known != record.parties.end())
                known->state = party.state;
            else
                record.parties.push_back(std::move(party));
        }
    }
    if (removed) {
        wire::IdList& list = *event.mutable_removed();
        for (const std::string& id : *removed) {
            list.add_ids(id);
            std::erase_if(record.parties, [&](const PartyStateChange& item) { return item.id == id; });
        }
    }
    prune(record.partySinks);
    for (const auto& sink : record.partySinks)
        sink->push(event);
}

void CallRegistry::finishAll(CallRecord& record, const grpc::Status& status)
{
    for (const auto& sink : record.callSinks)
        sink->finish(status);
    for (const auto& sink : record.partySinks)
        sink->finish(status);
    record.callSinks.clear();
    record.partySinks.clear();
}

void CallRegistry::finishAll(const grpc::Status& status)
{
    for (CallRecord& record : m_records)
        finishAll(record, status);
}

void CallRegistry::evictIfFull()
{
    if (m_records.size() < kMaxRecords)
        return;
    // Ended calls go first, oldest first; only then the oldest live one.
    auto victim = std::find_if(m_records.begin(), m_records.end(), [](const CallRecord& r) { return r.ended(); });
    if (victim == m_records.end()) {
        victim = m_records.begin();
        log(LogLevel::Warning, "CallRegistry::evictIfFull(): {} calls known, forgetting the oldest live one", m_records.size());
    }
    forget(*victim);
}

void CallRegistry::forget(CallRecord& record)
{
    finishAll(record, subscribeAgain("the call is no longer followed"));
    for (const std::string& id : record.requestIds) {
        const auto found = m_byRequestId.find(id);
        if (found != m_byRequestId.end() && found->second == &record)
            m_byRequestId.erase(found);
    }
    if (!record.callId.empty()) {
        const auto found = m_byCallId.find(record.callId);
        if (found != m_byCallId.end() && found->second == &record)
            m_byCallId.erase(found);
    }
    m_records.remove_if([&](const CallRecord& item) { return &item == &record; });
}

} // namespace calls::sdk::detail
