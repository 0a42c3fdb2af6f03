#include <gtest/gtest.h>

#include <QSignalSpy>

#include <bitset>

#include "local_settings_fixture.h"
#include "settings/local_settings.h"
#include "settings/settings_utils.h"

namespace {

using Settings::AudioConfSettings;
using Settings::LocalSettings;

class SettingsGroupsTest : public LocalSettingsFixture {};

std::bitset<8> categoriesOf(const QList<QVariant>& arguments) { return arguments.at(0).value<std::bitset<8>>(); }

struct CategoryCase {
    const char* key;
    int category;
};

class AudioCategoryTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(AudioCategoryTest, KeyMapsToItsChangeCategory)
{
    EXPECT_EQ(AudioConfSettings::categoryForKey(QString::fromUtf8(GetParam().key)), GetParam().category);
}

INSTANTIATE_TEST_SUITE_P(Keys, AudioCategoryTest,
                         ::testing::Values(CategoryCase{"microphone", 1}, CategoryCase{"microphoneName", 1},
                                           CategoryCase{"speaker", 2}, CategoryCase{"speakerName", 2},
                                           CategoryCase{"speakerVolumeMin", 3}, CategoryCase{"speakerVolumeMute", 3},
                                           CategoryCase{"noiseCancellation", 4}, CategoryCase{"aecEnabled", 5},
                                           CategoryCase{"dereverbMode", 7}, CategoryCase{"shouldIgnoreNewAudioDevicePopup", 0},
                                           CategoryCase{"audioPipelineAttenLim", 0}, CategoryCase{"webrtcAudioDelay", 0},
                                           CategoryCase{"enableSystemAgc", 0}, CategoryCase{"audioDeviceWinDefaultKind", 0}));

TEST_F(SettingsGroupsTest, AudioChangesAreSignalledOncePerKeyInFieldOrder)
{
    LocalSettings store;
    auto& audio = store.getGroupRef<AudioConfSettings>();
    QSignalSpy spy(&audio, &AudioConfSettings::gotAudioConfSettingsChanged);

    audio.speakerVolumeValue = 30u;
    audio.microphone = QStringLiteral("usb-mic");
    audio.webrtcAudioDelay = 20;
    audio.save();

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(categoriesOf(spy.at(0)), std::bitset<8>().set(1));
    EXPECT_EQ(categoriesOf(spy.at(1)), std::bitset<8>().set(3));
    EXPECT_EQ(categoriesOf(spy.at(2)), std::bitset<8>().set(0));
    EXPECT_EQ(QMetaType::fromName("AudioSettingsCategories"), QMetaType::fromType<std::bitset<8>>());
}

TEST_F(SettingsGroupsTest, AppSignalsFollowTheirKeysAndOtherKeysAreWrittenSilently)
{
    LocalSettings store;
    auto& app = store.getGroupRef<Settings::AppSettings>();
    QSignalSpy debugSpy(&app, &Settings::AppSettings::gotDebugMenuEnabled);
    QSignalSpy languageSpy(&app, &Settings::AppSettings::gotLanguageChanged);
    QSignalSpy updateSpy(&app, &Settings::AppSettings::gotAutoUpdateChanged);

    app.release_notes_sha1 = QStringLiteral("abc");
    app.version = QStringLiteral("3.0");
    app.save();
    EXPECT_EQ(debugSpy.count() + languageSpy.count() + updateSpy.count(), 0);
    EXPECT_EQ(storedValue("app/version"), QVariant(QStringLiteral("3.0")));

    app.debugMenuOn = true;
    app.language = QStringLiteral("de");
    app.autoUpdateEnabled.value = QStringLiteral("ON");
    app.save();
    ASSERT_EQ(debugSpy.count(), 1);
    EXPECT_TRUE(debugSpy.at(0).at(0).toBool());
    EXPECT_EQ(languageSpy.count(), 1);
    EXPECT_EQ(updateSpy.count(), 1);
}

TEST_F(SettingsGroupsTest, AbsentValuesAreSignalledWithTheirNeutralValue)
{
    installFixture("local_settings_full.ini");
    LocalSettings store;
    auto& video = store.getGroupRef<Settings::VideoConfSettings>();
    QSignalSpy mirrorSpy(&video, &Settings::VideoConfSettings::gotMirrorCameraChanged);
    auto& codecs = store.getGroupRef<Settings::VideoCodecsConfSettings>();
    QSignalSpy codecsSpy(&codecs, &Settings::VideoCodecsConfSettings::gotUseNativeCodecs);
    auto& layout = store.getGroupRef<Settings::LayoutSettings>();
    QSignalSpy layoutSpy(&layout, &Settings::LayoutSettings::gotSecondScreenEnabled);

    video.mirrorCameraForMe.reset();
    video.cameraDevice = QStringLiteral("Other camera"); // no signal of its own
    codecs.useNativeOrHardwareCodecs = true;
    codecs.supportedCodecs = QStringList{"VP9"}; // no signal of its own
    layout.secondScreenEnabled = true;
    store.save();

    ASSERT_EQ(mirrorSpy.count(), 1);
    EXPECT_FALSE(mirrorSpy.at(0).at(0).toBool());
    ASSERT_EQ(codecsSpy.count(), 1);
    EXPECT_TRUE(codecsSpy.at(0).at(0).toBool());
    ASSERT_EQ(layoutSpy.count(), 1);
    EXPECT_TRUE(layoutSpy.at(0).at(0).toBool());
}

TEST_F(SettingsGroupsTest, SceneAndThemeSignalEveryChangedKey)
{
    LocalSettings store;
    auto& scene = store.getGroupRef<Settings::SceneSettings>();
    QSignalSpy sceneSpy(&scene, &Settings::SceneSettings::gotSceneSettingsChanged);
    scene.talkAnimationEnabled = true;
    scene.foregroundOpacity = 0.5f;
    scene.maxShownParticipants = 9;
    scene.save();
    EXPECT_EQ(sceneSpy.count(), 3);

    auto& theme = store.getGroupRef<Settings::ThemeSettings>();
    QSignalSpy themeSpy(&theme, &Settings::ThemeSettings::gotThemeSettingsChanged);
    theme.theme.value = QStringLiteral("DARK");
    theme.isSystemTheme = true;
    theme.save();
    EXPECT_EQ(themeSpy.count(), 2);
    EXPECT_EQ(theme.theme.metaEnum.keyToValue("DARK"), 1);
}

TEST_F(SettingsGroupsTest, ShortcutDelaySignalsOnlyAPresentValue)
{
    installFixture("local_settings_full.ini");
    LocalSettings store;
    auto& shortcuts = store.getGroupRef<Settings::ShortcutSettings>();
    QSignalSpy spy(&shortcuts, &Settings::ShortcutSettings::gotMicrophoneShortcutMuteDelayChanged);

    shortcuts.microphoneShortcutMuteDelay = 450;
    shortcuts.save();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 450);

