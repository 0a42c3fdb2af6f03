#pragma once

#include <string>

namespace rudiv::toolhttp {

// One HTTP exchange as the request handlers see it, free of the network library's types.
struct HttpRequestData {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string userAgent;
};

struct HttpReply {
    // How the exchange ends: with the answer, with nothing until the exchange's time runs out, or
    // with a TCP reset in place of an answer.
    enum class Delivery { Answer, Stall, Reset };

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    Delivery delivery = Delivery::Answer;
};

} // namespace rudiv::toolhttp
