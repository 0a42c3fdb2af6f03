#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <circles/logging.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/library_logging.h"
#include "core/engine/calls_sdk.h"
#include "test_support/recording_sink.h"

namespace {

TEST(LibraryLoggingTest, TheCallsCoreTheCodecsAndTheImageLibraryLogIntoTheServiceSinksAtTheConfiguredLevels)
{
    const auto previous = spdlog::default_logger();
    auto sink = std::make_shared<RecordingSink>();
    Controllers::handLoggingToLibraries({sink}, Controllers::LibraryLogLevels{3, 2, 5, 4});

    EXPECT_EQ(spdlog::default_logger()->name(), "sdk");
    EXPECT_EQ(calls::CallsSDK::getInternalLogLevel(), 3);
    EXPECT_EQ(calls::CallsSDK::getWebRTCLogLevel(), 2);
    EXPECT_EQ(calls::CallsSDK::getCodecsLogLevel(), 5);
    EXPECT_EQ(circles::getLogger().level(), spdlog::level::err);
    spdlog::warn("from the core");
    spdlog::info("below the core level");
    circles::getLogger().error("from the images");
    // The codecs' logger comes up with the core's and says so before its level is set.
    const std::vector<std::string> expected{"ffmpeg info FFmpeg logger created", "ffmpeg info Logger initialization test",
                                            "circles info Logger initialized", "sdk warning from the core",
                                            "circles error from the images"};
    EXPECT_EQ(sink->lines(), expected);

    spdlog::set_default_logger(previous);
    calls::CallsSDK::setDefaultLogLevels();
    calls::CallsSDK::setCodecsLogLevel(calls::CallsSDK::getDefaultCodecsLogLevel());
    spdlog::set_level(spdlog::level::info);
    circles::setLogLevel(circles::getDefaultLogLevel());
}

} // namespace
