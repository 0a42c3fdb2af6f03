#pragma once

#include <QObject>
#include <QString>

#include <cstdlib>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "foundation/assert.h"
#include "settings/plain_settings_groups.h"
#include "settings/settings_group.h"
#include "settings/settings_groups.h"

namespace Settings {

using SettingsGroupMap = std::unordered_map<std::type_index, std::reference_wrapper<SettingsGroupInterface>>;

// Registers the groups of the list by type (the first group of a type wins) and empties the list.
void registerNewGroups(SettingsGroupMap& groups, SettingsGroupList& newGroups);

// The service's local settings: the default QSettings file (INI) as typed groups, one per section.
// Belongs to the main thread. Values reach the file only through save().
class LocalSettings : public QObject {
public:
    // Builds, registers and loads every group.
    LocalSettings();
    // Does not save.
    ~LocalSettings() override;

    LocalSettings(const LocalSettings&) = delete;
    LocalSettings& operator=(const LocalSettings&) = delete;

    void load();
    void save();

    // The group of type T. Asking for a type the store does not hold is a programming error that
    // stops the process.
    template <class T>
    T& getGroupRef()
    {
        const auto iter = m_groups.find(std::type_index(typeid(T)));
        if (iter == m_groups.end()) {
            CALLS_QT_ASSERT_MSG(iter != m_groups.end(), "Settings::LocalSettings::getGroupRef<T>: no such group");
            std::abort();
        }
        return static_cast<T&>(iter->second.get());
    }

    // Full path of the settings file.
    QString filePath() const;

private:
    SettingsGroupMap m_groups;
    SettingsGroupList m_newGroups;

    AppSettings m_appSettings{m_newGroups};
    AudioConfSettings m_audioConfSettings{m_newGroups};
    ThemeSettings m_themeSettings{m_newGroups};
    VideoConfSettings m_videoConfSettings{m_newGroups};
    VideoCodecsConfSettings m_videoCodecsConfSettings{m_newGroups};
    LayoutSettings m_layoutSettings{m_newGroups};
    VirtualBackgroundSettings m_virtualBackgroundSettings{m_newGroups};
    AuthorizationSettings m_authorizationSettings{m_newGroups};
    CommonSettings m_commonSettings{m_newGroups};
    DebugSettings m_debugSettings{m_newGroups};
    TogglesSettings m_togglesSettings{m_newGroups};
    RurudDemoFeaturesSettings m_rurudDemoFeaturesSettings{m_newGroups};
    WindowSettings m_windowSettings{m_newGroups};
    SceneSettings m_sceneSettings{m_newGroups};
    ImguiSettings m_imguiSettings{m_newGroups};
    TraySettings m_traySettings{m_newGroups};
    PictureInPictureSettings m_pictureInPictureSettings{m_newGroups};
    ShortcutSettings m_shortcutSettings{m_newGroups};
    NetworkSettings m_networkSettings{m_newGroups};
};

} // namespace Settings
