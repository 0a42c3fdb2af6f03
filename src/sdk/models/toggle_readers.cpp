#include "sdk/models/toggle_readers.h"

#include <QDebug>

#include "foundation/platform_values.h"

namespace qcalls {

admgr::NoiseCancellationLevelConf noiseCancellationLevelFromToggle(const account::ToggleValue& toggle,
                                                                   admgr::NoiseCancellationLevelConf defaultLevel)
{
    using Level = admgr::NoiseCancellationLevelConf;
    if (!toggle.isEnabled()) {
        return defaultLevel;
    }
    const QString& text = toggle.get();
    if (text == QLatin1String("auto")) {
        return Level::AUTO;
    }
    if (text == QLatin1String("strong")) {
        return Level::STRONG;
    }
    if (text == QLatin1String("weak")) {
        return Level::WEAK;
    }
    if (text == QLatin1String("off")) {
        return Level::OFF;
    }
    return defaultLevel;
}

std::optional<int> intFromToggle(const account::ToggleValue& toggle)
{
    if (!toggle.isEnabled()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = toggle.get().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isFastScreenShareEnabled(const account::ToggleValue& toggle)
{
    const QString& text = toggle.get();
    if (text.isEmpty()) {
        return true;
    }
    const std::string document = text.toStdString();
    const auto [valid, report] = PlatformValues::parse(document);
    if (!valid) {
        qCritical() << "call_fast_screen_share verification has failed:" << report.c_str();
        return false;
    }
    return PlatformValues::currentPlatformValue(document) == "enabled";
}

} // namespace qcalls
