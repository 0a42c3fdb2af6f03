#include "sdk/models/call_storage.h"

#include <QDebug>

#include <stdexcept>
#include <vector>

#include "foundation/assert.h"
#include "sdk/models/call_model.h"

namespace Models {

namespace {

[[noreturn]] void missingCallModel()
{
    CALLS_UNREACHABLE();
    throw std::logic_error("Models::CallStorage: no call model for the key");
}

} // namespace

void CallStorage::addCallModel(const SDK::CallId& callId, QSharedPointer<CallModel> model, SDK::CallConnectionTicket ticket)
{
    // A duplicate is dropped with its model reference; the stored entry stays as it was.
    m_entries.insert(Entry{ticket, callId.toStdString(), std::move(model)});
}

bool CallStorage::hasCallModel(const SDK::CallId& callId) const
{
    const auto& byCallId = m_entries.get<ByCallId>();
    return byCallId.find(callId.toStdString()) != byCallId.end();
}

bool CallStorage::hasCallModelByTicket(const SDK::CallConnectionTicket& ticket) const
{
    const auto& byTicket = m_entries.get<ByTicket>();
    return byTicket.find(ticket) != byTicket.end();
}

CallModel& CallStorage::getCallModelRefByCallId(const SDK::CallId& callId)
{
    return const_cast<CallModel&>(std::as_const(*this).getCallModelRefByCallId(callId));
}

const CallModel& CallStorage::getCallModelRefByCallId(const SDK::CallId& callId) const
{
    CALLS_ASSERT(hasAnyCallModel());
    const auto& byCallId = m_entries.get<ByCallId>();
    const auto found = byCallId.find(callId.toStdString());
    if (found == byCallId.end()) {
        missingCallModel();
    }
    return *found->model;
}

CallModel& CallStorage::getCallModelRefByTicket(const SDK::CallConnectionTicket& ticket)
{
    return const_cast<CallModel&>(std::as_const(*this).getCallModelRefByTicket(ticket));
}

const CallModel& CallStorage::getCallModelRefByTicket(const SDK::CallConnectionTicket& ticket) const
{
    CALLS_ASSERT(hasAnyCallModel());
    const auto& byTicket = m_entries.get<ByTicket>();
    const auto found = byTicket.find(ticket);
    if (found == byTicket.end()) {
        missingCallModel();
    }
    return *found->model;
}

std::optional<SDK::CallConnectionTicket> CallStorage::getTicketByCallId(const SDK::CallId& callId) const
{
    const auto& byCallId = m_entries.get<ByCallId>();
    const auto found = byCallId.find(callId.toStdString());
    if (found == byCallId.end()) {
        return std::nullopt;
    }
    return found->ticket;
}

void CallStorage::removeCallModel(const SDK::CallId& callId) { m_entries.get<ByCallId>().erase(callId.toStdString()); }

const std::string* CallStorage::getFirstCallId() const { return m_entries.empty() ? nullptr : &m_entries.begin()->callId; }

void CallStorage::deinit()
{
    qInfo() << "CallStorage::deinit()";
    // Copies keep each model alive while its deinit runs.
    std::vector<QSharedPointer<CallModel>> models;
    models.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        models.push_back(entry.model);
    }
    for (const QSharedPointer<CallModel>& model : models) {
        model->deinit();
    }
    m_entries.clear();
}

} // namespace Models
