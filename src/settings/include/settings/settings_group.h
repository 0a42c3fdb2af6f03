#pragma once

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <boost/hana/accessors.hpp>
#include <boost/hana/define_struct.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>
#include <boost/hana/string.hpp>

#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "foundation/optional_bool.h"

namespace deprecated::Utils {

// Opens a section of the settings; the caller closes it with QSettings::endGroup() before the
// settings object goes.
class SettingsGroupHolder {
public:
    SettingsGroupHolder(QSettings& settings, QStringView name)
        : m_settings(settings)
    {
        m_settings.beginGroup(name.toString());
    }

private:
    QSettings& m_settings;
};

} // namespace deprecated::Utils

namespace Settings {

// An enumerated setting, kept in the file as the enumerator's name. Consumers set `value` to
// QMetaEnum::valueToKey() of the enumerator and read it back with keyToValue().
struct EnumSetting {
    QVariant value;
    QMetaEnum metaEnum;
};

// The enumeration `enumName` of the meta-object of the namespace that declares it, with no value.
EnumSetting makeEnumSetting(const QMetaObject& scope, const char* enumName);

namespace Detail {

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using ValueType = T;
};

// Qt's conversion of a stored value to T; absent when there is no value or the type does not
// convert. A text that does not parse still gives a present (zero) value.
template <class T>
std::optional<T> convertStored(const QVariant& stored)
{
    const QMetaType target = QMetaType::fromType<T>();
    if (stored.isNull() || !QMetaType::canConvert(stored.metaType(), target)) {
        return std::nullopt;
    }
    T result{};
    QMetaType::convert(stored.metaType(), stored.constData(), target, &result);
    return result;
}

} // namespace Detail

// Writes one field under `key` of the open section. An absent optional writes nothing and leaves
// whatever the file held.
template <class T>
void customSetValue(QSettings& settings, const QString& key, T& value)
{
    if constexpr (Detail::IsOptional<T>::value) {
        if (value.has_value()) {
            settings.setValue(key, QVariant::fromValue(*value));
        }
    } else if constexpr (std::is_same_v<T, std_utils::OptionalBool>) {
        if (value.isSet()) {
            settings.setValue(key, QVariant(value.value()));
        }
    } else if constexpr (std::is_same_v<T, EnumSetting>) {
        settings.setValue(key, value.value);
    } else {
        settings.setValue(key, QVariant::fromValue(value));
    }
}

// Converts one stored value (an invalid variant for a missing key) to a field value.
template <class T>
T customQVariantCast(const QVariant& stored)
{
    if constexpr (Detail::IsOptional<T>::value) {
        return Detail::convertStored<typename Detail::IsOptional<T>::ValueType>(stored);
    } else if constexpr (std::is_same_v<T, std_utils::OptionalBool>) {
        const std::optional<bool> converted = Detail::convertStored<bool>(stored);
        return converted ? std_utils::OptionalBool(*converted) : std_utils::OptionalBool();
    } else if constexpr (std::is_same_v<T, bool>) {
        return stored.toBool();
    } else if constexpr (std::is_same_v<T, int>) {
        return stored.toInt();
    } else if constexpr (std::is_same_v<T, float>) {
        return stored.toFloat();
    } else if constexpr (std::is_same_v<T, QString>) {
        return stored.toString();
    } else if constexpr (std::is_same_v<T, QPoint>) {
        return stored.toPoint();
    } else if constexpr (std::is_same_v<T, QSize>) {
        return stored.toSize();
    } else {
        static_assert(std::is_same_v<T, void>, "no stored form for this field type");
    }
}

// Whether a live field differs from its saved copy. Floating values that compare unordered (NaN)
// count as changed.
template <class T>
bool isSettingChanged(const T& live, const T& saved)
{
    if constexpr (Detail::IsOptional<T>::value) {
        if (live.has_value() != saved.has_value()) {
            return true;
        }
        return live.has_value() && isSettingChanged(*live, *saved);
    } else if constexpr (std::is_floating_point_v<T>) {
        return !(live == saved);
    } else if constexpr (std::is_same_v<T, EnumSetting>) {
        return !(live.value == saved.value);
    } else {
        return !(live == saved);
    }
}

// Reads one field: an enumerated setting keeps the text and looks its enumeration up again.
template <class T>
void readSettingField(T& field, const QVariant& stored)
{
    if constexpr (std::is_same_v<T, EnumSetting>) {
        field.value = QVariant(stored.toString());
        if (const QMetaObject* scope = field.metaEnum.enclosingMetaObject()) {
            field.metaEnum = makeEnumSetting(*scope, field.metaEnum.enumName()).metaEnum;
        }
    } else {
        field = customQVariantCast<T>(stored);
    }
}

// A group of settings: one INI section of the local settings file.
class SettingsGroupInterface : public QObject {
public:
    SettingsGroupInterface()
        : QObject(nullptr)
    {
    }

    // Reads the group from the file.
    virtual void load() = 0;
    // Writes the keys that changed since the last load or save and signals each of them.
    virtual void save() = 0;
    virtual std::type_index getTypeIndex() const = 0;
};

using SettingsGroupList = std::vector<SettingsGroupInterface*>;

// The mechanism of a group class T, whose public fields form a reflected record (key = field name):
// the saved copy, reading every field and writing the changed ones.
template <class T>
class SettingsGroupBase : public SettingsGroupInterface {
public:
    void load() override
    {
        if (!m_saved) {
            m_saved = std::make_unique<T>();
        }
        loadImpl(static_cast<T&>(*this));
        loadImpl(*m_saved);
    }

    void save() override
    {
        if (!m_saved) {
            return; // never loaded: nothing is known about the file
        }
        QSettings settings;
        deprecated::Utils::SettingsGroupHolder holder(settings, getConfigName());
        T& live = static_cast<T&>(*this);
        boost::hana::for_each(boost::hana::accessors<T>(), [&](auto accessor) {
            auto& liveField = boost::hana::second(accessor)(live);
            auto& savedField = boost::hana::second(accessor)(*m_saved);
            if (isSettingChanged(liveField, savedField)) {
                const QString key = QString::fromUtf8(boost::hana::to<const char*>(boost::hana::first(accessor)));
                customSetValue(settings, key, liveField);
                savedField = liveField;
                emitSignal(key);
            }
        });
        settings.endGroup();
        // The settings object writes the file as it goes, after the signals above.
    }

    std::type_index getTypeIndex() const override { return m_typeIndex; }

    // The INI section name.
    virtual QStringView getConfigName() const = 0;
    // Called once for every key that save() wrote.
    virtual void emitSignal(const QString& key) {}

protected:
    SettingsGroupBase() = default;

    // Live groups of the store put themselves on its registration list.
    void registerIn(SettingsGroupList& newGroups) { newGroups.push_back(this); }

    void loadImpl(T& target)
    {
        QSettings settings;
        deprecated::Utils::SettingsGroupHolder holder(settings, getConfigName());
        boost::hana::for_each(boost::hana::accessors<T>(), [&](auto accessor) {
            const QString key = QString::fromUtf8(boost::hana::to<const char*>(boost::hana::first(accessor)));
            readSettingField(boost::hana::second(accessor)(target), settings.value(key));
        });
        settings.endGroup();
    }

private:
    std::unique_ptr<T> m_saved;
    std::type_index m_typeIndex{typeid(T)};
};

} // namespace Settings
