#pragma once

#include <QDir>
#include <QString>

#include "foundation/single_ptr.h"
#include "ipc/ipc_server_adapter.h"
#include "sdk/account/account.h"
#include "sdk/account/data_models_registry.h"

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

namespace Settings {
class AccountSettings;
} // namespace Settings

namespace account {

class OrvaneCallTokenProvider;
class OrvaneTogglesStub;
class WatchTogetherVideosStub;

// The folder that holds the users' server feature toggles.
QDir getTogglesDir();
// "config_<userId>.json" in that folder.
QString getPathToServerTogglesJson(QString userId);

// The messenger's signed-in user (or the anonymous account) as the calls SDK sees it: the account
// and its data-models registry in one object. Most models are not offered; calls get an in-call
// factory whose participants model asks the messenger. Main thread only.
class OrvaneAccountImpl final : public Account, public DataModelsRegistry {
    Q_OBJECT

public:
    OrvaneAccountImpl(Settings::AccountSettings& settings, AccountKey key, bool isAnonym, QString userId,
                      const DesktopAppModels::PathManager& pathManager, IpcServerAdapter& adapter);
    ~OrvaneAccountImpl() override;

    // Account
    void executeCaptchaRequest(QString sid, QString key) override;
    void executeNotRobotCaptchaRequest(QString token) override;
    void rejectCaptchaRequest() override;
    AccountKey getKey() const override;
    QString getUserId() const override;
    bool isAnonym() const override;
    QString loadCustomName() const override;
    void saveCustomName(QString name) override;
    bool isKeychainEnabled() const override;
    bool enableKeychain() override;
    bool disableKeychain() override;
    void initPolling() override;

    // DataModelsRegistry
    Account& getAccount() override;
    std_utils::WeakPtr<SelfDataModel> getSelfDataModel() override;
    std_utils::WeakPtr<CallTokenProvider> getCallTokenProvider() override;
    std_utils::WeakPtr<ActiveCallsDataModel> getActiveCallsDataModel() override;
    std_utils::WeakPtr<ChatsDataModel> getChatsDataModel() override;
    std_utils::WeakPtr<FriendsDataModel> getFriendsDataModel() override;
    std_utils::WeakPtr<GroupsForCallDataModel> getGroupsForCallDataModel() override;
    std_utils::WeakPtr<GroupsForStreamDataModel> getGroupsForStreamDataModel() override;
    std_utils::WeakPtr<ScheduledCallsDataModel> getScheduledCallsDataModel() override;
    std_utils::WeakPtr<UsersDataModel> getUsersDataModel() override;
    std_utils::WeakPtr<GroupsDataModel> getGroupsDataModel() override;
    std_utils::WeakPtr<JoinLinkResolver> getJoinLinkResolver() override;
    std_utils::WeakPtr<CallHistoryRurudDataModel> getCallHistoryRurudDataModel() override;
    std_utils::WeakPtr<RecordsModel> getRecordsModel() override;
    std_utils::WeakPtr<ConversationsDataModel> getConversationsDataModel() override;
    std_utils::WeakPtr<QueuepollManager> getQueuePoll() override;
    std_utils::WeakPtr<WatchTogetherVideos> getWatchTogetherVideos() override;
    std_utils::SinglePtr<InCallDataModelsFactory> createDataModelsFactory(QString text) override;
    std_utils::WeakPtr<StatsService> getStatsService() override;
    std_utils::WeakPtr<StatsDataModel> getStatsDataModel() override;
    std_utils::WeakPtr<Toggles> getToggles() override;
    std_utils::WeakPtr<Toggles> getToggles() const override;
    void activate() override;
    void deactivate() override;
    // Removes the user's cached files: the cache folder, the toggles file and the calls core's
    // cached WebRTC settings. Nothing for the anonymous account.
    void purge() override;
    void logout() override;
    bool isLogoutProcessing() const override;
    void enableLogoutProcessingFlag() override;

private:
    Settings::AccountSettings& m_settings;
    AccountKey m_key;
    bool m_isAnonymAccount;
    QString m_userId;
    const DesktopAppModels::PathManager& m_pathManager;
    IpcServerAdapter& m_adapter;
    bool m_logoutProcessing = false;
    std_utils::SinglePtr<OrvaneCallTokenProvider> m_callTokenProvider;
    std_utils::WeakPtr<InCallDataModelsFactory> m_lastDataModelsFactory;
    std_utils::SinglePtr<WatchTogetherVideosStub> m_watchTogetherVideos;
    std_utils::SinglePtr<OrvaneTogglesStub> m_toggles;
};

} // namespace account
