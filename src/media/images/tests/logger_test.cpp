#include <circles/logging.h>

#include "log_capture.h"

#include <gtest/gtest.h>

TEST(CirclesLogger, LevelsAreClamped)
{
    LogCapture log(spdlog::level::info);
    circles::setLogLevel(-3);
    EXPECT_EQ(circles::getLogger().level(), spdlog::level::trace);
    circles::setLogLevel(42);
    EXPECT_EQ(circles::getLogger().level(), spdlog::level::off);
    EXPECT_EQ(circles::getDefaultLogLevel(), spdlog::level::info);
}

TEST(CirclesLogger, ReinitialisingReplacesTheSinks)
{
    std::ostringstream first;
    std::ostringstream second;
    circles::initLogger({std::make_shared<spdlog::sinks::ostream_sink_mt>(first)});
    circles::initLogger({std::make_shared<spdlog::sinks::ostream_sink_mt>(second)});
    EXPECT_EQ(circles::getLogger().name(), "circles");
    circles::getLogger().info("after");
    EXPECT_EQ(first.str().find("after"), std::string::npos);
    EXPECT_NE(second.str().find("Logger initialized"), std::string::npos);
    EXPECT_NE(second.str().find("after"), std::string::npos);
}
