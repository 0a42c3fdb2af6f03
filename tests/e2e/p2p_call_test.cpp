// The first end-to-end call between two services: A calls B through the stand-in server, B accepts,
// and the media goes directly between the two services over WebRTC (host candidates on the veth
// pair). Each service plays a tone of its own as its microphone and writes its speaker to a WAV
// file, so the other side's tone in that file proves audio went end to end.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "test_support/pulse_server.h"
#include "test_support/report_server_process.h"
#include "test_world.h"

namespace rudiv::e2e {
namespace {

namespace json = boost::json;

struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// A 16-bit PCM WAV as WebRTC's test device writes it, still being written: the sizes in the header
// may not be final, so the data runs to the end of the file. The first channel only.
Wav readWav(const std::filesystem::path& file)
{
    const auto bytes = fileText(file);
    Wav wav;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return wav;
    }
    std::uint16_t channels = 1;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const auto id = bytes.substr(at, 4);
        if (id == "fmt " && at + 16 <= bytes.size()) {
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            std::uint32_t rate = 0;
            std::memcpy(&rate, bytes.data() + at + 12, 4);
            wav.rate = static_cast<int>(rate);
        } else if (id == "data") {
            const auto frameBytes = 2u * std::max<std::uint16_t>(channels, 1);
            for (auto sample = at + 8; sample + frameBytes <= bytes.size(); sample += frameBytes) {
                std::int16_t value = 0;
                std::memcpy(&value, bytes.data() + sample, 2);
                wav.samples.push_back(value);
            }
            return wav;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// The largest share of the tone in any half second of the samples from `from` on (Goertzel): a
// loaded machine may underrun now and then, so the best block is judged.
double bestToneShare(const Wav& wav, int hz, std::size_t from = 0)
{
    if (wav.rate <= 0) {
        return 0;
    }
    const auto block = static_cast<std::size_t>(wav.rate / 2);
    double best = 0;
    for (auto at = from; at + block <= wav.samples.size(); at += block / 2) {
        best = std::max(best, test_support::toneShare(wav.samples.data() + at, block, wav.rate, hz));
    }
    return best;
}

bool journalHolds(test_support::CallsServerProcess& server, const std::string& text)
{
    for (const auto& entry : server.journal()) {
        if (json::serialize(entry).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t journalCount(test_support::CallsServerProcess& server, const std::function<bool(const json::object&)>& accepts)
{
    std::size_t count = 0;
    for (const auto& entry : server.journal()) {
        count += accepts(entry.as_object()) ? 1 : 0;
    }
    return count;
}

// Waits, within the bound, until the condition holds.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
}

bool isConnected(const std::string& line, const std::string& stream)
{
    return line.starts_with("call-state: started stream=" + stream + " ") && line.find(" state=4 ") != std::string::npos;
}

class P2pCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_world.problem(), "");
        ASSERT_TRUE(m_world.startHost(kUserA).started());
        ASSERT_TRUE(m_world.waitUntilReady(kUserA)) << m_world.report();
        ASSERT_TRUE(m_world.startHost(kUserB).started());
        ASSERT_TRUE(m_world.waitUntilReady(kUserB)) << m_world.report();
    }

    // A calls B; B's incoming call as the server has it, and A's stream.
    void callB()
    {
        auto& hostA = m_world.host(kUserA);
        hostA.send("call " + std::to_string(kUserB.user));
        const auto answer = hostA.waitForPrefix("answer: call 2002 result=success stream=", kConnectWait);
        ASSERT_TRUE(answer) << m_world.report();
        m_streamA = valueAfter(*answer, "stream=");
        const auto incoming = m_world.server().waitForIncoming(std::to_string(kUserA.user), kConnectWait);
        ASSERT_TRUE(incoming) << m_world.report();
        m_call = json::value_to<std::string>(incoming->at("conversationId"));
        m_uidA = incoming->at("callerUid").as_int64();
        auto& hostB = m_world.host(kUserB);
        hostB.send("prepare " + m_call + " " + std::to_string(kUserA.user));
        ASSERT_TRUE(hostB.waitForPrefix("answer: prepare " + m_call + " ", kConnectWait)) << m_world.report();
    }

    void acceptOnB()
    {
        auto& hostB = m_world.host(kUserB);
        hostB.send("accept " + m_call + " " + std::to_string(kUserA.user));
        const auto accepted = hostB.waitForPrefix("answer: accept " + m_call + " ", kConnectWait);
        ASSERT_TRUE(accepted) << m_world.report();
        m_streamB = valueAfter(*accepted, "stream=");
        for (auto* side : {&m_streamA, &m_streamB}) {
            auto& host = m_world.host(side == &m_streamA ? kUserA : kUserB);
            ASSERT_TRUE(host.waitFor([&](const std::string& line) { return isConnected(line, *side); }, kConnectWait))
                << m_world.report();
        }
    }

    // Each speaker holds the other side's tone.
    void expectAudioBothWays(std::size_t fromA = 0, std::size_t fromB = 0)
    {
        EXPECT_TRUE(eventually([&] { return bestToneShare(readWav(m_world.speakerOf(kUserB)), kUserA.toneHz, fromB) > 0.5; },
                               kConnectWait))
            << "B does not hear A's tone\n" << m_world.report();
        EXPECT_TRUE(eventually([&] { return bestToneShare(readWav(m_world.speakerOf(kUserA)), kUserB.toneHz, fromA) > 0.5; },
                               kConnectWait))
            << "A does not hear B's tone\n" << m_world.report();
    }

    TestWorld m_world;
    std::string m_call;
    std::string m_streamA;
    std::string m_streamB;
    std::int64_t m_uidA = 0;
};

TEST_F(P2pCallTest, TheCallConnectsCarriesAudioBothWaysAndAsHangUpReachesB)
{
    callB();
    acceptOnB();
    expectAudioBothWays();

    // The offer, the answer and the candidates went through the server as transmit-data, and both
    // services reported their first media.
    EXPECT_GE(journalCount(m_world.server(),
                           [](const json::object& entry) {
                               return entry.at("kind") == "command" && entry.at("command") == "transmit-data";
                           }),
              3u)
        << m_world.report();
    EXPECT_TRUE(eventually([&] { return journalCount(m_world.server(), [](const json::object& entry) {
                                            return entry.at("kind") == "stats" &&
                                                json::serialize(entry).find("first_media_received") != std::string::npos;
                                        }) >= 2; },
                           kConnectWait))
        << m_world.report();
    EXPECT_TRUE(journalHolds(m_world.server(), "DIRECT")) << m_world.report();

    m_world.host(kUserA).send("end " + m_streamA);
    const auto ended = [](const std::string& stream) {
        return [stream](const std::string& line) {
            return line.starts_with("call-state: finished stream=" + stream + " ");
        };
    };
    EXPECT_TRUE(m_world.host(kUserA).waitFor(ended(m_streamA), kHangUpWait)) << m_world.report();
    EXPECT_TRUE(m_world.host(kUserB).waitFor(ended(m_streamB), kHangUpWait)) << m_world.report();
}

TEST_F(P2pCallTest, BDeclinesAndAGetsTheReasonWithoutMedia)
{
    callB();
    m_world.host(kUserB).send("decline " + m_call);
    const auto endOfA = m_world.host(kUserA).waitFor(
        [&](const std::string& line) {
            return line.starts_with("call-state: finished stream=" + m_streamA + " ") ||
                line.starts_with("call-state: failed stream=" + m_streamA + " ");
        },
        kHangUpWait);
    ASSERT_TRUE(endOfA) << m_world.report();
    EXPECT_TRUE(journalHolds(m_world.server(), "REJECTED")) << m_world.report();
    EXPECT_FALSE(journalHolds(m_world.server(), "first_media_received")) << m_world.report();
    EXPECT_LT(bestToneShare(readWav(m_world.speakerOf(kUserA)), kUserB.toneHz), 0.5);
}

TEST_F(P2pCallTest, AReconnectsAfterTheServerDropsItsWebSocketAndTheCallGoesOn)
{
    callB();
    acceptOnB();
    expectAudioBothWays();
    const auto connectsOfA = [&] {
        return journalCount(m_world.server(), [&](const json::object& entry) {
            return entry.at("kind") == "connect" && json::serialize(entry).find("\"user\":" + std::to_string(m_uidA)) != std::string::npos;
        });
    };
    const auto before = connectsOfA();
    const auto dropped = test_support::httpRequest(m_world.server().controlUrl("/faults"), "POST",
                                                   R"({"kind":"drop-websocket","uid":)" + std::to_string(m_uidA) + "}");
    ASSERT_EQ(dropped.status, 200) << dropped.body;
    ASSERT_NE(dropped.body.find("\"dropped\":1"), std::string::npos) << dropped.body;
    ASSERT_TRUE(eventually([&] { return connectsOfA() > before; }, kConnectWait)) << m_world.report();

    // The call goes on: neither side ended it, and B still hears A in what its speaker wrote since.
    const auto heardBefore = readWav(m_world.speakerOf(kUserB)).samples.size();
    EXPECT_TRUE(eventually([&] { return bestToneShare(readWav(m_world.speakerOf(kUserB)), kUserA.toneHz, heardBefore) > 0.5; },
                           kConnectWait))
        << m_world.report();
    for (const auto* user : {&kUserA, &kUserB}) {
        EXPECT_FALSE(m_world.host(*user).waitForPrefix("call-state: finished", 0ms)) << m_world.report();
        EXPECT_FALSE(m_world.host(*user).waitForPrefix("call-state: failed", 0ms)) << m_world.report();
    }
}

} // namespace
} // namespace rudiv::e2e
