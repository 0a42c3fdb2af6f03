#include "core/api/rest_forms.h"
#include "core/api/stats_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace calls::api::dozova;
using calls::util::fromJSON;

struct NamedItems {
    std::vector<ClientStatsDataItemDeserializable> items;
};

template <class T>
std::string compact(const T& record)
{
    return toJsonString(record, false);
}

// The text of the failure, or "no failure".
std::string failureOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const calls::StructCerealizationError& error) {
        return error.what();
    }
    return "no failure";
}

ClientStatsNet net(std::string topology = "p2p", std::string vcid = "v", std::int64_t timestamp = 7)
{
    ClientStatsNet value;
    value.call_topology = std::move(topology);
    value.vcid = std::move(vcid);
    value.timestamp = timestamp;
    return value;
}

template <class Event>
Event event(std::string name)
{
    Event value;
    static_cast<ClientStatsNet&>(value) = net();
    value.name = std::move(name);
    return value;
}

} // namespace

BOOST_HANA_ADAPT_STRUCT(NamedItems, items);

TEST(RestFormsTest, RecordsBecomeTheirFieldsInMemberOrder)
{
    VOvivStartConversationRequest start;
    start.application_key = "ak";
    start.session_key = "sk";
    start.conversationId = "c";
    start.isVideo = true;
    start.protocolVersion = 6;

    VOvivJoinConversationByLinkRequest join;
    join.application_key = "ak";
    join.session_key = "sk";
    join.joinLink = "l";
    join.anonymToken = "t";
    join.peerId = -9;
    join.capabilities = "403B";

    SettingsGetRequest settings;
    settings.application_key = "ak";
    settings.session_key = "sk";
    settings.version = "1.2";
    settings.keys = {"a", "b"};
    SettingsGetRequest noKeys = settings;
    noKeys.keys.clear();
    noKeys.marker = "m";

    VOvivHangupConversationRequest hangup;
    hangup.conversationId = "c";
    hangup.reason = HangupIncomingReason::REJECTED;
    VOvivHangupConversationRequest outOfRange = hangup;
    outOfRange.reason = static_cast<HangupIncomingReason>(9);

    VOvivGetExternalIdsByDozovaIdsRequest ids;
    ids.uids = {5, -7, 12};
    VOvivRemoveHistoryRecordsRequest noRecords;

    AuthAnonymLoginRequest login{"ak", SessionData{1, std::nullopt, std::nullopt, "d"}};
    AuthAnonymLoginRequest known{"ak", SessionData{3, 1, "tok\"\\\n\xC3\xA9", "d"}};

    const struct {
        const char* name;
        FormFields fields;
        FormFields expected;
    } cases[] = {
        {"start",
         toFormFields(start),
         {{"application_key", "ak"},
          {"session_key", "sk"},
          {"conversationId", "c"},
          {"isVideo", "true"},
          {"protocolVersion", "6"},
          {"createJoinLink", "null"},
          {"onlyAdminCanShareMovie", "null"}}},
        {"join",
         toFormFields(join),
         {{"application_key", "ak"},
          {"session_key", "sk"},
          {"joinLink", "l"},
          {"isVideo", "false"},
          {"anonymToken", "t"},
          {"peerId", "-9"},
          {"capabilities", "403B"}}},
        {"settings",
         toFormFields(settings),
         {{"application_key", "ak"}, {"session_key", "sk"}, {"version", "1.2"}, {"keys", "a,b"}}},
        {"settings without keys",
         toFormFields(noKeys),
         {{"application_key", "ak"}, {"session_key", "sk"}, {"version", "1.2"}, {"keys", ""}, {"marker", "m"}}},
        {"hangup",
         toFormFields(hangup),
         {{"application_key", ""}, {"session_key", ""}, {"conversationId", "c"}, {"reason", "REJECTED"}}},
        {"hangup reason out of range",
         toFormFields(outOfRange),
         {{"application_key", ""}, {"session_key", ""}, {"conversationId", "c"}, {"reason", ""}}},
        {"ids", toFormFields(ids), {{"application_key", ""}, {"session_key", ""}, {"uids", "5,-7,12"}}},
        {"no records", toFormFields(noRecords), {{"application_key", ""}, {"session_key", ""}, {"recordIds", ""}}},
        {"anonymous login",
         toFormFields(login),
         {{"application_key", "ak"}, {"session_data", R"({"version":1,"device_id":"d"})"}}},
        {"known login",
         toFormFields(known),
         {{"application_key", "ak"},
          {"session_data",
           "{\"version\":3,\"client_version\":1,\"auth_token\":\"tok\\\"\\\\\\n\xC3\xA9\",\"device_id\":\"d\"}"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fields, c.expected) << c.name;
    }
}

TEST(RestFormsTest, EncodingEscapesEverythingButUnreservedCharacters)
{
    const struct {
        FormFields fields;
        std::string expected;
    } cases[] = {
        {{{"a", "x y"}, {"b", "&="}}, "a=x+y&b=%26%3D"},
        {{{"a", "1\r\n2\n3\r4"}}, "a=1%0D%0A2%0D%0A3%0D%0A4"},
        {{{"a", "Az09~.-_"}}, "a=Az09~.-_"},
        {{{"k", "a,b"}, {"k", ""}}, "k=a%2Cb&k="},
        {{{"session_data", R"({"version":1,"device_id":"d"})"}},
         "session_data=%7B%22version%22%3A1%2C%22device_id%22%3A%22d%22%7D"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeForm(c.fields), c.expected);
    }
}

TEST(RestRecordsTest, AnswersAreReadByKeyWithRequiredAndOptionalMembers)
{
    EXPECT_EQ(fromJSON<AuthAnonymLoginResponse>(R"({"session_key":"k"})"), (AuthAnonymLoginResponse{"k", std::nullopt}));
    EXPECT_EQ(fromJSON<AuthAnonymLoginResponse>(R"({"uid":"42","session_key":"k"})"), (AuthAnonymLoginResponse{"k", "42"}));
    EXPECT_EQ(fromJSON<SystemGetInfoResponse>(R"({"x":1,"serverTime":1234})").serverTime, 1234);
    EXPECT_EQ(fromJSON<SystemGetInfoResponse>(R"({"serverTime":-5})").serverTime, -5);
    EXPECT_EQ(compact(SystemGetInfoResponse{-5}), R"({"serverTime":-5})");
    EXPECT_EQ(fromJSON<IceServer>(R"({"urls":[]})"), IceServer{});
    EXPECT_EQ(fromJSON<VOvivRemoveHistoryRecordsResponse>(R"({"success":true})").success, true);
    EXPECT_EQ(fromJSON<VOvivRemoveHistoryRecordsResponse>(R"({"success":false})").success, false);

    const auto ids = fromJSON<VOvivGetExternalIdsByDozovaIdsResponse>(R"({"external_ids":{"5":"a","12":"b"}})");
    ASSERT_EQ(ids.external_ids.size(), 2u);
    EXPECT_EQ(ids.external_ids.begin()->first, "12");

    const std::string servers =
        R"("stun_server":{"urls":["stun:a"]},"turn_server":{"urls":["turn:b"],"username":"u","credential":"c"})";
    const auto start = fromJSON<VOvivStartConversationResponse>(
        R"({"endpoint":"wss://e","id":"i","client_type":"t","token":"k",)" + servers + R"(,"p2p_forbidden":true})");
    EXPECT_FALSE(start.join_link);
    EXPECT_FALSE(start.is_concurrent);
    EXPECT_EQ(start.p2p_forbidden, true);
    EXPECT_EQ(start.turn_server.credential, "c");
    const auto params = fromJSON<VOvivGetConversationParamsResponse>(
        R"({"endpoint":"e","client_type":"t","token":"k","device_idx":2,)" + servers + "}");
    EXPECT_EQ(params.device_idx, 2);
    EXPECT_EQ(compact(SessionData{1, std::nullopt, std::nullopt, "d"}), R"({"version":1,"device_id":"d"})");
    VOvivHangupConversationRequest hangup;
    hangup.reason = HangupIncomingReason::REJECTED;
    EXPECT_EQ(compact(hangup), R"({"application_key":"","session_key":"","conversationId":"","reason":6})");
    VOvivStartConversationRequest startRequest;
    EXPECT_EQ(compact(startRequest).find("createJoinLink"), std::string::npos);
}

TEST(RestRecordsTest, UnreadableAnswersFailWithTheMissingMember)
{
    const std::string servers = R"("stun_server":{"urls":[]},"turn_server":{"urls":[]})";
    const struct {
        const char* name;
        std::function<void()> read;
        std::string failure;
    } cases[] = {
        {"no session key", [] { fromJSON<AuthAnonymLoginResponse>(R"({"uid":"42"})"); },
         "JSON Parsing failed - provided NVP (session_key) not found"},
        {"api error without code", [] { fromJSON<ApiError>(R"({"error_msg":"x"})"); },
         "JSON Parsing failed - provided NVP (error_code) not found"},
        {"no turn server",
         [] {
             fromJSON<VOvivJoinConversationByLinkResponse>(
                 R"({"endpoint":"e","id":"i","client_type":"t","token":"k","stun_server":{"urls":[]}})");
         },
         "JSON Parsing failed - provided NVP (turn_server) not found"},
        {"ice server without urls",
         [&] {
             fromJSON<VOvivJoinConversationByLinkResponse>(
                 R"({"endpoint":"e","id":"i","client_type":"t","token":"k","stun_server":{},"turn_server":{"urls":[]}})");
         },
         "JSON Parsing failed - provided NVP (urls) not found"},
        {"empty id map", [] { fromJSON<VOvivGetExternalIdsByDozovaIdsResponse>(R"({"external_ids":{}})"); },
         "JSON Parsing error - not a map"},
        {"id map of numbers", [] { fromJSON<VOvivGetExternalIdsByDozovaIdsResponse>(R"({"external_ids":{"5":5}})"); }, ""},
        {"no success", [] { fromJSON<VOvivRemoveHistoryRecordsResponse>("{}"); },
         "JSON Parsing failed - provided NVP (success) not found"},
        {"time as text", [] { fromJSON<SystemGetInfoResponse>(R"({"serverTime":"12"})"); }, ""},
        {"time as null", [] { fromJSON<SystemGetInfoResponse>(R"({"serverTime":null})"); }, ""},
        {"token as object",
         [&] {
             fromJSON<VOvivGetConversationParamsResponse>(R"({"endpoint":"e","client_type":"t","token":{},)" + servers + "}");
         },
         ""},
    };
    for (const auto& c : cases) {
        const std::string failure = failureOf(c.read);
        EXPECT_NE(failure, "no failure") << c.name;
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure) << c.name;
        }
    }
    // Wrong types in optional members only leave them empty.
    const auto params = fromJSON<VOvivGetConversationParamsResponse>(
        R"({"endpoint":"e","client_type":"t","token":"k","device_idx":"2","loc_cc":7,)" + servers + "}");
    EXPECT_FALSE(params.device_idx);
    EXPECT_FALSE(params.loc_cc);
}

TEST(StatsRecordsTest, EventsAreWrittenPlainWithTheirOwnMembers)
{
    auto tech = event<ClientTechEvent>("x");
    EXPECT_EQ(compact(tech), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"x"})");
    tech.value = 5;
    EXPECT_EQ(compact(tech), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"x","value":5})");
    tech.value = 2.0;
    EXPECT_EQ(compact(tech), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"x","value":2.0})");
    tech.value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(compact(tech), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"x","value":null})");

    auto finish = event<CallFinishEvent>("f");
    finish.reason = "r";
    EXPECT_EQ(compact(finish), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"f","reason":"r"})");
    EXPECT_EQ(compact(event<WebSocketEvent>("w")), R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"w"})");

    auto encoder = event<VideoEncoderChangedEvent>("video_encoder_changed_by_network_adapter");
    encoder.string_value = compact(EncoderChangeDetails{"good", "VP8", "H264", "net", 30, 2});
    EXPECT_EQ(encoder.string_value,
              R"({"network_quality":"good","codec_old":"VP8","codec_new":"H264","source":"net","rtt":30,"loss":2})");
    EXPECT_NE(compact(encoder).find(R"("string_value":"{\"network_quality\":\"good\")"), std::string::npos);

    ClientStatsData data{"1.0", "2.0", "desktop", 3, {}};
    EXPECT_EQ(compact(data), R"({"app_version":"1.0","sdk_version":"2.0","sdk_type":"desktop","version":3,"items":[]})");
    auto start = event<CallStartEvent>("s");
    start.string_value = "sv";
    ClientStatsPeriodical periodical;
    static_cast<ClientStatsNet&>(periodical) = net();
    periodical.stat_time_delta = 10;
    periodical.rtt = 40;
    periodical.nisqa_mic = std::vector<std::uint32_t>{1, 2};
    periodical.inserted_audio_samples_for_deceleration = 0.5;
    data.items = {event<ClientTechEvent>("t"), start, periodical};
    EXPECT_EQ(compact(data),
              R"({"app_version":"1.0","sdk_version":"2.0","sdk_type":"desktop","version":3,"items":[)"
              R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"t"},)"
              R"({"call_topology":"p2p","vcid":"v","timestamp":7,"name":"s","string_value":"sv"},)"
              R"({"call_topology":"p2p","vcid":"v","timestamp":7,"stat_time_delta":10,)"
              R"("inserted_audio_samples_for_deceleration":0.5,"nisqa_mic":[1,2],"rtt":40}]})");
    const std::string pretty = toJsonString(data, true);
    EXPECT_NE(pretty.find("\n    \"app_version\""), std::string::npos);

    ClientSupportedCodecData codec;
    codec.codec_name = "VP8";
    codec.is_encoder = 1;
    EXPECT_EQ(
        compact(ClientSupportedCodecsData{{codec}}),
        R"({"codecs":[{"codec_name":"VP8","codec_hardware":"","codec_implementation":"","mime_type":"","is_encoder":1,"is_hardware":0}]})");
    EXPECT_EQ(compact(ClientSupportedCodecsData{}), R"({"codecs":[]})");
}

