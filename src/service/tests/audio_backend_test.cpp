#include <gtest/gtest.h>

#include "controller/audio_backend.h"
#include "settings_folder.h"

namespace {

using Backend = rurud_webrtc::AudioDeviceModule::Backend;

TEST(AudioBackendTest, ReadsTheDebugGroup)
{
    struct Case {
        const char* backend; // null: not set
        const char* input;
        const char* output;
        Backend expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {}},
        {"system", "/tmp/in.wav", nullptr, {}},
        {"test", nullptr, nullptr, {Backend::Kind::Test, "", ""}},
        {"test", "/tmp/in.wav", "/tmp/out.wav", {Backend::Kind::Test, "/tmp/in.wav", "/tmp/out.wav"}},
        {"loudspeakers", nullptr, nullptr, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.backend ? row.backend : "unset");
        SettingsFolder folder;
        if (row.backend != nullptr)
            SettingsFolder::set(QStringLiteral("debug/audioDeviceBackend"), QString::fromUtf8(row.backend));
        if (row.input != nullptr)
            SettingsFolder::set(QStringLiteral("debug/audioTestInputWav"), QString::fromUtf8(row.input));
        if (row.output != nullptr)
            SettingsFolder::set(QStringLiteral("debug/audioTestOutputWav"), QString::fromUtf8(row.output));
        EXPECT_EQ(Controllers::readAudioDeviceBackend(), row.expected);
    }
}

} // namespace
