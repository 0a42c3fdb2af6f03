#include "core/transport/sdp_munging.h"

#include <api/jsep.h>
#include <media/base/codec.h>
#include <pc/session_description.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace calls::transport;

namespace {

std::string sample(const std::string& name)
{
    std::ifstream in(std::filesystem::path(SDP_SAMPLES) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<webrtc::SessionDescriptionInterface> parse(const std::string& name)
{
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sample(name), &error);
    EXPECT_TRUE(description) << name << ": " << error.description << " at " << error.line;
    return description;
}

template <class Codec>
std::vector<std::string> names(const std::vector<Codec>& codecs)
{
    std::vector<std::string> out;
    for (const auto& codec : codecs)
        out.push_back(codec.name);
    return out;
}

cricket::AudioContentDescription* audioOf(webrtc::SessionDescriptionInterface& d)
{
    for (auto& content : d.description()->contents()) {
        if (auto* audio = content.media_description()->as_audio())
            return audio;
    }
    return nullptr;
}

cricket::VideoContentDescription* videoOf(webrtc::SessionDescriptionInterface& d)
{
    for (auto& content : d.description()->contents()) {
        if (auto* video = content.media_description()->as_video())
            return video;
    }
    return nullptr;
}

std::string param(const cricket::Codec& codec, const std::string& name)
{
    const auto found = codec.params.find(name);
    return found == codec.params.end() ? "<none>" : found->second;
}

} // namespace

TEST(SdpMunging, EveryAudioCodecGetsNackAndPliOnce)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    auto codecs = audioOf(*d)->codecs();
    codecs[0].AddFeedbackParam(cricket::FeedbackParam("nack", ""));
    audioOf(*d)->set_codecs(codecs);
    mungeSdpAddAudioNack(*d);
    for (const auto& codec : audioOf(*d)->codecs()) {
        int nack = 0;
        int pli = 0;
        for (const auto& fb : codec.feedback_params.params()) {
            nack += fb.id() == "nack" && fb.param().empty();
            pli += fb.id() == "nack" && fb.param() == "pli";
        }
        EXPECT_EQ(nack, 1) << codec.name;
        EXPECT_EQ(pli, 1) << codec.name;
    }
    std::string text;
    ASSERT_TRUE(d->ToString(&text));
    EXPECT_NE(text.find("a=rtcp-fb:111 nack pli"), std::string::npos);
    EXPECT_NE(text.find("a=rtcp-fb:0 nack\r\n"), std::string::npos);
}

TEST(SdpMunging, RedMovesToTheFrontOnlyWhenPreferred)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    auto codecs = audioOf(*d)->codecs();
    // [opus, red, PCMU, red]
    codecs = {codecs[0], codecs[1], codecs[2], codecs[1]};
    audioOf(*d)->set_codecs(codecs);
    mungeSdpPreferRed(*d, false);
    EXPECT_EQ(names(audioOf(*d)->codecs()), (std::vector<std::string>{"opus", "red", "PCMU", "red"}));
    mungeSdpPreferRed(*d, true);
    EXPECT_EQ(names(audioOf(*d)->codecs()), (std::vector<std::string>{"red", "red", "opus", "PCMU"}));

    auto upper = parse("offer-upper-case-codec-names.sdp");
    ASSERT_TRUE(upper);
    const auto before = names(audioOf(*upper)->codecs());
    mungeSdpPreferRed(*upper, true);
    EXPECT_EQ(names(audioOf(*upper)->codecs()), before) << "\"RED\" is not red";
}

TEST(SdpMunging, OpusParametersFollowTheSettings)
{
    struct Case {
        OpusSettings settings;
        std::string fec, dtx, bitrate, dred;
    };
    const std::vector<Case> cases = {
        {{}, "1", "<none>", "<none>", "<none>"},
        {{std::nullopt, false}, "1", "0", "<none>", "<none>"},
        {{false, true, 32000, 3}, "0", "1", "32000", "3"},
    };
    for (const auto& c : cases) {
        auto d = parse("offer-audio-video-data.sdp");
        ASSERT_TRUE(d);
        mungeSdpOpusParameters(*d, c.settings);
        const auto& opus = audioOf(*d)->codecs().front();
        ASSERT_EQ(opus.name, "opus");
        EXPECT_EQ(param(opus, "useinbandfec"), c.fec);
        EXPECT_EQ(param(opus, "usedtx"), c.dtx);
        EXPECT_EQ(param(opus, "maxaveragebitrate"), c.bitrate);
        EXPECT_EQ(param(opus, "dred"), c.dred);
    }
    auto upper = parse("offer-upper-case-codec-names.sdp");
    ASSERT_TRUE(upper);
    mungeSdpOpusParameters(*upper, {false, true, 32000, 3});
    EXPECT_EQ(param(audioOf(*upper)->codecs().front(), "usedtx"), "<none>") << "\"OPUS\" is not opus";
}

TEST(SdpMunging, StereoIsSwitchedOffWhereItIsNamed)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    mungeSdpDisableStereo(*d);
    const auto codecs = audioOf(*d)->codecs();
    EXPECT_EQ(param(codecs[0], "stereo"), "0");
    EXPECT_EQ(param(codecs[2], "stereo"), "<none>");
}

