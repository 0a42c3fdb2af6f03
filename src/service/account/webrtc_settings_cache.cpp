#include "account/webrtc_settings_cache.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>
#include <system_error>

void cleanUserWebRtcSettingsCache(const QDir& folder, const QString& userId)
{
    if (userId.isEmpty()) {
        spdlog::warn("Skip global webrtc config cache clean");
        return;
    }
    namespace fs = std::filesystem;
    const std::string prefix = fmt::format("{}_{}", "webrtc_settings", userId.toStdString());
    // Only this user's files: "webrtc_settings_42.json" and "webrtc_settings_42_<experiment>.json",
    // never those of user 420.
    const auto isUserFile = [&prefix](const std::string& name) {
        if (!name.ends_with(".json") || !name.starts_with(prefix)) {
            return false;
        }
        const char next = name[prefix.size()];
        return next == '.' || next == '_';
    };
    const fs::path directory = fs::path(folder.absolutePath().toStdString());
    std::error_code error;
    for (fs::directory_iterator it(directory, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !isUserFile(it->path().filename().string())) {
            continue;
        }
        std::error_code removeError;
        fs::remove(it->path(), removeError);
        if (removeError) {
            spdlog::warn("Could not remove pms config cache file '{}': {} (0x{:x})", it->path().string(), removeError.message(),
                         removeError.value());
        }
    }
    if (error) {
        spdlog::warn("Could not iterate over pms config cache '{}': {} (0x{:x})", directory.string(), error.message(),
                     error.value());
    }
}
