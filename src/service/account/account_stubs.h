#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "sdk/account/account_model_bases.h"
#include "sdk/account/join_link_data_model.h"
#include "sdk/account/login_model.h"

// The account models the service offers without any behaviour: the messenger signs its user in
// itself and resolves join links over its own link, and the service shows no watch-together videos.
namespace account {

class LoginModelStub final : public LoginModel {
    Q_OBJECT

public:
    using LoginModel::LoginModel;

    void doLogin() override {}
    void deeplinkAuth(const QString&) override {}
};

class JoinLinkDataModelStub final : public JoinLinkDataModel {
    Q_OBJECT

public:
    using JoinLinkDataModel::JoinLinkDataModel;

    bool getInfo(bool) override { return false; }
};

class WatchTogetherVideoInfoCacheStub final : public watch_together::WatchTogetherVideoInfoCache {
    Q_OBJECT

public:
    using WatchTogetherVideoInfoCache::WatchTogetherVideoInfoCache;

    bool getVideoInfoById(const calls::MovieKeyCommon&) const override { return false; }
    bool requestLoadingDataBySearch(unsigned long, const QString&) override { return false; }
    bool requestLoadingDataByRecommended(unsigned long, std::optional<QString>) override { return false; }
    bool requestLoadingDataByAdded(unsigned long) override { return false; }
    bool requestLoadingDataByUploaded(unsigned long) override { return false; }
};

class WatchTogetherVideoPreviewCacheStub final : public watch_together::WatchTogetherVideoPreviewCache {
    Q_OBJECT

public:
    using WatchTogetherVideoPreviewCache::WatchTogetherVideoPreviewCache;

    bool getVideoPreviewById(calls::MovieKeyCommon) const override { return false; }
    void loadImage(QUrl, calls::MovieKeyCommon) override {}
};

// Owns two empty video caches.
class WatchTogetherVideosStub final : public WatchTogetherVideos {
public:
    watch_together::WatchTogetherVideoInfoCache& getInfoCacheRef() override { return m_infoCache; }
    watch_together::WatchTogetherVideoPreviewCache& getPreviewCacheRef() override { return m_previewCache; }

private:
    // Built in this order and destroyed in the reverse one.
    WatchTogetherVideoInfoCacheStub m_infoCache;
    WatchTogetherVideoPreviewCacheStub m_previewCache;
};

} // namespace account
