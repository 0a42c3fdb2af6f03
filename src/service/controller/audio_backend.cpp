#include "controller/audio_backend.h"

#include <QSettings>

#include <spdlog/spdlog.h>

namespace Controllers {

rurud_webrtc::AudioDeviceModule::Backend readAudioDeviceBackend()
{
    using Backend = rurud_webrtc::AudioDeviceModule::Backend;
    QSettings settings;
    settings.beginGroup(QStringLiteral("debug"));
    const QString kind = settings.value(QStringLiteral("audioDeviceBackend"), QStringLiteral("system")).toString();
    Backend backend;
    if (kind == QStringLiteral("test")) {
        backend.kind = Backend::Kind::Test;
        backend.inputWav = settings.value(QStringLiteral("audioTestInputWav")).toString().toStdString();
        backend.outputWav = settings.value(QStringLiteral("audioTestOutputWav")).toString().toStdString();
    } else if (kind != QStringLiteral("system")) {
        spdlog::warn("Controllers::readAudioDeviceBackend(): unknown audioDeviceBackend '{}', using the system's devices",
                     kind.toStdString());
    }
    settings.endGroup();
    return backend;
}

void applyAudioDeviceBackend()
{
    auto backend = readAudioDeviceBackend();
    if (backend.kind == rurud_webrtc::AudioDeviceModule::Backend::Kind::Test) {
        spdlog::info("Controllers::applyAudioDeviceBackend(): test audio devices, input '{}', output '{}'",
                     backend.inputWav.empty() ? "pulsed noise" : backend.inputWav,
                     backend.outputWav.empty() ? "discarded" : backend.outputWav);
    } else {
        spdlog::info("Controllers::applyAudioDeviceBackend(): the system's audio devices");
    }
    rurud_webrtc::AudioDeviceModule::setBackend(std::move(backend));
}

} // namespace Controllers
