#include "core/auth/impl_base.h"
#include "foundation/bind_front_weak.h"
#include "foundation/safe_handler.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Engine : public calls::ImplBase {
public:
    Engine() { spdlog::info("Engine created"); }
    ~Engine() override { spdlog::info("Engine destroyed"); }
    int results = 0;
};

} // namespace

TEST(ImplBase, LifetimeLinesFrameTheDerivedOnes)
{
    DefaultLogCapture log;
    std::unique_ptr<calls::ImplBase> engine = std::make_unique<Engine>();
    engine.reset(); // through the base: the derived destructor runs first
    EXPECT_EQ(log.text(), "info ImplBase created\ninfo Engine created\ninfo Engine destroyed\ninfo ImplBase destroyed\n");
}

TEST(ImplBase, GuardedCallbacksDoNothingOnceTheEngineIsGone)
{
    DefaultLogCapture log;
    auto engine = std::make_shared<Engine>();
    std::weak_ptr<calls::ImplBase> weak = engine;
    int* results = &engine->results;
    std_utils::SafeHandler<calls::ImplBase, int> handler(weak, [results](int n) { *results += n; });
    auto bound = std_utils::bindFrontWeak(weak, [results](int n) { *results += n; });
    handler(2);
    bound(3);
    EXPECT_EQ(engine->results, 5);

    bool ran = false;
    std_utils::SafeHandler<calls::ImplBase> late(engine->weak_from_this(), [&ran] { ran = true; });
    engine.reset();
    late();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(weak.expired());
}
