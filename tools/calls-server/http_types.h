#pragma once

#include <string>

namespace rudiv::callsserver {

// One HTTP exchange as the request handlers see it, free of the network library's types.
struct HttpRequestData {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

} // namespace rudiv::callsserver
