#include "sdk/account/cache_paths.h"

#include <string_view>

namespace deprecated::Utils::Cache {

QString userDirectoryPath(const QString& cacheFolder, const account::EntityId& id)
{
    return userDirectoryPath(cacheFolder, std::string_view(id.getValue()));
}

} // namespace deprecated::Utils::Cache
