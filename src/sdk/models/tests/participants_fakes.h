#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/account/participant_entity.h"
#include "sdk/account/participants_data_model.h"
#include "sdk/account/user_info.h"
#include "sdk/adaptor/calls_adaptor.h"

// The account's side of a call's participants, and the core's participant events, for tests.
namespace participants_testing {

inline calls::ParticipantKeyCommon userKey(std::int64_t id, std::int8_t device = 0)
{
    return calls::ParticipantKeyInternal(id, calls::signaling::IdType::USER, device);
}

inline calls::ParticipantKeyCommon externalKey(const std::string& id)
{
    return calls::ParticipantKeyExternal(id, calls::signaling::ExternalType::RURUD);
}

inline qcalls::ParticipantUpdated update(const calls::ParticipantKeyCommon& key, std::optional<calls::RoomId> room = std::nullopt,
                                         bool restricted = false)
{
    qcalls::ParticipantUpdated event;
    event.key = key;
    event.state.stateKind = 2;
    event.state.roomId = room;
    event.state.restricted = restricted;
    return event;
}

// An internal key resolves to the user of its number, an external key to "x<text>"; devices of one
// user resolve to one entity.
inline account::EntityId resolve(const calls::ParticipantKeyCommon& key)
{
    if (const auto* internal = std::get_if<calls::ParticipantKeyInternal>(&key)) {
        return account::EntityId(internal->id, account::EntityKind::User);
    }
    if (const auto* external = std::get_if<calls::ParticipantKeyExternal>(&key)) {
        return account::EntityId("x" + external->id, account::EntityKind::User);
    }
    return {};
}

inline std::string idList(const std::vector<account::EntityId>& ids)
{
    std::string text;
    for (const account::EntityId& id : ids) {
        text += (text.empty() ? "" : ",") + id.toString();
    }
    return text;
}

// Records the requests: "update(1,2)", "update!(3)" for a prioritised one, "cancel(1)".
class FakeParticipantsDataModel final : public account::ParticipantsDataModel {
public:
    FakeParticipantsDataModel(account::UnmanagedContainer* container, std::vector<std::string>& requests)
        : ParticipantsDataModel(container)
        , m_requests(requests)
    {
    }
    void deinit() override { m_requests.push_back("deinit"); }
    account::EntityId resolveKey(const calls::ParticipantKeyCommon& key) override { return resolve(key); }
    void update(const std::vector<account::EntityId>& ids, bool prioritised) override
    {
        m_requests.push_back(std::string(prioritised ? "update!(" : "update(") + idList(ids) + ")");
        if (failEverything) {
            Q_EMIT gotUpdateError(ids);
        }
    }
    void cancel(const std::vector<account::EntityId>& ids) override { m_requests.push_back("cancel(" + idList(ids) + ")"); }

    // The data of these users arrives.
    void deliver(const std::vector<account::EntityId>& ids)
    {
        std::vector<account::ParticipantEntity> entities;
        for (const account::EntityId& id : ids) {
            entities.emplace_back(account::UserInfo(id, {}, {}, 0, false, false), QString());
        }
        Q_EMIT gotUpdated(entities);
    }

    bool failEverything = false;

private:
    std::vector<std::string>& m_requests;
};

class FakeInCallFactory final : public account::InCallDataModelsFactory {
public:
    std::unique_ptr<account::CallDataModel> createCallDataModel() override { return nullptr; }
    std::unique_ptr<account::ParticipantsDataModel> createParticipantsDataModel() override
    {
        auto model = std::make_unique<FakeParticipantsDataModel>(this, requests);
        last = model.get();
        return model;
    }
    std::unique_ptr<account::EditedNamesDataModel> createEditedNamesDataModel() override { return nullptr; }
    std::unique_ptr<account::JoinLinkDataModel> createJoinLinkDataModel() override { return nullptr; }
    std::unique_ptr<account::LiveStreamDataModel> createLiveStreamDataModel(std::int64_t) override { return nullptr; }

    std::vector<std::string> requests;
    FakeParticipantsDataModel* last = nullptr;
};

} // namespace participants_testing
