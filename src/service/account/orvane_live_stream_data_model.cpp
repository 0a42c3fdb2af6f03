#include "account/orvane_live_stream_data_model.h"

#include <QMetaObject>

namespace account {

OrvaneLiveStreamDataModelImpl::OrvaneLiveStreamDataModelImpl(UnmanagedContainer* container)
    : LiveStreamDataModel(container)
{
}

bool OrvaneLiveStreamDataModelImpl::getInfo() { return isActive(); }

void OrvaneLiveStreamDataModelImpl::requestStartStreaming(const RurudApi::InitialStreamInfo& info)
{
    // Answered from the event loop, never from inside the caller's request; bound to this model,
    // so nothing is emitted once it is gone.
    QMetaObject::invokeMethod(
        this,
        [this, name = info.name, groupId = info.groupId, streamType = info.streamType] {
            Q_EMIT gotRecordStart(std::nullopt, groupId, name, streamType);
        },
        Qt::QueuedConnection);
}

void OrvaneLiveStreamDataModelImpl::requestVideos(const std::vector<long>&) {}

void OrvaneLiveStreamDataModelImpl::requestVideoEdit(long, long, std::optional<QString>, std::optional<account::VideoPrivacy>) {}

void OrvaneLiveStreamDataModelImpl::requestVideoDelete(long ownerId, long videoId)
{
    QMetaObject::invokeMethod(
        this, [this, ownerId, videoId] { Q_EMIT gotVideoDeleteResult(ownerId, videoId, VideoDeleteResult::Success); },
        Qt::QueuedConnection);
}

std::shared_ptr<LiveSpectatorsDataModel> OrvaneLiveStreamDataModelImpl::subscribeLiveSpectatorsDataModel(long)
{
    if (!isActive()) {
        return nullptr;
    }
    return std::make_shared<OrvaneLiveSpectatorsDataModelImpl>();
}

bool OrvaneLiveStreamDataModelImpl::isVideoDeleteSupported() const { return false; }

} // namespace account
