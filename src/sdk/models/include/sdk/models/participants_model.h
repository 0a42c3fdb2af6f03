#pragma once

#include <QObject>
#include <QPointer>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sdk/account/account_key.h"
#include "sdk/account/entity_id.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/account/participant_info.h"
#include "sdk/account/participants_data_model.h"
#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/models/sdk_registry.h"

namespace Models {

// Ties the participants of a call, as the core knows them, to the account's entities and their
// display data. Data is asked of the account's participants data model in batches: at most one
// cancel and one update per update batch of the core.
class ParticipantsModel : public QObject, public ModelBase {
    Q_OBJECT

public:
    using KeyGenerator = std::function<const calls::ParticipantKeyCommon&()>;

    explicit ParticipantsModel(account::AccountKey accountKey);
    ~ParticipantsModel() override;

    // Connections to an earlier adaptor stay.
    void setCallsAdaptor(qcalls::CallsAdaptor* adaptor);
    // Once: creates the data models and asks the core for the participants again.
    void init(account::InCallDataModelsFactory& factory, bool isAnonymous);

    std::optional<account::EntityId> getEntityId(const calls::ParticipantKeyCommon& key) const;
    bool contains(const account::EntityId& id) const;
    bool contains(const calls::ParticipantKeyCommon& key) const;
    SDK::ParticipantInfoPtr peekParticipantInfo(const account::EntityId& id) const;
    SDK::ParticipantInfoPtr peekParticipantInfo(const calls::ParticipantKeyCommon& key) const;
    // Asks for missing data (prioritised); a data model that answers at once gives it here.
    SDK::ParticipantInfoPtr getParticipantInfo(const calls::ParticipantKeyCommon& key);
    // `next` is called exactly `count` times; one request for all the ids kept.
    void queryParticipantsInfo(const KeyGenerator& next, std::size_t count, bool force);
    std::vector<calls::ParticipantKeyCommon> getParticipantsInCall() const;
    std::size_t getParticipantsInCallSize() const { return m_participants.size(); }
    std::size_t getParticipantsInCallMaxSize() const { return m_participantsInCallMaxSize; }
    bool hasParticipantsDataModel() const { return static_cast<bool>(m_participantsDataModel); }

Q_SIGNALS:
    void gotUpdated(std::vector<calls::ParticipantKeyCommon> keys);
    void gotLeft(calls::ParticipantKeyCommon);

private:
    struct ParticipantEntry {
        calls::ParticipantKeyCommon key;
        calls::ParticipantKeyCommon lookupKey;
        account::EntityId entityId;
        SDK::ParticipantInfoPtr info;
    };
    struct ByKey;
    struct ByEntityId;
    using Entries = boost::multi_index_container<
        ParticipantEntry,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<ByKey>,
                boost::multi_index::member<ParticipantEntry, calls::ParticipantKeyCommon, &ParticipantEntry::key>,
                std::hash<calls::ParticipantKeyCommon>>,
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<ByEntityId>,
                boost::multi_index::member<ParticipantEntry, account::EntityId, &ParticipantEntry::entityId>,
                std::hash<account::EntityId>>>>;

    void onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch);
    void applyParticipantUpdates(const std::vector<const qcalls::ParticipantUpdated*>& updates);
    void onParticipantLeft(const calls::ParticipantKeyCommon& key);
    void onParticipantsDataUpdated(const std::vector<account::ParticipantEntity>& participants);
    void onParticipantsDataUpdateError(const std::vector<account::EntityId>& ids);

    static constexpr int maxUpdateRetries = 3;

    account::AccountKey m_accountKey;
    // Consecutive failed data requests per entity.
    std::unordered_map<account::EntityId, int> m_failedAttempts;
    Entries m_participants;
    QPointer<qcalls::CallsAdaptor> m_callsAdaptor;
    std::unique_ptr<account::ParticipantsDataModel> m_participantsDataModel;
    std::size_t m_participantsInCallMaxSize = 0;
};

} // namespace Models
