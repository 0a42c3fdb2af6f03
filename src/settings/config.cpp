#include "settings/config.h"

#include <atomic>

namespace Config {

namespace {
std::atomic<bool> unreleasedLanguagesEnabled{false};
} // namespace

const char* Ui::appName() { return "ZIRED"; }

QStringView Cache::avatarsCacheDirectory() { return u"avatars_cache"; }

bool isUnreleasedLanguagesEnabled() { return unreleasedLanguagesEnabled.load(std::memory_order_relaxed); }

void setUnreleasedLanguagesEnabled(bool enabled) { unreleasedLanguagesEnabled.store(enabled, std::memory_order_relaxed); }

std::vector<std::string> getLocaleReplacesWithRu()
{
    // Languages of the region whose speakers mostly read Russian better than English.
    return {"az", "be", "hy", "ka", "kk", "ky", "tg", "tk", "uk", "uz"};
}

} // namespace Config
