#include "account/orvane_account.h"

#include <QDebug>
#include <QFile>

#include "account/account_stubs.h"
#include "account/app_data.h"
#include "account/orvane_call_token_provider.h"
#include "account/orvane_in_call_data_models_factory.h"
#include "account/orvane_toggles_stub.h"
#include "account/webrtc_settings_cache.h"
#include "foundation/assert.h"
#include "sdk/account/cache_paths.h"
#include "sdk/account/entity_id.h"
#include "settings/path_manager.h"

namespace account {

namespace {

// The user id becomes part of file and folder names below the service's folders; one that could
// reach outside them (a separator or a NUL) names no file of ours.
bool isUsableInFileName(const QString& userId)
{
    return !userId.isEmpty() && !userId.contains(QLatin1Char('/')) && !userId.contains(QLatin1Char('\\')) &&
        !userId.contains(QChar(0));
}

} // namespace

QDir getTogglesDir()
{
    const QString path = AppData::getPathToAppData();
    CALLS_ASSERT(!path.isEmpty());
    return QDir(path);
}

QString getPathToServerTogglesJson(QString userId)
{
    return getTogglesDir().filePath(QStringLiteral("config_%1.json").arg(userId));
}

OrvaneAccountImpl::OrvaneAccountImpl(Settings::AccountSettings& settings, AccountKey key, bool isAnonym, QString userId,
                                     const DesktopAppModels::PathManager& pathManager, IpcServerAdapter& adapter)
    : m_settings(settings)
    , m_key(std::move(key))
    , m_isAnonymAccount(isAnonym)
    , m_userId(std::move(userId))
    , m_pathManager(pathManager)
    , m_adapter(adapter)
    , m_callTokenProvider(std_utils::makeSingle<OrvaneCallTokenProvider>())
    , m_watchTogetherVideos(std_utils::makeSingle<WatchTogetherVideosStub>())
    , m_toggles(std_utils::makeSingle<OrvaneTogglesStub>())
{
}

OrvaneAccountImpl::~OrvaneAccountImpl() = default;

void OrvaneAccountImpl::executeCaptchaRequest(QString, QString) {}

void OrvaneAccountImpl::executeNotRobotCaptchaRequest(QString) {}

void OrvaneAccountImpl::rejectCaptchaRequest() {}

AccountKey OrvaneAccountImpl::getKey() const { return m_key; }

QString OrvaneAccountImpl::getUserId() const { return m_userId; }

bool OrvaneAccountImpl::isAnonym() const { return m_isAnonymAccount; }

QString OrvaneAccountImpl::loadCustomName() const { return {}; }

void OrvaneAccountImpl::saveCustomName(QString) {}

bool OrvaneAccountImpl::isKeychainEnabled() const { return false; }

bool OrvaneAccountImpl::enableKeychain() { return false; }

bool OrvaneAccountImpl::disableKeychain() { return false; }

void OrvaneAccountImpl::initPolling() {}

Account& OrvaneAccountImpl::getAccount() { return *this; }

std_utils::WeakPtr<SelfDataModel> OrvaneAccountImpl::getSelfDataModel() { return {}; }

std_utils::WeakPtr<CallTokenProvider> OrvaneAccountImpl::getCallTokenProvider() { return m_callTokenProvider; }

std_utils::WeakPtr<ActiveCallsDataModel> OrvaneAccountImpl::getActiveCallsDataModel() { return {}; }

std_utils::WeakPtr<ChatsDataModel> OrvaneAccountImpl::getChatsDataModel() { return {}; }

std_utils::WeakPtr<FriendsDataModel> OrvaneAccountImpl::getFriendsDataModel() { return {}; }

std_utils::WeakPtr<GroupsForCallDataModel> OrvaneAccountImpl::getGroupsForCallDataModel() { return {}; }

std_utils::WeakPtr<GroupsForStreamDataModel> OrvaneAccountImpl::getGroupsForStreamDataModel() { return {}; }

std_utils::WeakPtr<ScheduledCallsDataModel> OrvaneAccountImpl::getScheduledCallsDataModel() { return {}; }

std_utils::WeakPtr<UsersDataModel> OrvaneAccountImpl::getUsersDataModel() { return {}; }

std_utils::WeakPtr<GroupsDataModel> OrvaneAccountImpl::getGroupsDataModel() { return {}; }

std_utils::WeakPtr<JoinLinkResolver> OrvaneAccountImpl::getJoinLinkResolver() { return {}; }

std_utils::WeakPtr<CallHistoryRurudDataModel> OrvaneAccountImpl::getCallHistoryRurudDataModel() { return {}; }

std_utils::WeakPtr<RecordsModel> OrvaneAccountImpl::getRecordsModel() { return {}; }

std_utils::WeakPtr<ConversationsDataModel> OrvaneAccountImpl::getConversationsDataModel() { return {}; }

std_utils::WeakPtr<QueuepollManager> OrvaneAccountImpl::getQueuePoll() { return {}; }

std_utils::WeakPtr<WatchTogetherVideos> OrvaneAccountImpl::getWatchTogetherVideos() { return m_watchTogetherVideos; }

std_utils::SinglePtr<InCallDataModelsFactory> OrvaneAccountImpl::createDataModelsFactory(QString text)
{
    std_utils::SinglePtr<InCallDataModelsFactory> factory =
        std_utils::makeSingle<OrvaneInCallDataModelsFactoryImpl>(m_userId, std::move(text), m_adapter);
    m_lastDataModelsFactory = factory;
    return factory;
}

std_utils::WeakPtr<StatsService> OrvaneAccountImpl::getStatsService() { return {}; }

std_utils::WeakPtr<StatsDataModel> OrvaneAccountImpl::getStatsDataModel() { return {}; }

std_utils::WeakPtr<Toggles> OrvaneAccountImpl::getToggles() { return m_toggles; }

std_utils::WeakPtr<Toggles> OrvaneAccountImpl::getToggles() const { return m_toggles; }

void OrvaneAccountImpl::activate() {}

void OrvaneAccountImpl::deactivate() {}

void OrvaneAccountImpl::purge()
{
    if (m_isAnonymAccount) {
        return;
    }
    if (isUsableInFileName(m_userId)) {
        const EntityId id(m_userId.toStdString(), EntityKind::User);
        QDir cacheFolder(deprecated::Utils::Cache::userDirectoryPath(m_pathManager.getCacheFolderPath(), id));
        if (cacheFolder.exists() && !cacheFolder.removeRecursively()) {
            qCritical() << "Failed to remove a cache folder for the account" << m_userId;
        }
        const QString togglesFile = getPathToServerTogglesJson(m_userId);
        if (QFile::exists(togglesFile) && !QFile::remove(togglesFile)) {
            qCritical() << "Failed to remove a toggles config for the account" << m_userId;
        }
    } else {
        qCritical() << "OrvaneAccountImpl::purge(): the user id of the account" << m_key.getInternalId()
                    << "cannot name a file, its cached files are kept";
    }
    cleanUserWebRtcSettingsCache(QDir(AppData::getPathToAppData()), m_userId);
}

void OrvaneAccountImpl::logout()
{
    if (!m_logoutProcessing) {
        deactivate();
    }
}

bool OrvaneAccountImpl::isLogoutProcessing() const { return m_logoutProcessing; }

void OrvaneAccountImpl::enableLogoutProcessingFlag() { m_logoutProcessing = true; }

} // namespace account
