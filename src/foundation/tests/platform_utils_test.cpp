#include "foundation/platform_utils.h"

#include "scoped_environment.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include <unistd.h>

using platform::utils::ProcessId;

namespace {

// An identifier that was moved from, and so holds no native id.
ProcessId movedFrom(std::int32_t pid)
{
    ProcessId source{pid};
    const ProcessId target = std::move(source);
    EXPECT_EQ(target.getNative(), pid);
    return source;
}

} // namespace

TEST(ProcessIdentity, EqualityHashAndText)
{
    const ProcessId moved = movedFrom(5);
    EXPECT_FALSE(moved.holdsNative());
    EXPECT_EQ(moved, movedFrom(6));
    EXPECT_NE(moved, ProcessId{0});
    EXPECT_EQ(ProcessId{3}, ProcessId{3});
    EXPECT_NE(ProcessId{3}, ProcessId{4});
    EXPECT_EQ(ProcessId{-42}.toString(), "-42");
    EXPECT_EQ(moved.toString(), "null");
    EXPECT_EQ(ProcessId{-1}.hash(), ~std::uint64_t{0});
    EXPECT_EQ(ProcessId{7}.hash(), 7u);
    EXPECT_EQ(ProcessId::current().getNative(), static_cast<std::int32_t>(::getpid()));
    const std::unordered_set<ProcessId> keys{ProcessId{7}, ProcessId{7}, ProcessId{-1}, movedFrom(7)};
    EXPECT_EQ(keys.size(), 3u);

    DefaultLogCapture log;
    EXPECT_FALSE(moved.getNative());
    EXPECT_TRUE(log.contains("(wrapped)"));
    EXPECT_TRUE(log.contains("getNative"));
}

TEST(WaylandSession, NeedsTheSessionTypeAndADisplayAndIsReadOnce)
{
    ScopedEnvironmentVariable type("XDG_SESSION_TYPE");
    ScopedEnvironmentVariable display("WAYLAND_DISPLAY");
    struct Case {
        const char* type;
        const char* display;
        bool expected;
    };
    const Case cases[] = {
        {"wayland", "wayland-0", true}, {"wayland", "", true},      {"wayland-extra", "w", true},
        {"wayland", nullptr, false},    {"x11", "wayland-0", false}, {"waylan", "wayland-0", false},
        {"", "wayland-0", false},       {nullptr, "wayland-0", false},
    };
    for (const Case& c : cases) {
        type.assign(c.type);
        display.assign(c.display);
        EXPECT_EQ(platform::utils::detectWaylandSession(), c.expected)
            << (c.type ? c.type : "(unset)") << " / " << (c.display ? c.display : "(unset)");
    }

    type.assign("x11");
    const bool first = platform::utils::isWaylandSession();
    type.assign(first ? "x11" : "wayland");
    display.assign(first ? nullptr : "wayland-0");
    EXPECT_EQ(platform::utils::isWaylandSession(), first);
}