TEST(StatsRecordsTest, EventValuesReadBackAsTheirOwnAlternative)
{
    const std::string head = R"({"metric":"tech_event","value":{"call_topology":"t","vcid":"v","timestamp":0,"name":"n")";
    const struct {
        const char* value;
        std::optional<EventValue> expected;
    } cases[] = {
        {R"(,"value":5)", EventValue{5}},       {R"(,"value":2.0)", EventValue{2.0}},
        {R"(,"value":2.5)", EventValue{2.5}},   {R"(,"value":3000000000)", EventValue{3e9}},
        {R"(,"value":1e21)", EventValue{1e21}}, {R"(,"value":"5")", std::nullopt},
        {R"(,"value":null)", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto item = fromJSON<ClientStatsDataItemDeserializable>(head + c.value + "}}");
        ASSERT_EQ(item.index(), 1u) << c.value;
        EXPECT_EQ(std::get<ClientTechEvent>(item).value, c.expected) << c.value;
    }
    auto five = event<ClientTechEvent>("n");
    five.value = 5;
    auto fivePointZero = five;
    fivePointZero.value = 5.0;
    EXPECT_NE(five, fivePointZero);
    auto nan = five;
    nan.value = std::nan("");
    EXPECT_NE(nan, nan);
    auto relayFalse = five;
    relayFalse.p2p_relay = false;
    EXPECT_NE(relayFalse, five);
}

TEST(StatsRecordsTest, ExternalLogItemsKeepOnlyWhatIsPresent)
{
    ExternalLogDataItem item;
    item.operation = "o";
    item.timestamp = 1;
    item.type = 2;
    EXPECT_EQ(compact(item), R"({"operation":"o","timestamp":1,"type":2})");
    EXPECT_EQ(fromJSON<ExternalLogDataItem>(R"({"operation":"o","timestamp":1,"type":2})"), item);
    EXPECT_EQ(failureOf([] { fromJSON<ExternalLogDataItem>(R"({"operation":"o","timestamp":1})"); }),
              "JSON Parsing failed - provided NVP (type) not found");

    item.custom = TextMap{};
    ExternalLogData batch{"desktop", "linux", {item}};
    const std::string text = compact(batch);
    EXPECT_EQ(text,
              R"({"application":"desktop","platform":"linux","items":[{"custom":{},"operation":"o","timestamp":1,"type":2}]})");
    EXPECT_FALSE(fromJSON<ExternalLogData>(text).items.at(0).custom);

    EXPECT_EQ(std::get<TextMap>(fromJSON<RawExternalLogDataItem>(R"({"operation":"o","custom":{"k":"v"}})").custom).at("k"), "v");
    for (const char* custom : {R"(,"custom":{})", R"(,"custom":[])", ""}) {
        EXPECT_EQ(failureOf([&] { fromJSON<RawExternalLogDataItem>(std::string(R"({"operation":"o")") + custom + "}"); }),
                  "JSON Parsing failed - no valid variant")
            << custom;
    }
}

TEST(StatsRecordsTest, NamedItemsCarryTheirMetricName)
{
    const std::string callStart =
        R"({"metric":"call_start","value":{"call_topology":"p2p","vcid":"v","timestamp":1,"name":"n","string_value":"s"}})";
    const auto item = fromJSON<ClientStatsDataItemDeserializable>(callStart);
    ASSERT_EQ(item.index(), 5u);
    EXPECT_EQ(std::get<CallStartEvent>(item).string_value, "s");
    EXPECT_EQ(compact(item), callStart);

    for (const char* name : {"callUiAction", "Call_start", "call_start "}) {
        const auto unknown =
            fromJSON<ClientStatsDataItemDeserializable>(std::string(R"({"metric":")") + name + R"(","value":{"x":1}})");
        ASSERT_EQ(unknown.index(), 15u) << name;
        EXPECT_EQ(std::get<ClientStatsDataItemUnknown>(unknown).name, name);
    }

    ClientStatsPeriodical periodical;
    static_cast<ClientStatsNet&>(periodical) = net();
    periodical.gpu_usage_max = 200;
    periodical.active_features = std::vector<std::string>{"a"};
    const ClientStatsDataItemDeserializable stored{periodical};
    const std::string storedText = compact(stored);
    EXPECT_EQ(storedText.rfind(R"({"metric":"stats_periodical","value":{"call_topology":"p2p")", 0), 0u);
    EXPECT_EQ(fromJSON<ClientStatsDataItemDeserializable>(storedText), stored);

    EXPECT_EQ(failureOf([] { fromJSON<ClientStatsDataItemDeserializable>(R"({"metric":"call_start"})"); }),
              "JSON Parsing failed - provided NVP (value) not found");
    EXPECT_EQ(failureOf([] { fromJSON<ClientStatsDataItemDeserializable>(R"({"value":{}})"); }),
              "JSON Parsing failed - provided NVP (metric) not found");

    const auto list = fromJSON<NamedItems>(R"({"items":[)" + callStart + R"(,{"metric":"later"},)" + callStart + "]}");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[1].index(), 15u);
    EXPECT_EQ(list.items[0], list.items[2]);
}
