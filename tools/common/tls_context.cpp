#include "tool_http/tls_context.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rudiv::toolhttp {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

ssl::context makeServerTlsContext(const std::string& certificateChain, const std::string& privateKey)
{
    ssl::context tls(ssl::context::tls_server);
    // TLS 1.2 and 1.3; the calls clients insist on 1.2.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                    ssl::context::no_tlsv1_1);
    tls.use_certificate_chain(asio::buffer(certificateChain));
    tls.use_private_key(asio::buffer(privateKey), ssl::context::pem);
    return tls;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace rudiv::toolhttp
