#include "core/transport/log_values.h"
#include "core/transport/webrtc_types.h"

#include <gtest/gtest.h>

#include <optional>

using calls::transport::DeferredText;

TEST(LogValuesTest, AbsentValuesReadNullWithoutPadding)
{
    EXPECT_EQ(fmt::format("{}", std::optional<int>()), "null");
    EXPECT_EQ(fmt::format("{:>6}", std::optional<int>()), "null");
    EXPECT_EQ(fmt::format("{:>6}", std::optional<int>(42)), "    42");
    EXPECT_EQ(fmt::format("{:.2f}", std::optional<double>(1.5)), "1.50");
    EXPECT_EQ(fmt::format("{:>{}}", std::optional<int>(7), 3), "  7");
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:d}"), std::optional<std::string>("x")), fmt::format_error);
}

TEST(LogValuesTest, DeferredTextIsBuiltWhenFormatted)
{
    int calls = 0;
    const DeferredText text{[&] {
        ++calls;
        return std::string("abc");
    }};
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fmt::format("{:>5}", text), "  abc");
    EXPECT_EQ(calls, 1);
    EXPECT_THROW((void)fmt::format("{}", DeferredText{}), std::bad_function_call);
}

TEST(LogValuesTest, OptionsTexts)
{
    using namespace calls::transport;
    EXPECT_EQ(toString(WebRtcSdpOptions{}), "SdpOptions(useP2PRelay=null)");
    EXPECT_EQ(toString(WebRtcSdpOptions{true}), "SdpOptions(useP2PRelay=true)");
    EXPECT_EQ(toString(WebRtcSdpOfferOptions{false, true}), "SdpOfferOptions(useP2PRelay=false, iceRestart=true)");
    EXPECT_EQ(toString(DataChannelType::asr), "asr");
    EXPECT_EQ(toString(static_cast<DataChannelType>(6)), "");
    EXPECT_EQ(toString(PeerConnectionType::CONSUMER), "CONSUMER");
    EXPECT_EQ(toString(static_cast<PeerConnectionType>(3)), "");
}
