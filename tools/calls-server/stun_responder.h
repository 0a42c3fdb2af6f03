#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rudiv::callsserver {

// What answers one STUN datagram: a binding response naming the sender's address, an error
// response to any other request (there is no TURN relay), nothing for anything else.
std::optional<std::vector<std::uint8_t>> stunAnswer(const std::uint8_t* datagram, std::size_t size,
                                                    const boost::asio::ip::udp::endpoint& sender);

// Answers STUN binding requests on a UDP port, so that ICE gathers server-reflexive candidates.
class StunResponder {
public:
    StunResponder(boost::asio::any_io_executor executor, const boost::asio::ip::udp::endpoint& endpoint);

    std::uint16_t port() const { return m_socket.local_endpoint().port(); }
    void start();

private:
    void receive();

    boost::asio::ip::udp::socket m_socket;
    boost::asio::ip::udp::endpoint m_sender;
    std::array<std::uint8_t, 2048> m_buffer{};
    std::vector<std::uint8_t> m_answer;
};

} // namespace rudiv::callsserver
