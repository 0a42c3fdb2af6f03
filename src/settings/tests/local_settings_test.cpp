#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSize>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

#include "local_settings_fixture.h"
#include "settings/local_settings.h"

namespace {

using Settings::LocalSettings;

class LocalSettingsTest : public LocalSettingsFixture {};

TEST_F(LocalSettingsTest, FileLivesUnderTheApplicationNameInTheSettingsFolder)
{
    LocalSettings store;
    EXPECT_EQ(store.filePath(), settingsFile());
    EXPECT_EQ(store.objectName(), u"Settings::LocalSettings");
}

TEST_F(LocalSettingsTest, LoadsEveryValueTypeFromAHandWrittenFile)
{
    installFixture("local_settings_full.ini");
    LocalSettings store;

    const auto& app = store.getGroupRef<Settings::AppSettings>();
    EXPECT_TRUE(app.debugMenuOn);
    EXPECT_EQ(app.language, u"ru");
    EXPECT_EQ(app.version, u"1.4.2");
    EXPECT_EQ(app.autoUpdateEnabled.value, QVariant(QStringLiteral("OFF")));
    EXPECT_STREQ(app.autoUpdateEnabled.metaEnum.name(), "AutoUpdate");

    const auto& audio = store.getGroupRef<Settings::AudioConfSettings>();
    EXPECT_EQ(audio.microphoneName, u"USB Microphone");
    EXPECT_EQ(audio.speakerVolumeMin, std::optional<unsigned>(0));
    EXPECT_EQ(audio.speakerVolumeValue, std::optional<unsigned>(65));
    EXPECT_EQ(audio.speakerVolumeMute, std_utils::OptionalBool(false));
    EXPECT_TRUE(audio.shouldIgnoreNewAudioDevicePopup);
    EXPECT_EQ(audio.audioPipelineRealtimeFactorThreshold, std::optional<double>(0.75));
    EXPECT_EQ(audio.audioPipelineSlowCPUEventsThreshold, std::optional<int>(12));
    EXPECT_EQ(audio.audioPipelineAttenLim, std::nullopt);
    EXPECT_EQ(audio.webrtcAudioModuleAec3ConfigPath, std::optional<QString>(QStringLiteral("/opt/aec3.json")));
    EXPECT_EQ(audio.aecEnabled, std_utils::OptionalBool(true));
    EXPECT_EQ(audio.enableSystemAgc, std_utils::OptionalBool());
    EXPECT_EQ(audio.dereverbMode.value, QVariant(QStringLiteral("KF_48")));

    const auto& video = store.getGroupRef<Settings::VideoConfSettings>();
    EXPECT_EQ(video.beautyScale, std::optional<int>(5));
    EXPECT_EQ(video.cameraResolution, std::optional<QSize>(QSize(1280, 720)));
    EXPECT_EQ(video.cameraPixelFormat, std::optional<QString>(QStringLiteral("mjpg")));

    const auto& codecs = store.getGroupRef<Settings::VideoCodecsConfSettings>();
    EXPECT_EQ(codecs.supportedCodecs, std::optional<QStringList>(QStringList{"VP8", "H264", "AV1"}));
    EXPECT_EQ(codecs.useNativeOrHardwareCodecs, std_utils::OptionalBool(false));

    const auto& network = store.getGroupRef<Settings::NetworkSettings>();
    EXPECT_EQ(network.sslVerifyEnabled, std_utils::OptionalBool(true));
    EXPECT_EQ(network.sslVerifyCallsApi, std_utils::OptionalBool());

    const auto& debug = store.getGroupRef<Settings::DebugSettings>();
    EXPECT_EQ(debug.appLogLevel, 2);
    EXPECT_EQ(debug.processingSide, std::optional<QString>(QStringLiteral("client")));
    EXPECT_TRUE(store.getGroupRef<Settings::RurudDemoFeaturesSettings>().rpcAllowShowForAnyCallId);
}

TEST_F(LocalSettingsTest, MissingFileLoadsTheDefaultsAndSavingWritesNothing)
{
    LocalSettings store;
    const auto& audio = store.getGroupRef<Settings::AudioConfSettings>();
    EXPECT_TRUE(audio.microphone.isEmpty());
    EXPECT_FALSE(audio.speakerVolumeValue.has_value());
    EXPECT_FALSE(audio.aecEnabled.isSet());
    // An enumerated setting with no key holds an empty text, not the null variant it started with.
    EXPECT_EQ(audio.noiseCancellation.value, QVariant(QString()));
    EXPECT_FALSE(store.getGroupRef<Settings::AppSettings>().debugMenuOn);

    store.save();
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(LocalSettingsTest, SavingRightAfterLoadingLeavesTheFileUntouched)
{
    installFixture("local_settings_full.ini");
    const QByteArray before = fileBytes();
    LocalSettings store;
    QSignalSpy audioSpy(&store.getGroupRef<Settings::AudioConfSettings>(),
                        &Settings::AudioConfSettings::gotAudioConfSettingsChanged);

    store.save();

    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(audioSpy.count(), 0);
}

TEST_F(LocalSettingsTest, SavingWritesOnlyTheChangedKeyAndKeepsKeysItDoesNotKnow)
{
    installFixture("local_settings_full.ini");
    {
        LocalSettings store;
        auto& debug = store.getGroupRef<Settings::DebugSettings>();
        debug.appLogLevel = 4;
        store.save();
    }
    EXPECT_EQ(storedValue("debug/appLogLevel"), QVariant(QStringLiteral("4")));
    // Keys of other code and unknown keys stay as the file had them.
    EXPECT_EQ(storedValue("https_proxy/port"), QVariant(QStringLiteral("3128")));
    EXPECT_EQ(storedValue("app/lastSeenBuild"), QVariant(QStringLiteral("77")));
    EXPECT_EQ(storedValue("unrelatedTopLevel"), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(storedValue("debug/sdkLogLevel"), QVariant(QStringLiteral("1")));

    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::DebugSettings>().appLogLevel, 4);
    EXPECT_EQ(reopened.getGroupRef<Settings::AppSettings>().language, u"ru");
}

TEST_F(LocalSettingsTest, EveryValueTypeSurvivesARoundTrip)
{
    {
        LocalSettings store;
        auto& audio = store.getGroupRef<Settings::AudioConfSettings>();
        audio.microphone = QStringLiteral("mic, with comma");
        audio.speakerVolumeMax = 4000000000u;
        audio.audioPipelineRealtimeFactorThreshold = 0.1;
        audio.audioPipelineAttenLim = -30;
        audio.webrtcAudioModuleAgc1Enabled = false;
        audio.webrtcAudioModuleAec3ConfigPath = QStringLiteral("@odd");
        audio.noiseCancellation.value = QStringLiteral("WEAK");
        auto& video = store.getGroupRef<Settings::VideoConfSettings>();
        video.cameraResolution = QSize(640, 480);
        auto& codecs = store.getGroupRef<Settings::VideoCodecsConfSettings>();
        codecs.supportedCodecs = QStringList{"H264"};
        auto& window = store.getGroupRef<Settings::WindowSettings>();
        window.pos = QPoint(-10, 20);
        window.size = QSize(800, 600);
        store.save();
    }
    simulateRestart();
    // Scene values go through their group alone.
    {
        LocalSettings store;
        auto& scene = store.getGroupRef<Settings::SceneSettings>();
        scene.backgroundBrightness = 0.1f;
        scene.maxShownParticipants = -3;
        scene.save();
    }

    simulateRestart();
    LocalSettings reopened;
    const auto& audio = reopened.getGroupRef<Settings::AudioConfSettings>();
    EXPECT_EQ(audio.microphone, u"mic, with comma");
    EXPECT_EQ(audio.speakerVolumeMax, std::optional<unsigned>(4000000000u));
    EXPECT_EQ(audio.audioPipelineRealtimeFactorThreshold, std::optional<double>(0.1));
    EXPECT_EQ(audio.audioPipelineAttenLim, std::optional<int>(-30));
    EXPECT_EQ(audio.webrtcAudioModuleAgc1Enabled, std_utils::OptionalBool(false));
    EXPECT_EQ(audio.webrtcAudioModuleAec3ConfigPath, std::optional<QString>(QStringLiteral("@odd")));
    EXPECT_EQ(audio.noiseCancellation.value, QVariant(QStringLiteral("WEAK")));
    EXPECT_EQ(reopened.getGroupRef<Settings::VideoConfSettings>().cameraResolution, std::optional<QSize>(QSize(640, 480)));
    EXPECT_EQ(reopened.getGroupRef<Settings::VideoCodecsConfSettings>().supportedCodecs,
              std::optional<QStringList>(QStringList{"H264"}));
    EXPECT_EQ(reopened.getGroupRef<Settings::WindowSettings>().pos, QPoint(-10, 20));
    EXPECT_EQ(reopened.getGroupRef<Settings::WindowSettings>().size, QSize(800, 600));
    EXPECT_EQ(reopened.getGroupRef<Settings::SceneSettings>().backgroundBrightness, 0.1f);
    EXPECT_EQ(reopened.getGroupRef<Settings::SceneSettings>().maxShownParticipants, -3);
    // Qt's INI forms of the values.
    EXPECT_TRUE(fileBytes().contains("cameraResolution=@Size(640 480)"));
    EXPECT_TRUE(fileBytes().contains("speakerVolumeMax=4000000000"));
}

TEST_F(LocalSettingsTest, WrongTypesLoadAsQtConvertsThemWithoutLosingOtherKeys)
{
    installFixture("local_settings_wrong_types.ini");
    LocalSettings store;

    const auto& audio = store.getGroupRef<Settings::AudioConfSettings>();
    EXPECT_EQ(audio.speakerVolumeValue, std::optional<unsigned>(0));    // converts, does not parse
    EXPECT_EQ(audio.speakerVolumeMin, std::nullopt);                    // a size is no number
    EXPECT_EQ(audio.speakerVolumeMute, std_utils::OptionalBool(false)); // empty value
    EXPECT_EQ(audio.aecEnabled, std_utils::OptionalBool(true));
    EXPECT_EQ(audio.enableSystemAgc, std_utils::OptionalBool(false));
    EXPECT_TRUE(audio.microphone.isEmpty());
    EXPECT_EQ(audio.noiseCancellation.value, QVariant(QStringLiteral("strong")));

    const auto& video = store.getGroupRef<Settings::VideoConfSettings>();
    EXPECT_EQ(video.beautyScale, std::optional<int>(0));
    EXPECT_EQ(video.mirrorCameraForMe, std_utils::OptionalBool(true));
    EXPECT_EQ(video.cameraResolution, std::nullopt);

    const auto& scene = store.getGroupRef<Settings::SceneSettings>();
    EXPECT_EQ(scene.backgroundBrightness, 0.0f);
    EXPECT_EQ(scene.maxShownParticipants, 0);

    const auto& window = store.getGroupRef<Settings::WindowSettings>();
    EXPECT_EQ(window.pos, QPoint(0, 0));
    EXPECT_EQ(window.size, QSize(-1, -1));

    EXPECT_FALSE(store.getGroupRef<Settings::AppSettings>().debugMenuOn);
    // Texts that name no enumerator stay as they are for the consumer to interpret.
    EXPECT_EQ(store.getGroupRef<Settings::AppSettings>().autoUpdateEnabled.value, QVariant(QStringLiteral("SOMETIMES")));
    EXPECT_EQ(store.getGroupRef<Settings::DebugSettings>().rpcSecurityMode.value, QVariant(QStringLiteral("Plaintext")));
}

TEST_F(LocalSettingsTest, ADamagedLineIsSkippedAndEverythingElseLoadsAndIsKept)
{
    installFixture("local_settings_damaged.ini");
    {
        LocalSettings store;
        EXPECT_EQ(store.getGroupRef<Settings::AppSettings>().language, u"de");
        EXPECT_EQ(store.getGroupRef<Settings::AppSettings>().version, u"2.0");
        auto& audio = store.getGroupRef<Settings::AudioConfSettings>();
        EXPECT_EQ(audio.microphone, u"mic-after-damage");
        EXPECT_EQ(audio.speakerVolumeValue, std::optional<unsigned>(40));
        // Qt takes the rest of an unterminated header line as the section name.
        EXPECT_EQ(store.getGroupRef<Settings::VideoConfSettings>().cameraDevice, u"Cam after a broken header");
        audio.speaker = QStringLiteral("new-speaker");
        store.save();
    }
    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::AudioConfSettings>().speaker, u"new-speaker");
    EXPECT_EQ(reopened.getGroupRef<Settings::AudioConfSettings>().microphone, u"mic-after-damage");
    EXPECT_EQ(reopened.getGroupRef<Settings::AppSettings>().version, u"2.0");
    EXPECT_EQ(reopened.getGroupRef<Settings::VideoConfSettings>().cameraDevice, u"Cam after a broken header");
    EXPECT_EQ(storedValue("https_proxy/host"), QVariant(QStringLiteral("proxy.local")));
}

TEST_F(LocalSettingsTest, AnAbsentOptionalIsSignalledButTheFileKeepsItsOldText)
{
    installFixture("local_settings_full.ini");
    {
        LocalSettings store;
        auto& video = store.getGroupRef<Settings::VideoConfSettings>();
        QSignalSpy spy(&video, &Settings::VideoConfSettings::gotBeautyScaleChanged);
        video.beautyScale.reset();
        store.save();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
        // The saved copy is absent now: a second save has nothing to do.
        store.save();
        EXPECT_EQ(spy.count(), 1);
    }
    EXPECT_TRUE(fileBytes().contains("beautyScale=5"));
    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::VideoConfSettings>().beautyScale, std::optional<int>(5));
}

