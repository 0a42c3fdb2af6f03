#include "core/engine/calls_sdk.h"

#include "calls/codecs/ffmpeg/ffmpeg_log.h"
#include "test_support/recording_sink.h"

#include <gtest/gtest.h>
#include <rtc_base/logging.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using calls::CallsSDK;

// The logging statics are process-wide: each test leaves them as it found them.
class CoreLoggingTest : public testing::Test {
protected:
    ~CoreLoggingTest() override
    {
        CallsSDK::setWebRTCLogCallback({});
        spdlog::set_default_logger(m_previous);
        spdlog::disable_backtrace();
        CallsSDK::setDefaultLogLevels();
        spdlog::set_level(spdlog::level::info);
    }

    std::shared_ptr<spdlog::logger> m_previous = spdlog::default_logger();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(CoreLoggingTest, TheCoreAndWebRtcLogIntoTheGivenSinksAtTheDefaultLevels)
{
    CallsSDK::setInternalLogLevel(4);
    CallsSDK::initLogging(std::vector<spdlog::sink_ptr>{sink});
    EXPECT_EQ(spdlog::default_logger()->name(), "sdk");
    EXPECT_EQ(CallsSDK::getInternalLogLevel(), 1);
    EXPECT_EQ(CallsSDK::getWebRTCLogLevel(), 1);
    EXPECT_EQ(spdlog::get_level(), spdlog::level::debug);
    spdlog::debug("core line");
    RTC_LOG(LS_WARNING) << "webrtc line";
    RTC_LOG(LS_VERBOSE) << "below the level";
    EXPECT_TRUE(sink->has("sdk debug core line"));
    const auto lines = sink->lines();
    const auto webrtc = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("webrtc warning ") && line.ends_with("webrtc line");
    });
    EXPECT_NE(webrtc, lines.end());
    for (const auto& line : lines)
        EXPECT_EQ(line.find("below the level"), std::string::npos) << line;
}

TEST_F(CoreLoggingTest, LevelsAreClampedStoredAndLogged)
{
    CallsSDK::initLogging(std::vector<spdlog::sink_ptr>{sink});
    CallsSDK::setInternalLogLevel(-1);
    EXPECT_EQ(CallsSDK::getInternalLogLevel(), 0);
    EXPECT_EQ(spdlog::get_level(), spdlog::level::trace);
    CallsSDK::setWebRTCLogLevel(9);
    EXPECT_EQ(CallsSDK::getWebRTCLogLevel(), 4);
    CallsSDK::setCodecsLogLevel(2);
    EXPECT_EQ(CallsSDK::getCodecsLogLevel(), 2);
    EXPECT_TRUE(sink->has("sdk info User sets the internal log level to trace"));
    EXPECT_TRUE(sink->has("sdk info User sets WebRTC log level to 4"));
    EXPECT_TRUE(sink->has("sdk info User sets the codecs log level to info"));
    // Severity 4 lets nothing of WebRTC through.
    RTC_LOG(LS_ERROR) << "silenced";
    for (const auto& line : sink->lines())
        EXPECT_EQ(line.find("silenced"), std::string::npos) << line;
    CallsSDK::setCodecsLogLevel(CallsSDK::getDefaultCodecsLogLevel());
}

TEST_F(CoreLoggingTest, FFmpegLogsIntoTheCoreSinksAtTheCodecsLevel)
{
    namespace ffmpeg = calls::codecs::ffmpeg;
    CallsSDK::initLogging(std::vector<spdlog::sink_ptr>{sink});
    // FFmpeg's own test line went through its callback into our sinks; errors and worse until set.
    EXPECT_TRUE(sink->has("ffmpeg info Logger initialization test"));
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), ffmpeg::defaultFFmpegLogLevel());
    const std::pair<std::int32_t, int> levels[] = {{0, 56}, {2, 32}, {4, 16}, {9, -8}, {-3, 56}};
    for (const auto& [level, expected] : levels) {
        CallsSDK::setCodecsLogLevel(level);
        EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), expected) << "codecs level " << level;
    }
    CallsSDK::setCodecsLogLevel(CallsSDK::getDefaultCodecsLogLevel());
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), ffmpeg::minFFmpegLogLevel());
}

TEST_F(CoreLoggingTest, ACallbackLoggerGetsFormattedLinesAndMayThrow)
{
    std::vector<std::string> received;
    CallsSDK::initLogging([&](std::string_view line) {
        received.emplace_back(line);
        throw std::runtime_error("consumer failed");
    });
    EXPECT_EQ(spdlog::default_logger()->name(), "custom");
    spdlog::warn("to the callback");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("to the callback"), std::string::npos);
    EXPECT_NE(received[0].find("[custom]"), std::string::npos);
}

TEST_F(CoreLoggingTest, WebRtcMessagesReachTheCallbackAtTheStoredLevel)
{
    std::vector<std::string> received;
    std::mutex mutex;
    CallsSDK::setWebRTCLogCallback([&](std::string_view line) {
        std::lock_guard lock(mutex);
        received.emplace_back(line);
    });
    RTC_LOG(LS_INFO) << "to the webrtc callback";
    RTC_LOG(LS_VERBOSE) << "too verbose";
    std::lock_guard lock(mutex);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("to the webrtc callback"), std::string::npos);
}

TEST(WebRtcSinkTest, OneLineFeedIsDroppedAndTheSeverityBecomesTheLevel)
{
    auto sink = std::make_shared<RecordingSink>();
    calls::WebRTCSinkToSpdLog webrtc(std::vector<spdlog::sink_ptr>{sink});
    webrtc.OnLogMessage(std::string("two feeds\n\n"), rtc::LS_INFO);
    webrtc.OnLogMessage(std::string("x\n"), rtc::LS_WARNING, "PC");
    webrtc.OnLogMessage(std::string("verbose"), rtc::LS_VERBOSE);
    webrtc.OnLogMessage(std::string("plain"));
    webrtc.OnLogMessage(std::string("never"), rtc::LS_NONE);
    EXPECT_EQ(sink->lines(),
              (std::vector<std::string>{"webrtc info two feeds\n", "webrtc warning [tag: PC]: x", "webrtc debug verbose",
                                        "webrtc debug plain"}));
}

TEST(WebRtcSinkTest, SessionDescriptionsStayOutOfInfoAndTheirPasswordsOutOfEveryLog)
{
    const std::string sdp = "Remote description: v=0\r\na=ice-ufrag:abcd\r\na=ice-pwd:s3cretPassw0rd\r\na=mid:0\r\n";
    auto sink = std::make_shared<RecordingSink>();
    calls::WebRTCSinkToSpdLog webrtc(std::vector<spdlog::sink_ptr>{sink});
    webrtc.OnLogMessage(sdp, rtc::LS_INFO);
    webrtc.OnLogMessage(sdp, rtc::LS_ERROR, "SDP");
    std::vector<std::string> received;
    calls::WebRTCLogSink callback([&](std::string_view line) { received.emplace_back(line); });
    callback.OnLogMessage(sdp, rtc::LS_INFO);
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("webrtc debug ")) << line;
        EXPECT_NE(line.find("a=ice-pwd:[filtered out]\r\na=mid:0"), std::string::npos) << line;
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].find("s3cret"), std::string::npos);
    EXPECT_EQ(calls::redactSdpSecrets("a ice-pwd:one and \"ice-pwd:two\""),
              "a ice-pwd:[filtered out] and \"ice-pwd:[filtered out]\"");
    EXPECT_FALSE(calls::carriesSessionDescription("Creating PeerConnectionFactory"));
}

} // namespace
