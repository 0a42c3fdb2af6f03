#include "stun_responder.h"

#include "server_fixture.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>

namespace rudiv::callsserver::test {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;

std::vector<std::uint8_t> request(std::uint16_t type)
{
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 0, 0x21, 0x12, 0xA4, 0x42};
    for (std::uint8_t i = 0; i < 12; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return bytes;
}

// The first attribute of that type: its value bytes.
std::vector<std::uint8_t> attribute(const std::vector<std::uint8_t>& message, std::uint16_t type)
{
    for (std::size_t at = 20; at + 4 <= message.size();) {
        const std::uint16_t found = static_cast<std::uint16_t>(message[at] << 8 | message[at + 1]);
        const std::size_t length = static_cast<std::size_t>(message[at + 2] << 8 | message[at + 3]);
        if (found == type)
            return {message.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    message.begin() + static_cast<std::ptrdiff_t>(at + 4 + length)};
        at += 4 + (length + 3) / 4 * 4;
    }
    return {};
}

TEST(StunAnswer, BindingRequestLearnsTheSendersAddress)
{
    const std::vector<std::uint8_t> binding = request(0x0001);
    const udp::endpoint sender(asio::ip::make_address("192.0.2.1"), 32853);
    const auto answer = stunAnswer(binding.data(), binding.size(), sender);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[0], 0x01);
    EXPECT_EQ((*answer)[1], 0x01);
    EXPECT_EQ(std::vector<std::uint8_t>(answer->begin() + 4, answer->begin() + 20),
              std::vector<std::uint8_t>(binding.begin() + 4, binding.end()));
    EXPECT_EQ(static_cast<std::size_t>((*answer)[2] << 8 | (*answer)[3]), answer->size() - 20);
    // Port 32853 xor 0x2112, address 192.0.2.1 xor the magic cookie (RFC 5389's example values).
    EXPECT_EQ(attribute(*answer, 0x0020), (std::vector<std::uint8_t>{0, 1, 0xA1, 0x47, 0xE1, 0x12, 0xA6, 0x43}));
    EXPECT_EQ(attribute(*answer, 0x0001), (std::vector<std::uint8_t>{0, 1, 0x80, 0x55, 192, 0, 2, 1}));
}

TEST(StunAnswer, OtherRequestsGetAnErrorAndTheRestNothing)
{
    const udp::endpoint sender(asio::ip::make_address("127.0.0.1"), 5000);
    const std::vector<std::uint8_t> allocate = request(0x0003);
    const auto refusal = stunAnswer(allocate.data(), allocate.size(), sender);
    ASSERT_TRUE(refusal);
    EXPECT_EQ((*refusal)[0], 0x01);
    EXPECT_EQ((*refusal)[1], 0x13);
    const std::vector<std::uint8_t> error = attribute(*refusal, 0x0009);
    ASSERT_GE(error.size(), 4u);
    EXPECT_EQ(error[2], 4);
    EXPECT_EQ(error[3], 0);

    const std::vector<std::uint8_t> indication = request(0x0011);
    EXPECT_FALSE(stunAnswer(indication.data(), indication.size(), sender));
    std::vector<std::uint8_t> noCookie = request(0x0001);
    noCookie[4] = 0;
    EXPECT_FALSE(stunAnswer(noCookie.data(), noCookie.size(), sender));
    EXPECT_FALSE(stunAnswer(noCookie.data(), 7, sender));
    std::vector<std::uint8_t> wrongLength = request(0x0001);
    wrongLength[3] = 8;
    EXPECT_FALSE(stunAnswer(wrongLength.data(), wrongLength.size(), sender));
}

TEST_F(CallsServerTest, StunPortAnswersOverUdp)
{
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::vector<std::uint8_t> binding = request(0x0001);
    socket.send_to(asio::buffer(binding), udp::endpoint(asio::ip::make_address("127.0.0.1"), m_ports.stun));

    std::array<std::uint8_t, 512> buffer{};
    udp::endpoint from;
    std::size_t received = 0;
    socket.async_receive_from(asio::buffer(buffer), from, [&](boost::system::error_code error, std::size_t size) {
        if (!error)
            received = size;
    });
    io.run_for(kWaitLimit);
    ASSERT_GT(received, 20u);
    const std::vector<std::uint8_t> answer(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received));
    const std::vector<std::uint8_t> mapped = attribute(answer, 0x0001);
    ASSERT_EQ(mapped.size(), 8u);
    EXPECT_EQ(static_cast<std::uint16_t>(mapped[2] << 8 | mapped[3]), socket.local_endpoint().port());
    EXPECT_EQ(std::vector<std::uint8_t>(mapped.begin() + 4, mapped.end()), (std::vector<std::uint8_t>{127, 0, 0, 1}));
}

} // namespace
} // namespace rudiv::callsserver::test
