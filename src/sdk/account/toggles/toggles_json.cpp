#include "sdk/account/toggles_json.h"

#include <QDebug>
#include <QJsonObject>

#include "foundation/json_utils.h"

namespace account {

QJsonArray togglesToJson(const TogglesMap& map)
{
    QJsonArray array;
    for (const ToggleName name : map.sortedNames()) {
        const ToggleValue value = *map.get(name);
        array.append(QJsonObject{
            {QStringLiteral("enabled"), value.isEnabled()},
            {QStringLiteral("name"), toggleNameToString(name)},
            {QStringLiteral("value"), value.isEnabled() ? value.get() : QString()},
        });
    }
    return array;
}

TogglesMap togglesFromJson(const QJsonArray& array)
{
    TogglesMap map;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const auto enabled = JsonUtils::optionalBool(object, "enabled");
        const auto text = JsonUtils::optionalString(object, "name");
        if (!enabled || !text) {
            continue;
        }
        const ToggleName name = toggleNameFromString(*text);
        if (name == ToggleName::UNKNOWN) {
            qWarning().noquote() << "Read unknown toggle name from json:" << *text;
            continue;
        }
        map.set(name, ToggleValue(*enabled, JsonUtils::optionalString(object, "value").value_or(QString())));
    }
    return map;
}

void saveTogglesToFile(const TogglesMap& map, const QString& path)
{
    const QJsonObject document{{QStringLiteral("toggles"), togglesToJson(map)}};
    if (!JsonUtils::writeJsonFile(document, path)) {
        qWarning() << "Couldn't save Toggles to file";
    }
}

TogglesMap loadTogglesFromFile(const QString& path)
{
    const QJsonObject document = JsonUtils::readJsonFile(path, [](const QJsonObject&) { return true; });
    return togglesFromJson(JsonUtils::optionalArray(document, "toggles").value_or(QJsonArray()));
}

TogglesMap togglesFromServer(const std::vector<ServerToggleRecord>& records)
{
    TogglesMap map;
    for (const ServerToggleRecord& record : records) {
        const ToggleName name = toggleNameFromString(record.name);
        if (name == ToggleName::UNKNOWN) {
            qWarning().noquote() << "Received unknown toggle name from the server:" << record.name;
            continue;
        }
        map.set(name, ToggleValue(record.enabled, record.enabled ? record.value : QString()));
    }
    return map;
}

} // namespace account
