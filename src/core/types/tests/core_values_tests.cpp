#include "core/types/audio_capture_target.h"
#include "core/types/participant_roles.h"
#include "core/types/raw_audio_format.h"
#include "core/types/transport_error.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <list>

namespace errors = calls::transport::errors;
using calls::LoopbackAudioCaptureTarget;
using calls::ProcessSelector;
using calls::transport::RawAudioFormat;
using platform::utils::ProcessId;

namespace {

TEST(TransportErrorText, NamesLayerAndCode)
{
    struct Case {
        errors::TransportError error;
        std::string text;
    };
    const std::vector<Case> cases{
        {std::monostate{}, ""},
        {errors::server::Ws::Timeout, "server:ws:1:timeout"},
        {errors::server::Ws::InvalidToken, "server:ws:100:invalid-token"},
        {errors::server::Ws::ConversationNotFound, "server:ws:105:conversation-not-found"},
        {errors::server::Ws::ConversationEnded, "server:ws:110:conversation-ended"},
        {errors::server::Ws::ServiceUnavailable, "server:ws:120:service-unavailable"},
        {errors::network::Rtc::ConnectionTimeout, "network:rtc:1:RTC connection failed with timeout"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errors::toString(c.error), c.text);
    }
}

TEST(TransportErrorText, UnknownValueIsReportedAndGivesEmptyText)
{
    for (const errors::TransportError error : {errors::TransportError{static_cast<errors::server::Ws>(12)},
                                               errors::TransportError{static_cast<errors::network::Rtc>(1)}}) {
        LogCapture log;
        EXPECT_EQ(errors::toString(error), "");
        EXPECT_TRUE(log.contains("suffix != nullptr"));
        EXPECT_TRUE(log.contains("error description must exist"));
    }
}

TEST(RawAudioFormat, ConvertsWithTruncation)
{
    const RawAudioFormat format{48000, 2};
    EXPECT_EQ(format.bitsPerSample, RawAudioFormat::FLOAT32_BITS);
    EXPECT_EQ(format.millisecondsToFrames(10), 480u);
    EXPECT_EQ(format.framesToMilliseconds(480), 10u);
    EXPECT_EQ(format.framesToMilliseconds(479), 9u);
    EXPECT_EQ(format.bytesPerFrame(), 8u);

    RawAudioFormat stereo16 = format;
    stereo16.bitsPerSample = RawAudioFormat::S16_BITS;
    EXPECT_EQ(stereo16.bytesPerFrame(), 4u);
    EXPECT_EQ(stereo16.framesToBytes(480), 1920u);
    EXPECT_EQ(stereo16.withFloat32Samples(), format);

    EXPECT_EQ((RawAudioFormat{48000, 1}.bytesPerFrame()), 4u);
    // The division by 8 comes before the multiplication by frames.
    RawAudioFormat odd{8000, 1};
    odd.bitsPerSample = 12;
    EXPECT_EQ(odd.framesToBytes(10), 10u);
}

TEST(RawAudioFormat, ZeroRateIsReportedInsteadOfDividing)
{
    LogCapture log;
    EXPECT_EQ((RawAudioFormat{0, 1}.framesToMilliseconds(480)), 0u);
    EXPECT_TRUE(log.contains("sampleRate != 0"));
}

TEST(ParticipantRolesText, SingularAndPlural)
{
    struct Case {
        bool admin;
        bool creator;
        std::string singular;
        std::string plural;
    };
    const std::vector<Case> cases{
        {false, false, "regular user", "regular users"},
        {true, false, "admin", "admins"},
        {false, true, "creator", "creator"},
        {true, true, "creator,admin", "creator,admins"},
    };
    for (const auto& c : cases) {
        const calls::ParticipantRoles roles{c.admin, c.creator};
        EXPECT_EQ(calls::toString(roles, false), c.singular);
        EXPECT_EQ(calls::toString(roles, true), c.plural);
    }
}

TEST(TextJoin, SeparatesNeighboursOnly)
{
    EXPECT_EQ(calls::util::join(std::vector<std::string>{}, ", "), "");
    EXPECT_EQ(calls::util::join(std::vector<std::string>{"a"}, ", "), "a");
    EXPECT_EQ(calls::util::join(std::list<std::string_view>{"a", "", "c"}, "--"), "a----c");
}

TEST(AudioCaptureTargets, LoopbackTextAndEquality)
{
    EXPECT_EQ(calls::toString(LoopbackAudioCaptureTarget{ProcessSelector::ProcessIncluded, ProcessId{4242}}),
              "process-included(pid:4242)");
    EXPECT_EQ(calls::toString(ProcessSelector::ProcessExcluded), "process-excluded");
    EXPECT_TRUE(LoopbackAudioCaptureTarget{}.isSelectorNone());

    const ProcessId emptyA;
    const ProcessId emptyB;
    EXPECT_EQ((LoopbackAudioCaptureTarget{ProcessSelector::None, emptyA}),
              (LoopbackAudioCaptureTarget{ProcessSelector::None, emptyB}));
    EXPECT_NE((LoopbackAudioCaptureTarget{ProcessSelector::None, ProcessId{3}}),
              (LoopbackAudioCaptureTarget{ProcessSelector::None, emptyB}));
    EXPECT_NE((LoopbackAudioCaptureTarget{ProcessSelector::None, ProcessId{3}}),
              (LoopbackAudioCaptureTarget{ProcessSelector::ProcessExcluded, ProcessId{3}}));

    LogCapture log;
    EXPECT_EQ(calls::toString(static_cast<ProcessSelector>(7)), "");
    EXPECT_TRUE(log.contains("CALLS_UNREACHABLE was reached"));
    EXPECT_EQ(calls::toString(LoopbackAudioCaptureTarget{ProcessSelector::None, emptyA}), "none(pid:null)");
    EXPECT_TRUE(log.contains("(wrapped)"));

    EXPECT_TRUE(calls::RecordingDeviceAudioCaptureTarget{}.empty());
    EXPECT_FALSE(calls::RecordingDeviceAudioCaptureTarget{"mic-1"}.empty());
}

} // namespace
