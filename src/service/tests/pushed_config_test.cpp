// A pushed calls configuration reaches the messenger integration whole, and its call-engine options
// reach the calls SDK, the codec settings, the audio device manager, the call manager and the
// local settings, each only when the text sets it.
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/call_model.h"
#include "call_config_texts.h"
#include "controller_fakes.h"
#include "message_capture.h"
#include "settings/video_codecs_settings_manager.h"

namespace {

using namespace ControllerFakes;

class FakeAudioDeviceManager final : public Controllers::IAudioDeviceManager {
public:
    explicit FakeAudioDeviceManager(Journal& journal)
        : m_journal(journal)
    {
    }
    void setAudioUnitMacEnabled(bool enabled) override
    {
        m_journal.push_back("audio.setAudioUnitMacEnabled(" + number(enabled) + ")");
    }

private:
    Journal& m_journal;
};

const QString kFullText = QString::fromUtf8(kFullCallConfigText);

class PushedConfigTest : public ControllerTest {
protected:
    PushedConfigTest()
    {
        auto pushIntegration = std::make_unique<JournalIntegration>(journal);
        integration = pushIntegration.get();
        fakes->integration = std::move(pushIntegration);
        fakes->audioDeviceManager = std::make_shared<FakeAudioDeviceManager>(journal);
    }

    // Pushes the text over the adapter and returns what the journal gained.
    Journal push(const QString& text)
    {
        const std::size_t before = journal.size();
        Q_EMIT fakes->ipc->gotConfig(QStringLiteral("owner"), text);
        deliverQueued();
        return Journal(journal.begin() + static_cast<std::ptrdiff_t>(before), journal.end());
    }

    std::optional<std::string> codecsProviderConfig() const
    {
        return controller->videoCodecsSettingsManager()->loadVideoCodecsSettings().codecsProviderConfig;
    }

    static QVariant stored(const QString& key) { return QSettings().value(key); }

