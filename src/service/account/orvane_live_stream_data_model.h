#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sdk/account/account_model_bases.h"

namespace account {

// Never reports anything: the service streams nothing itself.
class OrvaneLiveSpectatorsDataModelImpl final : public LiveSpectatorsDataModel {
    Q_OBJECT

public:
    using LiveSpectatorsDataModel::LiveSpectatorsDataModel;
};

// Accepts stream and video requests, confirms a stream start and a video deletion at once and
// never loads anything.
class OrvaneLiveStreamDataModelImpl final : public LiveStreamDataModel {
    Q_OBJECT

public:
    explicit OrvaneLiveStreamDataModelImpl(UnmanagedContainer* container);

    bool getInfo() override;
    void requestStartStreaming(const RurudApi::InitialStreamInfo& info) override;
    void requestVideos(const std::vector<long>& ids) override;
    void requestVideoEdit(long ownerId, long videoId, std::optional<QString> name,
                          std::optional<account::VideoPrivacy> privacy) override;
    void requestVideoDelete(long ownerId, long videoId) override;
    std::shared_ptr<LiveSpectatorsDataModel> subscribeLiveSpectatorsDataModel(long videoId) override;
    bool isVideoDeleteSupported() const override;
};

} // namespace account
