#include "core/state/conversation_params_codec.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <openssl/evp.h>

#include <sstream>

namespace {

using namespace calls;
using api::dozova::ConversationParams;
using api::dozova::IceServer;

// The outer layers around a JSON text written by hand, as the server would send it.
EncodedConversationParams wrap(const std::string& json)
{
    std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(json.size()))), '\0');
    block.resize(static_cast<std::size_t>(
        LZ4_compress_default(json.data(), block.data(), static_cast<int>(json.size()), static_cast<int>(block.size()))));
    std::string text(block.size() * 2 + 8, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()));
    text.resize(static_cast<std::size_t>(written));
    return {text, static_cast<std::int32_t>(json.size())};
}

std::string json(const std::string& extra, const std::string& stne = "stun:a", const std::string& trne = "turn:b")
{
    return R"({"srcp":"desktop","wse":"wss://sig.example:443/ws","tkn":"secret-token","stne":")" + stne + R"(","trne":")" +
        trne + R"(","trnu":"user","trnp":"password")" + extra + "}";
}

class CodecTest : public testing::Test {
protected:
    bool decode(const EncodedConversationParams& encoded)
    {
        token.clear();
        return decodeConversationParams(params, token, encoded);
    }

    DefaultLogCapture logs;
    ConversationParams params;
    std::string token;
};

TEST_F(CodecTest, WhatIsEncodedDecodesToTheSameCall)
{
    const std::vector<IceServer> servers{{std::nullopt, {"stun:one", "stun:two"}, std::nullopt},
                                         {std::string("pass"), {"turn:three"}, std::string("name")}};
    const auto encoded = encodeConversationParams("wss://sig.example/ws?x=1", servers, "tok", "desktop");

    std::istringstream lines(encoded.data);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), 64u);
    }
    EXPECT_GE(count, 1u);
    EXPECT_EQ(encoded.data.back(), '\n');
    EXPECT_EQ(encoded.data.find("\n\n"), std::string::npos);

    ASSERT_TRUE(decode(encoded));
    EXPECT_EQ(params.clientType, "desktop");
    EXPECT_EQ(params.endpoint.text(), "wss://sig.example/ws?x=1");
    EXPECT_EQ(token, "tok");
    EXPECT_EQ(params.iceServers, servers);
    EXPECT_FALSE(params.extraTexts);
    // The secrets are masked in the log of the decompressed text.
    EXPECT_TRUE(logs.contains("ConversationParams: decompressed:"));
    EXPECT_FALSE(logs.contains("\"tok\""));
    EXPECT_FALSE(logs.contains("pass"));
}

TEST_F(CodecTest, OnlyTheLastStunAndTurnEntriesAreKept)
{
    const std::vector<IceServer> servers{{std::nullopt, {"stun:old"}, std::nullopt},
                                         {std::nullopt, {}, std::nullopt},
                                         {std::nullopt, {"stun:new"}, std::string("only-name")},
                                         {std::string("p"), {"turn:x", "turn:y"}, std::string("u")}};
    ASSERT_TRUE(decode(encodeConversationParams("wss://s/", servers, "", "c")));
    ASSERT_EQ(params.iceServers.size(), 2u);
    EXPECT_EQ(params.iceServers[0].urls, std::vector<std::string>{"stun:new"});
    EXPECT_FALSE(params.iceServers[0].username);
    EXPECT_EQ(params.iceServers[1].urls, (std::vector<std::string>{"turn:x", "turn:y"}));
    EXPECT_EQ(token, "");
}

TEST_F(CodecTest, ServerTextsDecodeByTheirMembers)
{
    ASSERT_TRUE(decode(wrap(json(R"(,"wsip":["10.0.0.1","10.0.0.2"],"unknown":1)", "stun:a,,stun:c", ""))));
    EXPECT_EQ(params.extraTexts, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    ASSERT_EQ(params.iceServers.size(), 1u);
    EXPECT_EQ(params.iceServers[0].urls, (std::vector<std::string>{"stun:a", "", "stun:c"}));
    EXPECT_EQ(token, "secret-token");

    // Decoding again appends.
    ASSERT_TRUE(decode(wrap(json(""))));
    EXPECT_EQ(params.iceServers.size(), 3u);
    EXPECT_EQ(params.iceServers[2].username, "user");
    EXPECT_EQ(params.iceServers[2].credential, "password");
}

TEST_F(CodecTest, BrokenOrIncompleteTextsAreRefused)
{
    struct Case {
        const char* name;
        EncodedConversationParams encoded;
        const char* log;
    };
    auto shortSize = wrap(json(""));
    shortSize.decompressedSize -= 10;
    auto longerSize = wrap(json(""));
    longerSize.decompressedSize += 100;
    const std::string noToken = R"({"srcp":"d","wse":"wss://s/","stne":"s","trne":"","trnu":"","trnp":""})";
    const std::vector<Case> cases{
        {"no token", wrap(noToken), "Failed to parse conversation params in queuepoll format: JSON Parsing failed - provided NVP (tkn) not found"},
        {"not json", wrap("[1,2]"), "Failed to parse conversation params in queuepoll format: JSON Parsing failed - provided NVP (srcp) not found"},
        {"size too small", shortSize, "Failed to parse conversation params in queuepoll format"},
        {"empty text", EncodedConversationParams{"", 10}, "Failed to parse conversation params in queuepoll format"},
        {"not base64", EncodedConversationParams{"!!!!", 10}, "Failed to parse conversation params in queuepoll format"},
        {"no ice servers", wrap(json("", "", "")), "Missing ConversationParams"},
        {"no endpoint", wrap(R"({"srcp":"d","wse":"","tkn":"t","stne":"s","trne":"","trnu":"","trnp":""})"),
         "Missing ConversationParams"},
        {"endpoint no url", wrap(R"({"srcp":"d","wse":"::not a url::","tkn":"t","stne":"s","trne":"","trnu":"","trnp":""})"),
         "Failed to parse conversation params in queuepoll format"},
    };
    for (const auto& c : cases) {
        params = ConversationParams{};
        EXPECT_FALSE(decode(c.encoded)) << c.name;
        EXPECT_TRUE(logs.contains(c.log)) << c.name;
    }
    params = ConversationParams{};
    EXPECT_TRUE(decode(longerSize));

    // Servers already in the parameters make a text without any complete.
    params = ConversationParams{};
    params.iceServers.push_back(IceServer{std::nullopt, {"stun:kept"}, std::nullopt});
    EXPECT_TRUE(decode(wrap(json("", "", ""))));
    // An empty TURN list ignores the user name and password.
    EXPECT_EQ(params.iceServers.size(), 1u);
}

} // namespace
