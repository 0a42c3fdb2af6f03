#include "core/state/display_layout.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace calls;
using Fit = VideoLayout::Fit;
using Layouts = std::map<std::string, std::string>;

ParticipantKeyInternal user(std::int64_t id) { return {id, signaling::IdType::USER}; }
VideoStreamKeyInternal camera(std::int64_t id) { return {user(id), VideoStreamType::CAMERA}; }
VideoLayout box(std::uint16_t width, std::uint16_t height, std::int8_t priority = 0, Fit fit = Fit::Contain)
{
    return {width, height, priority, fit};
}

class DisplayLayoutTest : public testing::Test {
protected:
    explicit DisplayLayoutTest(std::size_t maxStreams = 10)
        : layout(maxStreams, [this](signaling::UpdateDisplayLayoutCommand command) { sent.push_back(command.layouts); })
    {
    }

    VideoLayout stored(const VideoStreamKeyInternal& key) const { return layout.layouts().at(key); }

    DefaultLogCapture logs;
    std::vector<Layouts> sent;
    DisplayLayout layout;
};

TEST(VideoLayoutText, WritesPrioritySizeAndFit)
{
    EXPECT_EQ(toString(box(640, 360, 1, Fit::Contain)), "p=1:sz=640x360:fit=cn");
    EXPECT_EQ(toString(box(0, 0, 0, Fit::Cover)), "p=0:sz=0x0:fit=cv");
    EXPECT_EQ(toString(box(65535, 65535, -128, Fit::Cover)), "p=-128:sz=65535x65535:fit=cv");
}

TEST(VideoLayoutScaling, FitsInsideOrCoversTheBox)
{
    const math::geometry::Size frame{1280, 720};
    EXPECT_EQ(scaledSize(box(400, 400, 0, Fit::Contain), frame), (math::geometry::Size{400, 225}));
    EXPECT_EQ(scaledSize(box(300, 300, 0, Fit::Cover), frame), (math::geometry::Size{534, 300}));
}

TEST_F(DisplayLayoutTest, RequestsForOneStreamMergeIntoTheLargestWithTheHighestPriority)
{
    layout.updateLayouts({{camera(2), box(320, 180, 2)}, {camera(2), box(640, 360, 0)}});
    EXPECT_EQ(stored(camera(2)), box(640, 360, 2));

    // Equal areas: cover wins over contain, in either order.
    layout.updateLayouts({{camera(2), box(100, 100, 0, Fit::Contain)}, {camera(2), box(100, 100, 0, Fit::Cover)}});
    EXPECT_EQ(stored(camera(2)).fit, Fit::Cover);
    layout.updateLayouts({{camera(2), box(100, 100, 0, Fit::Cover)}, {camera(2), box(100, 100, 0, Fit::Contain)}});
    EXPECT_EQ(stored(camera(2)).fit, Fit::Cover);

    // With a known frame size the scaled sizes decide: 534x300 covers more than 400x225.
    layout.onVideoStreamSizeChanged(camera(2), {1280, 720});
    layout.updateLayouts({{camera(2), box(400, 400, 0, Fit::Contain)}, {camera(2), box(300, 300, 0, Fit::Cover)}});
    EXPECT_EQ(stored(camera(2)), box(300, 300, 0, Fit::Cover));
    EXPECT_TRUE(sent.empty()); // sending is not allowed yet
    EXPECT_TRUE(logs.contains("onVideoStreamSizeChanged"));
}

class LimitedLayoutTest : public DisplayLayoutTest {
protected:
    LimitedLayoutTest()
        : DisplayLayoutTest(2)
    {
    }
};

TEST_F(LimitedLayoutTest, StreamsBeyondTheLimitAreDropped)
{
    layout.updateLayouts({{camera(1), box(100, 100)}, {camera(2), box(100, 100)}, {camera(3), box(100, 100)},
                          {camera(1), box(200, 200)}});
    EXPECT_EQ(layout.layouts().size(), 2u);
    EXPECT_FALSE(layout.layouts().contains(camera(3)));
    EXPECT_EQ(stored(camera(1)), box(200, 200));
}

TEST_F(DisplayLayoutTest, OnlyChangesAboveATenthOfTheAreaAreSent)
{
    layout.updateLayouts({{camera(2), box(640, 360)}});
    layout.enableSending();
    ASSERT_EQ(sent, (std::vector<Layouts>{{{toString(camera(2)), "p=0:sz=640x360:fit=cn"}}}));

    struct Step {
        VideoLayout next;
        bool resent;
    };
    // Each step compares with the one before it, sent or not.
    const std::vector<Step> steps{{box(660, 370), false}, {box(660, 370, 1), true}, {box(726, 407, 1), true},
                                  {box(798, 407, 1), false}, {box(758, 385, 1), true}};
    for (const auto& step : steps) {
        sent.clear();
        layout.updateLayouts({{camera(2), step.next}});
        EXPECT_EQ(!sent.empty(), step.resent) << toString(step.next);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].at(toString(camera(2))), toString(step.next));
        }
    }
}

TEST_F(DisplayLayoutTest, SelfEmptyAndVanishedStreams)
{
    layout.setSelfParticipant(user(1));
    const VideoStreamKeyInternal selfMovie(user(1), VideoStreamType::MOVIE, MovieKeyInternal{5});
    layout.updateLayouts({{camera(1), box(100, 100)}, {camera(2), box(0, 0)}, {selfMovie, box(100, 100)}});
    layout.enableSending();
    // Enabling sends everything stored, also what updates would skip.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 3u);

    sent.clear();
    layout.updateLayouts({{camera(1), box(300, 300)}, {camera(2), box(0, 0)}, {selfMovie, box(300, 300)}, {camera(3), box(50, 50)}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Layouts{{toString(selfMovie), "p=0:sz=300x300:fit=cn"}, {toString(camera(3)), "p=0:sz=50x50:fit=cn"}}));

    // A stream the view no longer asks for is stopped, the own camera too.
    sent.clear();
    layout.updateLayouts({{camera(3), box(50, 50)}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Layouts{{toString(camera(1)), ""}, {toString(camera(2)), ""}, {toString(selfMovie), ""}}));

    sent.clear();
    layout.enableSending();
    EXPECT_EQ(sent, (std::vector<Layouts>{{{toString(camera(3)), "p=0:sz=50x50:fit=cn"}}}));
}

TEST_F(DisplayLayoutTest, ALeavingParticipantsStreamsAreStoppedAndForgotten)
{
    const VideoStreamKeyInternal screen(user(2), VideoStreamType::SCREEN);
    layout.updateLayouts({{camera(2), box(100, 100)}, {screen, box(200, 200)}, {camera(3), box(100, 100)}});
    layout.onVideoStreamSizeChanged(camera(2), {640, 480});
    EXPECT_TRUE(sent.empty());

    layout.removeParticipantStreams(user(2));
    EXPECT_EQ(sent, (std::vector<Layouts>{{{toString(camera(2)), ""}, {toString(screen), ""}}}));
    EXPECT_EQ(layout.layouts().size(), 1u);
    layout.removeParticipantStreams(user(2));
    layout.removeParticipantStreams(user(7));
    EXPECT_EQ(sent.size(), 1u);
}

} // namespace
