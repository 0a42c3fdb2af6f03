#pragma once

#include <QString>

#include "foundation/single_ptr.h"

namespace account {

class Account;
class InCallDataModelsFactory;
class Toggles;

// The models an account may offer; each is specified with its users.
class SelfDataModel;
class CallTokenProvider;
class ActiveCallsDataModel;
class ChatsDataModel;
class FriendsDataModel;
class GroupsForCallDataModel;
class GroupsForStreamDataModel;
class ScheduledCallsDataModel;
class UsersDataModel;
class GroupsDataModel;
class JoinLinkResolver;
class CallHistoryRurudDataModel;
class RecordsModel;
class ConversationsDataModel;
class QueuepollManager;
class WatchTogetherVideos;
class StatsService;
class StatsDataModel;

// The data models of one account, owned by the account manager. An empty weak pointer means that
// the account offers no such model. Main thread only.
class DataModelsRegistry {
public:
    virtual ~DataModelsRegistry() = default;

    // For the service's registries the account and the registry are one object.
    virtual Account& getAccount() = 0;
    virtual std_utils::WeakPtr<SelfDataModel> getSelfDataModel() = 0;
    virtual std_utils::WeakPtr<CallTokenProvider> getCallTokenProvider() = 0;
    virtual std_utils::WeakPtr<ActiveCallsDataModel> getActiveCallsDataModel() = 0;
    virtual std_utils::WeakPtr<ChatsDataModel> getChatsDataModel() = 0;
    virtual std_utils::WeakPtr<FriendsDataModel> getFriendsDataModel() = 0;
    virtual std_utils::WeakPtr<GroupsForCallDataModel> getGroupsForCallDataModel() = 0;
    virtual std_utils::WeakPtr<GroupsForStreamDataModel> getGroupsForStreamDataModel() = 0;
    virtual std_utils::WeakPtr<ScheduledCallsDataModel> getScheduledCallsDataModel() = 0;
    virtual std_utils::WeakPtr<UsersDataModel> getUsersDataModel() = 0;
    virtual std_utils::WeakPtr<GroupsDataModel> getGroupsDataModel() = 0;
    virtual std_utils::WeakPtr<JoinLinkResolver> getJoinLinkResolver() = 0;
    virtual std_utils::WeakPtr<CallHistoryRurudDataModel> getCallHistoryRurudDataModel() = 0;
    virtual std_utils::WeakPtr<RecordsModel> getRecordsModel() = 0;
    virtual std_utils::WeakPtr<ConversationsDataModel> getConversationsDataModel() = 0;
    virtual std_utils::WeakPtr<QueuepollManager> getQueuePoll() = 0;
    virtual std_utils::WeakPtr<WatchTogetherVideos> getWatchTogetherVideos() = 0;
    // A new in-call data models factory for one call; the caller owns it.
    virtual std_utils::SinglePtr<InCallDataModelsFactory> createDataModelsFactory(QString text) = 0;
    virtual std_utils::WeakPtr<StatsService> getStatsService() = 0;
    virtual std_utils::WeakPtr<StatsDataModel> getStatsDataModel() = 0;
    virtual std_utils::WeakPtr<Toggles> getToggles() = 0;
    virtual std_utils::WeakPtr<Toggles> getToggles() const = 0;

    // The account became the active one.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    // Called right before the account manager removes the account.
    virtual void purge() = 0;
    // Starts logging the account out; it reports gotLogoutInProgress later.
    virtual void logout() = 0;
    virtual bool isLogoutProcessing() const = 0;
    virtual void enableLogoutProcessingFlag() = 0;
};

} // namespace account
