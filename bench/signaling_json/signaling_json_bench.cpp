// The two signaling texts that weigh most on a call's start: the "connection" greeting of a call
// with 100 participants, read on the calls core's task queue, and a transmit-data command carrying
// a 5 KB SDP offer, written on the sender's thread.

#include "core/signaling/message_io.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace {

std::string connectionText(int participants)
{
    std::string list;
    for (int i = 0; i < participants; ++i) {
        if (i > 0) {
            list += ',';
        }
        list +=
            fmt::format(R"({{"id":{},"idType":"USER","deviceIdx":0,"state":"ACCEPTED","peerId":{{"id":{},"type":"WEB_SOCKET"}},)"
                        R"("mediaSettings":{{"isAudioEnabled":true,"isVideoEnabled":{},"isScreenSharingEnabled":false}},)"
                        R"("roles":["ADMIN"],"participantState":{{"state":{{"hand":"down"}}}},"muteStates":{{"AUDIO":"MUTE"}},)"
                        R"("unmuteOptions":["AUDIO","VIDEO"],"sessionState":{{"connected":true}},"onHold":false}})",
                        1000 + i, 5000 + i, i % 2 == 0 ? "true" : "false");
    }
    return fmt::format(
        R"({{"type":"notification","stamp":1700000000000000000,"notification":"connection",)"
        R"("peerId":{{"id":5000,"type":"WEB_SOCKET"}},"endpoint":"wss://calls.example.test/ws","isConcurrent":false,)"
        R"("conversation":{{"id":"conv-1","state":"ACTIVE","topology":"SERVER","participantsLimit":1000,)"
        R"("participants":[{}],"features":["ADD_PARTICIPANT","RECORD"],"options":["FEEDBACK"]}}}})",
        list);
}

std::string sdpOf(std::size_t size)
{
    std::string sdp = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
    for (int line = 0; sdp.size() < size; ++line) {
        sdp += fmt::format("a=candidate:{} 1 udp 2122260223 192.168.1.{} {} typ host generation 0\r\n", line, line % 250,
                           50000 + line);
    }
    sdp.resize(size);
    return sdp;
}

void readConnection(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn); // "Deserialized ..." on every message would be timed too
    const std::string text = connectionText(100);
    for (auto _ : state) {
        auto message = calls::signaling::readMessage(text);
        if (!message) {
            throw std::runtime_error("the connection text does not read");
        }
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(readConnection);

void writeTransmitData(benchmark::State& state)
{
    calls::signaling::TransmitDataCommand command;
    command.sequence = 42;
    command.participantId = 2002;
    command.participantType = calls::signaling::IdType::USER;
    command.data =
        calls::signaling::JsonObject{{"sdp", calls::signaling::JsonObject{{"sdp", sdpOf(5 * 1024)}, {"type", "offer"}}}};
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = calls::signaling::serializeCommand(command);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(writeTransmitData);

} // namespace
