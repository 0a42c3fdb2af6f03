#pragma once

#include <QString>

#include "sdk/account/entity_id.h"
#include "settings/settings_utils.h"

namespace deprecated::Utils::Cache {

// The account's cache folder: "<cacheFolder>/cache_<id text>", the text decoded as UTF-8.
QString userDirectoryPath(const QString& cacheFolder, const account::EntityId& id);

} // namespace deprecated::Utils::Cache
