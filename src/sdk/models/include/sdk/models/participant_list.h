#pragma once

#include <QObject>
#include <QSharedPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "sdk/models/participant_list_events_adapter.h"
#include "sdk/models/participant_state_object.h"
#include "sdk/models/sdk_registry.h"

namespace SDK {
using ParticipantKeySet = std::unordered_set<calls::ParticipantKeyCommon>;
} // namespace SDK

namespace Models {

class SelfParticipantModel;

// The participants of one room of a call: who is in, who talks, who raised a hand, and one shared
// state object per participant.
class ParticipantList : public QObject {
    Q_OBJECT

public:
    using StateVisitor = std::function<void(const calls::ParticipantKeyCommon&, const SDK::ParticipantStatePtr&)>;

    explicit ParticipantList(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter);
    ~ParticipantList() override;

    ParticipantListEventsAdapter* getEventsAdapter() const { return m_eventsAdapter.data(); }

    virtual std::size_t getInCallCount() const = 0;
    virtual std::size_t getOthersHandsUpCount() const = 0;
    virtual const SDK::ParticipantKeySet& getParticipants() const = 0;
    virtual const SDK::ParticipantKeySet& getTalkingParticipants() const = 0;
    virtual bool isTalking(const calls::ParticipantKeyCommon& key) const = 0;
    // Some participant other than the local user; the empty key when there is none.
    virtual calls::ParticipantKeyCommon findNotMe() const = 0;
    virtual void enumerateStates(StateVisitor fun) const = 0;
    // An empty pointer for a participant the list does not hold.
    virtual const SDK::ParticipantStatePtr& getParticipantState(const calls::ParticipantKeyCommon& key) const = 0;

Q_SIGNALS:
    void gotParticipantBatchStarted();
    void gotParticipantBatchEnded();
    void gotParticipantStateCreated(calls::ParticipantKeyCommon key, std::shared_ptr<::Ui::Gl::ParticipantStateObject> state);
    void gotInCallCountUpdated(size_t count);
    void gotOthersHandsUpCountUpdated(size_t count);
    void gotParticipantLeft(qcalls::ParticipantLeft event);
    void gotParticipantAudioLevel(calls::ParticipantKeyCommon key, uint8_t audioLevel);
    void gotParticipantUpdated(qcalls::ParticipantUpdated event);
    void gotParticipantBatchUpdated(qcalls::ParticipantUpdateBatch batch);
    void gotTalkingParticipantsUpdated();

protected:
    QSharedPointer<ParticipantListEventsAdapter> m_eventsAdapter;
};

class ParticipantListImpl : public ParticipantList {
    Q_OBJECT

public:
    ParticipantListImpl(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter, SelfParticipantModel* selfParticipantModel);

    std::size_t getInCallCount() const override { return m_inCallParticipants.size(); }
    std::size_t getOthersHandsUpCount() const override { return m_othersHandsUp.size(); }
    const SDK::ParticipantKeySet& getParticipants() const override { return m_inCallParticipants; }
    const SDK::ParticipantKeySet& getTalkingParticipants() const override { return m_talkingParticipants; }
    bool isTalking(const calls::ParticipantKeyCommon& key) const override { return m_talkingParticipants.count(key) != 0; }
    calls::ParticipantKeyCommon findNotMe() const override;
    void enumerateStates(StateVisitor fun) const override;
    const SDK::ParticipantStatePtr& getParticipantState(const calls::ParticipantKeyCommon& key) const override;

private:
    // What a step changed.
    enum Change : std::uint8_t { InCall = 0x01, HandsUp = 0x08, Talking = 0x10 };

    struct StateResult {
        SDK::ParticipantStatePtr state;
        bool created = false;
    };

    StateResult updateOrCreateState(const calls::ParticipantKeyCommon& key, const calls::ParticipantState& state);
    void updateMembership(const calls::ParticipantKeyCommon& key, const calls::ParticipantState& state, std::uint8_t& mask);
    void emitCounters(std::uint8_t mask);
    void onParticipantUpdated(const qcalls::ParticipantUpdated& event);
    void onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch);
    void onParticipantLeft(const qcalls::ParticipantLeft& event);

    SelfParticipantModel* m_selfParticipantModel;
    std::unordered_map<calls::ParticipantKeyCommon, SDK::ParticipantStatePtr> m_states;
    SDK::ParticipantKeySet m_inCallParticipants;
    SDK::ParticipantKeySet m_othersHandsUp;
    SDK::ParticipantKeySet m_talkingParticipants;
};

} // namespace Models

namespace Ui::Builders {

class ParticipantListBuilder : public rurud_calls_sdk::impl::core::SDKBuilderBase {
public:
    QSharedPointer<Models::ParticipantList> build(QSharedPointer<Models::ParticipantListEventsAdapter> eventsAdapter,
                                                  Models::SelfParticipantModel* selfParticipantModel);
};

} // namespace Ui::Builders
