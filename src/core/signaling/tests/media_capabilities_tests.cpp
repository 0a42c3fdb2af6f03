#include "core/signaling/media_capabilities.h"
#include "core/signaling/message_io.h"

#include <gtest/gtest.h>

#include <functional>

using namespace calls::signaling;

namespace {

// The capabilities object as the hold command writes it.
std::string written(const MediaCapabilities& capabilities)
{
    HoldCommand hold;
    hold.sequence = 1;
    hold.capabilities = capabilities;
    const auto text = serializeCommand(hold);
    const std::string key = R"("capabilities":)";
    const auto at = text.find(key);
    EXPECT_NE(at, std::string::npos) << text;
    return text.substr(at + key.size(), text.size() - at - key.size() - 1);
}

const std::string kFixed = R"("unifiedPlan":true,"onDemandTracks":true,"singleSession":true,"csrcAccessible":true,)";
const std::string kVersions = R"("producerNotificationDataChannelVersion":7,"producerCommandDataChannelVersion":2,)"
                              R"("producerScreenDataChannelVersion":1,"consumerScreenDataChannelVersion":1,)"
                              R"("asrDataChannelVersion":1,"red":true,"fastScreenShare":true)";

std::string expected(bool transparent, int tracks, const std::string& tail)
{
    return R"({"audioMix":true,"transparentAudio":)" + std::string(transparent ? "true" : "false") + "," + kFixed +
        R"("videoTracksCount":)" + std::to_string(tracks) + "," + kVersions + tail + "}";
}

} // namespace

TEST(MediaCapabilities, FilledFromTheSwitches)
{
    struct Case {
        const char* what;
        std::function<void(calls::FeatureConfig&)> set;
        bool simulcastAllowed;
        std::string json;
    };
    const Case cases[] = {
        {"defaults", [](auto&) {}, true, expected(false, 32, "")},
        {"transparent audio, 4 tracks",
         [](auto& f) {
             f.transparentAudioEnabled = true;
             f.maxVideoTrackSlotCount = 4;
         },
         false, expected(true, 4, "")},
        {"fast screen share off hides its quality switch", [](auto& f) { f.fastScreenShareQualityOnDemand = false; }, true,
         expected(false, 32, "")},
        {"fast screen share on", [](auto& f) { f.enableFastScreencastOverRtp = true; }, false,
         expected(false, 32, R"(,"consumerFastScreenShare":true,"consumerFastScreenShareQualityOnDemand":true)")},
        {"fast screen share without on-demand quality",
         [](auto& f) {
             f.enableFastScreencastOverRtp = true;
             f.fastScreenShareQualityOnDemand = false;
         },
         false, expected(false, 32, R"(,"consumerFastScreenShare":true,"consumerFastScreenShareQualityOnDemand":false)")},
        {"audio share", [](auto& f) { f.enableAudioShare = true; }, false, expected(false, 32, R"(,"audioShare":true)")},
        {"hardware simulcast not allowed now", [](auto& f) { f.enableSimulcastHW = true; }, false, expected(false, 32, "")},
        {"hardware simulcast allowed", [](auto& f) { f.enableSimulcastHW = true; }, true,
         expected(false, 32, R"(,"simulcast":true,"simulcastNativeOrder":true)")},
        {"software simulcast allowed", [](auto& f) { f.enableSimulcastSW = true; }, true,
         expected(false, 32, R"(,"simulcast":true,"simulcastNativeOrder":true)")},
    };
    for (const auto& c : cases) {
        calls::FeatureConfig features;
        c.set(features);
        const auto capabilities = makeMediaCapabilities(features, c.simulcastAllowed);
        EXPECT_EQ(written(capabilities), c.json) << c.what;
        EXPECT_FALSE(capabilities.maxH264Decoders) << c.what;
        EXPECT_FALSE(capabilities.estimatedPerformanceIndex) << c.what;
    }
}
