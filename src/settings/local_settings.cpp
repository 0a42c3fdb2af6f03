#include "settings/local_settings.h"

#include <QMetaType>
#include <QSettings>

#include <bitset>

namespace Settings {

void registerNewGroups(SettingsGroupMap& groups, SettingsGroupList& newGroups)
{
    for (SettingsGroupInterface* group : newGroups) {
        groups.try_emplace(group->getTypeIndex(), *group);
    }
    newGroups.clear();
}

LocalSettings::LocalSettings()
    : QObject(nullptr)
{
    setObjectName(QStringLiteral("Settings::LocalSettings"));
    // The audio group's change signal may reach listeners on other threads.
    qRegisterMetaType<std::bitset<8>>("AudioSettingsCategories");
    registerNewGroups(m_groups, m_newGroups);
    load();
}

LocalSettings::~LocalSettings() = default;

void LocalSettings::load()
{
    for (auto& [type, group] : m_groups) {
        group.get().load();
    }
}

void LocalSettings::save()
{
    for (auto& [type, group] : m_groups) {
        group.get().save();
    }
}

QString LocalSettings::filePath() const { return QSettings().fileName(); }

} // namespace Settings
