#include "settings/settings_storage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <mutex>
#include <type_traits>

#include "foundation/callback_guard.h"
#include "foundation/check_exception.h"
#include "foundation/coroutine/fire_and_forget.h"
#include "foundation/coroutine/thread.h"
#include "foundation/guarded_shared_from_this.h"
#include "settings_log.h"

namespace Storage {

namespace {

constexpr std::uint64_t kPathIndex = 0;
constexpr std::uint64_t kLastIndex = std::variant_size_v<SettingValue> - 1;
constexpr std::uint64_t kTextListIndex = 6;
constexpr std::uint64_t kIntegerListIndex = 7;

const QString kVersionKey = QStringLiteral("version");

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString markerKey(const QString& key) { return key + QStringLiteral("/#%^index"); }

QString arrayPrefix(const QString& key) { return QStringLiteral("%1array").arg(key); }

std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Scalars are read back from their text, whatever QVariant type the file gave them.
using Converter = SettingValue (*)(const QString&);

const std::array<Converter, 6>& scalarConverters()
{
    static const std::array<Converter, 6> converters{
        [](const QString& text) { return SettingValue(std::filesystem::path(toUtf8(text))); },
        [](const QString& text) { return SettingValue(toUtf8(text)); },
        [](const QString& text) { return SettingValue(std::uint64_t{text.toULongLong()}); },
        [](const QString& text) { return SettingValue(std::int64_t{text.toLongLong()}); },
        [](const QString& text) { return SettingValue(text.toDouble()); },
        [](const QString& text) { return SettingValue(text.toInt() != 0); },
    };
    return converters;
}

// Every QSettings call runs under the storage's mutex, the deferred sync that QSettings schedules
// for itself on its owner thread included.
class LockedSettings final : public QSettings {
public:
    LockedSettings(const QString& fileName, std::mutex& mutex)
        : QSettings(fileName, QSettings::IniFormat)
        , m_mutex(mutex)
    {
        setAtomicSyncRequired(true);
    }

