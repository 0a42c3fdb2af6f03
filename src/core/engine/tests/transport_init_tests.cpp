// The codec half of the transport set-up: what the builder is given and what is logged.

#include "core/engine/transport_init.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace calls;
using codecs::Codec;
using codecs::CodecProvider;

// Keeps what it is given; refuses the platform's own codecs as the real builder does.
struct RecordingBuilder {
    std::optional<codecs::CodecFactoriesConfig> config;
    std::optional<codecs::DecoderFactoriesConfig> decoders;

    bool init(codecs::CodecFactoriesConfig&& given, codecs::DecoderFactoriesConfig&& givenDecoders)
    {
        if (given.provider == CodecProvider::Native)
            return false;
        config = std::move(given);
        decoders = std::move(givenDecoders);
        return true;
    }
};

struct Case {
    std::string map;
    bool allowNative;
    bool allowHardware;
    CodecProvider provider;
    std::size_t codecsWithPriorities;
    std::string warning; // "" none
    std::string error;   // "" none
};

TEST(TransportInitTest, ThePriorityMapAndTheAllowedProvidersDecideWhatTheBuilderGets)
{
    const Case cases[] = {
        {"", false, false, CodecProvider::Default, 0, "", ""},
        {"hardware", false, true, CodecProvider::Hardware, 0, "", ""},
        {"hardware", false, false, CodecProvider::Default, 0, "CallsSDK restricts codec provider from 'hardware' to 'default'",
         ""},
        {"HARDWARE=h264:a", false, true, CodecProvider::Hardware, 1, "", ""},
        {"hardware=H264", false, true, CodecProvider::Hardware, 0, "",
         "CallsSDK failed to parse hardware codec priority map, error: unexpected delimiters : in H264\n"},
        {"default=H264", false, true, CodecProvider::Default, 0,
         "CallsSDK has warning(s) while parsing hardware codec priority map: unexpected delimiters : in H264\n", ""},
        {"hardware=H264:a;VP9", false, true, CodecProvider::Hardware, 1,
         "CallsSDK has warning(s) while parsing hardware codec priority map: unexpected delimiters : in VP9\n", ""},
        {"hardware=H264:a;", false, true, CodecProvider::Hardware, 1, "", ""},
        {"hardware=", false, true, CodecProvider::Hardware, 0, "", ""},
        {"native", false, false, CodecProvider::Default, 0, "CallsSDK restricts codec provider from 'native' to 'default'", ""},
    };
    for (const auto& c : cases) {
        DefaultLogCapture log;
        TransportConfig config;
        config.hardwareCodecPriorityMap = c.map;
        config.allowNativeCodecs = c.allowNative;
        config.allowHardwareCodecs = c.allowHardware;
        config.supportedVideoCodecs = {"VP8", "H264"};
        RecordingBuilder builder;
        ASSERT_TRUE(initCodecFactoriesBuilder(builder, config, FeatureConfig{})) << c.map;
        EXPECT_EQ(builder.config->provider, c.provider) << c.map;
        EXPECT_EQ(builder.config->priorities.size(), c.codecsWithPriorities) << c.map;
        EXPECT_EQ(builder.config->supportedCodecs, config.supportedVideoCodecs);
        EXPECT_TRUE(builder.config->softwareFallback);
        EXPECT_EQ(builder.decoders->supportedCodecs, config.supportedVideoCodecs);
        EXPECT_EQ(builder.decoders->nativeCodecs, c.allowNative);
        const auto warnings = log.texts(spdlog::level::warn);
        const auto errors = log.texts(spdlog::level::err);
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.map;
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}) << c.map;
    }
}

TEST(TransportInitTest, BackendsAreListedLastFirstWithRisingPriority)
{
    TransportConfig config;
    config.hardwareCodecPriorityMap = "hardware=H264:a#b#c;AV1:x";
    config.allowHardwareCodecs = true;
    RecordingBuilder builder;
    ASSERT_TRUE(initCodecFactoriesBuilder(builder, config, FeatureConfig{}));
    const auto& h264 = builder.config->priorities.at(Codec::H264);
    const std::vector<codecs::BackendPriorityEntry> expected = {{"c", 1}, {"b", 2}, {"a", 3}, {"x", 1}};
    EXPECT_EQ(h264, expected);
}

TEST(TransportInitTest, SimulcastSwitchesAreLoggedAndPassedOn)
{
    const std::tuple<bool, bool, std::string> cases[] = {
        {false, false, "CallsSDK has Simulcast disabled (SW:false HW:false)"},
        {false, true, "CallsSDK has Simulcast enabled (SW:false HW:true)"},
    };
    for (const auto& [software, hardware, line] : cases) {
        DefaultLogCapture log;
        FeatureConfig features;
        features.enableSimulcastSW = software;
        features.enableSimulcastHW = hardware;
        RecordingBuilder builder;
        ASSERT_TRUE(initCodecFactoriesBuilder(builder, TransportConfig{}, features));
        EXPECT_EQ(builder.config->encoderOptions.simulcastSoftware, software);
        EXPECT_EQ(builder.config->encoderOptions.simulcastHardware, hardware);
        EXPECT_EQ(log.texts(spdlog::level::info), std::vector<std::string>{line});
    }
}

TEST(TransportInitTest, ANativeProviderThatIsAllowedIsRefusedByTheBuilder)
{
    DefaultLogCapture log;
    TransportConfig config;
    config.hardwareCodecPriorityMap = "native";
    config.allowNativeCodecs = true;
    RecordingBuilder builder;
    EXPECT_FALSE(initCodecFactoriesBuilder(builder, config, FeatureConfig{}));
    EXPECT_FALSE(builder.config);
    EXPECT_EQ(log.texts(spdlog::level::err), std::vector<std::string>{"CallsSDK failed to initialize CodecFactoriesBuilder"});
}

} // namespace
