#include "core/signaling/delayed_commands_queue.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using namespace calls::signaling;

namespace {

DelayedCommand<HoldCommand> hold(bool on, int* calls = nullptr)
{
    DelayedCommand<HoldCommand> delayed;
    delayed.command.hold = on;
    delayed.callbacks.onSent = [calls](bool) {
        if (calls)
            ++*calls;
    };
    return delayed;
}

TEST(DelayedCommandsQueueTest, FirstInFirstOutUpToTenAndUniqueByKind)
{
    DefaultLogCapture log;
    DelayedCommandsQueue queue;
    EXPECT_FALSE(queue.takeFront());
    queue.push(hold(true), true);
    queue.push(hold(false), true);
    EXPECT_EQ(queue.size(), 1u);
    queue.push(hold(false), false);
    EXPECT_EQ(queue.size(), 2u);
    const auto front = queue.takeFront();
    ASSERT_TRUE(front);
    EXPECT_TRUE(std::get<DelayedCommand<HoldCommand>>(*front).command.hold);
    EXPECT_EQ(DelayedCommandsQueue::nameOf(*front), std::string("hold"));
    EXPECT_EQ(queue.size(), 1u);

    for (int i = 0; i < 9; ++i)
        queue.push(hold(true), false);
    EXPECT_EQ(queue.size(), 10u);
    int refusedCalls = 0;
    queue.push(hold(true, &refusedCalls), false);
    EXPECT_EQ(queue.size(), 10u);
    EXPECT_EQ(refusedCalls, 0);
    EXPECT_TRUE(log.contains("Delayed queue size exceeded, can't add new command"));

    queue.remove("no-such-command");
    EXPECT_EQ(queue.size(), 10u);
    queue.remove("hold");
    EXPECT_EQ(queue.size(), 0u);
    queue.push(hold(true), false);
    queue.clear();
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.takeFront());
}

} // namespace