TEST(SdpMunging, VideoCodecsAreGroupedInTheOrderOfTheFormats)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    reorderVideoCodecs(*d, {webrtc::SdpVideoFormat("H264"), webrtc::SdpVideoFormat("VP8"), webrtc::SdpVideoFormat("H264")}, {});
    EXPECT_EQ(names(videoOf(*d)->codecs()), (std::vector<std::string>{"H264", "rtx", "VP8", "rtx", "VP9", "rtx"}));
    const auto codecs = videoOf(*d)->codecs();
    EXPECT_EQ(param(codecs[1], "apt"), "100") << "each rtx stays behind its codec";

    auto unchanged = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(unchanged);
    const auto before = names(videoOf(*unchanged)->codecs());
    reorderVideoCodecs(*unchanged, {}, {});
    EXPECT_EQ(names(videoOf(*unchanged)->codecs()), before);
}

TEST(SdpMunging, AnRtxThatFollowsNoMatchStaysWithTheOthers)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    auto codecs = videoOf(*d)->codecs();
    // [rtx, VP8, VP9, rtx]
    videoOf(*d)->set_codecs({codecs[1], codecs[0], codecs[2], codecs[3]});
    reorderVideoCodecs(*d, {webrtc::SdpVideoFormat("VP9")}, {});
    EXPECT_EQ(names(videoOf(*d)->codecs()), (std::vector<std::string>{"VP9", "rtx", "rtx", "VP8"}));
}

TEST(SdpMunging, RemoteDescriptionsReorderOnlyWhereTheFarEndReceives)
{
    const std::vector<webrtc::SdpVideoFormat> formats = {webrtc::SdpVideoFormat("VP9")};
    struct Case {
        std::string file;
        std::string first;
    };
    for (const auto& c : std::vector<Case>{
             {"offer-video-sendonly.sdp", "VP8"}, {"offer-video-recvonly.sdp", "VP9"}, {"offer-audio-video-data.sdp", "VP9"}}) {
        auto d = parse(c.file);
        ASSERT_TRUE(d);
        mungeRemoteDescription(*d, formats);
        EXPECT_EQ(videoOf(*d)->codecs().front().name, c.first) << c.file;
        EXPECT_EQ(param(audioOf(*d)->codecs().front(), "stereo"), "0") << c.file;
    }
}

TEST(SdpMunging, NegotiatedCodecsComeFromSendingSectionsOnce)
{
    auto d = parse("offer-audio-video-data.sdp");
    ASSERT_TRUE(d);
    auto codecs = videoOf(*d)->codecs();
    auto twin = codecs[4];
    twin.id = 120;
    codecs.push_back(twin);
    videoOf(*d)->set_codecs(codecs);
    std::vector<std::string> got;
    for (const auto& format : getNegotiatedVideoCodecs(*d))
        got.push_back(format.name);
    EXPECT_EQ(got, (std::vector<std::string>{"VP8", "rtx", "VP9", "H264"}));

    auto recv = parse("offer-video-recvonly.sdp");
    ASSERT_TRUE(recv);
    EXPECT_TRUE(getNegotiatedVideoCodecs(*recv).empty());
}

TEST(SdpMunging, WithoutAudioSectionsTheAudioRewritesChangeNothing)
{
    auto d = parse("offer-video-only.sdp");
    ASSERT_TRUE(d);
    std::string before;
    ASSERT_TRUE(d->ToString(&before));
    mungeSdpAddAudioNack(*d);
    mungeSdpPreferRed(*d, true);
    mungeSdpOpusParameters(*d, {true, true, 1, 1});
    mungeSdpDisableStereo(*d);
    std::string after;
    ASSERT_TRUE(d->ToString(&after));
    EXPECT_EQ(after, before);
}

TEST(SdpMunging, OddDescriptionsGoThroughEveryRewrite)
{
    for (const auto* file : {"odd-audio-without-codecs.sdp", "offer-upper-case-codec-names.sdp", "offer-video-only.sdp"}) {
        auto d = parse(file);
        ASSERT_TRUE(d) << file;
        mungeSdpAddAudioNack(*d);
        mungeSdpPreferRed(*d, true);
        mungeSdpOpusParameters(*d, {true, false, 6000, 1});
        mungeRemoteDescription(*d, {webrtc::SdpVideoFormat("VP9")});
        std::string text;
        EXPECT_TRUE(d->ToString(&text)) << file;
        webrtc::SdpParseError error;
        EXPECT_TRUE(webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, text, &error)) << file << ": " << error.description;
    }
}

TEST(SdpMunging, InvalidDescriptionsDoNotParse)
{
    for (const auto* file : {"invalid-not-sdp.sdp", "invalid-truncated.sdp", "invalid-bad-rtpmap.sdp"}) {
        webrtc::SdpParseError error;
        EXPECT_FALSE(webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sample(file), &error)) << file;
        EXPECT_FALSE(error.description.empty()) << file;
    }
}
