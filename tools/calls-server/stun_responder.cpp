#include "stun_responder.h"

#include <spdlog/spdlog.h>

#include <string_view>

namespace rudiv::callsserver {

namespace {

constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::size_t kHeaderSize = 20;
constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kClassMask = 0x0110;
constexpr std::uint16_t kRequestClass = 0x0000;
constexpr std::uint16_t kSuccessClass = 0x0100;
constexpr std::uint16_t kErrorClass = 0x0110;
constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kErrorCode = 0x0009;
constexpr std::uint16_t kXorMappedAddress = 0x0020;

std::uint16_t read16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

std::uint32_t read32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
        static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putAttribute(std::vector<std::uint8_t>& out, std::uint16_t type, const std::vector<std::uint8_t>& value)
{
    put16(out, type);
    put16(out, static_cast<std::uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Address attributes; the XOR form masks port and address with the magic cookie (and, for IPv6,
// the transaction id that follows it in the header).
std::vector<std::uint8_t> addressValue(const boost::asio::ip::udp::endpoint& sender, const std::uint8_t* header, bool xored)
{
    std::vector<std::uint8_t> value{0, static_cast<std::uint8_t>(sender.address().is_v4() ? 0x01 : 0x02)};
    const std::uint16_t port = xored ? static_cast<std::uint16_t>(sender.port() ^ (kMagicCookie >> 16)) : sender.port();
    put16(value, port);
    if (sender.address().is_v4()) {
        const auto bytes = sender.address().to_v4().to_bytes();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            value.push_back(xored ? static_cast<std::uint8_t>(bytes[i] ^ header[4 + i]) : bytes[i]);
    } else {
        const auto bytes = sender.address().to_v6().to_bytes();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            value.push_back(xored ? static_cast<std::uint8_t>(bytes[i] ^ header[4 + i]) : bytes[i]);
    }
    return value;
}

} // namespace

std::optional<std::vector<std::uint8_t>> stunAnswer(const std::uint8_t* datagram, std::size_t size,
                                                    const boost::asio::ip::udp::endpoint& sender)
{
    if (size < kHeaderSize || (datagram[0] & 0xC0) != 0 || read32(datagram + 4) != kMagicCookie)
        return std::nullopt;
    const std::uint16_t type = read16(datagram);
    const std::size_t length = read16(datagram + 2);
    if (length % 4 != 0 || kHeaderSize + length != size || (type & kClassMask) != kRequestClass)
        return std::nullopt;
    const std::uint16_t method = type & static_cast<std::uint16_t>(~kClassMask);

    std::vector<std::uint8_t> attributes;
    std::uint16_t answerType = 0;
    if (type == kBindingRequest) {
        answerType = method | kSuccessClass;
        putAttribute(attributes, kXorMappedAddress, addressValue(sender, datagram, true));
        putAttribute(attributes, kMappedAddress, addressValue(sender, datagram, false));
    } else {
        answerType = method | kErrorClass;
        constexpr std::string_view kReason = "Bad Request";
        std::vector<std::uint8_t> value{0, 0, 4, 0};
        value.insert(value.end(), kReason.begin(), kReason.end());
        putAttribute(attributes, kErrorCode, value);
    }

    std::vector<std::uint8_t> answer;
    put16(answer, answerType);
    put16(answer, static_cast<std::uint16_t>(attributes.size()));
    // Magic cookie and transaction id as the request had them.
    answer.insert(answer.end(), datagram + 4, datagram + kHeaderSize);
    answer.insert(answer.end(), attributes.begin(), attributes.end());
    return answer;
}

StunResponder::StunResponder(boost::asio::any_io_executor executor, const boost::asio::ip::udp::endpoint& endpoint)
    : m_socket(executor, endpoint)
{
}

void StunResponder::start() { receive(); }

void StunResponder::receive()
{
    m_socket.async_receive_from(
        boost::asio::buffer(m_buffer), m_sender, [this](boost::system::error_code error, std::size_t size) {
            if (error == boost::asio::error::operation_aborted)
                return;
            if (!error) {
                if (auto answer = stunAnswer(m_buffer.data(), size, m_sender)) {
                    m_answer = std::move(*answer);
                    boost::system::error_code sendError;
                    // UDP: a lost answer is retried by the client, so a failed send is only noted.
                    m_socket.send_to(boost::asio::buffer(m_answer), m_sender, 0, sendError);
                    if (sendError)
                        spdlog::warn("StunResponder::receive(): answer not sent: {}", sendError.message());
                }
            }
            receive();
        });
}

} // namespace rudiv::callsserver