    JournalIntegration* integration = nullptr;
};

TEST_F(PushedConfigTest, FullPushReachesEveryReceiverInOrder)
{
    Journal gained;
    std::vector<QVariant> network;
    QVariant noiseCancellation;
    std::optional<std::string> encoders;
    std::vector<QString> handedOver;
    run({"--rpc-plaintext"}, [&] {
        gained = push(kFullText);
        // The controller lets the integration go when it ends.
        handedOver = integration->pushed;
        for (const char* key :
             {"sslVerifyEnabled", "sslVerifyRevocation", "sslVerifyCallsApi", "sslVerifySignaling", "sslVerifyVuradad"}) {
            network.push_back(stored(QStringLiteral("network/") + key));
        }
        noiseCancellation = stored(QStringLiteral("audioSettings/noiseCancellation"));
        encoders = codecsProviderConfig();
        finish();
    });

    ASSERT_EQ(fakes->callManager->callConfigs.size(), 1u);
    EXPECT_TRUE(fakes->callManager->callConfigs.front().gpuYuvToBgr);
    const Journal expected{"integration.onPushConfig",
                           "sdk.enableIceRenomination(1)",
                           "sdk.enableSimulcast(0)",
                           "sdk.setNetworkTransportPreference(0)",
                           "sdk.enableTransparentAudio(1)",
                           "sdk.allowP2PRelay(1)",
                           "sdk.setAudioUnitMacEnabled(1)",
                           "audio.setAudioUnitMacEnabled(1)",
                           "sdk.setAudioUnitMacConfig(0,1)",
                           "sdk.setWaitForAdminEnabled(0)",
                           "sdk.setSystemAgcEnabled(1)",
                           "sdk.setAecEnabled(0)",
                           "sdk.setInboundNisqaEnabled(1)",
                           "sdk.setDnsOptEnabled(1)",
                           "sdk.setHoldFeatureEnabled(1)",
                           "sdk.setNewSharingPipelineEnabled(0)",
                           "callManager.onCallConfig(" + fakes->callManager->callConfigs.front().appId + ")"};
    EXPECT_EQ(gained, expected);
    EXPECT_EQ(handedOver, std::vector<QString>{kFullText});
    EXPECT_EQ(encoders, std::optional<std::string>(R"({"encoders":["vaapi"]})"));
    ASSERT_EQ(network.size(), 5u);
    const bool expectedFlags[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < network.size(); ++i) {
        ASSERT_TRUE(network[i].isValid()) << i;
        EXPECT_EQ(network[i].toBool(), expectedFlags[i]) << i;
    }
    EXPECT_EQ(noiseCancellation.toString(), QStringLiteral("STRONG"));
}

struct SmallPush {
    const char* name;
    QString text;
    Journal expected; // after the integration's hand-over
};

std::ostream& operator<<(std::ostream& out, const SmallPush& push) { return out << push.name; }

const SmallPush kSmallPushes[] = {
    {"empty object", "{}", {}},
    {"not json", "{\"callAecEnabled\": ", {}},
    {"wrong types", R"({"callAecEnabled": "true", "callEnableIceRenomination": 1, "calls-hold-enabled": null})", {}},
    {"vpn forbidden", R"({"callDontUseVpnForRtp": true})", {"sdk.setNetworkTransportPreference(1)"}},
    {"vpn allowed", R"({"callDontUseVpnForRtp": false})", {"sdk.setNetworkTransportPreference(0)"}},
    {"linux share switch wins",
     R"({"desktop-call-new-share": true, "desktop-call-new-share-lin": false})",
     {"sdk.setNewSharingPipelineEnabled(0)"}},
    {"general share switch", R"({"desktop-call-new-share": true})", {"sdk.setNewSharingPipelineEnabled(1)"}},
    {"other platforms' share switches", R"({"desktop-call-new-share-mac": true, "desktop-call-new-share-win": false})", {}},
    {"unreadable audio unit config",
     R"({"callAudioUnitMacConfig": {"enableAgc": true}, "callAecEnabled": true})",
     {"sdk.setAecEnabled(1)"}},
};

class PushedConfigOptionsTest : public PushedConfigTest, public ::testing::WithParamInterface<SmallPush> {};

TEST_P(PushedConfigOptionsTest, AppliesOnlyWhatTheTextSets)
{
    Journal gained;
    run({"--rpc-plaintext"}, [&] {
        gained = push(GetParam().text);
        finish();
    });

    Journal expected{"integration.onPushConfig"};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(gained, expected);
    EXPECT_TRUE(fakes->callManager->callConfigs.empty());
}

INSTANTIATE_TEST_SUITE_P(Pushes, PushedConfigOptionsTest, ::testing::ValuesIn(kSmallPushes));

TEST_F(PushedConfigTest, CallManagerLearnsOnlyOfChangedGpuConversion)
{
    std::vector<std::size_t> counts;
    run({"--rpc-plaintext"}, [&] {
        for (const char* text : {R"({"callYuvToBgrOnGpu": false})", R"({"callYuvToBgrOnGpu": true})",
                                 R"({"callYuvToBgrOnGpu": true})", "{}", R"({"callYuvToBgrOnGpu": false})"}) {
            push(QString::fromUtf8(text));
            counts.push_back(fakes->callManager->callConfigs.size());
        }
        finish();
    });

    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 1, 2}));
    ASSERT_EQ(fakes->callManager->callConfigs.size(), 2u);
    EXPECT_TRUE(fakes->callManager->callConfigs[0].gpuYuvToBgr);
    EXPECT_FALSE(fakes->callManager->callConfigs[1].gpuYuvToBgr);
}

TEST_F(PushedConfigTest, EmptyEncodersTextClearsAndAbsentKeyKeeps)
{
    std::vector<std::optional<std::string>> seen;
    run({"--rpc-plaintext"}, [&] {
        for (const char* text : {R"({"callVideoEncodersConfig": "hw"})", "{}", R"({"callVideoEncodersConfig": 3})",
                                 R"({"callVideoEncodersConfig": ""})"}) {
            push(QString::fromUtf8(text));
            seen.push_back(codecsProviderConfig());
        }
        finish();
    });

    const std::optional<std::string> hw("hw");
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{hw, hw, hw, std::nullopt}));
}

