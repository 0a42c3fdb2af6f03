#include "core/types/config/feature_config.h"
#include "core/types/config/ssl_verify_config.h"

#include "json_test_support.h"

#include <gtest/gtest.h>

using namespace calls;
using calls::util::fromJSON;
using calls::util::toJSON;

namespace {

constexpr const char* kSignalingOnly =
    R"({"certVerifyConfig":{"enabled":true,"verifyRevocation":true},"apiVerifyConfig":{"callsApi":false,"signaling":true,"vuradad":false}})";

TEST(SSLVerifyConfigTest, EachConnectionTakesTheCertificateSettingsOnlyWhenItsSwitchIsOn)
{
    const auto config = fromJSON<SSLVerifyConfig>(kSignalingOnly);
    EXPECT_EQ(config.forConnection(&SSLApiVerifyConfig::signaling), SSLCertVerifyConfig(true, true));
    EXPECT_EQ(config.forConnection(&SSLApiVerifyConfig::callsApi), SSLCertVerifyConfig::getDefault());
    EXPECT_EQ(config.forConnection(&SSLApiVerifyConfig::vuradad), SSLCertVerifyConfig(false, false));
    EXPECT_EQ(toString(config), kSignalingOnly);
}

TEST(SSLVerifyConfigTest, MemberOrderAndExtraKeysDoNotMatter)
{
    const auto swapped =
        fromJSON<SSLVerifyConfig>(R"({"apiVerifyConfig":{"vuradad":false,"signaling":true,"callsApi":false,"x":1},"extra":[],)"
                                  R"("certVerifyConfig":{"verifyRevocation":true,"enabled":true}})");
    EXPECT_EQ(swapped, fromJSON<SSLVerifyConfig>(kSignalingOnly));
}

TEST(SSLVerifyConfigTest, MissingOrMistypedFlagsFailTheWholeRead)
{
    const std::pair<const char*, const char*> missing[] = {
        {R"({"certVerifyConfig":{"enabled":true},"apiVerifyConfig":{"callsApi":true,"signaling":true,"vuradad":true}})",
         "verifyRevocation"},
        {R"({"certVerifyConfig":{"enabled":true,"verifyRevocation":true},"apiVerifyConfig":{}})", "callsApi"},
        {R"({"certVerifyConfig":[true,true],"apiVerifyConfig":{"callsApi":true,"signaling":true,"vuradad":true}})", "enabled"},
    };
    for (const auto& [text, key] : missing)
        EXPECT_EQ(failureOf<SSLVerifyConfig>(text), notFound(key)) << text;
    for (
        const char* mistyped :
        {R"({"certVerifyConfig":{"enabled":1,"verifyRevocation":true},"apiVerifyConfig":{"callsApi":true,"signaling":true,"vuradad":true}})",
         R"({"certVerifyConfig":{"enabled":true,"verifyRevocation":"true"},"apiVerifyConfig":{"callsApi":true,"signaling":true,"vuradad":true}})",
         R"({"certVerifyConfig":{"enabled":true,"verifyRevocation":true},"apiVerifyConfig":{"callsApi":null,"signaling":true,"vuradad":true}})"})
        EXPECT_THROW(fromJSON<SSLVerifyConfig>(mistyped), calls::StructCerealizationError) << mistyped;
}

TEST(SSLVerifyConfigTest, TextFormsAndComparison)
{
    EXPECT_EQ(toString(SSLCertVerifyConfig::getDefault()), R"({"enabled":false,"verifyRevocation":false})");
    EXPECT_EQ(toString(SSLApiVerifyConfig(true, false, true)), R"({"callsApi":true,"signaling":false,"vuradad":true})");
    EXPECT_EQ(toJSON(SSLCertVerifyConfig(true, false), true), "{\n    \"enabled\": true,\n    \"verifyRevocation\": false\n}");
    EXPECT_EQ(SSLCertVerifyConfig(true, false), SSLCertVerifyConfig(true, false));
    EXPECT_NE(SSLCertVerifyConfig(true, false), SSLCertVerifyConfig(true, true));
    EXPECT_NE(SSLApiVerifyConfig(false, false, false), SSLApiVerifyConfig(false, false, true));
    SSLVerifyConfig a;
    SSLVerifyConfig b;
    EXPECT_EQ(a, b);
    b.apiVerifyConfig.callsApi = true;
    EXPECT_NE(a, b);
}

TEST(FeatureConfigTest, CapabilitiesMask)
{
    const auto with = [](auto change) {
        FeatureConfig config;
        change(config);
        return config;
    };
    const std::pair<FeatureConfig, std::uint64_t> cases[] = {
        {FeatureConfig{}, 0x403F},
        {with([](FeatureConfig& c) { c.capabilityBit2 = false; }), 0x403B},
        {with([](FeatureConfig& c) {
             c.capabilityBit2 = false;
             c.waitForAdminEnabled = true;
         }),
         0x403B},
        {with([](FeatureConfig& c) { c.capabilityBit15 = true; }), 0xC03F},
        {with([](FeatureConfig& c) {
             c.waitForAdminEnabled = true;
             c.holdEnabled = true;
         }),
         0x6403F},
        {with([](FeatureConfig& c) { c.transparentAudioEnabled = true; }), 0x403F},
        {with([](FeatureConfig& c) {
             c.waitForAdminEnabled = c.capabilityBit6 = c.capabilityBit8 = c.capabilityBit10 = c.capabilityBit15 = true;
             c.p2pRelayAllowed = c.holdEnabled = c.transparentAudioEnabled = true;
             c.enableSimulcastSW = c.enableSimulcastHW = c.enableAudioShare = c.enableFastScreencastOverRtp = true;
         }),
         0x7C57F},
    };
    for (const auto& [config, mask] : cases)
        EXPECT_EQ(config.toBitmask(), mask) << formatCapabilities(mask);
    EXPECT_EQ(formatCapabilities(FeatureConfig{}.toBitmask()), "403F");
    EXPECT_EQ(formatCapabilities(0x1D), "1D");
}

} // namespace