    shortcuts.microphoneShortcutMuteDelay.reset();
    shortcuts.pushToTalk = QStringLiteral("F5");
    shortcuts.save();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(fileBytes().contains("microphoneShortcutMuteDelay=450"));
    EXPECT_TRUE(fileBytes().contains("pushToTalk=F5"));
}

TEST_F(SettingsGroupsTest, NetworkKeysAreWrittenWithoutSignals)
{
    LocalSettings store;
    auto& network = store.getGroupRef<Settings::NetworkSettings>();
    network.sslVerifyCallsApi = false;
    network.transportPreference = 2;
    store.save();
    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::NetworkSettings>().sslVerifyCallsApi, std_utils::OptionalBool(false));
    EXPECT_EQ(reopened.getGroupRef<Settings::NetworkSettings>().transportPreference, std::optional<int>(2));
}

TEST_F(SettingsGroupsTest, WindowGroupDefaultsAndSizeIsWrittenAsAWhole)
{
    {
        LocalSettings store;
        auto& window = store.getGroupRef<Settings::WindowSettings>();
        EXPECT_EQ(window.pos, QPoint(0, 0));
        EXPECT_EQ(window.size, QSize(-1, -1));
        store.save();
        EXPECT_FALSE(QFile::exists(settingsFile()));
    }
    installFixture("local_settings_full.ini");
    LocalSettings store;
    auto& window = store.getGroupRef<Settings::WindowSettings>();
    window.size.setHeight(700);
    window.save();
    EXPECT_TRUE(fileBytes().contains("size=@Size(1024 700)"));
    EXPECT_TRUE(fileBytes().contains("pos=@Point(100 200)"));
}

