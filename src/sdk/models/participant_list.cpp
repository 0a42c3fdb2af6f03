#include "sdk/models/participant_list.h"

#include "foundation/assert.h"
#include "sdk/models/self_participant_model.h"

namespace Models {

ParticipantList::ParticipantList(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter)
    : m_eventsAdapter(std::move(eventsAdapter))
{
    setObjectName(QStringLiteral("ParticipantList"));
}

ParticipantList::~ParticipantList() = default;

ParticipantListImpl::ParticipantListImpl(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter,
                                         SelfParticipantModel* selfParticipantModel)
    : ParticipantList(std::move(eventsAdapter))
    , m_selfParticipantModel(selfParticipantModel)
{
    setObjectName(QStringLiteral("ParticipantListImpl"));
    ParticipantListEventsAdapter* adapter = m_eventsAdapter.data();
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantUpdated, this, &ParticipantListImpl::onParticipantUpdated);
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantUpdateBatch, this,
            &ParticipantListImpl::onParticipantUpdateBatch);
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantLeft, this, &ParticipantListImpl::onParticipantLeft);
    qcalls::CallsAdaptor::registerParticipantKeyMetaType();
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantAudioLevel, this, &ParticipantList::gotParticipantAudioLevel,
            Qt::QueuedConnection);
}

calls::ParticipantKeyCommon ParticipantListImpl::findNotMe() const
{
    for (const auto& [key, state] : m_states) {
        if (!m_selfParticipantModel->isMyselfById(key)) {
            return key;
        }
    }
    return {};
}

void ParticipantListImpl::enumerateStates(StateVisitor fun) const
{
    for (const auto& [key, state] : m_states) {
        CALLS_ASSERT(state);
        CALLS_ASSERT(fun);
        fun(key, state);
    }
}

const SDK::ParticipantStatePtr& ParticipantListImpl::getParticipantState(const calls::ParticipantKeyCommon& key) const
{
    static const SDK::ParticipantStatePtr none;
    const auto found = m_states.find(key);
    return found != m_states.end() ? found->second : none;
}

ParticipantListImpl::StateResult ParticipantListImpl::updateOrCreateState(const calls::ParticipantKeyCommon& key,
                                                                          const calls::ParticipantState& state)
{
    if (!calls::isValid(key)) {
        return {};
    }
    auto [entry, created] = m_states.try_emplace(key);
    if (entry->second) {
        entry->second->update(Ui::Gl::ParticipantStateObject(state, nullptr));
    } else {
        entry->second = std::make_shared<Ui::Gl::ParticipantStateObject>(state, nullptr);
    }
    return {entry->second, created};
}

void ParticipantListImpl::updateMembership(const calls::ParticipantKeyCommon& key, const calls::ParticipantState& state,
                                           std::uint8_t& mask)
{
    if (m_inCallParticipants.insert(key).second) {
        mask |= InCall;
    }
    const std::size_t handsUp = m_othersHandsUp.size();
    if (state.handUp) {
        if (calls::isValid(key) && !m_selfParticipantModel->isMyself(key)) {
            m_othersHandsUp.insert(key);
        }
    } else {
        m_othersHandsUp.erase(key);
    }
    if (m_othersHandsUp.size() != handsUp) {
        mask |= HandsUp;
    }
    if (state.talking) {
        if (calls::isValid(key) && m_talkingParticipants.insert(key).second) {
            mask |= Talking;
        }
    } else if (m_talkingParticipants.erase(key) != 0) {
        mask |= Talking;
    }
}

void ParticipantListImpl::emitCounters(std::uint8_t mask)
{
    if (mask & InCall) {
        Q_EMIT gotInCallCountUpdated(getInCallCount());
    }
    if (mask & HandsUp) {
        Q_EMIT gotOthersHandsUpCountUpdated(getOthersHandsUpCount());
    }
    if (mask & Talking) {
        Q_EMIT gotTalkingParticipantsUpdated();
    }
}

void ParticipantListImpl::onParticipantUpdated(const qcalls::ParticipantUpdated& event)
{
    std::uint8_t mask = 0;
    const StateResult result = updateOrCreateState(event.key, event.state);
    if (result.state) {
        updateMembership(event.key, event.state, mask);
        if (result.created) {
            Q_EMIT gotParticipantStateCreated(event.key, result.state);
        }
        emitCounters(mask);
    }
    Q_EMIT gotParticipantUpdated(event);
}

void ParticipantListImpl::onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch)
{
    Q_EMIT gotParticipantBatchStarted();
    std::uint8_t mask = 0;
    for (const qcalls::ParticipantUpdated& update : batch) {
        const StateResult result = updateOrCreateState(update.key, update.state);
        if (!result.state) {
            continue;
        }
        updateMembership(update.key, update.state, mask);
        if (result.created) {
            Q_EMIT gotParticipantStateCreated(update.key, result.state);
        }
    }
    emitCounters(mask);
    Q_EMIT gotParticipantBatchUpdated(batch);
    Q_EMIT gotParticipantBatchEnded();
}

void ParticipantListImpl::onParticipantLeft(const qcalls::ParticipantLeft& event)
{
    m_states.erase(event.key);
    std::uint8_t mask = 0;
    if (m_inCallParticipants.erase(event.key) != 0) {
        mask |= InCall;
    }
    if (m_othersHandsUp.erase(event.key) != 0) {
        mask |= HandsUp;
    }
    if (m_talkingParticipants.erase(event.key) != 0) {
        mask |= Talking;
    }
    if (mask == 0) {
        return;
    }
    emitCounters(mask);
    Q_EMIT gotParticipantLeft(event);
}

} // namespace Models

namespace Ui::Builders {

QSharedPointer<Models::ParticipantList>
ParticipantListBuilder::build(QSharedPointer<Models::ParticipantListEventsAdapter> eventsAdapter,
                              Models::SelfParticipantModel* selfParticipantModel)
{
    return QSharedPointer<Models::ParticipantListImpl>::create(std::move(eventsAdapter), selfParticipantModel);
}

} // namespace Ui::Builders