TEST_F(PushedConfigTest, UnreadableTlsConfigurationLeavesNetworkSettingsAlone)
{
    QStringList keysAfterBad, keysAfterGood;
    run({"--rpc-plaintext"}, [&] {
        push(R"({"callSSLVerifyConfig": {"certVerifyConfig": {"enabled": true, "verifyRevocation": true}}})");
        keysAfterBad = QSettings().allKeys().filter(QStringLiteral("network/"));
        push(R"({"callSSLVerifyConfig": {"certVerifyConfig": {"enabled": 1, "verifyRevocation": true},
                 "apiVerifyConfig": {"callsApi": true, "signaling": true, "vuradad": false}}})");
        keysAfterGood = QSettings().allKeys().filter(QStringLiteral("network/"));
        EXPECT_FALSE(stored(QStringLiteral("network/sslVerifyEnabled")).toBool());
        EXPECT_TRUE(stored(QStringLiteral("network/sslVerifyRevocation")).toBool());
        EXPECT_FALSE(stored(QStringLiteral("network/sslVerifyVuradad")).toBool());
        finish();
    });

    EXPECT_TRUE(keysAfterBad.isEmpty()) << keysAfterBad.join(',').toStdString();
    EXPECT_EQ(keysAfterGood.size(), 5);
}

TEST_F(PushedConfigTest, NewSharingSwitchReachesTheActiveCallModel)
{
    std::shared_ptr<Zired::Model::CallModel> model;
    Journal gained;
    int changes = -1;
    bool flag = false;
    run({"--rpc-plaintext"}, [&] {
        Zired::CallState state;
        state.reqId = QStringLiteral("r1");
        fakes->callManager->onNewCall(state);
        const auto ticket = SDK::CallConnectionTicket::next();
        fakes->callManager->putConnectionTicket(QStringLiteral("r1"), ticket);
        fakes->callManager->onCallAboutToStart(ticket, QStringLiteral("c1"), {});
        model = fakes->callManager->getCallModel(QStringLiteral("c1"));
        if (!model) {
            ADD_FAILURE() << "no call model";
            finish();
            return;
        }
        QSignalSpy spy(model.get(), &Zired::Model::CallModel::gotNewSharingPipelineEnabledChanged);

        // Without an active call the model is left alone.
        push(R"({"desktop-call-new-share": true})");
        EXPECT_EQ(spy.count(), 0);

        fakes->sdk->activeCall = QStringLiteral("c1");
        gained = push(R"({"desktop-call-new-share-lin": true})");
        changes = static_cast<int>(spy.count());
        flag = model->isNewSharingPipelineEnabled();
        finish();
    });

    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(gained, (Journal{"integration.onPushConfig", "sdk.setNewSharingPipelineEnabled(1)"}));
}

TEST_F(PushedConfigTest, WithoutCallsSdkOnlyHandOverAndGpuConversionApply)
{
    fakes->withCallsSdk = false;
    MessageCapture messages;
    Journal gained;
    run({"--rpc-plaintext"}, [&] {
        gained = push(R"({"callYuvToBgrOnGpu": true, "callAecEnabled": true, "callNoiseCancellationLevel": "off"})");
        finish();
    });

    EXPECT_TRUE(messages.hasCritical(QStringLiteral("CallsSDK must be alive")));
    ASSERT_EQ(fakes->callManager->callConfigs.size(), 1u);
    EXPECT_EQ(
        gained,
        (Journal{"integration.onPushConfig", "callManager.onCallConfig(" + fakes->callManager->callConfigs.front().appId + ")"}));
    EXPECT_FALSE(stored(QStringLiteral("audioSettings/noiseCancellation")).isValid());
}

TEST_F(PushedConfigTest, WithoutAudioDeviceManagerTheRestStillApplies)
{
    fakes->audioDeviceManager = nullptr;
    MessageCapture messages;
    Journal gained;
    run({"--rpc-plaintext"}, [&] {
        gained = push(R"({"callEnableAudioUnitMac": false, "callAecEnabled": true})");
        finish();
    });

    EXPECT_TRUE(messages.hasCritical(QStringLiteral("AudioDeviceManager must be alive")));
    EXPECT_EQ(gained, (Journal{"integration.onPushConfig", "sdk.setAudioUnitMacEnabled(0)", "sdk.setAecEnabled(1)"}));
}

TEST_F(PushedConfigTest, WithoutIntegrationTheOptionsStillApply)
{
    fakes->integration.reset();
    Journal gained;
    run({"--rpc-plaintext"}, [&] {
        gained = push(R"({"calls-hold-enabled": false})");
        finish();
    });

    EXPECT_EQ(gained, (Journal{"sdk.setHoldFeatureEnabled(0)"}));
}

} // namespace
