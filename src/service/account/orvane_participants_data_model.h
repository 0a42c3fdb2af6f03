#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ipc/ipc_requests.h"
#include "ipc/ipc_server_adapter.h"
#include "sdk/account/participants_data_model.h"

namespace account {

// Describes a call's participants with the messenger's user records, asked for over the IPC link:
// ids wait in a queue and go out in batches of at most 20, one batch in flight at a time, each
// given 4 seconds to be answered.
class OrvaneParticipantsDataModelImpl final : public ParticipantsDataModel {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxBatchSize = 20;
    static constexpr std::chrono::milliseconds kRequestTimeout = kIpcAnswerTimeout;

    OrvaneParticipantsDataModelImpl(UnmanagedContainer* container, QString ownerId, QString factoryText,
                                    IpcServerAdapter& adapter, std::chrono::milliseconds requestTimeout = kRequestTimeout);

    void deinit() override;
    EntityId resolveKey(const calls::ParticipantKeyCommon& key) override;
    void update(const std::vector<EntityId>& ids, bool prioritised) override;
    void cancel(const std::vector<EntityId>& ids) override;

    // The ids waiting to be requested, the next one first.
    const std::deque<std::string>& pendingIds() const { return m_pendingIds; }
    const std::optional<QString>& currentRequestId() const { return m_currentRequestId; }

private:
    void onPartiesInfo(std::optional<SDK::ApiReqId> requestId, SDK::ApiUserId ownerId, SDK::ParticipantEntityVec parties);
    void onRequestTimeout(const QString& requestId);

    static QString createNextRequestId();
    void prepareNextPartyBatch();
    void requestNextPartyBatch();

    QString m_ownerId;
    QString m_factoryText;
    std::deque<std::string> m_pendingIds;
    std::unordered_set<std::string> m_queuedIds;
    std::vector<std::string> m_nextBatch;
    std::unordered_set<std::string> m_inFlightIds;
    std::optional<QString> m_currentRequestId;
    IpcServerAdapter& m_adapter;
    std::chrono::milliseconds m_requestTimeout;
};

} // namespace account