TEST_F(LocalSettingsTest, EmptyListIsWrittenAsInvalidAndLoadsBackAbsent)
{
    {
        LocalSettings store;
        store.getGroupRef<Settings::VideoCodecsConfSettings>().supportedCodecs = QStringList();
        store.save();
    }
    EXPECT_TRUE(fileBytes().contains("supportedCodecs=@Invalid()"));
    simulateRestart();
    LocalSettings reopened;
    EXPECT_EQ(reopened.getGroupRef<Settings::VideoCodecsConfSettings>().supportedCodecs, std::nullopt);
}

TEST_F(LocalSettingsTest, EmptyTextIsWrittenAsAnEmptyValueAndStaysEmpty)
{
    installFixture("local_settings_full.ini");
    {
        LocalSettings store;
        store.getGroupRef<Settings::AppSettings>().version = QString();
        store.save();
    }
    EXPECT_TRUE(fileBytes().contains("\nversion=\n"));
    simulateRestart();
    LocalSettings reopened;
    EXPECT_TRUE(reopened.getGroupRef<Settings::AppSettings>().version.isEmpty());
}

TEST_F(LocalSettingsTest, NaNCountsAsAChangeEveryTime)
{
    LocalSettings store;
    auto& scene = store.getGroupRef<Settings::SceneSettings>();
    QSignalSpy spy(&scene, &Settings::SceneSettings::gotSceneSettingsChanged);
    scene.foregroundOpacity = std::numeric_limits<float>::quiet_NaN();
    scene.save();
    scene.save();
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LocalSettingsTest, LoadDiscardsUnsavedChangesWithoutSignals)
{
    installFixture("local_settings_full.ini");
    LocalSettings store;
    auto& app = store.getGroupRef<Settings::AppSettings>();
    QSignalSpy spy(&app, &Settings::AppSettings::gotLanguageChanged);
    app.language = QStringLiteral("fr");
    store.load();
    EXPECT_EQ(app.language, u"ru");
    store.save();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(LocalSettingsTest, AGroupThatWasNeverLoadedSavesNothing)
{
    installFixture("local_settings_full.ini");
    const QByteArray before = fileBytes();
    Settings::AppSettings group;
    QSignalSpy spy(&group, &Settings::AppSettings::gotLanguageChanged);
    group.language = QStringLiteral("kk");
    group.save();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(LocalSettingsTest, OnlyTheFirstGroupOfATypeIsRegistered)
{
    Settings::SettingsGroupList newGroups;
    Settings::TraySettings first(newGroups);
    Settings::TraySettings second(newGroups);
    Settings::ImguiSettings other(newGroups);
    ASSERT_EQ(newGroups.size(), 3u);

    Settings::SettingsGroupMap groups;
    Settings::registerNewGroups(groups, newGroups);

    EXPECT_TRUE(newGroups.empty());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(&groups.at(typeid(Settings::TraySettings)).get(), &first);
    EXPECT_EQ(&groups.at(typeid(Settings::ImguiSettings)).get(), &other);
}

class UnheldGroup : public Settings::SettingsGroupBase<UnheldGroup> {
public:
    BOOST_HANA_DEFINE_STRUCT(UnheldGroup, (int, value));
    QStringView getConfigName() const override { return u"unheld"; }
};

TEST_F(LocalSettingsTest, AskingForAGroupTheStoreDoesNotHoldStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LocalSettings store;
            store.getGroupRef<UnheldGroup>();
        },
        "iter != m_groups.end\\(\\)");
}

} // namespace
