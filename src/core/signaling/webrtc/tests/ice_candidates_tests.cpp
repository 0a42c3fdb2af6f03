#include "core/signaling/ice_candidates.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using namespace calls::signaling;

namespace {

const std::string kHost = "candidate:1 1 udp 2122260223 192.168.1.10 54321 typ host generation 0";
const std::string kRelay = "candidate:3 1 udp 41885439 10.0.0.7 3478 typ relay raddr 192.168.1.10 rport 54321 generation 0";

TransmittedData withCandidate(std::string line, std::string mid, std::int32_t index)
{
    TransmittedData notification;
    notification.notification = std::string(TransmittedData::kWireName);
    notification.data.candidate = IceCandidate{std::move(line), std::move(mid), index};
    return notification;
}

std::string lineOf(const webrtc::IceCandidateInterface& candidate)
{
    std::string line;
    EXPECT_TRUE(candidate.ToString(&line));
    return line;
}

} // namespace

TEST(IceCandidates, NothingCarriedGivesNothingAndNoLine)
{
    DefaultLogCapture log;
    TransmittedData notification;
    EXPECT_EQ(parseIceCandidate(notification), nullptr);
    EXPECT_TRUE(reconstructRemovedIceCandidates(notification).empty());

    notification.data.candidatesRemoved.emplace();
    EXPECT_TRUE(reconstructRemovedIceCandidates(notification).empty());
    EXPECT_TRUE(log.entries().empty()) << log.text();
}

TEST(IceCandidates, NewCandidateKeepsItsMidIndexAndLine)
{
    struct Case {
        std::string line;
        std::string mid;
        std::int32_t index;
    };
    for (const auto& c : {Case{kHost, "0", 0}, Case{kRelay, "audio", 1}}) {
        const auto candidate = parseIceCandidate(withCandidate(c.line, c.mid, c.index));
        ASSERT_NE(candidate, nullptr) << c.line;
        EXPECT_EQ(candidate->sdp_mid(), c.mid);
        EXPECT_EQ(candidate->sdp_mline_index(), c.index);
        EXPECT_EQ(lineOf(*candidate), c.line);
    }
}

TEST(IceCandidates, UnreadableNewCandidateIsLoggedOnce)
{
    DefaultLogCapture log;
    EXPECT_EQ(parseIceCandidate(withCandidate("garbage", "0", 0)), nullptr);
    const auto errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u) << log.text();
    const std::string start = "On 'transmitted-data' notification ICE candidate parse: ";
    const auto at = errors[0].find(start);
    ASSERT_NE(at, std::string::npos) << errors[0];
    EXPECT_GT(errors[0].size(), at + start.size()) << "WebRTC's description follows";
}

TEST(IceCandidates, RemovedListSkipsWhatDoesNotParse)
{
    DefaultLogCapture log;
    TransmittedData notification;
    notification.data.candidatesRemoved =
        std::vector<IceCandidate>{{kHost, "0", 0}, {"candidate:broken", "0", 0}, {kRelay, "1", 1}};

    const auto removed = reconstructRemovedIceCandidates(notification);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(lineOf(*removed[0]), kHost);
    EXPECT_EQ(lineOf(*removed[1]), kRelay);
    EXPECT_EQ(removed[1]->sdp_mid(), "1");

    EXPECT_EQ(log.count("successfully reconstructed"), 2u) << log.text();
    EXPECT_TRUE(log.contains("successfully reconstructed " + kHost));
    const auto errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("when try to create from the string candidate:broken"), std::string::npos) << errors[0];
}

TEST(IceCandidates, DebugLinesOffLeaveResultsAlone)
{
    DefaultLogCapture log;
    log.setLevel(spdlog::level::info);
    TransmittedData notification;
    notification.data.candidatesRemoved = std::vector<IceCandidate>{{kHost, "0", 0}};
    EXPECT_EQ(reconstructRemovedIceCandidates(notification).size(), 1u);
    EXPECT_TRUE(log.entries().empty()) << log.text();
}
