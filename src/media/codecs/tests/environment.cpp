#include <circles/logging.h>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

namespace {

// The image pool logs through its own logger, which the host sets up at start-up.
class ImagesLogger final : public testing::Environment {
public:
    void SetUp() override { circles::initLogger(spdlog::default_logger()->sinks()); }
};

const auto* const registered = testing::AddGlobalTestEnvironment(new ImagesLogger);

} // namespace
