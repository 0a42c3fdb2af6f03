#include "test_support/ocsp_responder.h"

#include <openssl/bn.h>
#include <openssl/err.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace rudiv::test_support {

namespace {

using RequestPtr = std_utils::ssl::OcspRequestPtr;
using BasicResponsePtr = std_utils::ssl::OcspBasicResponsePtr;
using ResponsePtr = std_utils::ssl::OcspResponsePtr;
using TimePtr = std_utils::ssl::Asn1TimePtr;
using BignumPtr = std_utils::ssl::BignumPtr;

void freeText(char* text) { OPENSSL_free(text); }
using TextPtr = std_utils::ssl::OpenSslPtr<char, freeText>;

std::string serialKey(const ASN1_INTEGER* serial)
{
    const BignumPtr number(ASN1_INTEGER_to_BN(serial, nullptr));
    const TextPtr text(number ? BN_bn2hex(number.get()) : nullptr);
    return text ? std::string(text.get()) : std::string();
}

TimePtr asn1Time(std::chrono::system_clock::time_point time)
{
    return TimePtr(ASN1_TIME_set(nullptr, std::chrono::system_clock::to_time_t(time)));
}

std::vector<std::uint8_t> toDer(OCSP_RESPONSE* response)
{
    unsigned char* data = nullptr;
    const int size = i2d_OCSP_RESPONSE(response, &data);
    if (size <= 0) {
        return {};
    }
    std::vector<std::uint8_t> der(data, data + size);
    OPENSSL_free(data);
    return der;
}

std::vector<std::uint8_t> tryLaterResponse()
{
    const ResponsePtr response(OCSP_response_create(OCSP_RESPONSE_STATUS_TRYLATER, nullptr));
    return toDer(response.get());
}

std::system_error socketError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads into `buffer` until it holds `wanted` bytes; false on end, error or a quiet peer.
bool readSome(int connection, std::string& buffer)
{
    pollfd descriptor{connection, POLLIN, 0};
    if (poll(&descriptor, 1, 5000) <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t received = recv(connection, chunk, sizeof(chunk), 0);
    if (received <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(received));
    return true;
}

void sendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t written = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(written);
    }
}

} // namespace

void bypassProxies()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        unsetenv(name);
    }
}

OcspAnswerBook::OcspAnswerBook(const TestCertificate& signer)
    : m_signer(signer.share())
{
}

void OcspAnswerBook::set(const X509* certificate, const OcspAnswer& answer)
{
    std::lock_guard lock(m_mutex);
    m_answers[serialKey(X509_get0_serialNumber(certificate))] = answer;
}

void OcspAnswerBook::setSigner(const TestCertificate& signer)
{
    std::lock_guard lock(m_mutex);
    m_signer = signer.share();
}

std::vector<std::uint8_t> OcspAnswerBook::respond(const std::uint8_t* request, std::size_t size) const
{
    const unsigned char* cursor = request;
    const RequestPtr parsed(d2i_OCSP_REQUEST(nullptr, &cursor, static_cast<long>(size)));
    return parsed ? respond(parsed.get()) : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> OcspAnswerBook::respond(OCSP_REQUEST* request) const
{
    std::lock_guard lock(m_mutex);
    const BasicResponsePtr basic(OCSP_BASICRESP_new());
    for (int i = 0; i < OCSP_request_onereq_count(request); ++i) {
        OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request, i));
        ASN1_INTEGER* serial = nullptr;
        OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, id);
        const auto found = m_answers.find(serialKey(serial));
        OcspAnswer answer;
        if (found != m_answers.end()) {
            answer = found->second;
        } else {
            answer.status = V_OCSP_CERTSTATUS_UNKNOWN;
        }
        const TimePtr thisUpdate = asn1Time(answer.thisUpdate);
        const TimePtr nextUpdate = answer.nextUpdate ? asn1Time(*answer.nextUpdate) : nullptr;
        const TimePtr revoked = asn1Time(answer.thisUpdate - std::chrono::hours(24));
        if (OCSP_basic_add1_status(basic.get(), id, answer.status, answer.reason,
                                   answer.status == V_OCSP_CERTSTATUS_REVOKED ? revoked.get() : nullptr, thisUpdate.get(),
                                   nextUpdate.get()) == nullptr) {
            return {};
        }
    }
    if (OCSP_basic_sign(basic.get(), m_signer.get(), m_signer.key.get(), EVP_sha256(), nullptr, 0) != 1) {
        return {};
    }
    const ResponsePtr response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    return toDer(response.get());
}

OcspResponder::OcspResponder(const TestCertificate& signer, std::uint16_t port)
    : m_answers(signer)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        throw socketError("socket");
    }
    const int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 16) != 0) {
        const auto error = socketError("bind");
        close(m_listener);
        throw error;
    }
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_wake = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { serve(); });
}

OcspResponder::~OcspResponder()
{
    m_behaviour = Behaviour::Answer;
    const std::uint64_t stop = 1;
    (void)write(m_wake, &stop, sizeof(stop));
    m_thread.join();
    close(m_listener);
    close(m_wake);
}

std::string OcspResponder::url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/ocsp"; }

void OcspResponder::setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }

int OcspResponder::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

std::vector<OcspResponder::Request> OcspResponder::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string OcspResponder::refusedUrl()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ocsp";
}

void OcspResponder::serve()
{
    for (;;) {
        // A silent responder leaves connections in the backlog: they are established but never read.
        const bool accepting = m_behaviour != Behaviour::Silent;
        pollfd descriptors[2] = {{m_wake, POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (poll(descriptors, accepting ? 2 : 1, accepting ? -1 : 50) < 0 && errno != EINTR) {
            return;
        }
        if (descriptors[0].revents & POLLIN) {
            return;
        }
        // The behaviour may have turned silent while poll() waited.
        if (accepting && (descriptors[1].revents & POLLIN) && m_behaviour != Behaviour::Silent) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                handle(connection);
                close(connection);
            }
        }
    }
}

void OcspResponder::handle(int connection)
{
    std::string data;
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!readSome(connection, data)) {
            return;
        }
    }
    Request request;
    std::size_t contentLength = 0;
    std::size_t lineStart = 0;
    for (bool first = true; lineStart < headerEnd; first = false) {
        const std::size_t lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            const std::size_t space = line.find(' ');
            request.method = line.substr(0, space);
            request.target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = lowered(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (name == "host") {
            request.host = value;
        } else if (name == "content-type") {
            request.contentType = value;
        } else if (name == "content-length") {
            contentLength = std::stoul(value);
        }
    }
    const std::size_t bodyStart = headerEnd + 4;
    while (data.size() < bodyStart + contentLength) {
        if (!readSome(connection, data)) {
            return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    std::vector<std::uint8_t> body;
    switch (m_behaviour.load()) {
    case Behaviour::NotOcsp: {
        const std::string text = "this is not an OCSP response";
        body.assign(text.begin(), text.end());
        break;
    }
    case Behaviour::TryLater:
        body = tryLaterResponse();
        break;
    case Behaviour::Answer:
    case Behaviour::Silent:
        body = m_answers.respond(reinterpret_cast<const std::uint8_t*>(data.data() + bodyStart), contentLength);
        break;
    }
    std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n";
    reply.append(body.begin(), body.end());
    sendAll(connection, reply);
}

} // namespace rudiv::test_support