TEST_F(SettingsGroupsTest, AbsentProcessingSideKeepsTheOldTextForTheNextStart)
{
    installFixture("local_settings_full.ini");
    {
        LocalSettings store;
        auto& debug = store.getGroupRef<Settings::DebugSettings>();
        debug.processingSide.reset();
        debug.appLogLevel = 3;
        store.save();
    }
    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::DebugSettings>().processingSide, std::optional<QString>(QStringLiteral("client")));
    EXPECT_EQ(reopened.getGroupRef<Settings::DebugSettings>().appLogLevel, 3);
}

TEST_F(SettingsGroupsTest, PictureInPictureEnumerationsKeepTheirNames)
{
    installFixture("local_settings_full.ini");
    LocalSettings store;
    auto& pip = store.getGroupRef<Settings::PictureInPictureSettings>();
    EXPECT_TRUE(pip.enabled);
    EXPECT_EQ(pip.sizeType.metaEnum.keyToValue(pip.sizeType.value.toString().toUtf8().constData()), 2);
    EXPECT_EQ(pip.locationType.value, QVariant(QString()));
    pip.locationType.value = QString::fromUtf8(pip.locationType.metaEnum.valueToKey(3));
    pip.save();
    EXPECT_TRUE(fileBytes().contains("locationType=BOTTOM_LEFT"));
}

TEST(SettingsUtilsTest, UserDirectoryIsTheCacheFolderAndTheAccountId)
{
    EXPECT_EQ(deprecated::Utils::Cache::userDirectoryPath(QStringLiteral("/data/cache"), std::string_view("42:7")),
              u"/data/cache/cache_42:7");
    EXPECT_EQ(deprecated::Utils::Cache::userDirectoryPath(QStringLiteral("/data/cache/"), std::string_view("\xc3\xa9")),
              u"/data/cache//cache_\u00e9");
    EXPECT_EQ(deprecated::Utils::Cache::userDirectoryPath(QStringLiteral("/c"), std::string_view()), u"/c/cache_");
    // Placeholders in the id are not filled in a second pass.
    EXPECT_EQ(deprecated::Utils::Cache::userDirectoryPath(QStringLiteral("%2"), std::string_view("%1")), u"%2/cache_%1");
}

TEST_F(SettingsGroupsTest, ClearCurrentGroupRemovesOnlyThatGroup)
{
    installFixture("local_settings_full.ini");
    QSettings settings;
    settings.beginGroup(QStringLiteral("https_proxy"));
    deprecated::Utils::clearCurrentGroup(settings);
    settings.endGroup();
    EXPECT_FALSE(settings.contains(QStringLiteral("https_proxy/host")));
    EXPECT_TRUE(settings.contains(QStringLiteral("app/language")));
}

// The switch is read once per process: each case runs in a process of its own.
class ExtendedCaptureFormatsTest : public LocalSettingsFixture {
protected:
    void SetUp() override
    {
        LocalSettingsFixture::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(ExtendedCaptureFormatsTest, MissingKeyIsOffAndLaterChangesAreNotSeen)
{
    EXPECT_EXIT(
        {
            const bool first = Settings::isExtendedCaptureFormatsEnabled();
            QSettings().setValue(QStringLiteral("debug/enableExtendedCaptureFormats"), true);
            const bool second = Settings::isExtendedCaptureFormatsEnabled();
            std::exit(!first && !second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ExtendedCaptureFormatsTest, StoredTrueTurnsItOn)
{
    installFixture("local_settings_full.ini");
    EXPECT_EXIT(std::exit(Settings::isExtendedCaptureFormatsEnabled() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
