#include "calls/codecs/ffmpeg/ffmpeg_log.h"

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <sstream>

namespace calls::codecs {
namespace {

class FFmpegLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_sink->set_pattern("%l|%v");
        initLogging({m_sink});
    }

    std::string take()
    {
        auto text = m_out.str();
        m_out.str({});
        return text;
    }

    std::ostringstream m_out;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
};

TEST_F(FFmpegLogTest, SetUpWritesTwoInfoLinesThenKeepsOnlyErrors)
{
    EXPECT_EQ(take(), "info|FFmpeg logger created\ninfo|Logger initialization test\n");
    av_log(nullptr, AV_LOG_WARNING, "dropped\n");
    av_log(nullptr, AV_LOG_ERROR, "kept %d\n", 7);
    EXPECT_EQ(take(), "error|kept 7\n\n");
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), AV_LOG_ERROR);
}

TEST_F(FFmpegLogTest, LevelsFollowTheCoreAndUnlistedLevelsAreAlwaysWritten)
{
    take();
    setLogLevel(spdlog::level::debug);
    av_log(nullptr, AV_LOG_DEBUG, "d\n");
    av_log(nullptr, AV_LOG_VERBOSE, "v\n");
    av_log(nullptr, AV_LOG_TRACE, "t\n");
    EXPECT_EQ(take(), "debug|d\n\ndebug|v\n\n");

    setLogLevel(spdlog::level::off);
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), AV_LOG_QUIET);
    // av_log itself drops what is above FFmpeg's level, so call the bridge directly
    const auto direct = [](int level, const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        ffmpeg::ffmpegLog(nullptr, level, format, arguments);
        va_end(arguments);
    };
    direct(20, "odd %s", "level");
    EXPECT_EQ(take(), "off|odd level\n");
}

TEST_F(FFmpegLogTest, ContextPrefixAndLongLinesAreWrittenAsFormatted)
{
    take();
    setLogLevel(spdlog::level::info);
    struct Named {
        const AVClass* cls;
    };
    static const AVClass kClass = {.class_name = "probe", .item_name = av_default_item_name, .version = LIBAVUTIL_VERSION_INT};
    Named named{&kClass};
    const std::string longText(5000, 'x');
    av_log(&named, AV_LOG_INFO, "%s", longText.c_str());
    const auto written = take();
    EXPECT_NE(written.find("[probe @ "), std::string::npos) << written;
    EXPECT_NE(written.find(longText), std::string::npos);
}

TEST(FFmpegLogLevelsTest, TablesAndClamping)
{
    EXPECT_EQ(ffmpeg::spdLogLevelToFfmpeg(spdlog::level::critical), 8);
    EXPECT_EQ(ffmpeg::spdLogLevelToFfmpeg(spdlog::level::n_levels), -8);
    EXPECT_EQ(ffmpeg::spdLogLevelToFfmpeg(static_cast<spdlog::level::level_enum>(-1)), 6);
    EXPECT_EQ(ffmpeg::ffmpegLevelToSpdLog(0), spdlog::level::critical);
    EXPECT_EQ(ffmpeg::ffmpegLevelToSpdLog(40), spdlog::level::debug);
    EXPECT_EQ(ffmpeg::ffmpegLevelToSpdLog(57), spdlog::level::off);
    ffmpeg::setFFmpegLogLevel(100);
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), 56);
    ffmpeg::setFFmpegLogLevel(-20);
    EXPECT_EQ(ffmpeg::getFFmpegLogLevel(), -8);
}

} // namespace
} // namespace calls::codecs
