#include "core/types/config/audio_options.h"
#include "core/types/config/pms_config.h"

#include "json_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

using namespace calls;
using calls::util::fromJSON;
using calls::util::toJSON;

namespace {

std::string readTestData(const std::string& name)
{
    const char* folder = std::getenv("RUDIV_TEST_DATA");
    std::ifstream file(std::string(folder != nullptr ? folder : CORE_TYPES_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string document(const std::string& common, const std::string& direct, const std::string& server)
{
    return R"({"common":)" + common + R"(,"direct":)" + direct + R"(,"server":)" + server + "}";
}

std::string withDirect(const std::string& direct) { return document("{}", direct, "{}"); }

TEST(PMSConfigDocument, FullDocumentRoundTrips)
{
    const auto text = readTestData("full_config.json");
    ASSERT_FALSE(text.empty());
    const auto config = fromJSON<PMSConfig>(text);

    EXPECT_EQ(config.marker, "a1b2c3");
    EXPECT_EQ(config.common.max_packet_size, 1200);
    ASSERT_TRUE(config.common.webrtc && config.common.webrtc->aec);
    ASSERT_EQ(config.common.webrtc->aec->size(), 2u);
    const auto& aec3 = std::get<AEC3Config>(config.common.webrtc->aec->at(0));
    EXPECT_EQ(aec3.suppressor->subband_nearend_detection->subband2->high, 1u);
    EXPECT_EQ(aec3.filter->coarse_initial->rate, 0.9f);
    EXPECT_EQ(aec3.comfort_noise->noise_floor_dbfs, -96.03406f);
    const auto& rnn = std::get<RNNAecConfig>(config.common.webrtc->aec->at(1));
    EXPECT_EQ(rnn.model_params->input_idxs, (std::vector<std::int32_t>{0, 1, 2, -1}));
    EXPECT_EQ(config.direct.streaming_bundling_policy, StreamBundlingPolicy::MAX_BUNDLE);
    EXPECT_EQ(config.server.rtcp_muxing_policy, RtcpMuxingPolicy::NEGOTIATE);
    EXPECT_EQ(config.direct.p2p_relay, (P2PRelayConfig{300, 5000}));
    EXPECT_FALSE(config.server.p2p_relay);
    EXPECT_EQ(config.server.video_adaptation_config->scalability_mode, ScalabilityMode::L1T3);

    for (const bool pretty : {false, true}) {
        const auto written = toJSON(config, pretty);
        const auto reread = fromJSON<PMSConfig>(written);
        EXPECT_EQ(reread, config);
        EXPECT_EQ(toJSON(reread, pretty), written);
    }
}

TEST(PMSConfigDocument, SetOfConfigurationsRoundTrips)
{
    const auto full = fromJSON<PMSConfig>(readTestData("full_config.json"));
    MarkedPMSConfigSet set;
    set.base = full;
    set.experimental = fromJSON<PMSConfig>(defaultPMSConfigText());
    set.experimental->marker = "exp";
    EXPECT_EQ(fromJSON<MarkedPMSConfigSet>(toJSON(set, true)), set);
    EXPECT_EQ(toJSON(MarkedPMSConfigSet{}), "");
    EXPECT_EQ(fromJSON<MarkedPMSConfigSet>("{}"), MarkedPMSConfigSet{});
    EXPECT_EQ(failureOf<MarkedPMSConfigSet>(R"({"base":{"common":{},"direct":{}}})"), notFound("server"));
}

TEST(PMSConfigDocument, EmptySectionsReadAndWriteBack)
{
    const auto config = fromJSON<PMSConfig>(document("{}", "{}", "{}"));
    EXPECT_EQ(config, PMSConfig{});
    EXPECT_EQ(toJSON(config), R"({"common":{},"direct":{},"server":{}})");
}

TEST(PMSConfigDocument, MissingSectionFails)
{
    EXPECT_EQ(failureOf<PMSConfig>(R"({"common":{"max_packet_size":1},"direct":{"use_dtx":true}})"), notFound("server"));
    EXPECT_EQ(failureOf<PMSConfig>("not json at all"), notFound("common"));
    EXPECT_EQ(failureOf<DeliveredPMSConfig>(R"({"direct":{},"server":{}})"), notFound("common"));
}

TEST(PMSConfigDocument, WebSocketWithOnlyIdleTimeout)
{
    const auto config = fromJSON<PMSConfig>(document(R"({"websocket":{"idle_timeout_ms":15000}})", "{}", "{}"));
    ASSERT_TRUE(config.common.websocket);
    EXPECT_FALSE(config.common.websocket->connect_timeout_ms);
    EXPECT_FALSE(config.common.websocket->reconnect_timeout_ms);
    EXPECT_EQ(config.common.websocket->idle_timeout_ms, 15000);
    EXPECT_EQ(toJSON(config.common), R"({"websocket":{"idle_timeout_ms":15000}})");
}

TEST(PMSConfigDocument, MarkerIsReadOnlyInTheFullForm)
{
    const auto text = R"({"common":{},"direct":{},"server":{},"marker":"m-1"})";
    EXPECT_EQ(fromJSON<PMSConfig>(text).marker, "m-1");
    const auto delivered = fromJSON<DeliveredPMSConfig>(text);
    EXPECT_EQ(toJSON(delivered), R"({"common":{},"direct":{},"server":{}})");
    const auto config = PMSConfig::fromDelivered(delivered, "m-2");
    EXPECT_EQ(config.marker, "m-2");
    EXPECT_EQ(config.delivered(), delivered);
}

TEST(PMSConfigDocument, ByteOrderMarkIsIgnored)
{
    const auto text = document(R"({"max_packet_size":1200})", "{}", "{}");
    EXPECT_EQ(fromJSON<PMSConfig>("\xEF\xBB\xBF" + text), fromJSON<PMSConfig>(text));
    EXPECT_EQ(fromJSON<PMSConfig>(text).common.max_packet_size, 1200);
}

TEST(PMSConfigDocument, EchoCancellerListPresence)
{
    const auto empty = fromJSON<PMSConfig>(document(R"({"webrtc":{"aec":[]}})", "{}", "{}"));
    ASSERT_TRUE(empty.common.webrtc && empty.common.webrtc->aec);
    EXPECT_TRUE(empty.common.webrtc->aec->empty());
    EXPECT_EQ(toJSON(empty.common), R"({"webrtc":{"aec":[]}})");

    const auto absent = fromJSON<PMSConfig>(document(R"({"webrtc":{}})", "{}", "{}"));
    ASSERT_TRUE(absent.common.webrtc);
    EXPECT_FALSE(absent.common.webrtc->aec);

    EXPECT_EQ(failureOf<PMSConfig>(document(R"({"webrtc":{"aec":[{"config":{}}]}})", "{}", "{}")), notFound("name"));
    const auto unknown = fromJSON<PMSConfig>(document(R"({"webrtc":{"aec":[{"name":"NEW"}]}})", "{}", "{}"));
    EXPECT_EQ(std::get<WebRTCAecConfig::Unknown>(unknown.common.webrtc->aec->at(0)).name, "NEW");
}

TEST(PMSConfigDocument, ConfigurationInForceAndPeerSection)
{
    MarkedPMSConfigSet set;
    EXPECT_EQ(configInForce(set), nullptr);
    set.base = fromJSON<PMSConfig>(withDirect(R"({"use_dtx":true})"));
    EXPECT_EQ(configInForce(set), &*set.base);
    set.experimental = fromJSON<PMSConfig>(document("{}", "{}", R"({"dred":7})"));
    const auto* inForce = configInForce(set);
    ASSERT_EQ(inForce, &*set.experimental);
    // The experimental configuration replaces the base one as a whole.
    EXPECT_FALSE(peerConfigFor(*inForce, false).use_dtx);
    EXPECT_EQ(peerConfigFor(*inForce, true).dred, 7);
}

TEST(PMSConfigDocument, BuiltInDefaultDocument)
{
    const auto config = fromJSON<PMSConfig>(defaultPMSConfigText());
    EXPECT_FALSE(config.marker);
    ASSERT_TRUE(config.common.field_trials);
    EXPECT_EQ(config.common.field_trials->size(), 12u);
    EXPECT_EQ(config.common.field_trials->at("WebRTC-CALLS-RecalculateDRED"), "Disabled");
    EXPECT_EQ(config.common.field_trials->begin()->first, "WebRTC-Aec3TransparentModeHmm");
    EXPECT_EQ(config.common.field_trials->rbegin()->first, "WebRTC-Video-QualityScaling");
    EXPECT_EQ(config.common, (RTCCommonConfig{config.common.field_trials, {}, {}, {}, {}}));

    EXPECT_EQ(toJSON(config.direct),
              R"({"use_dtx":true,"use_fec":true,"dred":100,"opus_maxaveragebitrate":64000,"video_adaptation_config":)"
              R"({"enable_switch_to_vpx":true,"scalability_mode":"L1T2","bad_network":{"rttMsec":1000,"lossPercent":4},)"
              R"("good_network":{"rttMsec":700,"lossPercent":2},"enable_webrtc_resolution_adaptation":false}})");
    EXPECT_EQ(toJSON(config.server),
              R"({"use_dtx":true,"use_fec":true,"dred":100,"peer_connection_timeout_ms":-1,"video_adaptation_config":)"
              R"({"enable_switch_to_vpx":true,"scalability_mode":"L1T2","bad_network":{"rttMsec":1000,"lossPercent":4},)"
              R"("good_network":{"rttMsec":700,"lossPercent":2},"enable_webrtc_resolution_adaptation":false}})");
    EXPECT_EQ(toJSON(*config.direct.video_adaptation_config),
              R"({"enable_switch_to_vpx":true,"scalability_mode":"L1T2","bad_network":{"rttMsec":1000,"lossPercent":4},)"
              R"("good_network":{"rttMsec":700,"lossPercent":2},"enable_webrtc_resolution_adaptation":false})");
    EXPECT_EQ(kDefaultPMSConfigMarker, "000000");
}

TEST(PeerConfig, RelayAndAdaptationSections)
{
    struct Case {
        std::string direct;
        std::string failure; // empty: the document reads
    };
    const std::vector<Case> cases{
        {R"({"p2p_relay":{}})", notFound("rtt_threshold_ms")},
        {R"({"p2p_relay":{"rtt_threshold_ms":0}})", ""},
        {R"({"video_adaptation_config":{}})", notFound("bad_network")},
        {R"({"video_adaptation_config":{"bad_network":{"rttMsec":1,"lossPercent":2}}})", notFound("good_network")},
        {R"({"video_adaptation_config":{"bad_network":{"rttMsec":1},"good_network":{"rttMsec":1,"lossPercent":2}}})",
         notFound("lossPercent")},
        {R"({"video_adaptation_config":{"bad_network":{"rttMsec":1,"lossPercent":2},"good_network":{"rttMsec":1,"lossPercent":2}}})",
         ""},
    };
    for (const auto& c : cases) {
        const auto failure = failureOf<PMSConfig>(withDirect(c.direct));
        EXPECT_EQ(failure, c.failure.empty() ? "no failure" : c.failure) << c.direct;
    }

    const auto adaptation = fromJSON<PMSConfig>(withDirect(cases.back().direct)).direct.video_adaptation_config;
    ASSERT_TRUE(adaptation);
    EXPECT_FALSE(adaptation->adaptation_switch_on_delay_sec);
    EXPECT_FALSE(adaptation->worst_net_frame_width);
    EXPECT_EQ(adaptation->bad_network, (NetworkThreshold{1, 2}));
}

TEST(PeerConfig, RelayValidity)
{
    struct Case {
        P2PRelayConfig config;
        bool valid;
    };
    const std::vector<Case> cases{
        {{0, std::nullopt}, false}, {{300, -1}, false}, {{300, std::nullopt}, true}, {{300, 0}, true}, {{-5, 10}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValid(c.config), c.valid) << toJSON(c.config);
    }
}

TEST(PeerConfig, PoliciesAndTimeouts)
{
    const auto direct =
        fromJSON<PMSConfig>(
            withDirect(
                R"({"streaming_bundling_policy":"max_bundle","rtcp_muxing_policy":"UNKNOWN","peer_connection_timeout_ms":-1,"dred":0,"use_red":true})"))
            .direct;
    EXPECT_EQ(direct.streaming_bundling_policy, StreamBundlingPolicy::UNKNOWN);
    EXPECT_EQ(direct.rtcp_muxing_policy, RtcpMuxingPolicy::UNKNOWN);
    EXPECT_EQ(direct.peer_connection_timeout_ms, -1);
    EXPECT_EQ(direct.dred, 0);
    EXPECT_EQ(
        toJSON(direct),
        R"({"streaming_bundling_policy":"UNKNOWN","rtcp_muxing_policy":"UNKNOWN","use_red":true,"dred":0,"peer_connection_timeout_ms":-1})");
    EXPECT_FALSE(fromJSON<PMSConfig>(withDirect("{}")).direct.rtcp_muxing_policy);
}

TEST(EchoCancellerTree, GroupsArePresentOnlyWhenGiven)
{
    EXPECT_EQ(fromJSON<AEC3Config>("{}"), AEC3Config{});
    EXPECT_EQ(toJSON(AEC3Config{}), "");

    const auto delay = fromJSON<AEC3Config>(R"({"delay":{}})");
    ASSERT_TRUE(delay.delay);
    EXPECT_EQ(*delay.delay, AEC3Config::Delay{});
    EXPECT_EQ(toJSON(delay), R"({"delay":{}})");

    AEC3Config onlyDefaultDelay;
    onlyDefaultDelay.delay = AEC3Config::Delay{};
    onlyDefaultDelay.delay->default_delay = 5;
    EXPECT_EQ(toJSON(onlyDefaultDelay), R"({"delay":{"default_delay":5}})");

    const auto filter = fromJSON<AEC3Config>(R"({"filter":{"refined":{"noise_gate":2.5}}})");
    ASSERT_TRUE(filter.filter && filter.filter->refined);
    EXPECT_EQ(filter.filter->refined->noise_gate, 2.5f);
    EXPECT_FALSE(filter.filter->refined->length_blocks);
    EXPECT_FALSE(filter.filter->refined_initial);

    const auto mixing = fromJSON<AEC3Config>(R"({"delay":{"render_alignment_mixing":{"downmix":true}}})");
    EXPECT_EQ(toJSON(mixing), R"({"delay":{"render_alignment_mixing":{"downmix":true}}})");
}

TEST(EchoCancellerTree, MemberKindsAndOrder)
{
    const auto tree = fromJSON<AEC3Config>(
        R"({"multi_channel":{"stereo_detection_timeout_threshold_seconds":-1,"detect_stereo_content":1},)"
        R"("filter":{"coarse_reset_hangover_blocks":-1},"erle":{"num_sections":"5","min":1},"buffering":[1],"ep_strength":null})");
    EXPECT_EQ(tree.multi_channel->stereo_detection_timeout_threshold_seconds, -1);
    EXPECT_FALSE(tree.multi_channel->detect_stereo_content);
    EXPECT_EQ(tree.filter->coarse_reset_hangover_blocks, -1);
    EXPECT_FALSE(tree.erle->num_sections);
    EXPECT_EQ(tree.erle->min, 1.0f);
    EXPECT_EQ(tree.buffering, AEC3Config::Buffering{});
    EXPECT_EQ(tree.ep_strength, AEC3Config::EpStrength{});
    EXPECT_EQ(toJSON(tree),
              R"({"buffering":{},"filter":{"coarse_reset_hangover_blocks":-1},"erle":{"min":1.0},"ep_strength":{},)"
              R"("multi_channel":{"stereo_detection_timeout_threshold_seconds":-1}})");
}

TEST(EchoCancellerTree, SuppressorGroups)
{
    const auto empty = fromJSON<AEC3Config>(R"({"suppressor":{}})");
    EXPECT_EQ(empty.suppressor, AEC3Config::Suppressor{});
    EXPECT_EQ(toJSON(empty), R"({"suppressor":{}})");

    const auto tuning =
        fromJSON<AEC3Config>(R"({"suppressor":{"normal_tuning":{"max_inc_factor":2,"mask_hf":{"enr_suppress":0.5}}}})");
    EXPECT_FALSE(tuning.suppressor->nearend_tuning);
    EXPECT_FALSE(tuning.suppressor->normal_tuning->mask_lf);
    EXPECT_EQ(toJSON(tuning), R"({"suppressor":{"normal_tuning":{"mask_hf":{"enr_suppress":0.5},"max_inc_factor":2.0}}})");

    const auto subband = fromJSON<AEC3Config>(
        R"({"suppressor":{"subband_nearend_detection":{"subband1":{"low":2}},"dominant_nearend_detection":{"hold_duration":-3}}})");
    EXPECT_EQ(
        toJSON(subband),
        R"({"suppressor":{"dominant_nearend_detection":{"hold_duration":-3},"subband_nearend_detection":{"subband1":{"low":2}}}})");

    const auto largest =
        fromJSON<AEC3Config>(R"({"suppressor":{"subband_nearend_detection":{"subband2":{"low":18446744073709551615}}}})");
    EXPECT_EQ(largest.suppressor->subband_nearend_detection->subband2->low, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(toJSON(largest), R"({"suppressor":{"subband_nearend_detection":{"subband2":{"low":18446744073709551615}}}})");

    EXPECT_FALSE(fromJSON<AEC3Config>(R"({"suppressor":{"Nearend_average_blocks":4}})").suppressor->nearend_average_blocks);
}

TEST(NeuralEchoCanceller, OptionalMembers)
{
    EXPECT_EQ(fromJSON<RNNAecConfig>("{}"), RNNAecConfig{});
    EXPECT_EQ(toJSON(RNNAecConfig{}), "");

    const auto params = fromJSON<RNNAecConfig>(R"({"model_params":{}})");
    EXPECT_EQ(params.model_params, RNNAecConfig::ModelParams{});
    EXPECT_NE(params, RNNAecConfig{});
    EXPECT_EQ(toJSON(params), R"({"model_params":{}})");

    const auto read = fromJSON<RNNAecConfig>(R"({"input_name":"x","stft_window":"960","stft_shift":4.5,"freq":-48000,"path":"p",)"
                                             R"("model_params":{"input_idxs":[],"output_idxs":[-1,2],"path":7}})");
    EXPECT_FALSE(read.stft_window);
    EXPECT_FALSE(read.stft_shift);
    EXPECT_EQ(read.freq, -48000);
    EXPECT_EQ(toJSON(read), R"({"freq":-48000,"path":"p","model_params":{"input_idxs":[],"output_idxs":[-1,2]}})");

    const auto badList = fromJSON<RNNAecConfig>(R"({"model_params":{"input_idxs":[1,"2"]}})");
    EXPECT_FALSE(badList.model_params->input_idxs);
}

TEST(AudioOptionRecords, ReadingAndWriting)
{
    EXPECT_EQ(toJSON(AudioUnitMacConfig{}), R"({"enableProcessing":true,"enableAgc":true})");
    EXPECT_EQ(failureOf<AudioUnitMacConfig>(R"({"enableProcessing":false})"), notFound("enableAgc"));
    EXPECT_EQ(failureOf<AudioUnitMacConfig>(""), notFound("enableProcessing"));
    EXPECT_EQ(fromJSON<AudioUnitMacConfig>(R"({"extra":1,"enableAgc":false,"enableProcessing":true})"),
              AudioUnitMacConfig(true, false));

    const AutoVolumeReductionConfig reduction{0.4f, 0.025f, 0.2f, 0.9f, 100, 50};
    // RapidJSON 1.1's Grisu2 ends the widened 0.2f in ...225 rather than the closest ...224; both read
    // back to the same double.
    const auto written = toJSON(reduction);
    EXPECT_EQ(written,
              R"({"reduction":0.4000000059604645,"increase":0.02500000037252903,"minOutputLevel":0.20000000298023225,)"
              R"("voiceProbability":0.8999999761581421,"gainCooldownMs":100,"voiceActivityLevelDb":50})");
    EXPECT_EQ(std::strtod("0.20000000298023225", nullptr), static_cast<double>(0.2f));
    EXPECT_EQ(fromJSON<AutoVolumeReductionConfig>(toJSON(reduction)), reduction);

    const auto narrowed = fromJSON<AutoVolumeReductionConfig>(
        R"({"reduction":1,"increase":1,"minOutputLevel":0,"voiceProbability":0,"gainCooldownMs":0,"voiceActivityLevelDb":300})");
    EXPECT_EQ(narrowed.voiceActivityLevelDb, 44);
    EXPECT_EQ(fromJSON<AudioConfig::MicrophoneConfig>(R"({"inactivityMaxLevel":200,"activityMinLevel":-10})").inactivityMaxLevel,
              -56);
    EXPECT_EQ(toJSON(AudioConfig::MicrophoneConfig{-50, -44}), R"({"inactivityMaxLevel":-50,"activityMinLevel":-44})");
    EXPECT_EQ(toJSON(SimulcastFeatureConfig{true, false}), R"({"enableSW":true,"enableHW":false})");
    EXPECT_EQ(AudioConfig{}.microphoneConfig, (AudioConfig::MicrophoneConfig{-50, -44}));
}

TEST(AudioOptionRecords, Validity)
{
    struct ReductionCase {
        AutoVolumeReductionConfig config;
        bool valid;
    };
    for (const auto& c : std::vector<ReductionCase>{
             {{}, false},
             {{0.0f, 0.1f, 0.2f, 0.9f, 1, 1}, false},
             {{0.1f, 0.0f, 0.2f, 0.9f, 1, 1}, false},
             {{0.1f, 0.1f, -0.1f, 0.9f, 1, 1}, false},
             {{0.1f, 0.1f, 0.2f, -0.5f, 1, 1}, false},
             {{0.1f, 0.1f, 0.0f, 0.0f, 0, 0}, true},
         }) {
        EXPECT_EQ(isValid(c.config), c.valid) << toJSON(c.config);
    }
    struct MicrophoneCase {
        AudioConfig::MicrophoneConfig config;
        bool valid;
    };
    for (const auto& c : std::vector<MicrophoneCase>{
             {{-50, -44}, true}, {{-44, -44}, false}, {{-50, 1}, false}, {{0, 0}, false}, {{-1, 0}, true}, {{1, 2}, false}}) {
        EXPECT_EQ(isValid(c.config), c.valid) << toJSON(c.config);
    }
    EXPECT_FALSE(isValid(SimulcastFeatureConfig{false, true}));
    EXPECT_TRUE(isValid(SimulcastFeatureConfig{false, false}));
    EXPECT_TRUE(isValid(SimulcastFeatureConfig{true, true}));
    EXPECT_TRUE(isValid(AudioUnitMacConfig{false, false}));
}

TEST(ConfigurationComparison, MemberwiseAndExact)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AEC3Config smoothing;
    smoothing.delay = AEC3Config::Delay{};
    smoothing.delay->delay_estimate_smoothing = 0.7f;
    AEC3Config nearly = smoothing;
    nearly.delay->delay_estimate_smoothing = 0.7000001f;
    AEC3Config withNan = smoothing;
    withNan.delay->delay_estimate_smoothing = nan;
    AEC3Config negativeZero = smoothing;
    negativeZero.delay->delay_estimate_smoothing = -0.0f;
    AEC3Config positiveZero = smoothing;
    positiveZero.delay->delay_estimate_smoothing = 0.0f;

    PMSConfig markedA;
    markedA.marker = "a";
    PMSConfig markedB;
    markedB.marker = "b";

    RTCWebRTCConfig ordered{std::vector<WebRTCAecConfig>{AEC3Config{}, RNNAecConfig{}}};
    RTCWebRTCConfig reversed{std::vector<WebRTCAecConfig>{RNNAecConfig{}, AEC3Config{}}};

    struct Case {
        std::string what;
        bool equal;
        bool actual;
        bool actualNotEqual;
    };
    const auto compare = [](std::string what, const auto& a, const auto& b, bool equal) {
        return Case{std::move(what), equal, a == b, a != b};
    };
    const std::vector<Case> cases{
        compare("default trees", AEC3Config{}, AEC3Config{}, true),
        compare("present empty group against absent", AEC3Config{}, AEC3Config{{}, AEC3Config::Delay{}}, false),
        compare("no float tolerance", smoothing, nearly, false),
        compare("NaN unequal to itself", withNan, withNan, false),
        compare("base against experimental", MarkedPMSConfigSet{PMSConfig{}, {}}, MarkedPMSConfigSet{{}, PMSConfig{}}, false),
        compare("signed zeros", negativeZero, positiveZero, true),
        compare("aec order", ordered, reversed, false),
        compare("unknown names differ", WebRTCAecConfig{WebRTCAecConfig::Unknown{"a"}},
                WebRTCAecConfig{WebRTCAecConfig::Unknown{"b"}}, false),
        compare("unknown names same", WebRTCAecConfig{WebRTCAecConfig::Unknown{"a"}},
                WebRTCAecConfig{WebRTCAecConfig::Unknown{"a"}}, true),
        compare("markers differ", markedA, markedB, false),
        compare("delivered parts equal", markedA.delivered(), markedB.delivered(), true),
        compare("trial order in text", fromJSON<RTCCommonConfig>(R"({"field_trials":{"A":"1","B":"2"}})"),
                fromJSON<RTCCommonConfig>(R"({"field_trials":{"B":"2","A":"1"}})"), true),
        compare("model params present empty", RNNAecConfig{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, RNNAecConfig::ModelParams{}},
                RNNAecConfig{}, false),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.equal) << c.what;
        EXPECT_EQ(c.actualNotEqual, !c.actual) << c.what;
    }

    MarkedPMSConfigSet holdsNan;
    holdsNan.base = PMSConfig{};
    holdsNan.base->common.webrtc = RTCWebRTCConfig{std::vector<WebRTCAecConfig>{withNan}};
    EXPECT_NE(holdsNan, holdsNan);
}

} // namespace

namespace {

template <class T>
void expectRoundTrip(const T& value, const std::string& what)
{
    for (const bool pretty : {false, true}) {
        const auto text = toJSON(value, pretty);
        EXPECT_EQ(fromJSON<T>(text), value) << what << (pretty ? " (indented)" : " (compact)") << ": " << text;
    }
}

TEST(ConfigurationRecords, EveryRecordRoundTripsOnItsOwn)
{
    const auto config = fromJSON<PMSConfig>(readTestData("full_config.json"));
    const auto& aecList = *config.common.webrtc->aec;
    const auto& aec3 = std::get<AEC3Config>(aecList.at(0));

    expectRoundTrip(config, "PMSConfig");
    expectRoundTrip(config.delivered(), "DeliveredPMSConfig");
    expectRoundTrip(MarkedPMSConfigSet{config, config}, "MarkedPMSConfigSet");
    expectRoundTrip(config.common, "RTCCommonConfig");
    expectRoundTrip(*config.common.webrtc, "RTCWebRTCConfig");
    expectRoundTrip(*config.common.websocket, "RTCWebSocketConfig");
    expectRoundTrip(*config.common.stats_collector, "RTCStatsCollectorConfig");
    expectRoundTrip(config.direct, "RTCPeerConfig");
    expectRoundTrip(*config.direct.p2p_relay, "P2PRelayConfig");
    expectRoundTrip(*config.direct.video_adaptation_config, "VideoAdaptationConfig");
    expectRoundTrip(config.direct.video_adaptation_config->bad_network, "NetworkThreshold");
    expectRoundTrip(aecList.at(0), "WebRTCAecConfig (AEC3)");
    expectRoundTrip(aecList.at(1), "WebRTCAecConfig (RNNAEC)");
    expectRoundTrip(aec3, "AEC3Config");
    expectRoundTrip(*aec3.delay, "AEC3Config::Delay");
    expectRoundTrip(*aec3.filter, "AEC3Config::Filter");
    expectRoundTrip(*aec3.suppressor, "AEC3Config::Suppressor");
    expectRoundTrip(*aec3.suppressor->normal_tuning, "AEC3Config::Tuning");
    expectRoundTrip(std::get<RNNAecConfig>(aecList.at(1)), "RNNAecConfig");
    expectRoundTrip(*std::get<RNNAecConfig>(aecList.at(1)).model_params, "RNNAecConfig::ModelParams");
    expectRoundTrip(AudioUnitMacConfig{false, true}, "AudioUnitMacConfig");
    expectRoundTrip(AutoVolumeReductionConfig{0.4f, 0.025f, 0.2f, 0.9f, 4000000000u, 255}, "AutoVolumeReductionConfig");
    expectRoundTrip(AudioConfig::MicrophoneConfig{-128, 127}, "MicrophoneConfig");
    expectRoundTrip(SimulcastFeatureConfig{true, true}, "SimulcastFeatureConfig");
}

TEST(ConfigurationRecords, Defaults)
{
    EXPECT_EQ(AudioUnitMacConfig{}, AudioUnitMacConfig(true, true));
    EXPECT_EQ(AutoVolumeReductionConfig{}, (AutoVolumeReductionConfig{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(AudioConfig::MicrophoneConfig{}, (AudioConfig::MicrophoneConfig{0, 0}));
    EXPECT_EQ(SimulcastFeatureConfig{}, (SimulcastFeatureConfig{false, false}));
    EXPECT_EQ(toJSON(RTCPeerConfig{}), "");
    EXPECT_EQ(toJSON(RTCCommonConfig{}), "");
    EXPECT_EQ(toJSON(P2PRelayConfig{}), R"({"rtt_threshold_ms":0})");
    EXPECT_EQ(toJSON(VideoAdaptationConfig{}),
              R"({"bad_network":{"rttMsec":0,"lossPercent":0},"good_network":{"rttMsec":0,"lossPercent":0}})");
    EXPECT_EQ(std::get<WebRTCAecConfig::Unknown>(WebRTCAecConfig{}).name, "");
}

} // namespace
