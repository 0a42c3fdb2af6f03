#include "settings/app_settings.h"

#include <array>
#include <utility>

#include "foundation/check_exception.h"
#include "settings_log.h"

namespace AppSettings {

namespace {

using namespace AppSettingId;

const std::array<DefaultSetting, 22>& defaultsTable()
{
    static const std::array<DefaultSetting, 22> table{{
        {Language, "appearance/language", SettingValue(std::uint64_t{0})},
        {Theme, "appearance/theme", SettingValue(std::uint64_t{2})},
        {ClientTheme, "appearance/client_theme", SettingValue(std::int64_t{0})},
        {Pattern, "appearance/pattern", SettingValue(std::uint64_t{1})},
        {SessionId, "statistic/session_id", std::nullopt},
        {PermissionStatusSentTimestamp, "statistic/permission_status_sent_timestamp", SettingValue(std::int64_t{0})},
        {MessageSendShortcut, "shortcuts/message_send_shortcut", SettingValue(std::int64_t{0})},
        {PeriodOnDoubleSpaceEnabled, "shortcuts/period_on_double_space_enabled", SettingValue(false)},
        {OutputVolume, "audio/output_volume", SettingValue(1.0)},
        {SdkPort, "calls/sdk_port", SettingValue(std::uint64_t{0})},
        {UseGrpcCert, "calls/useGrpcCert", SettingValue(false)},
        {DesktopCallBootstrap, "calls/desktopCallBootstrap", SettingValue(false)},
        {UnderlineErrors, "spellcheck/underlineErrors", SettingValue(true)},
        {AutoCorrect, "spellcheck/autoCorrect", SettingValue(false)},
        {OpenChatPreviewFromCounterEnabled, "notifications/openChatPreviewFromCounterEnabled", SettingValue(true)},
        {MediaPlayerPlaybackRate, "media/mediaPlayerPlaybackRate", SettingValue(1.0)},
        {EnableAllRegCountries, "regCountries/enableAllRegCountries", SettingValue(false)},
        {CodecAudioAttach, "audio/codecAudioAttach", SettingValue(std::uint64_t{0})},
        {ShowOnlyPreview, "video/showOnlyPreview", SettingValue(false)},
        {BaseDownloadPath, "storage/baseDownloadPath", std::nullopt},
        {LastDownloadPath, "storage/lastDownloadPath", std::nullopt},
        {CurrentAccountIndex, "storage/currentAccountIndex", SettingValue(std::int64_t{-1})},
    }};
    return table;
}

class AppSettingsManager final : public IAppSettingsManager {
public:
    explicit AppSettingsManager(std::shared_ptr<SettingsProvider> provider)
        : m_provider(std::move(provider))
    {
        if (!m_provider) {
            throw Utilities::CheckException("AppSettings: provider pointer is nullptr");
        }
    }

    std::shared_ptr<IAppSettingsProvider> getSettingsProvider() const override { return m_provider; }
    std::shared_ptr<IAppSettingsReader> getSettingsReader() const override { return m_provider; }
    std::shared_ptr<IAppSettingsWriter> getSettingsWriter() const override { return m_provider; }

private:
    std::shared_ptr<SettingsProvider> m_provider;
};

} // namespace

std::span<const DefaultSetting> getDefaults()
{
    const auto& table = defaultsTable();
    for (std::size_t position = 0; position < table.size(); ++position) {
        if (static_cast<std::size_t>(table[position].id) != position) {
            throw Utilities::CheckException("Wrong order of keys");
        }
    }
    return table;
}

SettingsProvider::SettingsProvider(std::shared_ptr<Storage::ISettingsStorage> storage, std::span<const DefaultSetting> defaults)
    : m_storage(std::move(storage))
    , m_defaults(defaults)
{
    if (!m_storage) {
        throw Utilities::CheckException("SettingsProvider: app settings storage pointer is nullptr");
    }
    if (m_defaults.empty()) {
        throw Utilities::CheckException("SettingsProvider: app settings defaults is empty");
    }
}

SettingsProvider::~SettingsProvider() = default;

std::shared_ptr<SettingsProvider> SettingsProvider::create(std::shared_ptr<Storage::ISettingsStorage> storage)
{
    auto provider = std::make_shared<SettingsProvider>(std::move(storage), getDefaults());
    provider->init();
    return provider;
}

std::vector<AppSetting> SettingsProvider::loadSettings() const
{
    std::vector<AppSetting> snapshot;
    snapshot.reserve(m_defaults.size());
    for (const DefaultSetting& row : m_defaults) {
        std::optional<SettingValue> stored = m_storage->getValue(row.key);
        snapshot.push_back(AppSetting{row.id, row.key, stored ? std::move(stored) : row.defaultValue});
    }
    return snapshot;
}

void SettingsProvider::init()
{
    auto snapshot = std::make_shared<const std::vector<AppSetting>>(loadSettings());
    std::lock_guard lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

Snapshot SettingsProvider::settings() const
{
    Snapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        snapshot = m_snapshot;
    }
    if (!snapshot) {
        SETTINGS_LOG(Logger::Severity::Error, "SettingsProvider", "Settings not initialized!");
    }
    return snapshot;
}

std::optional<SettingValue> SettingsProvider::settingValue(AppSettingId::Id id) const
{
    try {
        Snapshot snapshot;
        {
            std::lock_guard lock(m_mutex);
            snapshot = m_snapshot;
        }
        if (!snapshot || static_cast<std::size_t>(id) >= snapshot->size()) {
            return std::nullopt;
        }
        return (*snapshot)[static_cast<std::size_t>(id)].value;
    } catch (...) {
        SETTINGS_LOG(Logger::Severity::Error, "SettingsProvider", "{}", Utilities::GetCurrentExceptionInfo());
        return std::nullopt;
    }
}

void SettingsProvider::set(AppSettingId::Id id, SettingValue value)
{
    const auto position = static_cast<std::size_t>(id);
    if (position >= m_defaults.size()) {
        SETTINGS_LOG(Logger::Severity::Error, "SettingsProvider", "Unknown setting id: {}", position);
        return;
    }
    std::vector<AppSetting> fresh = loadSettings();
    m_storage->setValueAsync(m_defaults[position].key, value);
    {
        std::lock_guard lock(m_mutex);
        m_setValues.insert_or_assign(id, value);
        for (const auto& [setId, setValue] : m_setValues) {
            fresh[static_cast<std::size_t>(setId)].value = setValue;
        }
        m_snapshot = std::make_shared<const std::vector<AppSetting>>(std::move(fresh));
    }
    m_observers.invoke(&IAppSettingsObserver::onSettingsChanged, id, value);
}

void SettingsProvider::attachObserver(std::weak_ptr<IAppSettingsObserver> observer)
{
    m_observers.attach(observer);
    const Snapshot snapshot = settings();
    const auto alive = observer.lock();
    if (!alive || !snapshot) {
        return;
    }
    for (const AppSetting& entry : *snapshot) {
        if (entry.value) {
            alive->onSettingsChanged(entry.id, *entry.value);
        }
    }
}

void SettingsProvider::detachObserver(std::weak_ptr<IAppSettingsObserver> observer) { m_observers.detach(std::move(observer)); }

std::shared_ptr<IAppSettingsManager> create(std::shared_ptr<Storage::ISettingsStorage> storage)
{
    return std::make_shared<AppSettingsManager>(SettingsProvider::create(std::move(storage)));
}

} // namespace AppSettings
