#pragma once

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace rudiv::toolhttp {

// A server context for TLS 1.2 and 1.3 from PEM texts; throws when they cannot be used.
boost::asio::ssl::context makeServerTlsContext(const std::string& certificateChain, const std::string& privateKey);

// The whole of a file; throws when it cannot be read.
std::string readWholeFile(const std::string& path);

} // namespace rudiv::toolhttp
