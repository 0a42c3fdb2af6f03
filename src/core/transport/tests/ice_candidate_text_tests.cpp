#include "core/transport/connection_timeout.h"
#include "core/transport/ice_candidate_text.h"

#include <gtest/gtest.h>

using namespace calls::transport;
using namespace std::chrono_literals;

namespace {

cricket::Candidate candidate(const std::string& type, const std::string& protocol = "udp")
{
    cricket::Candidate c;
    c.set_foundation("1");
    c.set_component(1);
    c.set_protocol(protocol);
    c.set_priority(126);
    c.set_address(rtc::SocketAddress("192.168.1.2", 500));
    c.set_type(type);
    c.set_generation(0);
    return c;
}

} // namespace

TEST(IceCandidateText, CandidatesAreWrittenAsTheirAttribute)
{
    auto host = candidate("local");
    host.set_network_id(1);
    host.set_network_cost(10);
    EXPECT_EQ(serializeCandidate(host),
              "candidate:1 1 udp 126 192.168.1.2 500 typ host generation 0 network-id 1 network-cost 10");

    auto reflexive = candidate("stun");
    reflexive.set_related_address(rtc::SocketAddress("10.0.0.1", 400));
    EXPECT_EQ(serializeCandidate(reflexive),
              "candidate:1 1 udp 126 192.168.1.2 500 typ srflx raddr 10.0.0.1 rport 400 generation 0");

    auto tcp = candidate("local", "tcp");
    tcp.set_tcptype("passive");
    EXPECT_EQ(serializeCandidate(tcp), "candidate:1 1 tcp 126 192.168.1.2 500 typ host tcptype passive generation 0");
    auto noTcpType = candidate("local", "tcp");
    EXPECT_EQ(serializeCandidate(noTcpType), "candidate:1 1 tcp 126 192.168.1.2 500 typ host generation 0");
    auto notTcp = candidate("relay", "ssltcp");
    notTcp.set_tcptype("passive");
    EXPECT_EQ(serializeCandidate(notTcp), "candidate:1 1 ssltcp 126 192.168.1.2 500 typ relay generation 0");

    auto named = candidate("prflx");
    named.set_address(rtc::SocketAddress("peer.example", 700));
    EXPECT_EQ(serializeCandidate(named), "candidate:1 1 udp 126 peer.example 700 typ prflx generation 0");

    EXPECT_EQ(serializeCandidate(candidate("unknown")), std::nullopt);
}

TEST(ConnectionTimeout, RemainingAndElapsedAreWholeMilliseconds)
{
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(timeoutRemainingMs(ConnectionTimeoutToken(now, now - 5ms)), 0);
    EXPECT_EQ(timeoutRemainingMs(ConnectionTimeoutToken(now, now + 900us)), 0);
    const auto far = timeoutRemainingMs(ConnectionTimeoutToken(now, now + 1h));
    EXPECT_GT(far, 3599000);
    EXPECT_LE(far, 3600000);
    EXPECT_GE(timeoutElapsedMs(ConnectionTimeoutToken(now - 2s, now)), 2000);
    EXPECT_EQ(formatTimeoutRemaining(nullptr), "INF");
    EXPECT_EQ(formatTimeoutRemaining(std::make_shared<ConnectionTimeoutToken>(now, now - 1s)), "0ms");
    const auto text = formatTimeoutRemaining(std::make_shared<ConnectionTimeoutToken>(1h));
    EXPECT_TRUE(text.ends_with("ms")) << text;
    EXPECT_LT(timeoutElapsedMs(ConnectionTimeoutToken(0ms)), 1000) << "just armed";
}