    // Writes the file now and drops the deferred sync request that the writes queued.
    void syncNow()
    {
        sync();
        QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            std::lock_guard lock(m_mutex);
            return QSettings::event(event);
        }
        return QSettings::event(event);
    }

private:
    std::mutex& m_mutex;
};

class SettingsStorage final : public ISettingsStorage,
                              public Utilities::GuardedSharedFromThis<SettingsStorage>,
                              public Coroutine::ContextLifetimeBase {
public:
    SettingsStorage(std::shared_ptr<Coroutine::IThread> thread, const std::filesystem::path& path, std::uint64_t version,
                    CreateGuard)
        : m_thread(std::move(thread))
        , m_settings(std::make_unique<LockedSettings>(QString::fromStdU16String(path.u16string()), m_mutex))
        , m_version(version)
    {
        std::lock_guard lock(m_mutex);
        if (m_settings->status() != QSettings::NoError) {
            throw Utilities::CheckException("Setting is invalid!");
        }
        const QVariant stored = m_settings->value(kVersionKey);
        if (stored.isNull()) {
            m_settings->setValue(kVersionKey, QVariant::fromValue<quint64>(version));
            m_settings->syncNow();
        } else {
            m_version = stored.toULongLong();
        }
    }

    static std::shared_ptr<SettingsStorage> create(std::shared_ptr<Coroutine::IThread> thread, const std::filesystem::path& path,
                                                   std::uint64_t version)
    {
        return createShared(std::move(thread), path, version);
    }

    std::uint64_t version() const override { return m_version; }

    Coroutine::Task<> setValue(std::string key, SettingValue value) override
    {
        co_await m_thread;
        std::lock_guard lock(m_mutex);
        // The file is synced however the write ends, before the lock is released.
        auto syncGuard = Utilities::makeCallbackGuard(std::function<void()>([this] { m_settings->syncNow(); }));
        writeLocked(toQString(key), value);
    }

    void setValueAsync(std::string_view key, SettingValue value) override { doSetValueAsync(std::string(key), std::move(value)); }

    std::optional<SettingValue> getValue(std::string_view key) const override
    {
        std::lock_guard lock(m_mutex);
        return readLocked(toQString(key));
    }

    Coroutine::Task<std::optional<SettingValue>> getValueAsync(std::string key) const override
    {
        co_await m_thread;
        co_return getValue(key);
    }

    void remove(std::string_view key) override
    {
        std::lock_guard lock(m_mutex);
        const QString qkey = toQString(key);
        m_settings->remove(markerKey(qkey));
        m_settings->remove(qkey);
        m_settings->syncNow();
    }

    void cleanup() override
    {
        std::lock_guard lock(m_mutex);
        m_settings->clear();
        m_settings->syncNow();
    }

private:
    Coroutine::FireAndForget doSetValueAsync(std::string key, SettingValue value)
    {
        // A started write keeps the storage alive until it is in the file, so that releasing the last
        // reference right after a change does not lose it.
        const std::shared_ptr<SettingsStorage> self = shared_from_this();
        co_await setValue(std::move(key), std::move(value));
    }

    void writeLocked(const QString& key, const SettingValue& value)
    {
        m_settings->setValue(markerKey(key), QVariant::fromValue<quint64>(value.index()));
        std::visit(
            [&](const auto& alternative) {
                using T = std::decay_t<decltype(alternative)>;
                if constexpr (std::is_same_v<T, std::filesystem::path>) {
                    m_settings->setValue(key, QString::fromStdU16String(alternative.u16string()));
                } else if constexpr (std::is_same_v<T, std::string>) {
                    m_settings->setValue(key, toQString(alternative));
                } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                    m_settings->setValue(key, QVariant::fromValue<unsigned long>(alternative));
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    m_settings->setValue(key, QVariant::fromValue<long>(alternative));
                } else if constexpr (std::is_same_v<T, double>) {
                    m_settings->setValue(key, QVariant(alternative));
                } else if constexpr (std::is_same_v<T, bool>) {
                    m_settings->setValue(key, QVariant(alternative ? 1 : 0));
                } else {
                    m_settings->beginWriteArray(arrayPrefix(key), -1);
                    for (std::size_t i = 0; i < alternative.size(); ++i) {
                        m_settings->setArrayIndex(static_cast<int>(i));
                        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                            m_settings->setValue(key, toQString(alternative[i]));
                        } else {
                            m_settings->setValue(key, QVariant::fromValue<qint64>(alternative[i]));
                        }
                    }
                    m_settings->endArray();
                }
            },
            value);
    }

    template <typename Element>
    std::optional<SettingValue> readListLocked(const QString& key) const
    {
        std::vector<Element> list;
        const int size = m_settings->beginReadArray(arrayPrefix(key));
        for (int i = 0; i < size; ++i) {
            m_settings->setArrayIndex(i);
            const QVariant element = m_settings->value(key);
            if (!element.isValid() || element.isNull()) {
                m_settings->endArray();
                return std::nullopt;
            }
            if constexpr (std::is_same_v<Element, std::string>) {
                list.push_back(toUtf8(element.toString()));
            } else {
                list.push_back(element.toLongLong());
            }
        }
        m_settings->endArray();
        return SettingValue(std::move(list));
    }

    std::optional<SettingValue> readLocked(const QString& key) const
    {
        const QVariant marker = m_settings->value(markerKey(key));
        if (marker.isNull()) {
            return std::nullopt;
        }
        const std::uint64_t index = marker.toULongLong();
        if (index == kTextListIndex) {
            return readListLocked<std::string>(key);
        }
        if (index == kIntegerListIndex) {
            return readListLocked<std::int64_t>(key);
        }
        const QVariant value = m_settings->value(key);
        if (!value.isValid() || value.isNull()) {
            SETTINGS_LOG(Logger::Severity::Error, "SettingsStorage", "Failed to get value for key: {}", toUtf8(key));
            return std::nullopt;
        }
        if (index > kLastIndex) {
            return std::nullopt;
        }
        const QString text = value.toString();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        static_assert(kPathIndex == 0 && kTextListIndex == 6, "scalar converters follow the alternatives");
        return scalarConverters()[index](text);
    }

    // Destroyed last: the settings object may still take it while it goes.
    mutable std::mutex m_mutex;
    std::shared_ptr<Coroutine::IThread> m_thread;
    std::unique_ptr<LockedSettings> m_settings;
    std::uint64_t m_version;
};

} // namespace

std::shared_ptr<ISettingsStorage> createSettingsStorage(std::filesystem::path path, std::uint64_t version)
{
    const Coroutine::ThreadFactory factory;
    return SettingsStorage::create(factory.createThread(), path, version);
}

} // namespace Storage
