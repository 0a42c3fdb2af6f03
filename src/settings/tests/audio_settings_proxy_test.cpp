#include <gtest/gtest.h>

#include <QSignalSpy>

#include <bitset>

#include "local_settings_fixture.h"
#include "settings/audio_settings_proxy.h"
#include "settings/local_settings.h"

namespace {

using admgr::DereverberationModeConf;
using admgr::NoiseCancellationLevelConf;
using Settings::AudioConfSettingsProxyImpl;

class AudioSettingsProxyTest : public LocalSettingsFixture {
protected:
    void makeStore() { m_store = std_utils::makeSingle<Settings::LocalSettings>(); }
    Settings::AudioConfSettings& group() { return m_store->getGroupRef<Settings::AudioConfSettings>(); }

    std_utils::SinglePtr<Settings::LocalSettings> m_store;
};

TEST_F(AudioSettingsProxyTest, NoiseCancellationIsStoredByEnumeratorName)
{
    makeStore();
    AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    proxy.setNoiseCancellationLevel(NoiseCancellationLevelConf::WEAK);
    EXPECT_EQ(proxy.getNoiseCancellationLevel(), NoiseCancellationLevelConf::WEAK);
    proxy.save();
    EXPECT_EQ(proxy.getNoiseCancellationLevel(), NoiseCancellationLevelConf::WEAK);
    EXPECT_EQ(storedValue("audioSettings/noiseCancellation"), QVariant(QStringLiteral("WEAK")));

    proxy.setDereverbMode(DereverberationModeConf::KF_48);
    EXPECT_EQ(proxy.getDereverbMode(), DereverberationModeConf::KF_48);
}

struct StoredLevelCase {
    const char* stored;
    NoiseCancellationLevelConf expected;
};

class StoredLevelTest : public AudioSettingsProxyTest, public ::testing::WithParamInterface<StoredLevelCase> {};

TEST_P(StoredLevelTest, OnlyAnExactEnumeratorNameIsRecognised)
{
    makeStore();
    group().noiseCancellation.value = QString::fromUtf8(GetParam().stored);
    const AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    EXPECT_EQ(proxy.getNoiseCancellationLevel(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredLevelTest,
                         ::testing::Values(StoredLevelCase{"STRONG", NoiseCancellationLevelConf::STRONG},
                                           StoredLevelCase{"OFF", NoiseCancellationLevelConf::OFF},
                                           StoredLevelCase{"strong", NoiseCancellationLevelConf::AUTO},
                                           StoredLevelCase{"1", NoiseCancellationLevelConf::AUTO},
                                           StoredLevelCase{"", NoiseCancellationLevelConf::AUTO}));

TEST_F(AudioSettingsProxyTest, SpeakerVolumeNeedsAllThreeLevels)
{
    makeStore();
    AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    group().speakerVolumeValue = 50u;
    EXPECT_EQ(proxy.getSpeakerVolume(), std::nullopt);

    group().speakerVolumeMin = 0u;
    group().speakerVolumeMax = 100u;
    EXPECT_EQ(proxy.getSpeakerVolume(), (calls::Volume{0, 100, 50, false}));

    proxy.setSpeakerVolume(calls::Volume{10, 20, 15, false});
    EXPECT_EQ(proxy.getSpeakerVolume(), (calls::Volume{10, 20, 15, false}));
    EXPECT_EQ(group().speakerVolumeMute, std_utils::OptionalBool(false));
    proxy.setSpeakerVolume(calls::Volume{10, 20, 15, true});
    EXPECT_EQ(proxy.getSpeakerVolume(), (calls::Volume{10, 20, 15, true}));
}

TEST_F(AudioSettingsProxyTest, SwitchesBecomeSetAndUnsetStaysUnset)
{
    makeStore();
    AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    EXPECT_FALSE(proxy.getAecEnabled().isSet());
    proxy.setAecEnabled(false);
    EXPECT_EQ(proxy.getAecEnabled(), std_utils::OptionalBool(false));
    proxy.setSystemAgcEnabled(true);
    EXPECT_EQ(proxy.getSystemAgcEnabled(), std_utils::OptionalBool(true));
    proxy.setAudioUnitMacEnabled(false);
    EXPECT_EQ(proxy.getAudioUnitMacEnabled(), std_utils::OptionalBool(false));
}

TEST_F(AudioSettingsProxyTest, SaveWritesAndForwardsOneSignalPerChangedKey)
{
    installFixture("local_settings_full.ini");
    makeStore();
    AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    QSignalSpy spy(&proxy, &admgr::AudioConfSettingsProxy::gotAudioConfSettingsChanged);

    proxy.setMicrophone(QStringLiteral("alsa_input.usb-mic")); // unchanged
    proxy.setSpeaker(QStringLiteral("hdmi-out"));
    proxy.setSpeakerName(QStringLiteral("HDMI"));
    EXPECT_EQ(spy.count(), 0);
    proxy.save();

    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<std::bitset<8>>(), std::bitset<8>().set(2));
    EXPECT_EQ(spy.at(1).at(0).value<std::bitset<8>>(), std::bitset<8>().set(2));
    EXPECT_EQ(proxy.getSpeakerName(), u"HDMI");
    EXPECT_EQ(storedValue("audioSettings/speaker"), QVariant(QStringLiteral("hdmi-out")));

    proxy.save();
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(AudioSettingsProxyTest, WithoutLocalSettingsEverythingIsNeutral)
{
    makeStore();
    std_utils::WeakPtr<Settings::LocalSettings> link(m_store);
    m_store.reset();

    AudioConfSettingsProxyImpl proxy(nullptr, link);
    QSignalSpy spy(&proxy, &admgr::AudioConfSettingsProxy::gotAudioConfSettingsChanged);
    proxy.setMicrophone(QStringLiteral("mic"));
    proxy.setSpeakerVolume(calls::Volume{0, 1, 1, true});
    proxy.setNoiseCancellationLevel(NoiseCancellationLevelConf::OFF);
    proxy.save();

    EXPECT_TRUE(proxy.getMicrophone().isEmpty());
    EXPECT_TRUE(proxy.getSpeakerName().isEmpty());
    EXPECT_EQ(proxy.getSpeakerVolume(), std::nullopt);
    EXPECT_EQ(proxy.getNoiseCancellationLevel(), NoiseCancellationLevelConf::AUTO);
    EXPECT_EQ(proxy.getDereverbMode(), DereverberationModeConf::AUTO);
    EXPECT_FALSE(proxy.getAecEnabled().isSet());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AudioSettingsProxyTest, AValueOutsideTheEnumerationStoresNothing)
{
    makeStore();
    AudioConfSettingsProxyImpl proxy(nullptr, m_store);
    proxy.setDereverbMode(DereverberationModeConf::TRU_NET);
    proxy.setDereverbMode(static_cast<DereverberationModeConf>(42));
    EXPECT_EQ(proxy.getDereverbMode(), DereverberationModeConf::TRU_NET);
}

} // namespace
