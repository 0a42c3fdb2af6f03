// Feeds one received text to the signaling reader: the envelope, the deserializer registry and every
// kind's payload reader. Reading must never crash; a message that reads must write back to a text
// that reads again as the same message. The same text is also read as a few commands.

#include "core/signaling/message_io.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void checkMessage(std::string_view text)
{
    const auto message = calls::signaling::readMessage(text);
    if (!message) {
        return;
    }
    std::string written;
    try {
        written = calls::signaling::messageText(*message);
    } catch (const cereal::Exception& error) {
        fail("a read message does not write", error.what());
    }
    const auto again = calls::signaling::readMessage(written);
    if (!calls::signaling::sameMessage(message, again)) {
        fail("a written message does not read back the same", written);
    }
}

template <class Command>
void checkCommand(std::string_view text)
{
    Command command;
    try {
        command = calls::signaling::readCommand<Command>(text);
    } catch (const cereal::Exception&) {
        return;
    }
    const std::string written = calls::signaling::serializeCommand(command);
    const auto again = calls::signaling::readCommand<Command>(written);
    if (calls::signaling::serializeCommand(again) != written) {
        fail("a written command does not read back the same", written);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkMessage(text);
    checkCommand<calls::signaling::TransmitDataCommand>(text);
    checkCommand<calls::signaling::HoldCommand>(text);
    checkCommand<calls::signaling::ChatMessageCommand>(text);
    return 0;
}
