#include "core/signaling/message_io.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

using namespace calls::signaling;

namespace {

// A registry of its own whose one named deserializer throws `T` from create().
template <class T>
struct Throwing : MessageDeserializerInterface {
    const std::string& name() const override { return m_title; }
    std::shared_ptr<Message> create(cereal::JSONInputArchive&) const override { throw T("broken inside"); }
    std::string m_title = "'throwing' notification";
};

std::shared_ptr<Message> deserialize(const MessageDeserializerRegistry& registry, const std::string& text)
{
    boost::iostreams::stream<boost::iostreams::array_source> stream(text.data(), text.size());
    calls::meta::detail::InputArchiveHolder holder(stream);
    return calls::transport::deserializeMessage(registry, holder.archive());
}

} // namespace

TEST(DeserializeMessage, RoutesByTheKindTextThroughTheGivenRegistry)
{
    DefaultLogCapture log;
    const MessageDeserializerRegistry bare; // only the generic deserializers
    const auto notification = deserialize(bare, R"({"type":"notification","notification":"hungup","reason":"HUNGUP"})");
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Notification>(notification)->notification, "hungup");
    EXPECT_TRUE(log.contains("info signaling::deserializeMessage(): Deserialized generic notification")) << log.text();

    const auto response = deserialize(bare, R"({"type":"response","response":"hold","sequence":4})");
    ASSERT_NE(std::dynamic_pointer_cast<Response>(response), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Response>(response)->response, "hold");
    const auto error = deserialize(bare, R"({"type":"error","error":"conversation-ended","sequence":5})");
    ASSERT_NE(std::dynamic_pointer_cast<Error>(error), nullptr);

    // The process registry knows the kind; the bare one does not.
    EXPECT_NE(std::dynamic_pointer_cast<HoldCommandResponse>(
                  deserialize(deserializerRegistry(), R"({"type":"response","response":"hold","sequence":4})")),
              nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<HoldCommandResponse>(response), nullptr);
}

TEST(DeserializeMessage, FailuresAreLoggedWithTheirTitle)
{
    struct Case {
        std::string text;
        std::string line;
        bool traced;
    };
    const Case cases[] = {
        {R"({"notification":"hungup"})", "On message deserialization: JSON Parsing failed - provided NVP (type) not found",
         false},
        {R"({"type":"Notification","Notification":"hungup"})",
         "On message deserialization: 'Notification' message type is not supported", true},
        {R"({"type":"response","notification":"hold"})",
         "On message deserialization: JSON Parsing failed - provided NVP (response) not found", false},
        {R"({"type":"notification","notification":"throwing"})", "On 'throwing' notification deserialization: broken inside",
         false},
    };
    MessageDeserializerRegistry registry;
    registry.add(Message::Type::NOTIFICATION, "throwing", std::make_unique<Throwing<cereal::Exception>>());
    for (const auto& c : cases) {
        DefaultLogCapture log;
        EXPECT_EQ(deserialize(registry, c.text), nullptr) << c.text;
        const auto errors = log.texts(spdlog::level::err);
        ASSERT_EQ(errors.size(), 1u) << log.text();
        EXPECT_EQ(errors[0], "signaling::deserializeMessage(): " + c.line);
        EXPECT_EQ(log.texts(spdlog::level::trace).empty(), !c.traced) << log.text();
    }
}

TEST(DeserializeMessage, OtherExceptionsReachTheCaller)
{
    MessageDeserializerRegistry registry;
    registry.add(Message::Type::NOTIFICATION, "throwing", std::make_unique<Throwing<std::runtime_error>>());
    EXPECT_THROW(deserialize(registry, R"({"type":"notification","notification":"throwing"})"), std::runtime_error);
}
