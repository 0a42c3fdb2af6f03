#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/types/call_auth.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "sdk/account/rurud_api_types.h"
#include "sdk/account/unmanaged_model.h"
#include "sdk/account/user_info.h"

// The bases of the account models that the service implements and that the calls SDK only names:
// the call token provider, the live stream and spectators models and the watch-together source.
// Only what their users in this program read is declared; the records they carry stay opaque.

namespace account {

// The kinds of call token requests; their contents belong to the token provider that serves them.
struct UserTokenArgs {};
struct AnonymTokenArgs {};
struct GroupTokenArgs {};
struct ContactTokenArgs {};
using TokenArgs = std::variant<UserTokenArgs, AnonymTokenArgs, GroupTokenArgs, ContactTokenArgs>;

// Hands out call tokens of one account.
class CallTokenProvider : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void request(const TokenArgs& args) = 0;
    virtual void refresh() = 0;
    virtual void storeAuthSession(const calls::AuthSession& session) = 0;
    // The participant key the token's user has in calls; an unset key when there is none.
    virtual calls::ParticipantKeyCommon getExternalId(const TokenArgs& args) = 0;
    virtual calls::ParticipantKeyCommon getSelfExternalId() const = 0;

Q_SIGNALS:
    void gotSuccess(calls::CallAuthConfig authConfig);
    void gotError(QString error);
};

// Records of the streaming API that the live stream model passes on without reading them.
struct VideoInfo {};
using VideoInfoV = std::vector<VideoInfo>;
using GroupInfoV = std::vector<GroupInfo>;
using UserInfoInternalV = std::vector<RurudApi::UserInfoInternal>;
using VideoId = std::int64_t;
using VideoPrivacy = RurudApi::VideoPrivacy;

// The kind of a started stream (a live stream or a recording), carried unchanged.
enum class RecordStreamType : std::int32_t {};

// 0 is a deleted video, 1 a failed deletion.
enum class VideoDeleteResult : std::int32_t { Success = 0, Failure = 1 };

} // namespace account

namespace RurudApi {

// A live stream or recording to start.
struct InitialStreamInfo {
    QString name;
    std::optional<std::int64_t> groupId;
    account::RecordStreamType streamType{};
};

} // namespace RurudApi

namespace account {

// The call's own data model and the participants' edited names: the service offers neither, so
// nothing is declared beyond the base.
class CallDataModel : public UnmanagedModelBase {
    Q_OBJECT

public:
    using UnmanagedModelBase::UnmanagedModelBase;
};

class EditedNamesDataModel : public UnmanagedModelBase {
    Q_OBJECT

public:
    using UnmanagedModelBase::UnmanagedModelBase;
};

// How many people watch a live video.
class LiveSpectatorsDataModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void gotUpdated(int64_t ownerId, int64_t videoId, std::optional<uint64_t> liveSpectatorsCount);
};

// Live streams and recordings of one call.
class LiveStreamDataModel : public UnmanagedModelBase {
    Q_OBJECT

public:
    using UnmanagedModelBase::UnmanagedModelBase;

    virtual bool getInfo() = 0;
    virtual void requestStartStreaming(const RurudApi::InitialStreamInfo& info) = 0;
    virtual void requestVideos(const std::vector<long>& ids) = 0;
    virtual void requestVideoEdit(long ownerId, long videoId, std::optional<QString> name,
                                  std::optional<account::VideoPrivacy> privacy) = 0;
    virtual void requestVideoDelete(long ownerId, long videoId) = 0;
    virtual std::shared_ptr<LiveSpectatorsDataModel> subscribeLiveSpectatorsDataModel(long videoId) = 0;
    virtual bool isVideoDeleteSupported() const = 0;

Q_SIGNALS:
    void gotUpdated(int64_t ownerId, account::VideoInfoV streams);
    void gotVideos(account::VideoInfoV videos, account::GroupInfoV groups, account::UserInfoInternalV profiles);
    void gotRecordStart(std::optional<account::VideoId> movieId, std::optional<int64_t> groupId, std::optional<QString> name,
                        account::RecordStreamType streamType);
    void gotInternalServerErrorOnStartStreaming(account::VideoPrivacy privacy, QString name, std::optional<int64_t> groupId,
                                                std::optional<int64_t> videoId);
    void gotVideoDeleteResult(int64_t ownerId, int64_t videoId, account::VideoDeleteResult result);
};

namespace watch_together {

// Information on the videos that can be watched together in a call.
class WatchTogetherVideoInfoCache : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A search result, a recommendation list and so on arrive later; false when nothing is loaded.
    virtual bool getVideoInfoById(const calls::MovieKeyCommon& key) const = 0;
    virtual bool requestLoadingDataBySearch(unsigned long requestNumber, const QString& text) = 0;
    virtual bool requestLoadingDataByRecommended(unsigned long requestNumber, std::optional<QString> from) = 0;
    virtual bool requestLoadingDataByAdded(unsigned long requestNumber) = 0;
    virtual bool requestLoadingDataByUploaded(unsigned long requestNumber) = 0;
};

// Preview images of those videos.
class WatchTogetherVideoPreviewCache : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when no preview is there.
    virtual bool getVideoPreviewById(calls::MovieKeyCommon key) const = 0;
    virtual void loadImage(QUrl url, calls::MovieKeyCommon key) = 0;
};

} // namespace watch_together

// The watch-together video source of one account.
class WatchTogetherVideos {
public:
    virtual ~WatchTogetherVideos() = default;

    virtual watch_together::WatchTogetherVideoInfoCache& getInfoCacheRef() = 0;
    virtual watch_together::WatchTogetherVideoPreviewCache& getPreviewCacheRef() = 0;
};

} // namespace account

Q_DECLARE_METATYPE(calls::CallAuthConfig)
