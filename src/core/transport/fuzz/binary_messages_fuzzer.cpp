// Feeds one received data-channel buffer to the binary message reader: unpacking, the type check
// and the reader of the kind it names. Reading must never crash, and a message that reads must
// render as JSON.

#include "core/transport/binary_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace calls::transport;
    std::optional<calls::MsgPackBody> body;
    try {
        body.emplace(std::vector<char>(data, data + size));
    } catch (const std::exception&) {
        return 0;
    }
    const auto& registry = MessageDeserializerDispatcher::instance();
    std::shared_ptr<Message> message;
    try {
        message = decodeBinaryMessage(registry, *body);
    } catch (const std::exception&) {
        return 0;
    }
    if (!message) {
        std::fprintf(stderr, "a decoded message is empty\n");
        std::abort();
    }
    const auto json = registry.deserializerFor(message->type).toJson(*message);
    if (json.empty() || json.front() != '{') {
        std::fprintf(stderr, "bad JSON text: %s\n", json.c_str());
        std::abort();
    }
    return 0;
}
